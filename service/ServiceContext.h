#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <mutex>

class DataFolder;
namespace httplib { struct Request; struct Response; }

// What every endpoint group needs of the data folder: its JSON files read
// fresh for each request (so an operator's change is the next answer),
// addresses of its files as the client reaches them, and the private state
// folder ".state" for what clients send.
class ServiceContext
{
public:
    explicit ServiceContext(const DataFolder &folder);

    const DataFolder &folder() const { return m_folder; }

    // A JSON file of the data folder; an empty object or array when it is
    // missing or broken.
    QJsonObject readObject(const QString &relativePath) const;
    QJsonArray readArray(const QString &relativePath) const;

    // MD5 of a file of the data folder as the client gets it, as hex text;
    // empty when missing.
    QString md5Of(const httplib::Request &request, const QString &relativePath) const;

    // A JSON file of the private state folder; empty when missing.
    QJsonObject readStateObject(const QString &name) const;
    // Replaces a JSON file of the private state folder (mode 0600).
    bool writeStateObject(const QString &name, const QJsonObject &content);

    // Absolute address of a file of the data folder.
    static QString fileUrl(const httplib::Request &request, const QString &relativePath);
    static QString baseUrl(const httplib::Request &request);

    // Data files may name the service's own address as {{BASE_URL}}; an
    // answer built from them gets the address the client used.
    static void expandBaseUrl(const httplib::Request &request, httplib::Response &response);

    static QString param(const httplib::Request &request, const char *name);
    static bool hasParam(const httplib::Request &request, const char *name);

    static void answerJson(httplib::Response &response, const QJsonObject &answer);
    static void answerText(httplib::Response &response, const QByteArray &text, const char *contentType);
    static void answerError(httplib::Response &response, int status);

    // Appends one JSON line to a file of ".state" (created when missing).
    bool appendRecord(const QString &stateFile, const QJsonObject &record);
    // Absolute path of a name in ".state", its folders created.
    QString statePath(const QString &name) const;

    // Twelve digits, yyyyMMddhhmm: the services' time stamps, ordered as text.
    static bool isTimeStamp(const QString &text);

private:
    const DataFolder &m_folder;
    std::mutex m_stateMutex;
};
