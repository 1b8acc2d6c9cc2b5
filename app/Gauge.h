#pragma once

#include <QWidget>

namespace orv::app {

// A horizontal progress bar: navy bar on white, the percentage done written in the middle.
class Gauge : public QWidget {
    Q_OBJECT
public:
    explicit Gauge(QWidget* parent = nullptr);

    int minValue() const { return min_; }
    int maxValue() const { return max_; }
    int progress() const { return progress_; }
    void setMinValue(int value);
    void setMaxValue(int value);
    void setProgress(int value);

    // Whole percent of the way from the minimum to the maximum; 0 when the range is empty.
    int percentDone() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int min_ = 0;
    int max_ = 100;
    int progress_ = 0;
};

}  // namespace orv::app
