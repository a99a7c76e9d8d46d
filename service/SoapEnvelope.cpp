/*
 * Reads and writes SOAP envelopes. parse walks a request body with a depth counter to find the
 * version, the method and the parameters. answer, fault and listXml build replies with
 * QXmlStreamWriter. Every reply starts with the same envelope opening, so both versions use the
 * soap prefix and declare xsi and xsd; the version only picks the namespace, the content type and
 * the fault layout. listXml writes a fragment without a document start, so answer can splice it
 * into the Result element.
 */
#include "SoapEnvelope.h"

#include <httplib.h>

#include <QJsonObject>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

const QString Soap11Namespace = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
const QString Soap12Namespace = QStringLiteral("http://www.w3.org/2003/05/soap-envelope");

// Unknown gets the 1.1 values here and in contentType.
const QString &envelopeNamespace(SoapEnvelope::Version version)
{
    return version == SoapEnvelope::Soap12 ? Soap12Namespace : Soap11Namespace;
}

const char *contentType(SoapEnvelope::Version version)
{
    return version == SoapEnvelope::Soap12 ? "application/soap+xml; charset=utf-8" : "text/xml; charset=utf-8";
}

void writeEnvelopeStart(QXmlStreamWriter &xml, SoapEnvelope::Version version)
{
    // Envelope and Body are left open; the caller's writeEndDocument closes them along with its
    // own elements.
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("soap:Envelope"));
    xml.writeAttribute(QStringLiteral("xmlns:soap"), envelopeNamespace(version));
    xml.writeAttribute(QStringLiteral("xmlns:xsi"), QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"));
    xml.writeAttribute(QStringLiteral("xmlns:xsd"), QStringLiteral("http://www.w3.org/2001/XMLSchema"));
    xml.writeStartElement(QStringLiteral("soap:Body"));
}

} // namespace

SoapEnvelope SoapEnvelope::parse(const QByteArray &body)
{
    SoapEnvelope envelope;
    QXmlStreamReader xml(body);
    // depth counts open elements: 1 is Envelope, 2 its children, 3 the method, 4 a parameter or
    // group, 5 a grouped parameter.
    int depth = 0;
    bool inBody = false;
    QString group;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QString name = xml.name().toString();
            if (depth == 1) {
                // A root that is not an Envelope, or one in neither SOAP namespace, gives an
                // invalid envelope at once.
                if (name != QLatin1String("Envelope"))
                    return SoapEnvelope();
                if (xml.namespaceUri() == Soap11Namespace)
                    envelope.m_version = Soap11;
                else if (xml.namespaceUri() == Soap12Namespace)
                    envelope.m_version = Soap12;
                else
                    return SoapEnvelope();
            } else if (depth == 2) {
                // This is set for each child of Envelope in turn, so a Header's contents are
                // skipped and only Body's are read.
                inBody = name == QLatin1String("Body");
            } else if (!inBody) {
                continue;
            } else if (depth == 3 && envelope.m_method.isEmpty()) {
                // Only the first element in Body becomes the method.
                envelope.m_method = name;
            } else if (depth == 4) {
                group = name;
            } else if (depth == 5) {
                // Example: <GetX><filter><city>A</city></filter></GetX> stores "filter/city" =
                // "A". readElementText consumes the element through its end tag, so no EndElement
                // token arrives for it and depth is lowered here instead.
                envelope.m_params.insert(group + QLatin1Char('/') + name,
                                         xml.readElementText(QXmlStreamReader::SkipChildElements));
                --depth;
            }
        } else if (token == QXmlStreamReader::Characters && inBody && depth == 4 && !xml.isWhitespace()) {
            // Text directly inside a depth-4 element is the parameter itself, keyed by its name:
            // <GetX><id>7</id></GetX> stores "id" = "7". The += joins text that arrives in several
            // tokens.
            envelope.m_params[group] += xml.text();
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    // Malformed XML discards whatever was collected.
    if (xml.hasError())
        return SoapEnvelope();
    return envelope;
}

QByteArray SoapEnvelope::listXml(const QString &listName, const QString &itemName, const QJsonArray &items,
                                 const QStringList &fields)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    if (!listName.isEmpty())
        xml.writeStartElement(listName);
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        xml.writeStartElement(itemName);
        for (const QString &field : fields)
            xml.writeTextElement(field, item.value(field).toVariant().toString());
        xml.writeEndElement();
    }
    if (!listName.isEmpty())
        xml.writeEndElement();
    return out;
}

void SoapEnvelope::answer(httplib::Response &response, Version version, const QString &method,
                          const QByteArray &resultXml)
{
    // The result is spliced in as text: it was written by the service's
    // own XML writer, so it is well-formed on its own.
    QByteArray out;
    QXmlStreamWriter xml(&out);
    writeEnvelopeStart(xml, version);
    // The Response element declares the service namespace as default, so it and Result sit in that
    // namespace.
    xml.writeStartElement(method + QStringLiteral("Response"));
    xml.writeDefaultNamespace(QString::fromLatin1(serviceNamespace()));
    xml.writeStartElement(method + QStringLiteral("Result"));
    // A placeholder marks where the result goes. writeCharacters would escape resultXml's markup,
    // so the result is swapped in as raw bytes after the document is closed.
    xml.writeCharacters(QStringLiteral("@RESULT@"));
    // Ends the document, closing Result, Response, Body and Envelope in turn.
    xml.writeEndDocument();
    out.replace("@RESULT@", resultXml);
    response.status = 200;
    response.set_content(out.toStdString(), contentType(version));
}

void SoapEnvelope::fault(httplib::Response &response, Version version, const QString &reason)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    writeEnvelopeStart(xml, version);
    xml.writeStartElement(QStringLiteral("soap:Fault"));
    // 1.2 nests the code in Code/Value and the reason in Reason/Text with a language. 1.1 uses
    // unprefixed faultcode and faultstring. Both versions put the fault on the sender or client.
    if (version == Soap12) {
        xml.writeStartElement(QStringLiteral("soap:Code"));
        xml.writeTextElement(QStringLiteral("soap:Value"), QStringLiteral("soap:Sender"));
        xml.writeEndElement();
        xml.writeStartElement(QStringLiteral("soap:Reason"));
        xml.writeStartElement(QStringLiteral("soap:Text"));
        xml.writeAttribute(QStringLiteral("xml:lang"), QStringLiteral("en"));
        xml.writeCharacters(reason);
        xml.writeEndElement();
        xml.writeEndElement();
    } else {
        xml.writeTextElement(QStringLiteral("faultcode"), QStringLiteral("soap:Client"));
        xml.writeTextElement(QStringLiteral("faultstring"), reason);
    }
    xml.writeEndDocument();
    // SOAP 1.1 reports every fault with 500; 1.2 a sender's fault with 400.
    response.status = version == Soap12 ? 400 : 500;
    response.set_content(out.toStdString(), contentType(version));
}
