/*
 * Starts a real tinyproxy or dante for proxy tests inside a folder of the test: start() takes a
 * free port, writes the server's configuration there with that port and runs the server through
 * ListeningProcess::startOnPort. Credentials set before start() go into that configuration. For
 * dante they also need passwd and shadow files of their own, bind-mounted over the system ones in
 * a private mount namespace. log() reads the server's own log file for failure messages.
 */
#include "ProxyServer.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringBuilder>

namespace {

const QString Tinyproxy = QStringLiteral("tinyproxy");
const QString Danted = QStringLiteral("danted");
const QString Unshare = QStringLiteral("unshare");
const QString Openssl = QStringLiteral("openssl");

QString program(const QString &name)
{
    return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                                                 QStringLiteral("/sbin"), QStringLiteral("/bin")});
}

bool writeFile(const QString &path, const QByteArray &text, QFileDevice::Permissions permissions)
{
    QFile file(path);
    // Any failed step, including setting the permissions, gives false.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size()
        && file.setPermissions(permissions);
}

} // namespace

ProxyServer::ProxyServer(Kind kind, const QString &folder)
    : m_kind(kind)
    , m_folder(folder)
{
}

QString ProxyServer::unavailableReason(Kind kind)
{
    // No reason, a null string, means the tools are there; every other kind needs unshare and
    // openssl as well as danted, with or without credentials.
    if (kind == HttpProxy)
        return program(Tinyproxy).isEmpty() ? QStringLiteral("tinyproxy is not installed (Debian package tinyproxy)")
                                            : QString();
    if (program(Danted).isEmpty())
        return QStringLiteral("danted is not installed (Debian package dante-server)");
    if (program(Unshare).isEmpty() || program(Openssl).isEmpty())
        return QStringLiteral("unshare (util-linux) and openssl are needed to give dante a user of the test's own");
    return QString();
}

void ProxyServer::setCredentials(const QString &user, const QString &password)
{
    m_user = user;
    m_password = password;
}

QString ProxyServer::path(const QString &name) const
{
    return QDir(m_folder).filePath(name);
}

QString ProxyServer::log() const
{
    QFile file(path(m_kind == HttpProxy ? QStringLiteral("tinyproxy.log") : QStringLiteral("danted.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool ProxyServer::writeTinyproxyConfig(quint16 port) const
{
    // Tinyproxy listens on loopback and admits only loopback clients; the file is owner-only
    // because it may hold the password.
    QByteArray config = "Port " + QByteArray::number(port) + "\nListen 127.0.0.1\nTimeout 30\nMaxClients 16\n"
        + "LogFile \"" + QFile::encodeName(path(QStringLiteral("tinyproxy.log"))) + "\"\nLogLevel Info\n"
        + "Allow 127.0.0.1\n";
    if (!m_user.isEmpty())
        config += "BasicAuth " + m_user.toUtf8() + ' ' + m_password.toUtf8() + '\n';
    return writeFile(path(QStringLiteral("tinyproxy.conf")), config, QFile::ReadOwner | QFile::WriteOwner);
}

bool ProxyServer::writeDanteConfig(quint16 port) const
{
    const QByteArray config = "logoutput: " + QFile::encodeName(path(QStringLiteral("danted.log")))
        + "\ninternal: 127.0.0.1 port = " + QByteArray::number(port) + "\nexternal: 127.0.0.1\n"
        + "socksmethod: " + (m_user.isEmpty() ? "none" : "username") + "\n"
        + "user.privileged: root\nuser.unprivileged: nobody\n"
        + "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
        + "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 log: connect error }\n";
    if (!writeFile(path(QStringLiteral("danted.conf")), config, QFile::ReadOwner | QFile::WriteOwner))
        return false;
    // Without credentials dante uses socksmethod none and needs no user files.
    if (m_user.isEmpty())
        return true;

    QProcess openssl;
    // openssl reads the password from stdin and prints a SHA-512 crypt hash; closing the write
    // channel tells it the input is over.
    openssl.start(program(Openssl), {QStringLiteral("passwd"), QStringLiteral("-6"), QStringLiteral("-stdin")});
    openssl.write(m_password.toUtf8() + '\n');
    openssl.closeWriteChannel();
    if (!openssl.waitForFinished() || openssl.exitCode() != 0)
        return false;
    const QByteArray hash = openssl.readAllStandardOutput().trimmed();
    const QByteArray user = m_user.toUtf8();
    // passwd is readable by all, while shadow, which holds the hash, is readable by its owner
    // only.
    return writeFile(path(QStringLiteral("passwd")),
                     "root:x:0:0:root:/root:/bin/sh\nnobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n"
                         + user + ":x:4711:4711::/nonexistent:/usr/sbin/nologin\n",
                     QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther)
        && writeFile(path(QStringLiteral("shadow")),
                     "root:*:19000:0:99999:7:::\nnobody:*:19000:0:99999:7:::\n" + user + ':' + hash
                         + ":19000:0:99999:7:::\n",
                     QFile::ReadOwner | QFile::WriteOwner);
}

bool ProxyServer::start()
{
    // The port is only probably free; it goes into the configuration before the server binds it.
    const quint16 port = ListeningProcess::freePort();
    if (port == 0)
        return false;
    bool started = false;
    if (m_kind == HttpProxy) {
        // -d keeps tinyproxy in the foreground, so QProcess watches the server itself.
        started = writeTinyproxyConfig(port)
            && m_process.startOnPort(program(Tinyproxy),
                                     {QStringLiteral("-d"), QStringLiteral("-c"), path(QStringLiteral("tinyproxy.conf"))},
                                     port);
    } else {
        // The private mount namespace keeps the stand-in user files to dante.
        QString script = QStringLiteral("exec \"$0\" -f \"$1\"");
        // sh -c maps the arguments after the script to $0 to $3: dante's path, its configuration,
        // passwd and shadow; exec then replaces the shell with dante.
        if (!m_user.isEmpty())
            script = QStringLiteral("mount --bind \"$2\" /etc/passwd && mount --bind \"$3\" /etc/shadow && ") + script;
        started = writeDanteConfig(port)
            && m_process.startOnPort(program(Unshare),
                                     {QStringLiteral("--mount"), QStringLiteral("--propagation"),
                                      QStringLiteral("private"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                      script, program(Danted), path(QStringLiteral("danted.conf")),
                                      path(QStringLiteral("passwd")), path(QStringLiteral("shadow"))},
                                     port);
    }
    // The error output and the server log explain a failed start in the test output.
    if (!started)
        qWarning().noquote() << "proxy did not start:" << m_process.errors() << log();
    return started;
}
