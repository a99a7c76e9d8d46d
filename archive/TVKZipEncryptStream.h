#pragma once

#include "TVKZipEncryptEngine.h"

#include <QIODevice>

// A write-only device that enciphers everything written to it into another
// device; its position is that of the wrapped device.
class TVKZipEncryptStream : public QIODevice
{
public:
    TVKZipEncryptStream(QIODevice *target, TVKZipEncryptEngine *engine);

    bool isSequential() const override { return true; }
    qint64 pos() const override { return m_target->pos(); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override;

private:
    QIODevice *m_target;
    TVKZipEncryptEngine *m_engine;
};
