#pragma once

#include "VInterfaceObject.h"

#include <memory>

class QIODevice;
class ZipDeviceReader;

// Reading and writing of one entry's records. Reading starts just after the
// record's signature.
class ITVKZipPersistent : public virtual IUnknown
{
public:
    // A kept source is the device the data stay in; without one they are copied.
    virtual void readLocalRecord(ZipDeviceReader &reader, const std::shared_ptr<QIODevice> &keptSource) = 0;
    virtual void readCentralRecord(ZipDeviceReader &reader, bool updateEntry) = 0;
    virtual void writeLocalRecord(QIODevice *device) = 0;
    virtual void writeCentralRecord(QIODevice *device) const = 0;
};
