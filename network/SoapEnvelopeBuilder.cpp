/*
 * Builds a SOAP 1.1 or 1.2 request envelope as a tinyxml2 document owned by the builder. The
 * constructor lays down the XML declaration, the Envelope with its namespace attributes, the Body
 * and, when a method name is given, the method element. addParam then hangs parameters under that
 * element, and envelope() prints the whole document. Every element belongs to m_document and
 * m_method points into it, so the pointer stays valid as long as the builder lives.
 */
#include "SoapEnvelopeBuilder.h"

#include <QStringBuilder>

#include <tinyxml2.h>

namespace {

constexpr char SchemaInstanceNamespace[] = "http://www.w3.org/2001/XMLSchema-instance";
constexpr char SchemaNamespace[] = "http://www.w3.org/2001/XMLSchema";
constexpr char Soap11EnvelopeNamespace[] = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr char Soap12EnvelopeNamespace[] = "http://www.w3.org/2003/05/soap-envelope";

// Four blanks per level whatever tinyxml2's own default is, since the
// envelope's bytes are part of what the services have always received.
class EnvelopePrinter : public tinyxml2::XMLPrinter
{
protected:
    // tinyxml2 calls this before each indented element, so depth 2 writes eight blanks.
    void PrintSpace(int depth) override
    {
        for (int level = 0; level < depth; ++level)
            Write("    ");
    }
};

// The search is depth first and pre-order: a child is compared before its own children, and those
// before the child's next sibling, so the first match in document order wins.
tinyxml2::XMLElement *findDescendant(tinyxml2::XMLElement *element, const char *name)
{
    for (tinyxml2::XMLElement *child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (qstrcmp(child->Name(), name) == 0)
            return child;
        if (tinyxml2::XMLElement *found = findDescendant(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

SoapEnvelopeBuilder::SoapEnvelopeBuilder(Version version, const QByteArray &methodName,
                                         const QByteArray &soapNamespace)
    : m_document(std::make_unique<tinyxml2::XMLDocument>())
{
    // The prefix names both the elements and their namespace attribute, for example
    // "soap12:Envelope", "soap12:Body" and "xmlns:soap12" for SOAP 1.2.
    const QByteArray prefix = version == Soap11 ? QByteArrayLiteral("soap") : QByteArrayLiteral("soap12");
    m_document->InsertEndChild(m_document->NewDeclaration("xml version=\"1.0\" encoding=\"utf-8\""));

    const QByteArray envelopeName = prefix + ":Envelope";
    const QByteArray bodyName = prefix + ":Body";
    const QByteArray namespaceAttribute = "xmlns:" + prefix;
    tinyxml2::XMLElement *envelope = m_document->NewElement(envelopeName.constData());
    envelope->SetAttribute("xmlns:xsi", SchemaInstanceNamespace);
    envelope->SetAttribute("xmlns:xsd", SchemaNamespace);
    envelope->SetAttribute(namespaceAttribute.constData(),
                           version == Soap11 ? Soap11EnvelopeNamespace : Soap12EnvelopeNamespace);
    m_document->InsertEndChild(envelope);

    tinyxml2::XMLElement *body = envelope->InsertNewChildElement(bodyName.constData());
    // An empty method name leaves m_method null, which turns every addParam into a no-op and makes
    // envelope() return an empty array.
    if (!methodName.isEmpty()) {
        m_method = body->InsertNewChildElement(methodName.constData());
        m_method->SetAttribute("xmlns", soapNamespace.constData());
    }
}

SoapEnvelopeBuilder::~SoapEnvelopeBuilder() = default;

void SoapEnvelopeBuilder::addParam(const QByteArray &name, const QByteArray &value, const QByteArray &parent)
{
    if (!m_method || name.isEmpty())
        return;
    tinyxml2::XMLElement *target = m_method;
    // When no element of the parent's name exists yet, one is made directly under the method
    // element, so later calls with the same parent find it and share it.
    if (!parent.isEmpty()) {
        target = findDescendant(m_method, parent.constData());
        if (!target)
            target = m_method->InsertNewChildElement(parent.constData());
    }
    target->InsertNewChildElement(name.constData())->SetText(value.constData());
}

QByteArray SoapEnvelopeBuilder::envelope() const
{
    // Without a method there is nothing a service could answer.
    if (!m_method)
        return QByteArray();
    EnvelopePrinter printer;
    m_document->Print(&printer);
    // CStrSize counts the terminating zero, which must not end up in the returned bytes.
    return QByteArray(printer.CStr(), printer.CStrSize() - 1);
}
