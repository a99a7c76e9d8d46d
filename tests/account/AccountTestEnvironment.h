#pragma once

#include "../core/CoreTestEnvironment.h"
#include "../service/SampleService.h"

#include <QStringList>
#include <QTemporaryDir>

// One test program's private world for the account tests: registry,
// runtime, home and XDG folders of its own, the reference service with the
// demo user, and the workbench pointed at it. No desktop keyring is
// reachable unless a test starts one, so remembered sign-ins take the
// sealed-file road.
class AccountTestEnvironment
{
public:
    bool setUp();

    SampleService &service() { return m_service; }
    QString dataHome() const { return m_root.filePath(QStringLiteral("data")); }
    QString path(const QString &name) const { return m_root.filePath(name); }
    // Every log line written so far in this process.
    static QStringList logLines();
    // Points the account API elsewhere (an empty text: the service again).
    void setAccountApi(const QString &baseUrl);

private:
    CoreTestEnvironment m_core;
    SampleService m_service;
    QTemporaryDir m_root;
};
