/*
 * Draws a progress widget from three integers. Each setter stores its value and schedules a
 * repaint. paintEvent asks percentDone for the share of the range covered, fills that fraction of
 * the framed white area in navy, and writes the percentage twice, once clipped to each side of the
 * bar.
 */
#include "app/Gauge.h"

#include <QPainter>

#include <algorithm>

namespace orv::app {

namespace {
const QColor kNavy(0, 0, 128);
}

Gauge::Gauge(QWidget* parent) : QWidget(parent) {}

void Gauge::setMinValue(int value)
{
    min_ = value;
    update();
}

void Gauge::setMaxValue(int value)
{
    max_ = value;
    update();
}

void Gauge::setProgress(int value)
{
    progress_ = value;
    update();
}

int Gauge::percentDone() const
{
    // Widened to 64 bits so the subtraction cannot overflow; e.g. min 10, max 20, progress 15
    // gives (15 - 10) * 100 / 10 = 50.
    const long long span = static_cast<long long>(max_) - min_;
    if (span == 0)
        return 0;
    return static_cast<int>((static_cast<long long>(progress_) - min_) * 100 / span);
}

void Gauge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect frame = rect();
    const QRect inside = frame.adjusted(1, 1, -1, -1);
    p.fillRect(frame, Qt::black);
    p.fillRect(inside, Qt::white);

    const int percent = std::clamp(percentDone(), 0, 100);
    QRect bar = inside;
    bar.setWidth(inside.width() * percent / 100);
    p.fillRect(bar, kNavy);

    // The text is navy over the white part and white over the bar, so it reads everywhere.
    const QString text = QStringLiteral("%1%").arg(percentDone());
    p.setFont(font());
    p.setClipRect(inside);
    p.setPen(kNavy);
    p.drawText(inside, Qt::AlignCenter, text);
    p.setClipRect(bar);
    p.setPen(Qt::white);
    p.drawText(inside, Qt::AlignCenter, text);
}

}  // namespace orv::app
