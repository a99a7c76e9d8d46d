#pragma once

#include <QByteArray>

#include <memory>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
} // namespace tinyxml2

// The SOAP envelope of one call: the method element, in the service's
// namespace, with the parameters as child elements. Names and texts are
// bytes in the local code page; the printed envelope is too.
class SoapEnvelopeBuilder
{
public:
    enum Version { Soap11, Soap12 };

    SoapEnvelopeBuilder(Version version, const QByteArray &methodName, const QByteArray &soapNamespace);
    ~SoapEnvelopeBuilder();
    SoapEnvelopeBuilder(const SoapEnvelopeBuilder &) = delete;
    SoapEnvelopeBuilder &operator=(const SoapEnvelopeBuilder &) = delete;

    // Adds <name>value</name> to the method element, or, when parent is not
    // empty, to the first element of that name below it (depth first),
    // which is made under the method element when there is none.
    void addParam(const QByteArray &name, const QByteArray &value, const QByteArray &parent = QByteArray());

    // The declaration and the envelope, indented by four blanks per level,
    // "\n" line ends; empty when the envelope cannot be printed.
    QByteArray envelope() const;

private:
    std::unique_ptr<tinyxml2::XMLDocument> m_document;
    tinyxml2::XMLElement *m_method = nullptr;
};
