#pragma once

#include <QString>

class QWidget;

namespace orv::app {

// Puts the operator's help texts on the window's controls, found by their objectName. Only the
// tooltips change: captions, layout and behaviour stay as they are.
void applyTooltips(QWidget& window);

// What the colour of a terminal row with this status says, for the grid's status cells.
QString statusTooltip(const QString& status);

// Every status colour and its meaning, for the status column's title.
QString statusLegend();

}  // namespace orv::app
