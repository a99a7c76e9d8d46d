/*
 * Serialises the push query's request records as the XML text sent in the Request parameter. The
 * text is a root element with two namespace attributes, a resultList wrapper, and one element per
 * record holding twelve text children in a fixed order.
 */
#include "ORBPushMessageRequest.h"

#include <QXmlStreamWriter>

QString ORBPushMessageRequest::toXml() const
{
    // With no records the result is an empty string rather than an empty list element.
    if (records.isEmpty())
        return QString();
    // Written by a stream writer rather than a DOM, whose attribute order
    // follows a hash and may change from run to run.
    QString text;
    QXmlStreamWriter xml(&text);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    // Written as a processing instruction so the declaration reads exactly as given here,
    // including the utf-16 encoding, whatever form the text is later sent in.
    xml.writeProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"utf-16\""));
    xml.writeStartElement(QStringLiteral("MS_IO_GetMessageVersionListRequest"));
    xml.writeAttribute(QStringLiteral("xmlns:xs"), QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"));
    xml.writeAttribute(QStringLiteral("xmlns:xsd"), QStringLiteral("http://www.w3.org/2001/XMLSchema"));
    xml.writeStartElement(QStringLiteral("resultList"));
    for (const Record &record : records) {
        xml.writeStartElement(QStringLiteral("MS_IO_GetMessageVersionRequest"));
        const auto add = [&xml](const char *name, const QString &value) {
            xml.writeTextElement(QLatin1String(name), value);
        };
        // QString::number prints the uint ids unsigned in decimal, so 4000000000 stays 4000000000.
        add("MaxID", QString::number(record.maxId));
        add("AllMaxID", QString::number(record.allMaxId));
        add("SoftType", QString::number(record.softType));
        add("MessageType", QString::number(record.messageType));
        add("AreaID", QString::number(record.areaId));
        add("CityID", QString::number(record.cityId));
        add("MessageTypeName", record.messageTypeName);
        add("AreaName", record.areaName);
        add("CityName", record.cityName);
        add("Version", record.version);
        add("UserName", record.userName);
        add("SoftName", record.softName);
        xml.writeEndElement();
    }
    // These two end elements close resultList and then the root, in that order.
    xml.writeEndElement();
    xml.writeEndElement();
    // Auto-formatting puts a line break before the declaration as well.
    return text.trimmed() + QLatin1Char('\n');
}
