/*
 * Runs the image viewer window against a sample service. The service holds a generated large
 * picture, a sparse file just over the viewer's byte cap, and a small PNG that decodes to 100
 * million pixels, next to pages already in its data. initTestCase writes those files once before
 * all tests, and cleanupTestCase requires the service to stop with exit code 0. download checks,
 * per path, whether a picture is shown or which message text begins, and how the shown pixmap fits
 * the window. The other two tests load the viewer through its shared library's exported function,
 * and drive zoom and close with keys.
 */
#include "../service/SampleService.h"

#include "companions/Imvora/Imvora.h"
#include "companions/Imvora/ImvoraWindow.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLibrary>
#include <QPointer>
#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

#include <zlib.h>

// The image viewer against pictures, missing files and non-pictures on
// orb-service.
class tst_Imvora : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void download_data();
    void download();
    void showNetImageOpensTheViewer();
    void keysZoomAndClose();

private:
    // Builds a URL for a file in the pictures folder that initTestCase fills.
    QString pictureUrl(const QString &name) const { return m_service.url(QStringLiteral("/pictures/") + name); }
    static QPixmap shownPixmap(const QWidget *window);

    SampleService m_service;
};

// The large picture's size, reused by keysZoomAndClose to predict the scaled width.
static const QSize LargePicture(1600, 800);

namespace {

// Builds one PNG chunk: a 4-byte big-endian length of the data alone, then the type, the data, and
// a CRC-32 over type plus data. For example, IEND with no data gives a zero length, "IEND" and a
// CRC, 12 bytes in all.
QByteArray pngChunk(const char *type, const QByteArray &data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(data.size()), chunk.data());
    const QByteArray typed = QByteArray(type) + data;
    QByteArray crc(4, '\0');
    qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), uInt(typed.size()))), crc.data());
    return chunk + typed + crc;
}

// A well-formed grey PNG of side × side pixels, all black: a few hundred
// kilobytes that decode to side² bytes. Compressed a row at a time, so the
// test itself never holds the picture.
QByteArray blackPng(int side)
{
    // The 13 header bytes are width, height, bit depth, colour type and three method bytes; only
    // the bit depth is set, the others stay zero.
    QByteArray header(13, '\0');
    qToBigEndian(quint32(side), header.data());
    qToBigEndian(quint32(side), header.data() + 4);
    header[8] = 8;  // bits per sample; colour type 0 (grey), the rest 0
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    // Each row is side+1 zero bytes: a zero filter byte and black samples. For side 10000 that is
    // 10001 bytes per row, about 100 MB in total, fed to deflate one row at a time.
    const QByteArray row(side + 1, '\0');  // filter byte, then the samples
    QByteArray compressed;
    QByteArray out(64 * 1024, '\0');
    for (int y = 0; y < side; ++y) {
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(row.constData()));
        stream.avail_in = uInt(row.size());
        // Only the last row finishes the stream; earlier rows let deflate buffer.
        const int flush = y + 1 == side ? Z_FINISH : Z_NO_FLUSH;
        // Drains output in 64 KiB pieces. A completely filled buffer means more output may be
        // pending, so the loop repeats until deflate leaves room.
        do {
            stream.next_out = reinterpret_cast<Bytef *>(out.data());
            stream.avail_out = uInt(out.size());
            deflate(&stream, flush);
            compressed.append(out.constData(), out.size() - int(stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", compressed)
           + pngChunk("IEND", QByteArray());
}

} // namespace

void tst_Imvora::initTestCase()
{
    QVERIFY(m_service.start());
    const QString pictures = m_service.dataFolder() + QStringLiteral("/pictures");
    QVERIFY(QDir().mkpath(pictures));
    QImage large(LargePicture, QImage::Format_RGB32);
    large.fill(QColor(0x3a, 0x7b, 0xd5));
    QVERIFY(large.save(pictures + QStringLiteral("/large.png")));
    // Larger than the cap without writing it: a sparse file.
    QFile huge(pictures + QStringLiteral("/huge.png"));
    QVERIFY(huge.open(QIODevice::WriteOnly));
    // Resizing to the cap plus one byte grows the file without writing its contents.
    QVERIFY(huge.resize(ImvoraWindow::MaxImageBytes + 1));
    // 100 million pixels in well under the byte cap.
    QFile bomb(pictures + QStringLiteral("/bomb.png"));
    QVERIFY(bomb.open(QIODevice::WriteOnly));
    const QByteArray png = blackPng(10000);
    // The bomb must pass the byte cap, so that only the viewer's pixel check can reject it.
    QVERIFY(png.size() < ImvoraWindow::MaxImageBytes);
    QCOMPARE(bomb.write(png), qint64(png.size()));
}

void tst_Imvora::cleanupTestCase()
{
    QCOMPARE(m_service.stop(), 0);
}

QPixmap tst_Imvora::shownPixmap(const QWidget *window)
{
    // The shown picture is the first QLabel child's pixmap. A window with no label yields a null
    // pixmap.
    const QLabel *label = window->findChild<QLabel *>();
    return label ? label->pixmap(Qt::ReturnByValue) : QPixmap();
}

void tst_Imvora::download_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("shown");
    // For rows that show a picture, the message must be empty; otherwise the window's message must
    // begin with this text.
    QTest::addColumn<QString>("message");  // the start of the text shown instead

    QTest::newRow("picture fitted") << "/pictures/large.png" << true << "";
    QTest::newRow("small picture kept at its size") << "/pages/images/screenshot-rmc.png" << true << "";
    QTest::newRow("missing") << "/pictures/missing.png" << false << "图片下载失败：服务器返回 HTTP 404";
    QTest::newRow("not a picture") << "/pages/home/index.html" << false << "无法显示该图片";
    QTest::newRow("over the size cap") << "/pictures/huge.png" << false << "图片过大";
    QTest::newRow("small file, too many pixels") << "/pictures/bomb.png" << false << "图片尺寸过大（10000 × 10000）";
}

void tst_Imvora::download()
{
    QFETCH(QString, path);
    QFETCH(bool, shown);
    QFETCH(QString, message);

    // A fresh window per row. The first argument of finished says whether a picture was shown.
    ImvoraWindow window(QUrl(m_service.url(path)));
    window.show();
    QSignalSpy finished(&window, &ImvoraWindow::finished);
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.first().first().toBool(), shown);
    QCOMPARE(window.hasImage(), shown);
    if (shown)
        QVERIFY(window.message().isEmpty());
    else
        QVERIFY2(window.message().startsWith(message), qPrintable(window.message()));
    const QPixmap pixmap = shownPixmap(&window);
    QCOMPARE(pixmap.isNull(), !shown);
    if (!shown)
        return;
    // Fitted: wholly inside the window, touching it on one side, never
    // enlarged beyond the picture's own size.
    const QImage picture(m_service.dataFolder() + path);
    // Fitting rules. Example: with the 1600×800 picture in a window 800 wide and 600 high, zoom is
    // min(1, 0.5, 0.75) = 0.5, giving 800×400, which touches the width.
    QVERIFY(pixmap.width() <= window.width() && pixmap.height() <= window.height());
    QVERIFY(pixmap.width() <= picture.width() && pixmap.height() <= picture.height());
    QVERIFY(pixmap.size() == picture.size() || pixmap.width() == window.width() || pixmap.height() == window.height());
    QCOMPARE(window.zoom(), qMin(1.0, qMin(double(window.width()) / picture.width(),
                                           double(window.height()) / picture.height())));
}

void tst_Imvora::showNetImageOpensTheViewer()
{
    QLibrary library(QCoreApplication::applicationDirPath() + QStringLiteral("/libImvora.so"));
    // Resolves the exported function by name. A null result fails the test with the library's
    // error text.
    const auto show = reinterpret_cast<ImvoraShowNetImage>(library.resolve("showNetImage"));
    QVERIFY2(show, qPrintable(library.errorString()));
    show(pictureUrl(QStringLiteral("large.png")).toUtf8().constData());

    // The library's window class is its own copy: found by name.
    QPointer<QWidget> viewer;
    // The lambda keeps the last visible top-level widget whose class name matches, and QTRY
    // re-runs it for up to 10 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (qstrcmp(widget->metaObject()->className(), "ImvoraWindow") == 0 && widget->isVisible())
                    viewer = widget;
            }
            return !viewer.isNull();
        }(),
        10000);
    QVERIFY(viewer->windowTitle().endsWith(QStringLiteral("large.png")));
    QTRY_VERIFY_WITH_TIMEOUT(!shownPixmap(viewer).isNull(), 20000);
    // The large picture is wider than it is tall relative to the viewer, so the fitted pixmap
    // fills the viewer's width.
    QCOMPARE(shownPixmap(viewer).width(), viewer->width());
    viewer->close();
    // The test expects closing to destroy the viewer, which the QPointer observes by becoming
    // null.
    QTRY_VERIFY(viewer.isNull());
}

void tst_Imvora::keysZoomAndClose()
{
    // Allocated on the heap and never deleted here: Escape must destroy it, which the final check
    // observes through the QPointer.
    QPointer<ImvoraWindow> window = new ImvoraWindow(QUrl(pictureUrl(QStringLiteral("large.png"))));
    window->show();
    QSignalSpy finished(window.data(), &ImvoraWindow::finished);
    QVERIFY(finished.wait(20000));
    const double fitted = window->zoom();
    QTest::keyClick(window, Qt::Key_Plus);
    // Each Plus press multiplies the zoom by exactly 1.25.
    QCOMPARE(window->zoom(), fitted * 1.25);
    // The shown width is the scaled width clipped to the window. For example, a fitted zoom of 0.5
    // gives 1600 × 0.625 = 1000 pixels, then the smaller of that and the window width.
    QCOMPARE(shownPixmap(window).width(), qMin(qRound(LargePicture.width() * fitted * 1.25), window->width()));
    // However far one zooms, what is scaled is what the window shows.
    for (int i = 0; i < 30; ++i)
        QTest::keyClick(window, Qt::Key_Plus);
    // After 31 presses the zoom is the fitted value times 1.25^31, about a thousand times the
    // fitted value, yet the pixmap must still be no larger than the window.
    QVERIFY(window->zoom() > 10.0);
    const QPixmap zoomed = shownPixmap(window);
    QVERIFY(zoomed.width() <= window->width() && zoomed.height() <= window->height());
    // Key 0 returns to the fitted zoom.
    QTest::keyClick(window, Qt::Key_0);
    QCOMPARE(window->zoom(), fitted);
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(window.isNull());
}

QTEST_MAIN(tst_Imvora)
#include "tst_imvora.moc"
