/*
 * Builds the seven-text trace record from an event and the context values, filling empty fields
 * with defaults and stripping line breaks from the free texts, and serialises the record as JSON.
 */
#include "ORBUserTraceRecord.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString withoutLineBreaks(QString text)
{
    // Each CR and each LF is removed on its own, so "a\r\nb" becomes "ab" with no space between.
    return text.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
}

QString orDefault(const QString &given, const QString &fallback)
{
    return given.isEmpty() ? fallback : given;
}

} // namespace

QString ORBUserTraceRecord::editionWord(int editionTag)
{
    // Tags 2 and 1 each have their own word; 0 and every other value get the third.
    switch (editionTag) {
    case 2:
        return QStringLiteral(";正式版");
    case 1:
        return QStringLiteral(";体验版");
    default:
        return QStringLiteral(";测试版");
    }
}

ORBUserTraceRecord ORBUserTraceRecord::fromEvent(const ORBUsageEvent &event, const Context &context)
{
    // For example, an empty event version, file version 5.2.18.1207 and application ORB.exe fill
    // the first two placeholders with those values and the third with module number 1; the edition
    // word is then appended.
    const QString versionText = QStringLiteral("版本号=%1,App=%2,模块号=%3")
                                    .arg(orDefault(event.version, context.fileVersion), context.applicationName,
                                         ModuleNumber)
                                + editionWord(context.editionTag);
    ORBUserTraceRecord record;
    record.userName = withoutLineBreaks(orDefault(event.userName, context.registryUserName));
    record.productName = withoutLineBreaks(orDefault(event.productName, DefaultProductName));
    record.funcName = withoutLineBreaks(event.operation);
    record.funcData = withoutLineBreaks(event.detail);
    record.remarks = withoutLineBreaks(event.third);
    record.furtherInfo = withoutLineBreaks(versionText);
    // Tags keep any line breaks they contain. The channel part is added only when the machine has
    // a channel version.
    record.tags = event.kind + event.reserved
                  + (context.channelVersion.isEmpty() ? QString()
                                                      : QStringLiteral("ChannelVersion=") + context.channelVersion);
    return record;
}

QByteArray ORBUserTraceRecord::toJson() const
{
    const QJsonObject object{
        {QStringLiteral("userName"), userName},   {QStringLiteral("productName"), productName},
        {QStringLiteral("funcName"), funcName},   {QStringLiteral("funcData"), funcData},
        {QStringLiteral("remarks"), remarks},     {QStringLiteral("furtherInfo"), furtherInfo},
        {QStringLiteral("tags"), tags},
    };
    return QJsonDocument(object).toJson();
}
