// How long the window's event loop goes unanswered while a load runs on the worker thread. A
// timer on the window's thread asks to be woken every 5 ms; the longest wait between two wakes
// during the load, beside the longest while idle, is the stall. The load is a single-terminal
// load of every option, with its progress painted on a record label and a gauge as the window
// paints them. Run by load_bench against the rig; prints
// "load_max_ms load_p99_ms idle_max_ms load_seconds paints".
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/Gauge.h"
#include "app/LoadWorker.h"
#include "app/TextColour.h"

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
