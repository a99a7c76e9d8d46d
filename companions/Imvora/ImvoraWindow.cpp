/*
 * Downloads one picture, decodes it off the GUI thread and shows it in a label at a chosen zoom.
 * onDownloaded checks the size and any error, then hands the bytes to a decoder thread, and
 * showDecoded stores the pixmap and fits it. Keys, the wheel and resizing all change the zoom
 * through setZoom, which clamps it and redraws through showImage. m_fitted decides whether a
 * resize refits the picture.
 */
#include "ImvoraWindow.h"

#include <QBuffer>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <memory>

namespace {
// Each zoom-in step multiplies the zoom by 1.25 and each zoom-out step divides it; setZoom keeps
// it between 5% and 1600%.
constexpr double kZoomStep = 1.25;
constexpr double kMinZoom = 0.05;
constexpr double kMaxZoom = 16.0;
} // namespace

ImvoraWindow::ImvoraWindow(const QUrl &url, QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("图片查看 - ") + url.fileName());
    resize(800, 600);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(QStringLiteral("正在下载图片…"), this);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setStyleSheet(QStringLiteral("QLabel { background: #2b2f36; color: #e8ecf1; font-size: 14px; }"));
    layout->addWidget(m_label);

    m_network = new QNetworkAccessManager(this);
    m_network->setTransferTimeout(TimeoutMs);
    QNetworkReply *reply = m_network->get(QNetworkRequest(url));
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
        // total is -1 while the size is unknown, so then only the received count can trip the
        // limit. m_tooLarge is set before the abort, so onDownloaded reports the size and not the
        // abort error.
        if (received > MaxImageBytes || total > MaxImageBytes) {
            m_tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onDownloaded(reply); });
}

QString ImvoraWindow::message() const
{
    return m_image.isNull() ? m_label->text() : QString();
}

void ImvoraWindow::onDownloaded(QNetworkReply *reply)
{
    reply->deleteLater();
    if (m_tooLarge) {
        fail(QStringLiteral("图片过大（超过 %1 MB），未显示").arg(MaxImageBytes / (1024 * 1024)));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        // The server's status says more to a user than the network
        // library's English text, which names the whole address.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        fail(status != 0 ? QStringLiteral("图片下载失败：服务器返回 HTTP %1").arg(status)
                         : QStringLiteral("图片下载失败：%1").arg(reply->errorString()));
        return;
    }
    // Decoded on a thread of its own: a large picture takes a good part of a
    // second, and the viewer runs inside the workbench.
    auto decoded = std::make_shared<Decoded>();
    // The body is captured into the thread's lambda. The result comes back through the shared
    // Decoded, which the finished slot, run on this window's thread, passes to showDecoded.
    QThread *decoder = QThread::create([body = reply->readAll(), decoded] { *decoded = decode(body); });
    connect(decoder, &QThread::finished, decoder, &QObject::deleteLater);
    connect(decoder, &QThread::finished, this, [this, decoded] { showDecoded(std::move(*decoded)); });
    decoder->start();
}

bool ImvoraWindow::tooManyPixels(const QSize &size)
{
    // An invalid size, when the header gives none, does not count as too large; the product is
    // taken in 64 bits, so 60000 × 60000 does not overflow.
    return size.isValid() && qint64(size.width()) * size.height() > MaxImagePixels;
}

ImvoraWindow::Decoded ImvoraWindow::decode(const QByteArray &bytes)
{
    QBuffer body;
    body.setData(bytes);
    QImageReader reader(&body);
    Decoded result;
    // The header's size first: decoding is what costs the memory.
    result.size = reader.size();
    if (tooManyPixels(result.size))
        return result;
    reader.read(&result.image);
    return result;
}

void ImvoraWindow::showDecoded(Decoded decoded)
{
    if (decoded.image.isNull()) {
        const QSize size = decoded.size;
        // A null image is blamed on its size only when the header size is over the limit;
        // otherwise it is reported as an unreadable format.
        fail(tooManyPixels(size) ? QStringLiteral("图片尺寸过大（%1 × %2），未显示").arg(size.width()).arg(size.height())
                 : QStringLiteral("无法显示该图片：不是可识别的图片格式"));
        return;
    }
    m_image = QPixmap::fromImage(std::move(decoded.image));
    m_fitted = true;
    setZoom(fitZoom());
    emit finished(true);
}

void ImvoraWindow::fail(const QString &text)
{
    m_label->setText(text);
    emit finished(false);
}

double ImvoraWindow::fitZoom() const
{
    if (m_image.isNull())
        return 1.0;
    // Never above 1, so a small picture stays at its own size: 1600×1200 in an 800×600 window
    // gives 0.5, and 400×300 gives 1.
    return qMin(1.0, qMin(double(width()) / m_image.width(), double(height()) / m_image.height()));
}

void ImvoraWindow::setZoom(double zoom)
{
    m_zoom = qBound(kMinZoom, zoom, kMaxZoom);
    showImage();
}

void ImvoraWindow::showImage()
{
    if (m_image.isNull())
        return;
    // The window shows the middle of the zoomed picture; only that part is
    // scaled, so the copy never outgrows the window whatever the zoom.
    const QSizeF zoomed = QSizeF(m_image.size()) * m_zoom;
    // A 4000×3000 picture at zoom 1 in an 800×600 window shows 800×600 taken from the middle, with
    // the source starting at (1600, 1200); at zoom 0.2 the whole picture is the source, scaled to
    // 800×600.
    const QSize shown(qMin(qRound(zoomed.width()), width()), qMin(qRound(zoomed.height()), height()));
    const QSizeF part = QSizeF(shown) / m_zoom;
    const QRect source = QRectF(QPointF((m_image.width() - part.width()) / 2, (m_image.height() - part.height()) / 2),
                                part)
                             .toAlignedRect()
                             .intersected(m_image.rect());
    m_label->setPixmap(m_image.copy(source).scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void ImvoraWindow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        // A manual zoom stops resizes from refitting until 0 is pressed.
        m_fitted = false;
        setZoom(m_zoom * kZoomStep);
        return;
    case Qt::Key_Minus:
        m_fitted = false;
        setZoom(m_zoom / kZoomStep);
        return;
    case Qt::Key_0:
        m_fitted = true;
        setZoom(fitZoom());
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void ImvoraWindow::wheelEvent(QWheelEvent *event)
{
    const int steps = event->angleDelta().y();
    // The wheel zooms only once a picture is shown, and each event is one step whatever the size
    // of its delta.
    if (steps == 0 || m_image.isNull())
        return;
    m_fitted = false;
    setZoom(steps > 0 ? m_zoom * kZoomStep : m_zoom / kZoomStep);
}

void ImvoraWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_fitted)
        setZoom(fitZoom());
}
