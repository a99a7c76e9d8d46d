/*
 * Keeps one named mutex in m_mutex; a failed create becomes a usage record carrying the name and
 * the error code.
 */
#include "ORBMutexUtils.h"

#include "ORBUserDataLogUtils.h"

ORBMutexUtils::ORBMutexUtils(QObject *parent) : QObject(parent) {}

ORBMutexUtils::~ORBMutexUtils() = default;

void ORBMutexUtils::createMutex(const QString &name)
{
    int error = 0;
    // The object stays usable after a failure; isHeld then reports it.
    if (!m_mutex.create(name, &error))
        ORBUserDataLogUtils::instance().recordAutomaticEvent(CreateFailedRecord, name, QString::number(error));
}

bool ORBMutexUtils::mutexExists(const QString &name)
{
    return NamedMutex::exists(name);
}
