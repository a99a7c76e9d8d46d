#pragma once

#include "TVKZipDecryptEngine.h"

#include <QIODevice>

// A read-only device that deciphers what it reads from another device; its
// position is that of the wrapped device.
class TVKZipDecryptStream : public QIODevice
{
public:
    TVKZipDecryptStream(QIODevice *source, TVKZipDecryptEngine *engine);

    bool isSequential() const override { return true; }
    qint64 pos() const override { return m_source->pos(); }
    qint64 bytesAvailable() const override { return m_source->bytesAvailable() + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QIODevice *m_source;
    TVKZipDecryptEngine *m_engine;
};
