#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace orv::app {

inline const QColor kNavy(0, 0, 128);
inline const QColor kRed(255, 0, 0);
inline const QColor kMaroon(128, 0, 0);

// The font colour of a label, as the blink and the transfers switch it.
inline QColor textColour(const QWidget* widget) { return widget->palette().color(QPalette::WindowText); }

inline void setTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

}  // namespace orv::app
