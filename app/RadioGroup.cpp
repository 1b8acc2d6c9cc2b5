#include "app/RadioGroup.h"

#include <QButtonGroup>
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
    connect(group_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked && !signalsBlocked())
            emit itemSelected(id);
    });
    placeButtons();
}

int RadioGroup::itemIndex() const { return group_->checkedId(); }

void RadioGroup::setItemIndex(int index)
{
    const QSignalBlocker block(this);
    if (QAbstractButton* b = group_->button(index))
        b->setChecked(true);
}

QRadioButton* RadioGroup::button(int index) const
{
    return static_cast<QRadioButton*>(group_->button(index));
}

void RadioGroup::resizeEvent(QResizeEvent* event)
{
    QGroupBox::resizeEvent(event);
    placeButtons();
}

void RadioGroup::placeButtons()
{
    const QList<QAbstractButton*> buttons = group_->buttons();
    if (buttons.isEmpty())
        return;
    const int rows = (static_cast<int>(buttons.size()) + columns_ - 1) / columns_;
    const int top = fontMetrics().height();
    const int margin = 8;
    const int columnWidth = (width() - 2 * margin) / columns_;
    const int rowHeight = std::max(1, (height() - top - 2) / rows);
    for (int i = 0; i < buttons.size(); ++i) {
        const int column = i / rows;
        const int row = i % rows;
        buttons[i]->setGeometry(margin + column * columnWidth, top + row * rowHeight, columnWidth,
                                rowHeight);
    }
}

}  // namespace orv::app
