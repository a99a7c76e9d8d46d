/*
 * Converts a popup request to the five quoted command-line tokens of the tip program and back.
 * arguments() builds each token as Name:value and quotes it with quoted(). fromArguments()
 * unquotes and unescapes each token with unquoted(). It then assigns the token to the first
 * still-empty value whose name it starts with, so token order does not matter.
 */
#include "ORBTipRequest.h"

namespace {

const QString TypeName = QStringLiteral("Type:");
const QString TitleName = QStringLiteral("Title:");
const QString ContentName = QStringLiteral("Content:");
const QString ShowTimeName = QStringLiteral("ShowTime:");
const QString IdName = QStringLiteral("ID:");
const QLatin1Char Quote('"');
const QString EscapedQuote = QStringLiteral("\\\"");

std::optional<int> toNumber(const QString &text)
{
    bool ok = false;
    const int number = text.toInt(&ok);
    // Only a whole valid integer counts: "12" gives 12, while "12a" or "" gives nothing.
    return ok ? std::optional<int>(number) : std::nullopt;
}

} // namespace

QString ORBTipRequest::quoted(const QString &text)
{
    QString escaped = text;
    // Example: the text x"y becomes the token "x\"y": a backslash goes before the inner quote and
    // a quote is added at each end.
    escaped.replace(Quote, EscapedQuote);
    return Quote + escaped + Quote;
}

QString ORBTipRequest::unquoted(const QString &token)
{
    // A token without its quotes came through a start that took them off
    // and undid the escapes already; its value is final.
    if (token.size() < 2 || !token.startsWith(Quote) || !token.endsWith(Quote))
        return token;
    // Every quote of the value got a backslash of its own in front, so
    // taking each \" back to " undoes exactly that, whatever backslashes
    // the value held itself.
    return token.mid(1, token.size() - 2).replace(EscapedQuote, QString(Quote));
}

QStringList ORBTipRequest::arguments() const
{
    return {quoted(TypeName + QString::number(type)), quoted(TitleName + title), quoted(ContentName + content),
            quoted(ShowTimeName + QString::number(showTime)), quoted(IdName + QString::number(replyId))};
}

QString ORBTipRequest::commandLine() const
{
    const QStringList tokens = arguments();
    // The multi-argument arg() fills all five places in one pass, so a %1 inside a title or
    // content is not replaced again.
    return QStringLiteral("%1 %2 %3 %4 %5").arg(tokens.at(0), tokens.at(1), tokens.at(2), tokens.at(3), tokens.at(4));
}

std::optional<ORBTipRequest> ORBTipRequest::fromArguments(const QStringList &arguments)
{
    std::optional<QString> values[5];
    const QString names[5] = {TypeName, TitleName, ContentName, ShowTimeName, IdName};
    // Arguments matching no name are ignored, and a name seen twice keeps its first value; the
    // break lets one argument fill only one value.
    for (const QString &argument : arguments) {
        const QString text = unquoted(argument);
        for (int i = 0; i < 5; ++i) {
            if (!values[i] && text.startsWith(names[i])) {
                values[i] = text.mid(names[i].size());
                break;
            }
        }
    }
    // All five tokens must be present; a missing Title: or Content: token fails even though their
    // values may be empty.
    for (const auto &value : values) {
        if (!value)
            return std::nullopt;
    }
    const auto type = toNumber(*values[0]);
    const auto showTime = toNumber(*values[3]);
    const auto replyId = toNumber(*values[4]);
    // Example: ShowTime:-1 gives UntilClosed, while ShowTime:abc makes the whole request fail.
    if (!type || !showTime || !replyId)
        return std::nullopt;
    ORBTipRequest request;
    request.type = *type;
    request.title = *values[1];
    request.content = *values[2];
    request.showTime = *showTime;
    request.replyId = *replyId;
    return request;
}

bool operator==(const ORBTipRequest &a, const ORBTipRequest &b)
{
    return a.type == b.type && a.title == b.title && a.content == b.content && a.showTime == b.showTime
           && a.replyId == b.replyId;
}
