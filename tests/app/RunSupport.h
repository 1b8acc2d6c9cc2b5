#pragma once

#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/LoadWorker.h"
#include "app/MainWindow.h"
#include "tests/support/Rig.h"

namespace orv::test {

// Holds a run at its first till statement until the test opens it, so the test can look at the
// window and act while the run is in progress. Installed as the window's till statement hook.
class Gate {
public:
    void pass()
    {
        ++arrivals;
        std::unique_lock lock(mutex_);
        // Bounded, so a test that forgets to open it fails instead of hanging.
        opened_.wait_for(lock, std::chrono::seconds(60), [this] { return open_; });
    }
    void open()
    {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    // Opens the gate from another thread after `delay`, for a test whose own thread must block
    // on something that waits for the run (closing the window, destroying it).
    std::jthread openAfter(std::chrono::milliseconds delay)
    {
        return std::jthread([this, delay] {
            std::this_thread::sleep_for(delay);
            open();
        });
    }
    app::MainWindow::TillStatementHook hook()
    {
        return [this](std::string_view, std::size_t) { pass(); };
    }

    std::atomic<int> arrivals{0};

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// Processes events until the run in progress has ended and its messages are closed.
inline bool waitForRunEnd(app::MainWindow& w, int timeoutMs = 60000)
{
    return QTest::qWaitFor([&] { return !w.isRunning() && !w.loadWorker().isBusy(); }, timeoutMs);
}

// Processes events until the run is held at the gate and the window shows its first till.
inline bool waitAtGate(app::MainWindow& w, Gate& gate, int timeoutMs = 30000)
{
    return QTest::qWaitFor([&] { return gate.arrivals > 0 && !w.terminalLabel->text().isEmpty(); }, timeoutMs);
}

// An address on the rig's network where no server answers: a till that is down.
inline const std::string kDownTill = "127.0.0.99";

// Empties the master tables of every till, so what a run writes shows.
inline void emptyTills()
{
    for (const std::string& till : tills()) {
        for (const char* table : {"cadprod", "u_cadmercosul", "cadcliente", "cadfunc", "cadusuario", "cadperfil"})
            exec(till, std::string("truncate table ") + table);
    }
}

inline int count(const std::string& host, const std::string& table)
{
    return std::stoi(scalar(host, "select count(*) from " + table));
}

// The terminal table holds these addresses, in this order, with computers "PC-1", "PC-2", ...
inline void setTerminals(const std::vector<std::string>& addresses)
{
    exec(central(), "delete from PDV");
    int n = 1;
    for (const std::string& ip : addresses) {
        exec(central(), "insert into PDV (id, IP, Status, Numero, Computador) values (" + std::to_string(n) +
                            ", '" + ip + "', 'CAIXA LIVRE', " + std::to_string(n) + ", 'PC-" + std::to_string(n) +
                            "')");
        ++n;
    }
}

}  // namespace orv::test
