/*
 * Runs an unattended load of many tills. It reads the terminal list from the central server once
 * and picks the tills. A pool of worker threads then takes unfinished tills in order of their due
 * time, loads each one alone through loadAllTerminals and books the outcome. A failed or busy till
 * is rescheduled with a doubling wait until the retry deadline. The Till vector is shared under
 * mutex_, and a change counter with a condition variable wakes idle workers. A second mutex keeps
 * observer calls one at a time, and after the workers join, each unfinished till is marked Stopped
 * and the run's outcome is derived from the reports.
 */
#include "load/UnattendedRun.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "db/Error.h"
#include "load/TerminalTable.h"

namespace orv::load {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Both the first read of the terminal list and a later per-attempt read use this text, so the
// operator sees one wording for either failure.
std::string centralUnreadableText(const std::string& error) {
    return "Não foi possível ler o servidor central: " + error;
}

// With allTerminals it takes every PDV row with an address other than localAddress, in server
// order. Otherwise it takes the given addresses in their order, each named from the PDV row with
// an equal ip, or left unnamed. Repeats are dropped by address, so {"a","a"} yields one till.
std::vector<TerminalRow> selectTills(const TillSelection& selection, const std::vector<PdvRow>& pdv) {
    std::vector<TerminalRow> tills;
    std::set<std::string> seen;
    // A till listed twice is loaded once: two loads of one till at the same time would only
    // get in each other's way.
    auto add = [&](TerminalRow row) {
        if (seen.insert(row.ip).second) tills.push_back(std::move(row));
    };
    if (selection.allTerminals) {
        for (const PdvRow& row : pdv) {
            if (row.ip && !sameAddress(*row.ip, selection.localAddress)) add({*row.ip, row.computador});
        }
        return tills;
    }
    for (const std::string& address : selection.addresses) {
        const auto known = std::find_if(pdv.begin(), pdv.end(), [&](const PdvRow& row) { return row.ip == address; });
        add({address, known == pdv.end() ? std::string() : known->computador});
    }
    return tills;
}

class Run;

// One attempt's engine events, tagged with the till and passed on one at a time.
class AttemptObserver : public LoadObserver {
public:
    // The references point into Run and into the current attempt's report, so an instance must not
    // outlive the loadAllTerminals call it is passed to.
    AttemptObserver(std::size_t till, UnattendedObserver& observer, std::mutex& mutex, std::vector<TableReport>& tables)
        : till_(till), observer_(observer), mutex_(mutex), tables_(tables) {}

    void recordRange(std::size_t count) override {
        std::lock_guard lock(mutex_);
        observer_.recordRange(till_, count);
    }
    void recordProgress(std::size_t position) override {
        std::lock_guard lock(mutex_);
        observer_.recordProgress(till_, position);
    }
    void tableDone(const TableReport& report) override {
        std::lock_guard lock(mutex_);
        // Tables land in the attempt's own report, so a retried till keeps only its last attempt's
        // tables.
        tables_.push_back(report);
        observer_.tableDone(till_, report);
    }

private:
    std::size_t till_;
    UnattendedObserver& observer_;
    std::mutex& mutex_;
    std::vector<TableReport>& tables_;
};

class Run {
public:
    Run(const UnattendedRequest& request, UnattendedObserver& observer) : request_(request), observer_(observer) {}

    UnattendedResult run() {
        UnattendedResult result;
        std::vector<TerminalRow> rows;
        try {
            // A list that cannot be read ends the run before any observer call, with no tills in
            // the result.
            rows = selectTills(request_.tills, readPdv());
        } catch (const db::Error& error) {
            result.outcome = UnattendedOutcome::CentralUnreadable;
            result.centralError = centralUnreadableText(error.what());
            return result;
        }
        start_ = Clock::now();
        for (TerminalRow& row : rows) {
            Till till;
            till.report.terminal = std::move(row);
            // Every till is due at the start; wait is what the first failure will cost.
            till.nextAt = start_;
            till.wait = request_.retry.firstWait;
            tills_.push_back(std::move(till));
        }
        {
            // No worker exists yet; the lock only keeps the promise that observer calls never
            // overlap.
            std::lock_guard lock(observerMutex_);
            std::vector<TerminalRow> started;
            for (const Till& till : tills_) started.push_back(till.report.terminal);
            observer_.runStarted(started);
        }

        {
            // The worker count is parallel kept within 1 and the till count. For example, parallel
            // 8 with 3 tills gives 3 threads, and parallel 0 gives 1. With no tills, one worker
            // starts and returns at once.
            const std::size_t workers = std::clamp<std::size_t>(request_.parallel, 1, std::max<std::size_t>(tills_.size(), 1));
            std::vector<std::jthread> threads;
            // The jthreads join when this block ends, so the code below runs only after every
            // worker has returned and can read tills_ without the mutex.
            for (std::size_t i = 0; i < workers; ++i) threads.emplace_back([this] { work(); });
        }

        bool someNotLoaded = false;
        bool centralUnreadable = false;
        for (std::size_t i = 0; i < tills_.size(); ++i) {
            Till& till = tills_[i];
            // A till still unfinished here was waiting or never taken when the stop came.
            if (!till.finished) {
                till.report.outcome = TillOutcome::Stopped;
                till.report.message = "Carga interrompida antes desse caixa.";
                std::lock_guard lock(observerMutex_);
                observer_.tillFinished(i, till.report);
            }
            someNotLoaded = someNotLoaded || till.report.outcome != TillOutcome::Loaded;
            centralUnreadable = centralUnreadable || till.report.centralUnreadable;
            result.tills.push_back(std::move(till.report));
        }
        // A stop counts only if it cost a till. A central failure outranks other failures, and
        // AllLoaded stays when every till loaded.
        if (request_.stop.stop_requested() && someNotLoaded) {
            result.outcome = UnattendedOutcome::Stopped;
        } else if (centralUnreadable) {
            result.outcome = UnattendedOutcome::CentralUnreadable;
        } else if (someNotLoaded) {
            result.outcome = UnattendedOutcome::SomeNotLoaded;
        }
        return result;
    }

private:
    // nextAt is the earliest next attempt, wait is the delay to use after the next failure, and
    // running holds while a worker tries the till outside the lock.
    struct Till {
        TillReport report;
        Clock::time_point nextAt;
        milliseconds wait{};
        bool running = false;
        bool finished = false;
    };

    // Each call opens its own central session, so concurrent workers never share one; connect and
    // read failures arrive as db::Error.
    std::vector<PdvRow> readPdv() const {
        db::Connection central;
        central.connect(request_.central, request_.timeouts);
        return readTerminalTable(central);
    }

    // Each worker takes the till that is due first, tries it, and books the outcome.
    void work() {
        // The mutex is held throughout, except while an attempt runs.
        std::unique_lock lock(mutex_);
        for (;;) {
            if (request_.stop.stop_requested()) return;
            Till* due = nullptr;
            std::size_t index = 0;
            for (std::size_t i = 0; i < tills_.size(); ++i) {
                Till& till = tills_[i];
                if (till.running || till.finished) continue;
                // The idle till with the earliest nextAt wins; on a tie, the lower index wins.
                if (!due || till.nextAt < due->nextAt) {
                    due = &till;
                    index = i;
                }
            }
            // Each booking bumps changes_, so a wait ends when another attempt finishes, on a
            // stop, or at the deadline.
            const unsigned seen = changes_;
            if (!due) {
                // The rest are being loaded by other workers; one of them may yet be tried again.
                if (std::none_of(tills_.begin(), tills_.end(), [](const Till& t) { return t.running; })) return;
                changed_.wait(lock, request_.stop, [&] { return changes_ != seen; });
                continue;
            }
            if (due->nextAt > Clock::now()) {
                // After waking, the choice is made again: another worker may have taken this till,
                // or an earlier one may now be due.
                changed_.wait_until(lock, request_.stop, due->nextAt, [&] { return changes_ != seen; });
                continue;
            }
            // Setting running and the attempt number before unlocking keeps any other worker from
            // taking the same till.
            due->running = true;
            const unsigned attempt = ++due->report.attempts;
            const TerminalRow row = due->report.terminal;
            lock.unlock();
            TillReport report = attemptTill(index, row, attempt);
            lock.lock();
            book(index, std::move(report));
            ++changes_;
            changed_.notify_all();
        }
    }

    TillReport attemptTill(std::size_t index, const TerminalRow& row, unsigned attempt) {
        TillReport report;
        report.terminal = row;
        report.attempts = attempt;
        const Clock::time_point began = Clock::now();
        auto finish = [&](TillOutcome outcome, std::string message) {
            report.outcome = outcome;
            report.message = std::move(message);
            report.seconds = std::chrono::duration<double>(Clock::now() - began).count();
            return report;
        };

        // A till found in a sale returns without tillStarted, so the observer then sees
        // tillDeferred or tillFinished only.
        if (request_.waitFree) {
            // The status is read again for every attempt: a till is left alone while it sells.
            try {
                if (inSale(readPdv(), row.ip)) return finish(TillOutcome::InSale, "O caixa está em venda.");
            } catch (const db::Error& error) {
                report.centralUnreadable = true;
                return finish(TillOutcome::NotLoaded, centralUnreadableText(error.what()));
            }
        }

        {
            std::lock_guard lock(observerMutex_);
            observer_.tillStarted(index, attempt);
        }
        LoadRequest load;
        // One terminal per request, so loadAllTerminals loads just this till and shares the run's
        // stop token.
        load.terminals = {row};
        load.options = request_.options;
        load.central = request_.central;
        load.tillPassword = request_.tillPassword;
        load.timeouts = request_.timeouts;
        load.tillCompression = request_.tillCompression;
        load.skipUnchanged = request_.skipUnchanged;
        load.keepFingerprints = request_.keepFingerprints;
        load.stop = request_.stop;
        AttemptObserver forward(index, observer_, observerMutex_, report.tables);
        const LoadResult result = loadAllTerminals(load, forward);

        const std::string text = result.messages.empty() ? std::string() : result.messages.back().text;
        switch (result.outcome) {
            case LoadOutcome::Success:
                return finish(TillOutcome::Loaded, {});
            case LoadOutcome::Stopped:
                return finish(TillOutcome::Stopped, "Carga interrompida.");
            case LoadOutcome::TillNotLoaded:
                // For example, text "X" and reason "Y" give "X: Y".
                return finish(TillOutcome::NotLoaded, result.reason.empty() ? text : text + ": " + result.reason);
            case LoadOutcome::TransferFailed:
                break;
        }
        // Only TransferFailed reaches this point.
        report.transferFailed = true;
        // A transfer that failed because the central server went away is the central server's
        // failure, not the till's.
        try {
            // The list itself is discarded; the read only tells whether the central server still
            // answers.
            readPdv();
        } catch (const db::Error&) {
            report.centralUnreadable = true;
        }
        return finish(TillOutcome::NotLoaded, text);
    }

    // Called with mutex_ held.
    void book(std::size_t index, TillReport report) {
        Till& till = tills_[index];
        till.running = false;
        const Clock::time_point now = Clock::now();
        const Clock::time_point deadline = start_ + request_.retry.retryFor;
        std::optional<milliseconds> retryIn;
        const bool again = report.outcome == TillOutcome::NotLoaded || report.outcome == TillOutcome::InSale;
        if (again && now < deadline && !request_.stop.stop_requested()) {
            retryIn = std::min(till.wait, std::chrono::duration_cast<milliseconds>(deadline - now));
            till.nextAt = now + *retryIn;
            till.wait = std::min(till.wait * 2, request_.retry.longestWait);
        }
        till.report = std::move(report);
        // This mutex is taken while mutex_ is held, which fixes the order given at observerMutex_.
        std::lock_guard lock(observerMutex_);
        if (retryIn) {
            observer_.tillDeferred(index, till.report, retryIn);
        } else {
            till.finished = true;
            observer_.tillFinished(index, till.report);
        }
    }

    const UnattendedRequest& request_;
    UnattendedObserver& observer_;
    std::mutex observerMutex_;  // one observer call at a time; taken after mutex_, never before

    std::mutex mutex_;
    std::condition_variable_any changed_;
    unsigned changes_ = 0;          // guarded by mutex_
    // Its size is fixed before the workers start, so pointers and indexes into it stay valid.
    std::vector<Till> tills_;       // guarded by mutex_ once the workers run
    Clock::time_point start_;
};

}  // namespace

// Each call gets its own Run and blocks until every worker has returned.
UnattendedResult runUnattended(const UnattendedRequest& request, UnattendedObserver& observer) {
    return Run(request, observer).run();
}

}  // namespace orv::load
