/*
 * Paints a push button itself instead of through the style. currentFace picks one of four fixed
 * colour sets from the button's state, and paintEvent fills the inner rectangle with two vertical
 * gradients split at its middle. It then outlines the button with a rounded frame, centres the
 * wrapped caption and adds the style's focus rectangle when focused. The hover attribute and the
 * enter and leave overrides make a repaint follow the mouse, so the hot face appears and goes away
 * with it.
 */
#include "app/GlossyButton.h"

#include <QLinearGradient>
#include <QPainter>
#include <QStyleOptionFocusRect>

namespace orv::app {

const GlossyButton::Face GlossyButton::kNormal{QColor(0xFF, 0xFF, 0xFF), QColor(0xE9, 0xEC, 0xF0),
                                               QColor(0xDC, 0xE0, 0xE6), QColor(0xF6, 0xF7, 0xF9)};
const GlossyButton::Face GlossyButton::kHot{QColor(0xE1, 0xF0, 0xF5), QColor(0xB2, 0xD2, 0xF9),
                                            QColor(0xAD, 0xC8, 0xF5), QColor(0xF4, 0xF8, 0xFF)};
const GlossyButton::Face GlossyButton::kDown{QColor(0xCA, 0xD8, 0xF5), QColor(0xA0, 0xBD, 0xF9),
                                             QColor(0x9C, 0xB4, 0xF5), QColor(0xDC, 0xDF, 0xFF)};
const GlossyButton::Face GlossyButton::kDisabled{QColor(0xF2, 0xF2, 0xF2), QColor(0xF2, 0xF2, 0xF2),
                                                 QColor(0xB6, 0xB6, 0xB6), QColor(0xF2, 0xF2, 0xF2)};

GlossyButton::GlossyButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    // Asks Qt for hover events so that the widget's state tracks the mouse crossing it.
    setAttribute(Qt::WA_Hover);
}

GlossyButton::Face GlossyButton::currentFace() const
{
    if (!isEnabled())
        return kDisabled;
    if (isDown() || isChecked())
        return kDown;
    if (underMouse())
        return kHot;
    return kNormal;
}

void GlossyButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const Face face = currentFace();
    // The half-pixel inset puts the antialiased one-pixel outline on pixel centres, so it stays
    // sharp and inside the widget.
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    // For example, an inner rectangle starting at 1 with height 21 gives middle 11: the upper
    // gradient covers rows 1 to 10 and the lower one rows 11 to 21.
    const int middle = inner.top() + inner.height() / 2;

    p.setPen(Qt::NoPen);
    QLinearGradient upper(0, inner.top(), 0, middle);
    upper.setColorAt(0, face.upperFrom);
    upper.setColorAt(1, face.upperTo);
    p.fillRect(QRect(inner.left(), inner.top(), inner.width(), middle - inner.top()), upper);
    QLinearGradient lower(0, middle, 0, inner.bottom() + 1);
    lower.setColorAt(0, face.lowerFrom);
    lower.setColorAt(1, face.lowerTo);
    p.fillRect(QRect(inner.left(), middle, inner.width(), inner.bottom() + 1 - middle), lower);

    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QColor(isEnabled() ? 0x8A : 0xB0, isEnabled() ? 0x9A : 0xB0, isEnabled() ? 0xB0 : 0xB0));
    p.drawRoundedRect(outer, 2, 2);
    p.setRenderHint(QPainter::Antialiasing, false);

    p.setPen(isEnabled() ? palette().color(QPalette::ButtonText) : QColor(0x8D, 0x8D, 0x8D));
    p.setFont(font());
    const QRect textRect = rect().adjusted(4, 2, -4, -2);
    p.drawText(textRect, Qt::AlignCenter | Qt::TextWordWrap, text());

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(3, 3, -3, -3);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

void GlossyButton::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    // Repainting on entering and leaving lets currentFace switch between the hot and the normal
    // face.
    update();
}

void GlossyButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    update();
}

}  // namespace orv::app
