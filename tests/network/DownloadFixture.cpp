/*
 * Sets up a download test on top of CoreTestEnvironment: setUp must run first, pointing home and
 * XDG variables into the environment and starting orb-service on its data folder with a request
 * log. Tests then fill that folder with writeData or generateData and check results with
 * sameContent and with requestsFor, which reads that log.
 */
#include "DownloadFixture.h"

#include "companions/Corvane/TransferSettings.h"
#include "platform/RegistrySettings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <cstring>

namespace {

// An empty result, which no SHA-1 digest has, marks a file that could not be opened.
QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(&file);
    return hash.result();
}

} // namespace

bool DownloadFixture::setUp()
{
    if (!m_environment.setUp())
        return false;
    // Each variable points at a folder named after it in lower case, e.g. xdg_cache_home, and is
    // set before the service starts so the service inherits it.
    for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        const QString folder = m_environment.filePath(QString::fromLatin1(name).toLower());
        QDir().mkpath(folder);
        qputenv(name, QFile::encodeName(folder));
    }
    // The proxy tests choose their proxies themselves.
    for (const char *name : {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTPS_PROXY", "ALL_PROXY"})
        qunsetenv(name);
    // dataPath of an empty name is the data folder itself.
    QDir().mkpath(dataPath(QString()));
    return m_service.start(dataPath(QString()), filePath(QStringLiteral("requests.log")));
}

QString DownloadFixture::dataPath(const QString &name) const
{
    return m_environment.filePath(QStringLiteral("data/") + name);
}

bool DownloadFixture::writeData(const QString &name, const QByteArray &bytes)
{
    QFile file(dataPath(name));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

bool DownloadFixture::generateData(const QString &name, qint64 size, quint32 seed)
{
    QFile file(dataPath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QRandomGenerator random(seed);
    QByteArray block(1 << 20, Qt::Uninitialized);
    random.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
    // Example: a size of 2.5 MiB gives writes of 1, 1 and 0.5 MiB numbered 0, 1 and 2; a size of 0
    // writes nothing and still succeeds.
    for (qint64 written = 0, index = 0; written < size; ++index) {
        // Every block carries its own number, so no two are alike.
        std::memcpy(block.data(), &index, sizeof index);
        const qint64 chunk = std::min<qint64>(block.size(), size - written);
        if (file.write(block.constData(), chunk) != chunk)
            return false;
        written += chunk;
    }
    return true;
}

QVector<QJsonObject> DownloadFixture::requestsFor(const QString &path) const
{
    QVector<QJsonObject> requests;
    QFile log(m_environment.filePath(QStringLiteral("requests.log")));
    if (!log.open(QIODevice::ReadOnly))
        return requests;
    while (!log.atEnd()) {
        // A line that does not parse gives an empty object, which matches no non-empty path.
        const QJsonObject request = QJsonDocument::fromJson(log.readLine()).object();
        if (request.value(QStringLiteral("path")).toString() == path)
            requests.append(request);
    }
    return requests;
}

bool DownloadFixture::startPeer(ListeningProcess *peer, const QStringList &arguments)
{
    return peer->startAnnounced(QStringLiteral("python3"),
                                QStringList{QStringLiteral(ORB_NETWORK_TEST_DIR "/http_peer.py")} + arguments);
}

void DownloadFixture::setTransferValues(const QVariantMap &values)
{
    RegistrySettings settings(TransferSettings::Key);
    // Clearing the key first drops values left by an earlier test.
    settings.remove(QString());
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        settings.setValue(it.key(), it.value());
}

bool DownloadFixture::sameContent(const QString &a, const QString &b)
{
    const QByteArray hash = fileHash(a);
    // An unreadable file yields an empty hash, which never equals a real digest, so the answer is
    // false.
    return !hash.isEmpty() && hash == fileHash(b);
}
