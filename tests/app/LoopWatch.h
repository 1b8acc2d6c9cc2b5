#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace orv::test {

// The longest time the event loop of the thread that creates it left a 5 ms timer waiting: how
// long the window stopped answering.
class LoopWatch {
public:
    LoopWatch()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { longest_ = std::max(longest_, sinceLast_.restart()); });
        sinceLast_.start();
        timer_.start(5);
    }
    qint64 longest() const { return longest_; }
    // Starts a new measurement.
    void restart()
    {
        longest_ = 0;
        sinceLast_.restart();
    }

private:
    QTimer timer_;
    QElapsedTimer sinceLast_;
    qint64 longest_ = 0;
};

}  // namespace orv::test
