#pragma once

#include <QString>
#include <QVector>

struct ORBStartWorkApplication
{
    // The channel's registry name ("fileName" up to its first ".").
    QString name;
    // The channel's name in the channel row.
    QString title;
    QString iconName;
    QString program;
    QString version;
    bool installed = false;
};

// The applications the start-work page offers: the application channels of
// the workbench's channel list, with the installed version of each.
class ORBStartWorkApplications
{
public:
    explicit ORBStartWorkApplications(const QString &applicationFolder = QString());

    void reload();
    const QVector<ORBStartWorkApplication> &all() const { return m_applications; }
    // By registry name or by title; nullptr when none.
    const ORBStartWorkApplication *find(const QString &nameOrTitle) const;
    // Starts an installed application; false when it is unknown or not installed.
    bool open(const QString &nameOrTitle);
    // Asks the software manager to install it.
    bool install(const QString &nameOrTitle);

private:
    QString m_applicationFolder;
    QVector<ORBStartWorkApplication> m_applications;
};
