// Drives a few hundred load runs over three tills while tills are killed, paused, shut down and
// restarted, or refuse the login, at random. After every run each till table holds its whole old
// or whole new content; at the end the client's memory and open files have not grown beyond
// noise. Bounded in runs and time, seeded, and it says its seed so a failure can be run again:
//   orvante_soak [--runs N] [--seconds S] [--seed X]
// It needs the rig (ORVANTE_TEST_CENTRAL, ORVANTE_TEST_TILLS with three tills, ORVANTE_TEST_RIG).
#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "load/LoadRun.h"
#include "tests/support/PausedServers.h"
#include "tests/support/Rig.h"
#include "tests/support/Watchdog.h"

namespace orv::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::vector<std::string> kTables{"cadprod", "u_cadmercosul", "cadcliente", "cadfunc", "cadusuario", "cadperfil"};
// A run over three tills takes seconds; one that takes minutes hangs.
constexpr auto kRunBound = 120s;

// A table's content in short: its row count and checksum.
using Content = std::map<std::string, std::string>;

Content contentOf(const std::string& host) {
    Content content;
    for (const Row& row : rows(host, "checksum table cadprod, u_cadmercosul, cadcliente, cadfunc, cadusuario, cadperfil extended")) {
        const std::string name = row.at(0).value_or("");
        const std::string table = name.substr(name.find('.') + 1);
        content[table] = scalar(host, "select count(*) from " + table) + " rows, checksum " + row.at(1).value_or("NULL");
    }
    return content;
}

bool hasStagingTables(const std::string& host) {
    return scalar(host, "select count(*) from information_schema.tables where table_schema = database()"
                        " and (table_name like 'orvante\\_carga\\_%' or table_name like 'orvante\\_antiga\\_%')") != "0";
}

long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    return -1;
}

int openFiles() {
    int n = 0;
    if (DIR* fds = opendir("/proc/self/fd")) {
        while (readdir(fds)) ++n;
        closedir(fds);
    }
    return n - 3;  // ".", ".." and the directory itself
}

enum class Fault { None, Kill, Pause, Shutdown, Refuse };
const char* faultName(Fault f) {
    switch (f) {
        case Fault::None: return "none";
        case Fault::Kill: return "kill";
        case Fault::Pause: return "pause";
        case Fault::Shutdown: return "shutdown";
        case Fault::Refuse: return "refuse";
    }
    return "?";
}

// Which till the run is loading, for the fault that waits for it.
class TillTracker : public load::LoadObserver {
public:
    void terminalStarted(std::size_t index, const load::TerminalRow&, const std::string&) override { current = index; }
    std::atomic<std::size_t> current{0};
};

struct Options {
    int runs = 300;
    int seconds = 1200;
    unsigned seed = 0;
};

class Soak {
public:
    Soak(const Options& options, std::vector<std::string> tills) : options_(options), tills_(std::move(tills)), random_(options.seed) {}

    int run() {
        arrange();
        const auto started = Clock::now();
        long rssStart = 0;
        int fdsStart = 0;
        int done = 0;
        std::map<Fault, int> faults;
        for (; done < options_.runs && Clock::now() - started < std::chrono::seconds(options_.seconds); ++done) {
            changeCentral(done);
            faults[oneRun(done)]++;
            if (done == 1) {  // after the first runs have warmed the library's caches
                rssStart = residentKilobytes();
                fdsStart = openFiles();
                std::printf("start: client memory %ld kB resident, %d open files\n", rssStart, fdsStart);
            }
        }
        const long rssEnd = residentKilobytes();
        const int fdsEnd = openFiles();
        const double took = std::chrono::duration<double>(Clock::now() - started).count();
        std::printf("end:   client memory %ld kB resident, %d open files\n", rssEnd, fdsEnd);
        std::printf("%d runs in %.0f s (", done, took);
        for (const auto& [fault, count] : faults) std::printf(" %s %d", faultName(fault), count);
        std::printf(" ); %d till loads checked, %d whole-table failures\n", checkedLoads_, failures_);
        if (done < 3) fail("fewer than three runs in the time given");
        // Noise: a few descriptors in flight, and allocator slack of a few megabytes.
        if (done >= 3 && fdsEnd > fdsStart + 2) fail("open files grew from " + std::to_string(fdsStart) + " to " + std::to_string(fdsEnd));
#ifndef __SANITIZE_ADDRESS__  // the sanitizer's quarantine holds freed memory on purpose
        if (done >= 3 && rssEnd > rssStart + std::max(16 * 1024L, rssStart / 4))
            fail("client memory grew from " + std::to_string(rssStart) + " kB to " + std::to_string(rssEnd) + " kB");
#endif
        std::printf("seed %u: %s\n", options_.seed, failures_ == 0 ? "PASS" : "FAIL");
        return failures_ == 0 ? 0 : 1;
    }

private:
    void fail(const std::string& what) {
        ++failures_;
        std::printf("FAIL: %s\n", what.c_str());
        std::fflush(stdout);
    }

    void arrange() {
        resetCentral();
        loadFixture(central(), "sample_shop");
        exec(central(), "insert into cadprod (codprod, descricao, punit, revenda) select 100000 + seq,"
                        " concat('PRODUTO SOAK ', seq), seq / 100, 'S' from seq_1_to_2000");
        for (const std::string& till : tills_) {
            resetTill(till);
            old_[till] = contentOf(till);
        }
    }

    // Every run has new central content, so a till's old and new content differ.
    void changeCentral(int run) {
        const std::string n = std::to_string(run);
        exec(central(), "update cadprod set punit = punit + 0.01 where codprod % 7 = " + std::to_string(run % 7));
        exec(central(), "update cadcliente set obs = 'visita " + n + "' where codcli % 3 = " + std::to_string(run % 3));
        exec(central(), "update cadusuario set senha = 's" + n + "'");
    }

    load::LoadRequest request(const std::vector<std::string>& order) {
        load::LoadRequest r;
        for (const std::string& ip : order) r.terminals.push_back({ip, "PC-" + ip});
        r.options.cargaCompleta = coin(4);
        r.central = params(central());
        r.tillPassword = password();
        // Short, so a paused till costs seconds.
        r.timeouts = {.connect = 2s, .read = 2s, .write = 2s};
        return r;
    }

    bool coin(int oneIn) { return std::uniform_int_distribution<int>(1, oneIn)(random_) == 1; }
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    Fault oneRun(int run) {
        std::vector<std::string> order = tills_;
        std::shuffle(order.begin(), order.end(), random_);
        const bool single = coin(5);
        if (single) order.resize(1);
        load::LoadRequest r = request(order);

        // At most one fault a run, on one till, at a random statement of its load.
        const Fault fault = coin(2) ? Fault::None : static_cast<Fault>(between(1, 4));
        const std::size_t victim = between(0, static_cast<int>(order.size()) - 1);
        const std::string& host = order.at(victim);
        const int strikeAt = between(1, 40);
        int statements = 0;
        bool struck = false;
        bool down = false;
        TillTracker tracker;
        PausedServers paused;
        if (fault == Fault::Refuse) {
            stopServer(host);
            startServer(host, "uma-senha-errada");
            down = true;
        } else if (fault != Fault::None) {
            r.tillStatementHook = [&](std::string_view, std::size_t) {
                if (struck || tracker.current != victim || ++statements < strikeAt) return;
                struck = true;
                if (fault == Fault::Kill) killServer(host);
                if (fault == Fault::Shutdown) stopServer(host);
                if (fault == Fault::Pause) paused.pause(host);
                down = fault != Fault::Pause;
            };
        }

        load::LoadResult result;
        {
            Watchdog watchdog("run " + std::to_string(run), kRunBound, [&] {
                fail("run " + std::to_string(run) + " outlasted " + std::to_string(kRunBound.count()) + " s");
                paused.resumeAll();
            });
            result = single ? load::loadOneTerminal(r.terminals.at(0), r, tracker) : load::loadAllTerminals(r, tracker);
        }
        paused.resumeAll();
        if (down) {
            if (fault == Fault::Refuse) stopServer(host);
            startServer(host);
        }
        check(run, order, result, fault);
        return fault;
    }

    // Tills before the one the run stopped at hold the new content, the one it stopped at holds
    // its old or the new content table by table, the ones after it their old. The new content is
    // what a calm load of the stopped till gives now.
    void check(int run, const std::vector<std::string>& order, const load::LoadResult& result, Fault fault) {
        const std::string label = "run " + std::to_string(run) + " (" + faultName(fault) + "): ";
        const bool stopped = result.outcome != load::LoadOutcome::Success;
        const std::size_t stop = stopped ? result.stoppedAt.value_or(0) : order.size();
        if (stopped && fault == Fault::None)
            fail(label + "failed without a fault: " + (result.messages.empty() ? "" : result.messages.back().text));
        std::optional<Content> fresh;
        if (stopped) {
            const std::string& host = order.at(stop);
            const Content after = contentOf(host);
            TillTracker quiet;
            load::LoadRequest calm = request({host});
            const load::LoadResult reload = load::loadAllTerminals(calm, quiet);
            if (reload.outcome != load::LoadOutcome::Success) {
                fail(label + "a calm load of " + host + " failed: " + (reload.messages.empty() ? "" : reload.messages.back().text));
                old_[host] = contentOf(host);
                return;
            }
            fresh = contentOf(host);
            for (const std::string& table : kTables) {
                if (after.at(table) != old_.at(host).at(table) && after.at(table) != fresh->at(table))
                    fail(label + host + " " + table + " holds " + after.at(table) + ": neither its old " +
                         old_.at(host).at(table) + " nor the new " + fresh->at(table));
            }
            if (hasStagingTables(host)) fail(label + host + " kept a staging table after a calm load");
            old_[host] = *fresh;
            ++checkedLoads_;
        }
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (i == stop && stopped) continue;
            const std::string& host = order[i];
            const Content now = contentOf(host);
            if (i < stop) {
                if (!fresh) fresh = now;  // the first till of a clean run sets the new content
                if (now != *fresh) fail(label + host + " was loaded but differs from the new content");
                if (hasStagingTables(host)) fail(label + host + " kept a staging table");
            } else if (now != old_.at(host)) {
                fail(label + host + " was not reached but changed");
            }
            old_[host] = now;
            ++checkedLoads_;
        }
    }

    Options options_;
    std::vector<std::string> tills_;
    std::mt19937 random_;
    std::map<std::string, Content> old_;
    int failures_ = 0;
    int checkedLoads_ = 0;
};

int parsePositive(const char* text, const char* name) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!end || *end || value < 0) {
        std::fprintf(stderr, "orvante_soak: %s needs a number\n", name);
        std::exit(2);
    }
    return static_cast<int>(value);
}

}  // namespace
}  // namespace orv::test

int main(int argc, char** argv) {
    using namespace orv::test;
    Options options;
    options.seed = std::random_device{}();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            std::fprintf(stderr, "usage: orvante_soak [--runs N] [--seconds S] [--seed X]\n");
            return 2;
        }
        const char* value = argv[++i];
        if (arg == "--runs") options.runs = parsePositive(value, "--runs");
        else if (arg == "--seconds") options.seconds = parsePositive(value, "--seconds");
        else if (arg == "--seed") options.seed = static_cast<unsigned>(parsePositive(value, "--seed"));
        else {
            std::fprintf(stderr, "usage: orvante_soak [--runs N] [--seconds S] [--seed X]\n");
            return 2;
        }
    }
    std::printf("soak: up to %d runs or %d s, seed %u\n", options.runs, options.seconds, options.seed);
    std::fflush(stdout);
    try {
        if (!rigControls()) {
            std::fprintf(stderr, "orvante_soak: the soak kills and restarts servers: it needs ORVANTE_TEST_RIG\n");
            return 2;
        }
        std::vector<std::string> tills = orv::test::tills();
        if (tills.size() < 3) {
            std::fprintf(stderr, "orvante_soak: it needs three tills\n");
            return 2;
        }
        tills.resize(3);
        return Soak(options, tills).run();
    } catch (const std::exception& error) {
        std::printf("FAIL: %s\nseed %u: FAIL\n", error.what(), options.seed);
        return 1;
    }
}
