#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// One popup as the workbench hands it to the tip program: five values, each
// travelling as one argument of the started program in the form
// "Name:value", enclosed in double quotes, with every quote of the value
// written as \". The arguments are handed to the program one by one, never
// through a shell, so no text of a notice can add or split an argument.
struct ORBTipRequest
{
    // Display time that keeps the popup up until the user closes it.
    static constexpr int UntilClosed = -1;

    int type = 0;
    QString title;
    QString content;
    int showTime = UntilClosed;
    // Message the tip program publishes, with the content, when the popup is
    // clicked; 0 for none.
    int replyId = 0;

    // "Type:%1", "Title:%1", "Content:%1", "ShowTime:%1", "ID:%1", each a
    // quoted token.
    QStringList arguments() const;
    // The five tokens joined by single blanks, as a trace shows them.
    QString commandLine() const;

    // Reads the five values back; the enclosing quotes may be missing (as
    // when a Windows-style start already took them off). Nothing when a
    // value is missing or a number is not one.
    static std::optional<ORBTipRequest> fromArguments(const QStringList &arguments);

    static QString quoted(const QString &text);
    static QString unquoted(const QString &token);
};

bool operator==(const ORBTipRequest &a, const ORBTipRequest &b);
