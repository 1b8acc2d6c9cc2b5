#pragma once

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

namespace orv::app {

// A titled frame of mutually exclusive options laid out in columns, filled column by column.
class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(const QString& title, const QStringList& items, int columns, QWidget* parent = nullptr);

    int itemIndex() const;            // -1 when none is selected
    void setItemIndex(int index);     // selects without emitting itemSelected
    QRadioButton* button(int index) const;

signals:
    // The operator selected an item that was not selected.
    void itemSelected(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // An etched frame with the title set into its top edge.
    void paintEvent(QPaintEvent* event) override;

private:
    void placeButtons();
    void updateTabStops();

    QButtonGroup* group_;
    int columns_;
};

}  // namespace orv::app
