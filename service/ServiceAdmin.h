#pragma once

#include <QMap>
#include <QStringList>

#include "DataFiles.h"

class QTextStream;

// The operators' commands on a data folder (never an HTTP endpoint):
// publishing channel packages and channel lists, adding skins, notices,
// training classes, surveys and users. A running service answers from the
// changed files at once.
class ServiceAdmin
{
public:
    ServiceAdmin(const QString &dataFolder, QTextStream &out, QTextStream &err);

    int run(const QString &command, const QMap<QString, QString> &options);
    // Builds every package that names a source folder (init does this).
    bool buildPackages(QString *error);

    static QString usage();

private:
    int publishChannel(const QMap<QString, QString> &options);
    int publishList(const QMap<QString, QString> &options);
    int addSkin(const QMap<QString, QString> &options);
    int addItem(const QString &file, const QJsonObject &item);
    int addUser(const QMap<QString, QString> &options);
    bool buildPackage(const QJsonObject &entry, QString *error);
    int fail(const QString &message);
    int nextId(const QString &file, const QString &idKey) const;

    DataFiles m_files;
    QString m_dataFolder;
    QTextStream &m_out;
    QTextStream &m_err;
};
