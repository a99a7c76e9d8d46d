#pragma once

#include <atomic>

// Reference counting in the manner of COM interfaces: an object starts with
// one reference owned by its creator and deletes itself on the last release.
// Interfaces are asked for by name, so one object can hand out several.
class IUnknown
{
public:
    virtual void *queryInterface(const char *interfaceName) = 0;
    virtual unsigned long addRef() = 0;
    virtual unsigned long release() = 0;

protected:
    virtual ~IUnknown() = default;
};

class VInterfaceObject : public virtual IUnknown
{
public:
    VInterfaceObject() = default;
    VInterfaceObject(const VInterfaceObject &) = delete;
    VInterfaceObject &operator=(const VInterfaceObject &) = delete;

    void *queryInterface(const char *interfaceName) override;
    unsigned long addRef() override { return ++m_refCount; }
    unsigned long release() override;

protected:
    ~VInterfaceObject() override = default;
    // Subclasses answer for the interfaces they implement.
    virtual void *interfaceFor(const char *interfaceName);

private:
    std::atomic<unsigned long> m_refCount{1};
};

// Holds one reference and gives it back when it goes.
template <typename T>
class VInterfacePtr
{
public:
    VInterfacePtr() = default;
    // Takes over a reference the caller already holds (such as a new object's).
    explicit VInterfacePtr(T *adopted) : m_object(adopted) {}
    VInterfacePtr(const VInterfacePtr &other) : m_object(other.m_object) { if (m_object) m_object->addRef(); }
    VInterfacePtr(VInterfacePtr &&other) noexcept : m_object(other.m_object) { other.m_object = nullptr; }
    VInterfacePtr &operator=(VInterfacePtr other) noexcept { std::swap(m_object, other.m_object); return *this; }
    ~VInterfacePtr() { if (m_object) m_object->release(); }

    T *get() const { return m_object; }
    T *operator->() const { return m_object; }
    T &operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T *m_object = nullptr;
};
