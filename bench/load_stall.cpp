// How long the window's event loop goes unanswered while a load runs on the worker thread. A
// timer on the window's thread asks to be woken every 5 ms; the longest wait between two wakes
// during the load, beside the longest while idle, is the stall. The load is a single-terminal
// load of every option, with its progress painted on a record label and a gauge as the window
// paints them. Run by load_bench against the rig; prints
// "load_max_ms load_p99_ms idle_max_ms load_seconds paints".
//
// "load_stall central" measures the real window instead, its grid refreshed every 100 ms, while
// the rig's central server is healthy, silent (paused), dropping packets, killed and starting
// again, and prints the longest wait of each case against the 50 ms target. Exit status 0 every
// case met it, 2 one missed it, 1 it could not run.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/CentralConnection.h"
#include "app/Gauge.h"
#include "app/LoadWorker.h"
#include "app/MainWindow.h"
#include "app/TextColour.h"
#include "tests/app/LoopWatch.h"
#include "tests/app/RecordingMessages.h"
#include "tests/support/DroppingServer.h"
#include "tests/support/PausedServers.h"
#include "tests/support/Rig.h"

using namespace orv;

namespace {

std::string env(const char* name, const std::string& fallback = "") {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// The offscreen platform warns on every label resize; only real trouble is worth printing.
void quietWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
}

// Runs the event loop for `ms`, or until `done` says so (checked every 20 ms); true when it did.
bool runFor(int ms, const std::function<bool()>& done = {}) {
    QEventLoop loop;
    bool finished = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done && done()) {
            finished = true;
            loop.quit();
        }
    });
    deadline.start(ms);
    poll.start(20);
    loop.exec();
    return finished;
}

bool writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The window's grid against the central server in each of its states; the refreshes come every
// 100 ms instead of 5 s so that each case sees many of them.
int centralCases(const std::string& central) {
    constexpr double kTargetMs = 50;
    constexpr int kRefreshMs = 100;
    // Past the client's 5 s connect and read timeouts, so that refreshes time out within the case.
    constexpr int kOutageMs = 8000;
    const char* kDroppingAddress = "127.0.0.98";

    QTemporaryDir folder;
    if (!folder.isValid() || !writeFile(folder.filePath("sys.txt"), QByteArray::fromStdString(central) + "\n") ||
        !writeFile(folder.filePath("banco.txt"), "varzelo\n")) {
        std::fprintf(stderr, "load_stall: cannot write the window's configuration files\n");
        return 1;
    }
    test::RecordingMessages messages;
    app::StartupOptions options;
    options.places = {folder.path(), QString()};
    options.settings.historyPath = folder.filePath("historico.sqlite").toStdString();
    app::MainWindow window(messages, options);
    bool lastReadOk = false;
    QObject::connect(&window, &app::MainWindow::terminalTableRead, [&](bool ok) { lastReadOk = ok; });
    window.refreshTimer->setInterval(kRefreshMs);
    window.show();
    const auto readsAgain = [&] { return lastReadOk && !window.isWaitingForCentral(); };
    if (!runFor(30000, readsAgain)) {
        std::fprintf(stderr, "load_stall: the window could not read the central server's terminal table\n");
        return 1;
    }

    test::LoopWatch watch;
    std::vector<std::pair<std::string, double>> cases;
    const auto measure = [&](const std::string& name, int ms, const std::function<bool()>& done = {}) {
        watch.restart();
        const bool finished = runFor(ms, done);
        cases.emplace_back(name, static_cast<double>(watch.longest()));
        return finished || !done;
    };
    const auto recover = [&] {
        lastReadOk = false;
        return runFor(60000, readsAgain);
    };

    test::PausedServers paused;  // resumed whatever happens
    bool recovered = true;
    try {
        measure("healthy", 3000);

        paused.pause(central);
        measure("silent (SIGSTOP)", kOutageMs);
        paused.resume(central);
        recovered = recover();

        const test::DroppingServer dropping(kDroppingAddress);
        if (!dropping.ok()) throw std::runtime_error(std::string("cannot listen on ") + kDroppingAddress);
        app::CentralConnection& session = window.centralConnection();
        session.setServer(QString::fromLatin1(kDroppingAddress));
        session.disconnect();  // waits for the read in progress, before the case starts
        measure("dropping packets", kOutageMs);
        session.setServer(QString::fromStdString(central));
        session.disconnect();
        recovered = recover() && recovered;

        test::killServer(central);  // the rig's script runs on this thread, before the case starts
        measure("killed", kOutageMs);

        std::exception_ptr startFailure;
        bool back = false;
        {
            std::jthread start([&] {
                try {
                    test::startServer(central);
                } catch (...) {
                    startFailure = std::current_exception();
                }
            });
            lastReadOk = false;
            back = measure("restarting (until the grid reads again)", 60000, readsAgain);
        }
        if (startFailure) std::rethrow_exception(startFailure);
        recovered = back && recovered;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "load_stall: %s\n", e.what());
        return 1;
    }

    std::printf("Event-loop stall with the central server (the window's grid refreshed every %d ms, 5 ms timer on the "
                "window's thread):\n", kRefreshMs);
    bool all = true;
    for (const auto& [name, longest] : cases) {
        const bool pass = longest <= kTargetMs;
        all = all && pass;
        std::printf("  %-44s longest wait %6.1f ms <= %.0f ms  %s\n", name.c_str(), longest, kTargetMs,
                    pass ? "PASS" : "MISS");
    }
    if (!recovered) std::printf("  the grid did not read the terminal table again after every outage  MISS\n");
    return all && recovered ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (env("QT_QPA_PLATFORM").empty()) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (env("XDG_RUNTIME_DIR").empty()) setenv("XDG_RUNTIME_DIR", "/tmp", 1);
    qInstallMessageHandler(quietWarnings);
    QApplication application(argc, argv);

    const std::string central = env("ORVANTE_TEST_CENTRAL");
    std::istringstream tills(env("ORVANTE_TEST_TILLS"));
    std::string till;
    tills >> till;
    if (argc > 1 && std::string(argv[1]) == "central") {
        if (central.empty() || !test::rigControls()) {
            std::fprintf(stderr, "load_stall: ORVANTE_TEST_CENTRAL and ORVANTE_TEST_RIG are not set\n");
            return 1;
        }
        return centralCases(central);
    }
    if (central.empty() || till.empty()) {
        std::fprintf(stderr, "load_stall: ORVANTE_TEST_CENTRAL and ORVANTE_TEST_TILLS are not set\n");
        return 1;
    }
    const std::string password = env("ORVANTE_PASSWORD", "4061837xq");

    QWidget window;
    auto* label5 = new QLabel(&window);
    auto* gauge1 = new app::Gauge(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(label5);
    layout->addWidget(gauge1);
    window.resize(800, 80);
    window.show();

    app::LoadWorker worker;
    int paints = 0;
    QObject::connect(&worker, &app::LoadWorker::recordDisplayChanged, &window, [&] {
        const app::RecordDisplay display = worker.takeRecordDisplay();
        if (display.range) {
            gauge1->setMinValue(0);
            gauge1->setMaxValue(*display.range);
        }
        if (display.position) gauge1->setProgress(*display.position);
        if (display.caption) label5->setText(*display.caption);
        if (display.colour) app::setTextColour(label5, *display.colour);
        ++paints;
    }, Qt::QueuedConnection);

    constexpr int kTickMs = 5;
    std::vector<double> idleGaps;
    std::vector<double> loadGaps;
    std::vector<double>* gaps = &idleGaps;
    QElapsedTimer sinceTick;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        gaps->push_back(static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
    });

    QElapsedTimer loadTime;
    bool failed = false;
    QObject::connect(&worker, &app::LoadWorker::finished, &window, [&] {
        const double seconds = static_cast<double>(loadTime.nsecsElapsed()) / 1e9;
        const load::LoadResult result = worker.takeResult();
        failed = result.outcome != load::LoadOutcome::Success;
        for (const auto& m : result.messages)
            if (failed) std::fprintf(stderr, "load_stall: %s\n", m.text.c_str());
        std::printf("%.3f %.3f %.3f %.3f %d\n", *std::max_element(loadGaps.begin(), loadGaps.end()),
                    percentile(loadGaps, 0.99), *std::max_element(idleGaps.begin(), idleGaps.end()), seconds, paints);
        application.quit();
    }, Qt::QueuedConnection);

    // A second of idle ticks first, for the loop's own jitter; then the load.
    QTimer::singleShot(1000, &window, [&] {
        gaps = &loadGaps;
        load::LoadRequest request;
        request.options = {.produtos = true, .clientes = true, .usuarios = true, .cargaCompleta = false};
        request.central = {"Server=" + central, "Port=3306", "Database=varzelo", "User_Name=root",
                           "Password=" + password};
        request.tillPassword = password;
        loadTime.start();
        worker.start(std::move(request), load::TerminalRow{till, "bench"});
    });
    sinceTick.start();
    tick.start(kTickMs);
    application.exec();
    return failed ? 1 : 0;
}
