#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QString>

// A small tree of files to pack with foreign tools and with our own, and
// the helpers to run those tools and compare what comes back.
namespace ZipFixture {

inline void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(data);
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Text that deflates well, random bytes that do not, an empty file, a
// nested one and a large one, below root/tree.
inline void makeTree(const QString &root)
{
    QByteArray text;
    for (int i = 0; i < 3000; ++i)
        text += "Line " + QByteArray::number(i) + ": the quick brown fox jumps over the lazy dog\n";
    QByteArray random(200 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(42);
    generator.fillRange(reinterpret_cast<quint32 *>(random.data()), random.size() / 4);
    writeFile(root + QStringLiteral("/tree/text.txt"), text);
    writeFile(root + QStringLiteral("/tree/random.bin"), random);
    writeFile(root + QStringLiteral("/tree/empty.txt"), QByteArray());
    writeFile(root + QStringLiteral("/tree/sub/deeper/nested.txt"), text.left(5000));
    // Larger than what is deflated in one piece.
    QByteArray large;
    for (int i = 0; large.size() < 12 * 1024 * 1024; ++i)
        large += text.mid(i % 1000, 4000) + random.mid(i % 2000, 300 + i % 97);
    writeFile(root + QStringLiteral("/tree/large.log"), large);
}

// The files below root/tree, as paths relative to root ("tree/text.txt").
inline QStringList treeFiles(const QString &root)
{
    QStringList files;
    QDirIterator it(root + QStringLiteral("/tree"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(root).relativeFilePath(it.next()));
    files.sort();
    return files;
}

struct Result {
    int exitCode = -1;
    QByteArray output;
};

inline Result runShell(const QString &command, const QString &folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("bash"), {QStringLiteral("-c"), command});
    process.waitForFinished(300000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAll()};
}

inline QString orbZip()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/orb-zip");
}

} // namespace ZipFixture
