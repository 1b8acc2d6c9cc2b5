#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "history/Records.h"
#include "load/LoadObserver.h"

namespace orv::history {

class Writer;
struct WritableStore;

struct RunInfo {
    Origin origin = Origin::Button;
    std::string machine;  // empty: this machine's name
};

// Tells a recorder's till calls apart; 0 when nothing is being recorded.
using TillId = std::int64_t;

// Writes one load run to the history as it happens, so that a run cut short leaves what it did.
// One recorder per run. It never throws and never stops a load: when the file cannot be opened or
// written, `warn` is called once with a clear message and the recorder goes quiet. Safe to call
// from several threads (tills loaded side by side).
class Recorder {
public:
    using Warn = std::function<void(const std::string& message)>;

    // Opens the file at `path` (making its folder), removes runs older than keepDays (none when
    // keepDays <= 0) and marks runs left open by a dead process as interrupted.
    Recorder(const std::string& path, int keepDays, Warn warn);
    // A run never ended is marked interrupted.
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void runStarted(const RunInfo& info);
    TillId tillStarted(std::string_view address, std::string_view name);
    void tableDone(TillId till, const load::TableReport& report);
    void tillEnded(TillId till, TillOutcome outcome, std::string_view message);
    void runEnded();

    // False once the history could not be opened or written.
    bool recording() const;

private:
    template <typename Write>
    void guarded(Write&& write);
    void fail(const std::string& reason);

    std::string path_;
    Warn warn_;
    mutable std::mutex mutex_;
    std::unique_ptr<WritableStore> store_;  // guarded by mutex_; null once quiet
    std::unique_ptr<Writer> writer_;         // guarded by mutex_
    std::int64_t run_ = 0;                   // guarded by mutex_
};

// Forwards a till's tableDone to a recorder: the observer a command-line till load adds.
class TillRecording final : public load::LoadObserver {
public:
    TillRecording(Recorder& recorder, TillId till) : recorder_(recorder), till_(till) {}
    void tableDone(const load::TableReport& report) override { recorder_.tableDone(till_, report); }

private:
    Recorder& recorder_;
    TillId till_;
};

}  // namespace orv::history
