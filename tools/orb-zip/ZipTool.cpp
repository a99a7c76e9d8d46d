#include "ZipTool.h"

#include "archive/CTVKZipFile.h"
#include "archive/CTVKZipFileEntry.h"
#include "archive/TVKException.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

struct ZipTool::Options {
    QString command;
    QStringList positional;
    QByteArray password;
    QString prefixFile;
    bool store = false;
};

int ZipTool::run(const QStringList &arguments)
{
    Options options;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("-P") && i + 1 < arguments.size())
            options.password = arguments.at(++i).toUtf8();
        else if (argument == QLatin1String("--prefix") && i + 1 < arguments.size())
            options.prefixFile = arguments.at(++i);
        else if (argument == QLatin1String("--store"))
            options.store = true;
        else if (argument.startsWith(QLatin1Char('-')) && argument.size() > 1)
            return usage();
        else if (options.command.isEmpty())
            options.command = argument;
        else
            options.positional.append(argument);
    }

    const QString &command = options.command;
    const int needed = command == QLatin1String("extract") ? 2 : 1;
    const bool known = command == QLatin1String("list") || command == QLatin1String("test")
        || command == QLatin1String("extract") || command == QLatin1String("create");
    if (!known || options.positional.size() < needed
        || (command != QLatin1String("create") && options.positional.size() != needed))
        return usage();

    try {
        if (command == QLatin1String("create")) {
            create(options);
            return 0;
        }
        VInterfacePtr<CTVKZipFile> zip(new CTVKZipFile);
        zip->loadFromFile(options.positional.at(0));
        zip->setPassword(options.password);
        if (command == QLatin1String("list"))
            list(*zip);
        else if (command == QLatin1String("test"))
            test(*zip);
        else
            extract(*zip, options.positional.at(1));
        return 0;
    } catch (const TVKException &e) {
        m_err << e.message() << Qt::endl;
        return 1;
    }
}

void ZipTool::list(CTVKZipFile &zip)
{
    for (int i = 0; i < zip.count(); ++i) {
        const CTVKZipFileEntry *entry = zip.entry(i);
        m_out << QStringLiteral("%1 %2 %3 %4 %5 %6")
                     .arg(entry->uncompressedSize(), 10)
                     .arg(entry->compressedSize(), 10)
                     .arg(entry->compressionMethod(), 2)
                     .arg(entry->crc32(), 8, 16, QLatin1Char('0'))
                     .arg(entry->isEncrypted() ? QLatin1Char('E') : QLatin1Char('-'))
                     .arg(entry->fileName())
              << Qt::endl;
    }
}

void ZipTool::test(CTVKZipFile &zip)
{
    for (int i = 0; i < zip.count(); ++i) {
        CTVKZipFileEntry *entry = zip.entry(i);
        entry->setPassword(zip.password());
        entry->extract([](const char *, qint64) {});
    }
    m_out << QStringLiteral("No errors in %1 entries").arg(zip.count()) << Qt::endl;
}

void ZipTool::extract(CTVKZipFile &zip, const QString &folder)
{
    QDir().mkpath(folder);
    zip.extractAll(folder);
}

void ZipTool::create(const Options &options)
{
    VInterfacePtr<CTVKZipFile> zip(new CTVKZipFile);
    zip->setPassword(options.password);
    if (!options.prefixFile.isEmpty()) {
        QFile prefix(options.prefixFile);
        if (!prefix.open(QIODevice::ReadOnly))
            throw TVKException(QStringLiteral("Cannot read the file %1").arg(options.prefixFile));
        zip->setCustomData(prefix.readAll());
    }
    const quint16 method = options.store ? 0 : 8;
    for (const QString &path : options.positional.mid(1))
        addPath(*zip, path, method);
    zip->saveToFile(options.positional.at(0));
}

void ZipTool::addPath(CTVKZipFile &zip, const QString &path, quint16 method)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw TVKException(QStringLiteral("Cannot read the file %1").arg(path));
    const QDir base = info.absoluteDir();
    if (!info.isDir()) {
        zip.addFile(info.fileName(), info.absoluteFilePath(), method);
        return;
    }
    zip.addEntry(base.relativeFilePath(info.absoluteFilePath()) + QLatin1Char('/'), QByteArray(), 0);
    // Sorted, so that the same tree always gives the same archive.
    QStringList found;
    QDirIterator it(info.absoluteFilePath(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(it.next());
    found.sort();
    for (const QString &file : qAsConst(found)) {
        const QFileInfo child(file);
        const QString name = base.relativeFilePath(file);
        if (child.isDir() && !child.isSymLink())
            zip.addEntry(name + QLatin1Char('/'), QByteArray(), 0);
        else if (child.isFile())
            zip.addFile(name, file, method);
    }
}

int ZipTool::usage()
{
    m_err << "usage: orb-zip list ARCHIVE\n"
             "       orb-zip test ARCHIVE [-P PASSWORD]\n"
             "       orb-zip extract ARCHIVE DIR [-P PASSWORD]\n"
             "       orb-zip create ARCHIVE PATH... [-P PASSWORD] [--store] [--prefix FILE]"
          << Qt::endl;
    return 2;
}
