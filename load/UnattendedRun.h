#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "db/Connection.h"
#include "db/ConnectionParams.h"
#include "load/LoadObserver.h"
#include "load/LoadRun.h"

// A load with nobody at the screen (a nightly timer, cron): the window's per-till load, but every
// till on its own. A till that cannot be reached, whose transfer fails or that is in the middle
// of a sale is reported and the others are loaded; within the retry time it is tried again with a
// growing wait. Several tills may load at once, each with its own till and central sessions.
namespace orv::load {

// Which tills a run loads.
struct TillSelection {
    // Every PDV row, as the window's run takes them: all rows whose address is not the machine's
    // own, in the server's order. Otherwise exactly `addresses`.
    bool allTerminals = false;
    std::vector<std::string> addresses;
    std::string localAddress;
};

struct RetryPolicy {
    // How long after the run's start a failed or busy till may still be tried; zero means one
    // attempt each. The last attempt starts at the latest when this time is up.
    std::chrono::milliseconds retryFor{0};
    // The wait before a till's second attempt; it doubles after every further failure up to
    // longestWait, so a till that stays down costs a few dozen attempts over hours.
    std::chrono::milliseconds firstWait{std::chrono::seconds(5)};
    std::chrono::milliseconds longestWait{std::chrono::minutes(5)};
};

struct UnattendedRequest {
    TillSelection tills;
    LoadOptions options;
    db::ConnectionParams central;  // the central database with the password that worked
    std::string tillPassword;      // never shown
    db::Timeouts timeouts;
    RetryPolicy retry;
    // A till whose PDV status is "VENDA" (a sale in progress) is left for later, like a failed
    // one, and loaded once its status has changed.
    bool waitFree = false;
    std::size_t parallel = 1;  // tills loaded at once
    bool tillCompression = false;  // the protocol's compression on till sessions
    bool skipUnchanged = true;     // as LoadRequest's
    bool keepFingerprints = true;  // as LoadRequest's
    std::stop_token stop;      // a stopped run ends between statements; till tables stay whole
};

enum class TillOutcome {
    Loaded,
    NotLoaded,  // unreachable, refused, or a transfer failed on every attempt
    InSale,     // still "VENDA" when the time was up
    Stopped,    // the run was stopped before this till was loaded
};

struct TillReport {
    TerminalRow terminal;
    TillOutcome outcome = TillOutcome::NotLoaded;
    unsigned attempts = 0;
    std::string message;  // why it was not loaded (the last attempt's reason)
    bool centralUnreadable = false;  // the last attempt failed because the central server could not be read
    bool transferFailed = false;     // the last attempt reached the till and a transfer failed there
    double seconds = 0;   // the last attempt's duration
    std::vector<TableReport> tables;  // the last attempt's tables
};

enum class UnattendedOutcome {
    AllLoaded,
    SomeNotLoaded,
    CentralUnreadable,  // the terminal list could not be read, or a till failed for that reason
    Stopped,
};

struct UnattendedResult {
    UnattendedOutcome outcome = UnattendedOutcome::AllLoaded;
    std::string centralError;      // when the terminal list could not be read
    std::vector<TillReport> tills;  // in the order of the selection
};

// What an unattended run reports. Calls come from the run's worker threads but never two at a
// time, so an observer needs no locking of its own. `till` indexes the list of runStarted.
class UnattendedObserver {
public:
    virtual ~UnattendedObserver() = default;

    virtual void runStarted(const std::vector<TerminalRow>& /*tills*/) {}
    virtual void tillStarted(std::size_t /*till*/, unsigned /*attempt*/) {}
    // A transfer's rows: range at its start, then the position after each row.
    virtual void recordRange(std::size_t /*till*/, std::size_t /*count*/) {}
    virtual void recordProgress(std::size_t /*till*/, std::size_t /*position*/) {}
    virtual void tableDone(std::size_t /*till*/, const TableReport& /*report*/) {}
    // An attempt failed or found the till in a sale; the till is tried again after `retryIn`
    // unless that is empty (then tillFinished follows).
    virtual void tillDeferred(std::size_t /*till*/, const TillReport& /*attempt*/,
                              std::optional<std::chrono::milliseconds> /*retryIn*/) {}
    virtual void tillFinished(std::size_t /*till*/, const TillReport& /*report*/) {}
};

// Reads the terminal list, loads every till and returns once each is loaded or given up.
UnattendedResult runUnattended(const UnattendedRequest& request, UnattendedObserver& observer);

}  // namespace orv::load
