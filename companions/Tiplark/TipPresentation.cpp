/*
 * Turns a tip request into a heading, a body and a link, with one reader for each popup type.
 * Every reader escapes the texts it puts into the body. The JSON readers show the raw content as
 * one plain paragraph when it does not parse into the expected shape. fromRequest then applies the
 * request's title, a default heading and the reply id on top of what the reader returned.
 */
#include "TipPresentation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString paragraph(const QString &text)
{
    // Escaping comes before the line breaks are added, so "a<b" newline "c" becomes
    // "<p>a&lt;b<br>c</p>".
    return QStringLiteral("<p>") + text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"))
           + QStringLiteral("</p>");
}

QString strong(const QString &text)
{
    return QStringLiteral("<p><b>") + text.toHtmlEscaped() + QStringLiteral("</b></p>");
}

QJsonObject jsonObject(const QString &text)
{
    // Text that is not JSON, or JSON that is not an object, gives an empty object, which the
    // readers take as the sign to fall back.
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

QString field(const QJsonObject &object, const char *name)
{
    // A missing or non-string value gives an empty string.
    return object.value(QLatin1String(name)).toString();
}

TipPresentation plain(const QString &heading, const QString &text)
{
    TipPresentation tip;
    tip.heading = heading;
    tip.bodyHtml = paragraph(text);
    return tip;
}

TipPresentation pushMessage(const QString &content)
{
    const QJsonObject message = jsonObject(content);
    // Content such as "hello", which is not a JSON object, is shown as one paragraph under the
    // push heading.
    if (message.isEmpty())
        return plain(QStringLiteral("消息推送"), content);
    TipPresentation tip;
    tip.heading = QStringLiteral("消息推送");
    const QString title = field(message, "MessageTitle");
    // The bold title line appears only when the message has a title.
    tip.bodyHtml = (title.isEmpty() ? QString() : strong(title)) + paragraph(field(message, "MessageContent"));
    // The link stays empty unless it is a web address; the popup then gets an action button only
    // if it is clickable.
    tip.link = TipPresentation::webLink(field(message, "MessageUrl"));
    tip.linkText = QStringLiteral("查看详情");
    return tip;
}

TipPresentation questionAnswer(const QString &content)
{
    const QJsonObject notice = jsonObject(content);
    if (notice.isEmpty())
        return plain(QStringLiteral("答疑解惑"), content);
    TipPresentation tip;
    tip.heading = QStringLiteral("答疑解惑");
    tip.bodyHtml = strong(field(notice, "Title")) + paragraph(field(notice, "Description"));
    tip.link = TipPresentation::webLink(field(notice, "Url"));
    tip.linkText = QStringLiteral("查看回答");
    return tip;
}

TipPresentation trainingList(const QString &content)
{
    // An object, unreadable text or an empty array all give an empty array here, and the content
    // is shown as plain text.
    const QJsonArray classes = QJsonDocument::fromJson(content.toUtf8()).array();
    if (classes.isEmpty())
        return plain(QStringLiteral("培训信息"), content);
    TipPresentation tip;
    tip.heading = QStringLiteral("培训信息");
    QStringList items;
    // Classes beyond MaxTrainingClasses are left out; an entry without "Class" shows as a bare
    // bullet.
    for (int i = 0; i < classes.size() && i < TipPresentation::MaxTrainingClasses; ++i)
        items.append(QStringLiteral("• ") + field(classes.at(i).toObject(), "Class").toHtmlEscaped());
    tip.bodyHtml = QStringLiteral("<p>近期有以下培训课程：</p><p>") + items.join(QStringLiteral("<br>"))
                   + QStringLiteral("</p>");
    return tip;
}

TipPresentation surveyInvitation(const QString &content)
{
    const QString title = field(jsonObject(content), "title");
    TipPresentation tip;
    tip.heading = QStringLiteral("问卷调查");
    tip.bodyHtml = (title.isEmpty() ? QString() : strong(title))
                   + paragraph(QStringLiteral("诚邀您参与调查，您的意见将帮助我们做得更好。"));
    tip.linkText = QStringLiteral("立即参与");
    // With no link, the action button of this popup sends the reply.
    tip.clickable = true;
    return tip;
}

TipPresentation regionDetected(const QString &content)
{
    if (content.isEmpty())
        return plain(QStringLiteral("地区定位"), QStringLiteral("未能确定您所在的地区，可在个人信息中设置。"));
    // The raw content goes in through arg and is escaped later by paragraph inside plain.
    return plain(QStringLiteral("地区定位"), QStringLiteral("已为您定位到：%1").arg(content));
}

} // namespace

QUrl TipPresentation::webLink(const QString &text)
{
    // Surrounding spaces are trimmed; StrictMode refuses text that would need repairing to parse.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    // A host is required, so an address such as a local file with an empty host is refused, as is
    // any scheme other than http or https.
    const bool web = url.isValid() && !url.host().isEmpty()
                     && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
    return web ? url : QUrl();
}

TipPresentation TipPresentation::fromRequest(const ORBTipRequest &request)
{
    TipPresentation tip;
    switch (request.type) {
    case PushMessage: tip = pushMessage(request.content); break;
    case InstallFinished: tip = plain(request.title, request.content); break;
    case SurveyInvitation: tip = surveyInvitation(request.content); break;
    case RelayedText: tip = plain(QStringLiteral("消息提示"), request.content); break;
    case VersionRecovery: tip = plain(QStringLiteral("版本找回"), request.content); break;
    case RegionDetected: tip = regionDetected(request.content); break;
    case QuestionAnswer: tip = questionAnswer(request.content); break;
    case TrainingList: tip = trainingList(request.content); break;
    // Type 5 and any unknown type get the generic heading with the content as plain text.
    default: tip = plain(QStringLiteral("提示"), request.content); break;
    }
    // InstallFinished already took the title as its heading through plain; for every other type a
    // non-empty title replaces the reader's heading.
    if (!request.title.isEmpty() && request.type != InstallFinished)
        tip.heading = request.title;
    // For example, InstallFinished with an empty title would otherwise have no heading.
    if (tip.heading.isEmpty())
        tip.heading = QStringLiteral("提示");
    // Any popup with a reply id answers a click, whatever its type.
    tip.clickable = tip.clickable || request.replyId != 0;
    return tip;
}
