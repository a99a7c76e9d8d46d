#pragma once

#include "services/ORBTipRequest.h"

#include <QString>
#include <QUrl>

// What one popup shows for a request: a heading, a body in rich text built
// only from escaped texts, and at most one link to open outside. Each
// popup type reads its content its own way (most carry the notification's
// JSON); content that does not read as expected is shown as plain text.
struct TipPresentation
{
    enum Type {
        PushMessage = 0,
        InstallFinished = 1,
        SurveyInvitation = 2,
        RelayedText = 3,
        VersionRecovery = 4,
        RegionDetected = 6,
        QuestionAnswer = 7,
        TrainingList = 8,
    };

    // Training popups list at most this many classes.
    static constexpr int MaxTrainingClasses = 5;

    QString heading;
    QString bodyHtml;
    QUrl link;
    QString linkText;
    // The popup answers a click with its reply message.
    bool clickable = false;

    static TipPresentation fromRequest(const ORBTipRequest &request);
    // Only web addresses are opened outside: a notice must not be able to
    // open a local file or start a program through the desktop's handlers.
    static QUrl webLink(const QString &text);
};
