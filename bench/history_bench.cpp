// The load history's costs, measured side by side in one run. Run through bench/history.
//   history_bench window [FILE]  a generated year (10 tills x 48 runs a day) written to FILE (a
//                                temporary file by default); times the reads the history window
//                                makes, the window's opening with the longest event-loop gap
//                                meanwhile, and recording one more run into that year
//   history_bench screenshot OUT.png
//                                a month of a four-till shop whose last till has been down for
//                                two days, the history window drawn into OUT.png
//   history_bench load [FILE]    on the rig (ORVANTE_TEST_CENTRAL, ORVANTE_TEST_TILLS): a full
//                                shop loaded into one till with and without recording, rounds
//                                alternating (ORVANTE_BENCH_ROUNDS, default 5)
#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/HistoryModels.h"
#include "app/HistoryWindow.h"
#include "bench/SampleShop.h"
#include "db/Connection.h"
#include "history/Reader.h"
#include "history/Recorder.h"
#include "history/Store.h"
#include "history/Writer.h"
#include "load/LoadRun.h"

using namespace orv;
using Steady = std::chrono::steady_clock;

namespace {

// The size of the generated year: 10 tills, one run every 30 minutes, 365 days, 175'200 till
// entries.
constexpr int kTills = 10;
constexpr int kRunsPerDay = 48;
constexpr int kDays = 365;
// The six tables each loaded till records, in the order they are written.
const std::vector<std::string> kTables{"cadprod", "u_cadmercosul", "cadcliente", "cadfunc", "cadusuario", "cadperfil"};

double ms(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Takes a copy to sort, leaving the caller's vector untouched; with an even count it returns the
// upper middle (4 values give the third smallest), and 0 when empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Times each of `rounds` calls of `work` on its own and returns the median in milliseconds.
template <typename Work>
double medianMs(int rounds, Work&& work)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Steady::now();
        work();
        times.push_back(ms(Steady::now() - start));
    }
    return median(times);
}

std::string till(int i) { return "10.0.0." + std::to_string(i + 2); }

// Runs every 30 minutes over `tills` tills for `days` days up to now, one transaction a day; one
// till in twenty is down on a given run, and the last till for the last `lastDownDays` days.
void generate(const std::string& path, int days, int tills, int lastDownDays)
{
    // Starts from an empty file so the generated history is the only content.
    std::filesystem::remove(path);
    history::WritableStore store = history::openForWriting(path);
    history::Writer writer(store.db);
    // Fixed seed, so every call with the same arguments writes the same runs and durations.
    std::mt19937 random(17);
    std::uniform_real_distribution<double> seconds(20, 90);
    std::uniform_int_distribution<int> down(0, 19);
    const history::TimePoint end = history::now();
    history::TimePoint at = end - std::chrono::days(days);
    const history::TimePoint lastDownFrom = end - std::chrono::days(lastDownDays);
    // 24 * 60 / 48 gives 30 minutes between run starts.
    const auto step = std::chrono::minutes(24 * 60 / kRunsPerDay);
    const history::ProcessStamp gone{1, "generated", 1};
    for (int day = 0; day < days; ++day) {
        // One transaction per day groups 48 runs into each commit, 365 commits for a year.
        history::Transaction transaction(store.db);
        for (int r = 0; r < kRunsPerDay; ++r, at += step) {
            const auto run = writer.insertRun(at, history::Origin::Countdown, "balcao", gone);
            // Tills in a run follow one another: t carries from each till's end to the next till's
            // start.
            history::TimePoint t = at;
            for (int i = 0; i < tills; ++i) {
                const auto id = writer.insertTill(run, till(i), "CAIXA" + std::to_string(i + 1), t);
                // A till is down on a one-in-twenty draw, or when it is the last till and the run
                // starts within the last lastDownDays days; 0 turns the second case off.
                if (down(random) == 0 || (i == tills - 1 && lastDownDays > 0 && at >= lastDownFrom)) {
                    t += std::chrono::seconds(5);
                    writer.endTill(id, t, history::TillOutcome::NotLoaded, "Não foi possível atualizar esse caixa " + till(i));
                    continue;
                }
                for (const std::string& table : kTables) {
                    // The till's total of 20 to 90 seconds is spread evenly over the six tables.
                    const double s = seconds(random) / static_cast<double>(kTables.size());
                    t += std::chrono::milliseconds(static_cast<long>(s * 1000));
                    writer.insertTable(id, {table, 50'000, 9'000'000, s, "staging+rename", t});
                }
                writer.endTill(id, t, history::TillOutcome::Loaded, "");
            }
            // The run ends when its last till ends; at still advances by the fixed step, so run
            // starts stay 30 minutes apart.
            writer.endRun(run, t);
        }
        transaction.commit();
    }
}

// One more run as the window records it: the file opened, ten tills of six tables, the end.
void recordOneRun(const std::string& path)
{
    // Warnings from the recorder go to stderr rather than stopping the measurement.
    history::Recorder recorder(path, 365, [](const std::string& warning) { std::fprintf(stderr, "%s\n", warning.c_str()); });
    // Calls follow the recorder's order: run started, then for each till started, its tables,
    // ended, and finally run ended.
    recorder.runStarted({history::Origin::Countdown, "balcao"});
    for (int i = 0; i < kTills; ++i) {
        const auto id = recorder.tillStarted(till(i), "CAIXA" + std::to_string(i + 1));
        for (const std::string& table : kTables)
            recorder.tableDone(id, {table, 50'000, 9'000'000, 1.5, "staging+rename"});
        recorder.tillEnded(id, history::TillOutcome::Loaded, "");
    }
    recorder.runEnded();
}

int benchWindow(int argc, char** argv, const std::string& path)
{
    QApplication app(argc, argv);
    const auto start = Steady::now();
    generate(path, kDays, kTills, 0);
    // kDays * kRunsPerDay gives 17'520 runs; the size is reported in megabytes of the file on
    // disk.
    std::printf("Generated %d runs x %d tills x %zu tables in %.1f s: %.1f MB\n", kDays * kRunsPerDay, kTills,
                kTables.size(), ms(Steady::now() - start) / 1000, static_cast<double>(std::filesystem::file_size(path)) / 1e6);

    constexpr int kRounds = 7;
    history::Reader reader(path);
    const auto now = history::now();
    history::RunFilter newest;
    newest.limit = app::HistoryWindow::kRunsShown;
    history::RunFilter oneTill = newest;
    oneTill.till = till(3);
    // The id of the first run the newest-runs read returns, opened below; the read must return at
    // least one run.
    const std::int64_t lastRun = reader.runs(newest).front().id;
    std::printf("Reads (median of %d):\n", kRounds);
    std::printf("  last loads per till      %8.1f ms\n", medianMs(kRounds, [&] { reader.lastLoads(); }));
    std::printf("  newest %zu runs        %8.1f ms\n", newest.limit, medianMs(kRounds, [&] { reader.runs(newest); }));
    std::printf("  newest runs of one till  %8.1f ms\n", medianMs(kRounds, [&] { reader.runs(oneTill); }));
    std::printf("  30 days of till times    %8.1f ms\n",
                medianMs(kRounds, [&] { reader.tillDurations(now - std::chrono::days(30)); }));
    std::printf("  one run opened           %8.1f ms\n", medianMs(kRounds, [&] { reader.run(lastRun); }));

    std::vector<double> opening;
    std::vector<double> gaps;
    for (int i = 0; i < kRounds; ++i) {
        // The clock starts before the window is built, so construction counts towards the opening
        // time.
        QElapsedTimer clock;
        clock.start();
        qint64 lastTick = 0;
        qint64 longestGap = 0;
        QTimer ticker;
        // A 1 ms timer whose ticks can only run when the event loop is free; the longest time
        // between two ticks is how long the opening blocked the interface.
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, clock.elapsed() - lastTick);
            lastTick = clock.elapsed();
        });
        ticker.start();
        app::HistoryWindow window(path);
        window.show();
        QEventLoop waiting;
        bool loaded = false;
        // Connected before the loop runs so the loaded signal cannot be missed; the 30 s single
        // shot ends the wait if it never comes.
        QObject::connect(&window, &app::HistoryWindow::loaded, &waiting, [&] {
            loaded = true;
            waiting.quit();
        });
        QTimer::singleShot(30000, &waiting, &QEventLoop::quit);
        waiting.exec();
        // Without this check a timed-out opening would be reported as a 30 s measurement.
        if (!loaded)
            throw std::runtime_error("the history window did not load in 30 s");
        opening.push_back(static_cast<double>(clock.elapsed()));
        gaps.push_back(static_cast<double>(longestGap));
    }
    std::printf("History window, opening to everything shown (median of %d): %.0f ms; longest event-loop gap meanwhile: "
                "%.0f ms\n",
                kRounds, median(opening), median(gaps));
    // Each round adds one run to the file, so later rounds record into a year that is slightly
    // larger.
    std::printf("Recording one more run of %d tills x %zu tables into the year (median of %d): %.1f ms\n", kTills,
                kTables.size(), kRounds, medianMs(kRounds, [&] { recordOneRun(path); }));
    return 0;
}

int screenshot(int argc, char** argv, const std::string& output)
{
    QApplication app(argc, argv);
    const std::string path = (std::filesystem::temp_directory_path() / "orvante-history-screenshot.sqlite").string();
    // 30 days, four tills, the last down for its final two days, in a file of its own that is
    // removed before saving.
    generate(path, 30, 4, 2);
    app::HistoryWindow window(path);
    window.resize(1200, 760);
    window.show();
    // The first wait is for the window's initial read; the second selects the first row of the
    // runs view and waits for that run's details to load.
    for (int read = 0; read < 2; ++read) {
        QEventLoop waiting;
        QObject::connect(&window, &app::HistoryWindow::loaded, &waiting, &QEventLoop::quit);
        QTimer::singleShot(30000, &waiting, &QEventLoop::quit);
        if (read == 1)
            window.runsView->setCurrentIndex(window.runsModel->index(0, 0));  // the newest run opened
        waiting.exec();
    }
    // A short spin of the event loop lets the window paint before it is grabbed.
    QTimer::singleShot(300, &app, &QApplication::quit);
    app.exec();
    std::filesystem::remove(path);
    if (!window.grab().save(QString::fromStdString(output)))
        throw std::runtime_error("could not write " + output);
    std::printf("%s\n", output.c_str());
    return 0;
}

// An unset or empty variable both give the fallback.
std::string env(const char* name, const std::string& fallback = "")
{
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

int benchLoad(const std::string& path)
{
    const std::string central = env("ORVANTE_TEST_CENTRAL");
    std::istringstream tills(env("ORVANTE_TEST_TILLS"));
    std::string tillHost;
    // Only the first whitespace-separated host in ORVANTE_TEST_TILLS is loaded.
    tills >> tillHost;
    if (central.empty() || tillHost.empty())
        throw std::runtime_error("ORVANTE_TEST_CENTRAL and ORVANTE_TEST_TILLS are not set: run bench/history");
    const std::string password = env("ORVANTE_PASSWORD", "4061837xq");
    // Fewer than three rounds, or an unreadable number, is raised to three.
    const int rounds = std::max(3, std::atoi(env("ORVANTE_BENCH_ROUNDS", "5").c_str()));

    db::Connection centralSession;
    centralSession.connect({"Server=" + central, "Port=3306", "Database=varzelo", "User_Name=root", "Password=" + password});
    // The central shop is regenerated on every run, so each round loads the same rows.
    bench::generateShop(centralSession, bench::ShopSize{});
    centralSession.disconnect();
    // An existing history file is reused as it is, and each recorded round adds one run to it.
    if (!std::filesystem::exists(path))
        generate(path, kDays, kTills, 0);

    load::LoadRequest request;
    request.central = {"Server=" + central, "Port=3306", "Database=varzelo", "User_Name=root", "Password=" + password};
    request.tillPassword = password;
    const load::TerminalRow row{tillHost, "bench"};

    std::vector<double> plain;
    std::vector<double> recorded;
    for (int i = 0; i < rounds; ++i) {
        // Within each round the plain load runs first and the recorded one second, so drift over
        // time affects both alike.
        for (const bool record : {false, true}) {
            const auto start = Steady::now();
            load::LoadResult result;
            if (record) {
                history::Recorder recorder(path, 365, {});
                recorder.runStarted({history::Origin::CommandLine, "bench"});
                const auto id = recorder.tillStarted(row.ip, row.computador);
                // Feeds the load's per-table results into the recorder under this till's id.
                history::TillRecording observer(recorder, id);
                result = load::loadOneTerminal(row, request, observer);
                recorder.tillEnded(id, history::TillOutcome::Loaded, "");
                recorder.runEnded();
            } else {
                load::LoadObserver observer;
                result = load::loadOneTerminal(row, request, observer);
            }
            // A failed load stops the benchmark, quoting its last message if there is one.
            if (result.outcome != load::LoadOutcome::Success)
                throw std::runtime_error("the load failed: " + (result.messages.empty() ? "" : result.messages.back().text));
            (record ? recorded : plain).push_back(ms(Steady::now() - start) / 1000);
        }
    }
    const double without = median(plain);
    const double with = median(recorded);
    std::printf("Full load of one till (median of %d, alternating): without history %.2f s, with history %.2f s "
                "(%+.1f %%)\n",
                rounds, without, with, 100 * (with - without) / without);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        // With no arguments the window benchmark runs on a temporary file.
        const std::string mode = argc > 1 ? argv[1] : "window";
        const std::string path = argc > 2 ? argv[2]
                                          : (std::filesystem::temp_directory_path() / "orvante-history-bench.sqlite").string();
        if (mode == "window")
            return benchWindow(argc, argv, path);
        if (mode == "load")
            return benchLoad(path);
        // For screenshot the second argument is the output image, not a history file.
        if (mode == "screenshot" && argc > 2)
            return screenshot(argc, argv, argv[2]);
        std::fprintf(stderr, "usage: history_bench window|load [FILE] | screenshot OUT.png\n");
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "history_bench: %s\n", error.what());
        return 1;
    }
}
