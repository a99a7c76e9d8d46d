#pragma once

#include "CurlClient.h"
#include "ServiceProcess.h"

#include <QJsonObject>
#include <QTemporaryDir>

// A fresh copy of the sample data (orb-service init) served by a running
// orb-service, with curl to ask it. Home and curl's settings are the
// test's own.
class SampleService
{
public:
    static constexpr const char *DemoPassword = "test-demo-password";

    bool start();
    int stop() { return m_service.stop(); }

    QString dataFolder() const { return m_root.filePath(QStringLiteral("data")); }
    QString logFile() const { return m_root.filePath(QStringLiteral("requests.log")); }
    QString path(const QString &name) const { return m_root.filePath(name); }
    QString url(const QString &path) const { return m_service.url(path); }
    QString baseUrl() const { return m_service.baseUrl(); }

    CurlReply get(const QString &path, const QStringList &arguments = {}) { return m_curl.get(url(path), arguments); }
    CurlReply post(const QString &path, const QByteArray &body, const QByteArray &type,
                   const QStringList &arguments = {})
    {
        return m_curl.post(url(path), body, type, arguments);
    }
    QJsonObject getJson(const QString &path);
    CurlClient &curl() { return m_curl; }

    // Runs "orb-service admin --data DIR arguments..." with input on stdin.
    int admin(const QStringList &arguments, const QByteArray &input = QByteArray());

private:
    QTemporaryDir m_root;
    ServiceProcess m_service;
    CurlClient m_curl;
};
