/*
 * Resolves where one workbench installation keeps its channel configuration and what it records
 * there: the two INI files in the application folder, and each channel's installed version under
 * the registry's channel root. Paths are built from the folder given at construction. channelName
 * turns a list entry's file name into the registry name that installedVersion reads, and
 * programPath joins that version with the install root. The static members touch only the registry
 * or a given file, so other workers use them without an instance.
 */
#include "ORBChannelConfig.h"

#include "ORBChannelNames.h"
#include "ORBInstallTree.h"
#include "core/ORBRegistryRoots.h"
#include "platform/RegistrySettings.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTextCodec>

ORBChannelConfig::ORBChannelConfig(const QString &applicationFolder)
    : m_applicationFolder(applicationFolder)
{
}

QString ORBChannelConfig::installRoot() const
{
    return ORBInstallTree::installRoot(m_applicationFolder);
}

QString ORBChannelConfig::channelListPath() const
{
    return m_applicationFolder + QLatin1Char('/') + ORBChannelNames::ChannelListFile;
}

QString ORBChannelConfig::channelInfoPath() const
{
    return m_applicationFolder + QLatin1Char('/') + ORBChannelNames::ChannelInfoFile;
}

std::unique_ptr<QSettings> ORBChannelConfig::openIni(const QString &path)
{
    auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    // Every INI opened through here, whether read or written, uses the locale's codec rather than
    // the QSettings default, so values written by one worker read back the same in another.
    settings->setIniCodec(QTextCodec::codecForLocale());
    return settings;
}

std::unique_ptr<QSettings> ORBChannelConfig::openChannelList() const
{
    return openIni(channelListPath());
}

QString ORBChannelConfig::updatedAt() const
{
    // Without the file the stamp is NeverUpdated, the same value the lookup below falls back to
    // when the key is absent.
    if (!QFile::exists(channelInfoPath()))
        return ORBChannelNames::NeverUpdated;
    const auto info = openIni(channelInfoPath());
    return info->value(ORBChannelNames::InfoGroup + QLatin1Char('/') + ORBChannelNames::UpdatedAtKey,
                       ORBChannelNames::NeverUpdated)
        .toString();
}

QString ORBChannelConfig::programPath(const QString &path, const QString &fileName) const
{
    return installRoot() + QLatin1Char('/') + QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'))
           + QLatin1Char('/') + installedVersion(channelName(fileName)) + QLatin1Char('/') + fileName;
}

QString ORBChannelConfig::channelName(const QString &fileName)
{
    // Backslashes become slashes first so that QFileInfo strips a Windows-style folder too.
    const QString name = QFileInfo(QString(fileName).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    // With no dot indexOf gives -1 and left(-1) returns the whole name: "a\b\tool.ex.exe" gives
    // "tool", and "tool" stays "tool".
    return name.left(name.indexOf(QLatin1Char('.')));
}

QString ORBChannelConfig::installedVersion(const QString &channelName)
{
    const QString version = RegistrySettings(ORBRegistryRoots::Channels)
                                .value(channelName + QLatin1Char('/') + ORBChannelNames::VersionValue, QString())
                                .toString();
    return version.isEmpty() ? ORBChannelNames::NoVersion : version;
}

bool ORBChannelConfig::setInstalledVersion(const QString &channelName, const QString &version)
{
    RegistrySettings channels(ORBRegistryRoots::Channels);
    channels.setValue(channelName + QLatin1Char('/') + ORBChannelNames::VersionValue, version);
    channels.sync();
    // sync writes at once, so status tells whether the registry took the value; the installer
    // counts false as a failed install.
    return channels.status() == QSettings::NoError;
}
