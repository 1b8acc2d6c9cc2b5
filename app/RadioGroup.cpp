/*
 * Lays out a QButtonGroup's radio buttons in columns inside a frame it paints itself. Button ids
 * are the item indices. placeButtons recomputes the geometry on every resize. Each toggle moves
 * the tab stop to the checked button and, unless this widget's signals are blocked, reports the
 * newly checked id.
 */
#include "app/RadioGroup.h"

#include <QButtonGroup>
#include <QPainter>
#include <QRadioButton>
#include <QSignalBlocker>

namespace orv::app {

RadioGroup::RadioGroup(const QString& title, const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(title, parent), group_(new QButtonGroup(this)), columns_(std::max(1, columns))
{
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        group_->addButton(b, i);
    }
    // idToggled fires for the button being unchecked and for the one being checked; only the
    // checked one is reported.
    connect(group_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        updateTabStops();
        if (checked && !signalsBlocked())
            emit itemSelected(id);
    });
    placeButtons();
    updateTabStops();
}

int RadioGroup::itemIndex() const { return group_->checkedId(); }

void RadioGroup::setItemIndex(int index)
{
    // This blocks the widget's own signals, not the group's: the toggle lambda still runs and
    // moves the tab stop, but itemSelected stays silent. An index with no button changes nothing.
    const QSignalBlocker block(this);
    if (QAbstractButton* b = group_->button(index))
        b->setChecked(true);
}

QRadioButton* RadioGroup::button(int index) const
{
    // The constructor adds only QRadioButtons; an unknown index gives null.
    return static_cast<QRadioButton*>(group_->button(index));
}

void RadioGroup::resizeEvent(QResizeEvent* event)
{
    QGroupBox::resizeEvent(event);
    placeButtons();
}

void RadioGroup::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QFontMetrics metrics = fontMetrics();
    // The frame starts half a line down so the title sits across its top edge; a dark rectangle
    // and a light one a pixel lower and to the right give the etched line.
    const int top = metrics.height() / 2;
    const QRect frame = rect().adjusted(0, top, -1, -1);
    const QColor dark = palette().color(QPalette::Dark);
    const QColor light = palette().color(QPalette::Light);
    p.setPen(dark);
    p.drawRect(frame.adjusted(0, 0, -1, -1));
    p.setPen(light);
    p.drawRect(frame.adjusted(1, 1, 0, 0));

    // Filling the title's rectangle with the window colour hides the frame line behind the text.
    const QRect titleRect(8, 0, metrics.horizontalAdvance(title()) + 2, metrics.height());
    p.fillRect(titleRect, palette().color(QPalette::Window));
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(titleRect, Qt::AlignCenter, title());
}

// Tab reaches the group at its selected item only (the first when none is); the arrow keys move
// between the items.
void RadioGroup::updateTabStops()
{
    const QList<QAbstractButton*> buttons = group_->buttons();
    QAbstractButton* stop = group_->checkedButton();
    if (stop == nullptr && !buttons.isEmpty())
        stop = buttons.first();
    for (QAbstractButton* b : buttons)
        b->setFocusPolicy(b == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

void RadioGroup::placeButtons()
{
    const QList<QAbstractButton*> buttons = group_->buttons();
    if (buttons.isEmpty())
        return;
    // Rows are rounded up: 5 items in 2 columns give 3 rows, so items 0 to 2 fill the first column
    // and items 3 and 4 the second.
    const int rows = (static_cast<int>(buttons.size()) + columns_ - 1) / columns_;
    const int top = fontMetrics().height();
    const int margin = 8;
    // Below the title, inside the frame's lines.
    const int columnWidth = (width() - 2 * margin) / columns_;
    // At least one pixel per row, even when the box is shorter than its title.
    const int rowHeight = std::max(1, (height() - top - 3) / rows);
    for (int i = 0; i < buttons.size(); ++i) {
        const int column = i / rows;
        const int row = i % rows;
        buttons[i]->setGeometry(margin + column * columnWidth, top + row * rowHeight, columnWidth,
                                rowHeight);
    }
}

}  // namespace orv::app
