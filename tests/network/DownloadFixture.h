#pragma once

#include "../core/CoreTestEnvironment.h"
#include "ListeningProcess.h"
#include "../service/ServiceProcess.h"

#include <QJsonObject>
#include <QVariantMap>
#include <QVector>

// A private world for the download tests: registry, runtime and home
// folders of their own, orb-service on a free loopback port answering from a
// data folder of the test and logging every request, and the test's HTTP
// peer on demand.
class DownloadFixture
{
public:
    bool setUp();

    ServiceProcess &service() { return m_service; }
    QString serviceUrl(const QString &path) const { return m_service.url(path); }
    QString dataPath(const QString &name) const;
    QString filePath(const QString &name) const { return m_environment.filePath(name); }
    bool writeData(const QString &name, const QByteArray &bytes);
    // size bytes that differ from block to block, so a splice in the wrong
    // place cannot go unnoticed; seed makes another file of the same size.
    bool generateData(const QString &name, qint64 size, quint32 seed);
    // The service's request log, oldest first, for requests of path.
    QVector<QJsonObject> requestsFor(const QString &path) const;

    // Starts the HTTP peer (http_peer.py) with arguments.
    bool startPeer(ListeningProcess *peer, const QStringList &arguments);
    // Values of the download library's settings key; the rest removed.
    void setTransferValues(const QVariantMap &values);

    static bool sameContent(const QString &a, const QString &b);

private:
    CoreTestEnvironment m_environment;
    ServiceProcess m_service;
};
