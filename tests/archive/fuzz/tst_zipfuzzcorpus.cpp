#include "ZipFuzzInput.h"

#include <QDir>
#include <QFile>
#include <QtTest>

// Every input the fuzzer found interesting (and the seeds it started from)
// goes through the same load-and-extract path in the ordinary build.
class tst_ZipFuzzCorpus : public QObject
{
    Q_OBJECT

private slots:
    void input_data();
    void input();
};

void tst_ZipFuzzCorpus::input_data()
{
    QTest::addColumn<QString>("path");
    const QDir corpus(QStringLiteral(ZIP_FUZZ_CORPUS));
    const QStringList files = corpus.entryList(QDir::Files, QDir::Name);
    QVERIFY(files.size() > 10);
    for (const QString &file : files)
        QTest::newRow(qPrintable(file)) << corpus.filePath(file);
}

void tst_ZipFuzzCorpus::input()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    ZipFuzzInput::loadAndExtract(file.readAll());
}

QTEST_GUILESS_MAIN(tst_ZipFuzzCorpus)
#include "tst_zipfuzzcorpus.moc"
