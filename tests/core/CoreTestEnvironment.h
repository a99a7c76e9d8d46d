#pragma once

#include <QJsonObject>
#include <QTemporaryDir>
#include <QVector>

// A private world for one test program: registry, runtime, install, home
// and XDG folders in a temporary folder, with the usage-record mirror switched on so
// that the records the code writes can be read back. Set up before the first
// usage record of the process.
class CoreTestEnvironment
{
public:
    bool setUp();

    QString installFolder() const { return m_root.filePath(QStringLiteral("install")); }
    QString filePath(const QString &name) const { return m_root.filePath(name); }
    // The mirror's records, oldest first.
    QVector<QJsonObject> usageRecords() const;

private:
    QTemporaryDir m_root;
};
