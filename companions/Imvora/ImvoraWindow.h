#pragma once

#include <QImage>
#include <QPixmap>
#include <QUrl>
#include <QWidget>

class QLabel;
class QNetworkAccessManager;
class QNetworkReply;

// A picture from the web in a window of its own: fitted to the window at
// first, zoomed with + and -, Ctrl and the wheel, 0 back to fit; Esc closes.
class ImvoraWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr qint64 MaxImageBytes = 32 * 1024 * 1024;
    // A few compressed megabytes can claim a picture of gigabytes; past this
    // many pixels (about 200 MB decoded) the picture is not decoded at all.
    static constexpr qint64 MaxImagePixels = 50 * 1000 * 1000;
    static constexpr int TimeoutMs = 30000;

    explicit ImvoraWindow(const QUrl &url, QWidget *parent = nullptr);

    double zoom() const { return m_zoom; }
    bool hasImage() const { return !m_image.isNull(); }
    QString message() const;

signals:
    void finished(bool ok);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Decoded
    {
        QImage image;  // null when refused or not a picture
        QSize size;    // as the header gives it
    };

    void onDownloaded(QNetworkReply *reply);
    static bool tooManyPixels(const QSize &size);
    static Decoded decode(const QByteArray &bytes);
    void showDecoded(Decoded decoded);
    void fail(const QString &text);
    void setZoom(double zoom);
    double fitZoom() const;
    void showImage();

    QNetworkAccessManager *m_network = nullptr;
    QLabel *m_label = nullptr;
    QPixmap m_image;
    double m_zoom = 1.0;
    bool m_fitted = true;
    bool m_tooLarge = false;
};
