/*
 * Spinner widget: a timer advances m_step every 80 ms and repaints. paintEvent draws twelve spokes
 * around the centre, and each spoke's opacity depends on how far it sits from m_step.
 */
#include "ORBLoadingIndicator.h"

#include <QPainter>

namespace {
constexpr int kSteps = 12;
constexpr int kFrameMs = 80;
} // namespace

ORBLoadingIndicator::ORBLoadingIndicator(QWidget *parent) : QWidget(parent)
{
    m_timer.setInterval(kFrameMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kSteps;
        update();
    });
}

void ORBLoadingIndicator::start()
{
    show();
    m_timer.start();
}

void ORBLoadingIndicator::stop()
{
    m_timer.stop();
    hide();
}

void ORBLoadingIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xf5, 0xf7, 0xfa));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect().center());
    for (int i = 0; i < kSteps; ++i) {
        QColor colour(0x1f, 0x6f, 0xd1);
        // Alpha runs from 0.15 to just under 1.0. With m_step 3, spoke 3 gets 0.15 and spoke 2
        // gets 0.15 + 0.85*11/12, about 0.93, so the brightest spoke sits just behind the step.
        colour.setAlphaF(0.15 + 0.85 * ((i + kSteps - m_step) % kSteps) / double(kSteps));
        painter.setPen(QPen(colour, 4, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(0, -12, 0, -20);
        painter.rotate(360.0 / kSteps);
    }
}
