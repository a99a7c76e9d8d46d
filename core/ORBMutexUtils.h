#pragma once

#include "platform/NamedMutex.h"

#include <QObject>

// Holds one named "is it running" mutex for as long as the object lives.
// Creating never fails the caller: a failure is left in the usage records.
class ORBMutexUtils : public QObject
{
    Q_OBJECT
public:
    explicit ORBMutexUtils(QObject *parent = nullptr);
    ~ORBMutexUtils() override;

    void createMutex(const QString &name);
    bool isHeld() const { return m_mutex.isHeld(); }

    // Whether any process holds the name.
    static bool mutexExists(const QString &name);

    static inline const QString CreateFailedRecord = QStringLiteral("创建互斥量/创建失败");

private:
    NamedMutex m_mutex;
};
