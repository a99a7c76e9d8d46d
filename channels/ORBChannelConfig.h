#pragma once

#include <QString>

#include <memory>

class QSettings;

// The channel configuration of one workbench installation: "channel.ini"
// and "channelinfo.ini" in its application folder, and the installed
// version of each application channel in the registry.
class ORBChannelConfig
{
public:
    explicit ORBChannelConfig(const QString &applicationFolder);

    QString applicationFolder() const { return m_applicationFolder; }
    QString installRoot() const;
    QString channelListPath() const;
    QString channelInfoPath() const;

    // "channel.ini" as INI in the locale's text codec.
    std::unique_ptr<QSettings> openChannelList() const;
    // The stamp of the channel list in use; "200001010101" without one.
    QString updatedAt() const;
    // install root + path + the channel's installed version + fileName.
    QString programPath(const QString &path, const QString &fileName) const;

    // The registry name of a channel: its "fileName" without folder, up to
    // the first ".".
    static QString channelName(const QString &fileName);
    // "Version" of the channel's registry subkey; "0.0.0.0" when empty.
    static QString installedVersion(const QString &channelName);
    static bool setInstalledVersion(const QString &channelName, const QString &version);
    static std::unique_ptr<QSettings> openIni(const QString &path);

private:
    QString m_applicationFolder;
};
