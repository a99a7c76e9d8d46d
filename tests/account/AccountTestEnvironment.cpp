/*
 * Builds the account tests' private environment and records every log message. setUp stops at the
 * first step that fails. It then points XDG data at the temporary folder, enables every orb
 * category and installs keepLogLine. Last, it aims the account, site and workbench hosts at the
 * sample service. logLines returns a copy of the record under the same mutex that keepLogLine
 * writes under.
 */
#include "AccountTestEnvironment.h"

#include "core/ORBRegistryRoots.h"
#include "core/ORBServiceHosts.h"
#include "platform/RegistrySettings.h"

#include <QLoggingCategory>
#include <QMutex>

namespace {

QMutex s_logMutex;
QStringList s_logLines;
QtMessageHandler s_previousHandler = nullptr;

void keepLogLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker lock(&s_logMutex);
        s_logLines.append(message);
    }
    // Forwarding keeps the usual output alongside the record.
    s_previousHandler(type, context, message);
}

} // namespace

bool AccountTestEnvironment::setUp()
{
    if (!m_root.isValid() || !m_core.setUp() || !m_service.start())
        return false;
    qputenv("XDG_DATA_HOME", dataHome().toLocal8Bit());
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Everything the account code logs is kept, to look for secrets in it.
    qputenv("QT_LOGGING_RULES", "orb.*=true");
    // The variable reaches child processes such as a restarted workbench, and the filter rules
    // apply it to this already running process.
    QLoggingCategory::setFilterRules(QStringLiteral("orb.*=true"));
    s_previousHandler = qInstallMessageHandler(keepLogLine);
    RegistrySettings services(ORBRegistryRoots::Services);
    for (ORBServiceHosts::Service host : {ORBServiceHosts::AccountApi, ORBServiceHosts::ServiceSite,
                                          ORBServiceHosts::WorkbenchService})
        services.setValue(ORBServiceHosts::valueName(host), m_service.baseUrl());
    return true;
}

QStringList AccountTestEnvironment::logLines()
{
    QMutexLocker lock(&s_logMutex);
    return s_logLines;
}

void AccountTestEnvironment::setAccountApi(const QString &baseUrl)
{
    RegistrySettings(ORBRegistryRoots::Services)
        .setValue(ORBServiceHosts::valueName(ORBServiceHosts::AccountApi),
                  baseUrl.isEmpty() ? m_service.baseUrl() : baseUrl);
}
