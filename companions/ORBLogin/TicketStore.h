#pragma once

#include <QObject>
#include <QString>

#include <functional>

// Where a remembered sign-in is kept: the user's ticket (never the password)
// in the desktop keyring through QtKeychain. When no keyring answers, the
// ticket goes to a file of its own sealed with AES-256-GCM under a random
// key kept in a separate private file, so that it never lies about in clear
// text; see docs/architecture.md.
class TicketStore : public QObject
{
    Q_OBJECT
public:
    using ReadCallback = std::function<void(const QString &ticket)>;

    static inline const QString ServiceName = QStringLiteral("ORB-Login");

    // folder holds the fallback's files (created private when missing).
    explicit TicketStore(const QString &folder, QObject *parent = nullptr);

    void write(const QString &userName, const QString &ticket);
    // The ticket remembered for userName, or an empty text.
    void read(const QString &userName, ReadCallback done);
    void remove(const QString &userName);

    // Whether the last keyring call fell back to the sealed file.
    bool usedFallback() const { return m_usedFallback; }

private:
    static bool keyringReachable();
    QString sealedFile(const QString &userName) const;
    QString keyFile() const;
    QByteArray fallbackKey(bool create) const;
    bool writeSealed(const QString &userName, const QString &ticket);
    QString readSealed(const QString &userName) const;

    QString m_folder;
    bool m_usedFallback = false;
};
