// The reference for the workbench's start-up: a plain Qt widgets program
// showing one window of the main window's size with the workbench's Chinese
// title in the title band's font, logging its first paint and the peak
// memory at that moment the way the workbench does.
#include "core/ORBProduct.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QPainter>
#include <QWidget>

namespace {

qint64 peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

class Window : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x1f, 0x5f, 0x9f));
        painter.setPen(Qt::white);
        painter.setFont(QFont(QStringLiteral("微软雅黑"), 9));
        painter.drawText(QRect(34, 4, 300, 24), Qt::AlignLeft | Qt::AlignVCenter,
                         QLatin1Char(' ') + ORBProduct::DisplayName);
        if (!m_painted) {
            m_painted = true;
            qInfo().nospace() << "first paint, peak memory " << peakKiB() << " KiB";
        }
    }

private:
    bool m_painted = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Window window;
    window.setFixedSize(989, 628);
    window.show();
    return app.exec();
}
