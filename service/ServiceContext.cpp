/*
 * Gives the endpoint groups their access to the data folder and the ".state" folder, and wraps
 * httplib's requests and answers in Qt types. JSON files are read through DataFolder on every call
 * and nothing is cached, so an edited file is what the next request sees. md5Of hashes the bytes a
 * client would actually receive: the expanded template body when StaticFileResponder produces one,
 * and the raw file otherwise. Both kinds of state write, replacing a whole object and appending a
 * line, hold the same mutex, so two request threads never interleave inside one state file. Reads
 * take no lock.
 */
#include "ServiceContext.h"

#include "ContentTypes.h"
#include "DataFolder.h"
#include "StaticFileResponder.h"

#include <httplib.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QUrl>

ServiceContext::ServiceContext(const DataFolder &folder)
    : m_folder(folder)
{
}

QJsonObject ServiceContext::readObject(const QString &relativePath) const
{
    QByteArray content;
    // A failed read gives an empty object. Unparsable JSON gives a null document, whose object()
    // is empty, and so does a file whose top level is an array.
    return m_folder.readFile(relativePath, &content) ? QJsonDocument::fromJson(content).object() : QJsonObject();
}

QJsonArray ServiceContext::readArray(const QString &relativePath) const
{
    QByteArray content;
    // A failed read, broken JSON, or a top-level object each give an empty array.
    return m_folder.readFile(relativePath, &content) ? QJsonDocument::fromJson(content).array() : QJsonArray();
}

QJsonObject ServiceContext::readStateObject(const QString &name) const
{
    // Opened by path rather than through DataFolder. A state file larger than 16 MiB counts as
    // missing, so it is never read into memory.
    QFile file(m_folder.filePath(QStringLiteral(".state/") + name));
    if (!file.open(QIODevice::ReadOnly) || file.size() > 16 * 1024 * 1024)
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

bool ServiceContext::writeStateObject(const QString &name, const QJsonObject &content)
{
    // This is the same mutex appendRecord holds, so a replace and an append never overlap.
    std::lock_guard<std::mutex> lock(m_stateMutex);
    // QSaveFile writes to a temporary file and renames it on commit, so an unlocked reader sees
    // either the old file or the new one, never a partial one. statePath creates any missing
    // folders.
    QSaveFile file(statePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The file is readable and writable by the owner only.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(content).toJson());
    // commit() returns false if any earlier write failed, so the caller learns of a short write
    // here.
    return file.commit();
}

QString ServiceContext::md5Of(const httplib::Request &request, const QString &relativePath) const
{
    const QByteArray name = relativePath.toUtf8();
    // Size and content come from one open descriptor, so a file replaced in between cannot mix the
    // two.
    const UniqueFd fd = m_folder.openForReading(name);
    struct stat info;
    if (!fd.isValid() || ::fstat(fd.get(), &info) != 0)
        return QString();
    QByteArray served;
    // When StaticFileResponder serves this file as a template for this request, the hash covers
    // the expanded bytes. Those bytes depend on the request, so two clients may get different
    // sums.
    if (StaticFileResponder::readTemplate(request, fd, info, ContentTypes::forFileName(name.toStdString()), &served))
        return QString::fromLatin1(QCryptographicHash::hash(served, QCryptographicHash::Md5).toHex());
    // Otherwise the raw file is hashed in 64 KiB blocks.
    QCryptographicHash hash(QCryptographicHash::Md5);
    char block[64 * 1024];
    ssize_t n;
    off_t offset = 0;
    // pread with an explicit offset never moves the descriptor's position. The loop stops at 0
    // (end of file) or -1 (error).
    while ((n = ::pread(fd.get(), block, sizeof block, offset)) > 0) {
        hash.addData(block, static_cast<int>(n));
        offset += n;
    }
    // A read error returns an empty string, the same as a missing file, rather than a sum of part
    // of the file.
    return n < 0 ? QString() : QString::fromLatin1(hash.result().toHex());
}

QString ServiceContext::baseUrl(const httplib::Request &request)
{
    return QString::fromLatin1(StaticFileResponder::baseUrl(request));
}

QString ServiceContext::fileUrl(const httplib::Request &request, const QString &relativePath)
{
    // Everything except "/" is percent-encoded, so "a b/c.zip" becomes base + "/a%20b/c.zip".
    return baseUrl(request) + QLatin1Char('/')
        + QString::fromLatin1(QUrl::toPercentEncoding(relativePath, QByteArrayLiteral("/")));
}

void ServiceContext::expandBaseUrl(const httplib::Request &request, httplib::Response &response)
{
    const std::string marker = StaticFileResponder::BaseUrlMarker;
    const std::string base = StaticFileResponder::baseUrl(request).toStdString();
    // Each search starts after the text just inserted, so a base address that happened to contain
    // the marker would not be expanded again and again.
    for (std::size_t at = response.body.find(marker); at != std::string::npos;
         at = response.body.find(marker, at + base.size()))
        response.body.replace(at, marker.size(), base);
}

QString ServiceContext::param(const httplib::Request &request, const char *name)
{
    // An absent parameter gives an empty string; use hasParam to tell absent from empty.
    return QString::fromStdString(request.get_param_value(name));
}

bool ServiceContext::hasParam(const httplib::Request &request, const char *name)
{
    return request.has_param(name);
}

void ServiceContext::answerJson(httplib::Response &response, const QJsonObject &answer)
{
    response.status = 200;
    response.set_content(QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString(), ContentTypes::json());
}

void ServiceContext::answerText(httplib::Response &response, const QByteArray &text, const char *contentType)
{
    response.status = 200;
    response.set_content(text.toStdString(), contentType);
}

void ServiceContext::answerError(httplib::Response &response, int status)
{
    // The body stays empty; the server's error handler adds the status text.
    response.status = status;
}

QString ServiceContext::statePath(const QString &name) const
{
    const QString path = m_folder.filePath(QStringLiteral(".state/") + name);
    // Parent folders are created on every call, so names with subfolders work without any earlier
    // setup.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return path;
}

bool ServiceContext::appendRecord(const QString &stateFile, const QJsonObject &record)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    QFile file(statePath(stateFile));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    // Compact JSON has no line breaks, so each record is exactly one line.
    const QByteArray line = QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
    return file.write(line) == line.size();
}

bool ServiceContext::isTimeStamp(const QString &text)
{
    // Exactly twelve ASCII digits. Any sign, space or other character makes the text invalid.
    if (text.size() != 12)
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}
