#pragma once

#include <QColor>
#include <QPushButton>

namespace orv::app {

// A push button with a glossy face: one gradient over the upper half and a second, mirrored one
// over the lower half. The caption wraps onto several lines when it is wider than the button.
class GlossyButton : public QPushButton {
    Q_OBJECT
public:
    struct Face {
        QColor upperFrom, upperTo;
        QColor lowerFrom, lowerTo;
    };

    explicit GlossyButton(const QString& text, QWidget* parent = nullptr);

    // The face for the button's current state (disabled, pressed or latched, under the mouse,
    // or normal, in that order of precedence).
    Face currentFace() const;

    static const Face kNormal;
    static const Face kHot;
    static const Face kDown;
    static const Face kDisabled;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

}  // namespace orv::app
