/*
 * Counts references for COM-style objects: a lookup by name that finds an interface adds a
 * reference, and the last release deletes the object.
 */
#include "VInterfaceObject.h"

#include <cstring>

// A found interface comes with a new reference, which the caller must release.
void *VInterfaceObject::queryInterface(const char *interfaceName)
{
    void *found = interfaceFor(interfaceName);
    if (found)
        addRef();
    return found;
}

unsigned long VInterfaceObject::release()
{
    const unsigned long left = --m_refCount;
    if (left == 0)
        delete this;
    return left;
}

void *VInterfaceObject::interfaceFor(const char *interfaceName)
{
    if (std::strcmp(interfaceName, "IUnknown") == 0)
        return static_cast<IUnknown *>(this);
    return nullptr;
}
