/*
 * Builds the application list from the program channels of the channel list in the application
 * folder, and starts or installs entries by name. reload() replaces the whole list. open() and
 * install() reload only when the list is empty, then look the entry up with find(), so a caller
 * that needs fresh installed flags calls reload() first.
 */
#include "ORBStartWorkApplications.h"

#include "WebChannelLog.h"
#include "channels/ORBChannelConfig.h"
#include "channels/ORBChannels.h"
#include "core/ORBCompanions.h"
#include "core/ORBProcessUtils.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {
const QString kUninstalled = QStringLiteral("0.0.0.0");
}

// An empty folder falls back to the executable's directory.
ORBStartWorkApplications::ORBStartWorkApplications(const QString &applicationFolder)
    : m_applicationFolder(applicationFolder.isEmpty() ? QCoreApplication::applicationDirPath() : applicationFolder)
{
}

void ORBStartWorkApplications::reload()
{
    ORBChannels channels;
    channels.load(m_applicationFolder);
    m_applications.clear();
    for (int i = 0; i < channels.count(); ++i) {
        const ORBChannel *channel = channels.at(i);
        if (channel->type != ORBChannel::Program)
            continue;
        ORBStartWorkApplication application;
        application.name = ORBChannelConfig::channelName(QFileInfo(channel->target).fileName());
        application.title = channel->name;
        application.iconName = channel->iconName;
        application.program = channel->target;
        application.version = ORBChannelConfig::installedVersion(application.name);
        const QFileInfo program(application.program);
        // Installed needs all three: a version other than the uninstalled marker, an existing
        // file, and an executable one.
        application.installed = application.version != kUninstalled && program.isFile() && program.isExecutable();
        m_applications.append(application);
    }
}

const ORBStartWorkApplication *ORBStartWorkApplications::find(const QString &nameOrTitle) const
{
    for (const ORBStartWorkApplication &application : m_applications) {
        // Names match ignoring case, titles only exactly; the first match in list order wins.
        if (application.name.compare(nameOrTitle, Qt::CaseInsensitive) == 0 || application.title == nameOrTitle)
            return &application;
    }
    return nullptr;
}

bool ORBStartWorkApplications::open(const QString &nameOrTitle)
{
    if (m_applications.isEmpty())
        reload();
    const ORBStartWorkApplication *application = find(nameOrTitle);
    if (!application || !application->installed)
        return false;
    // Only programs of the channel list, never a path from the page.
    return StartDetached(application->program);
}

bool ORBStartWorkApplications::install(const QString &nameOrTitle)
{
    if (m_applications.isEmpty())
        reload();
    const ORBStartWorkApplication *application = find(nameOrTitle);
    if (!application)
        return false;
    // The software manager gets the registry name, even when the caller passed the title.
    return ORBCompanions::StartPakmon(m_applicationFolder, QStringLiteral("-install:") + application->name);
}
