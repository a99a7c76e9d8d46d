#pragma once

#include <QtGlobal>

// A routed message is an identifier and a text body. The identifiers the
// workbench and its siblings agree on; other processes may use further ones,
// which pass through unchanged.
using ORBMessageID = qint32;

// Makes "ORBMessageID" known to queued connections; idempotent.
void registerORBMessageIDMetaType();

namespace ORBMessage {
enum : ORBMessageID {
    TrainingNotice = 120,
    QuestionAnswerNotice = 121,
    PushMessage = 122,
    PipeNotice1001 = 124,  // the body of pipe message 1001
    ForeignNotice = 125,
    PipeNotice1002 = 126,  // the body of pipe message 1002
    MainWindowMoved = 301,
    MainWindowHidden = 303,
    MainWindowShown = 304,
    UpdaterStarted = 305,
    UpdaterAlive = 306,
    UpdaterFinished = 307,
    RepairMultiVersionProduct = 310,
    RecoverMultiVersionProduct = 311,
    MainWindowToFront = 318,
    PipeNotice1005 = 319,  // the body of pipe message 1005
    ForeignNotice321 = 321,
    ForeignNotice322 = 322,
    ForeignNotice326 = 326,
    OpenApplication = 330,
    ShowPage = 334,
    StrategyUpdateFinished = 336,
    StrategyPushMessage = 337,
    QuestionAnswerNews = 800,
};
} // namespace ORBMessage
