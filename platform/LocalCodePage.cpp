/*
 * Encodes text in GBK when Qt provides that codec, and otherwise in the system's local 8-bit
 * encoding.
 */
#include "LocalCodePage.h"

#include <QTextCodec>

namespace LocalCodePage {

namespace {
QTextCodec *codec()
{
    static QTextCodec *const gbk = QTextCodec::codecForName("GBK");
    return gbk;
}
} // namespace

QByteArray fromUnicode(const QString &text)
{
    return codec() ? codec()->fromUnicode(text) : text.toLocal8Bit();
}

} // namespace LocalCodePage
