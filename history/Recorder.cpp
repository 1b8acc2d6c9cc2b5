/*
 * Records one run as it happens through a Writer over a WritableStore, with every call serialized
 * by one mutex. Every write goes through guarded. It does nothing once the recorder is quiet, and
 * it turns any exception into a single warning by dropping the writer and the store. run_ holds
 * the current run's row id. Till calls do nothing while run_ is 0, and table and till-end calls do
 * nothing while their TillId is 0. The destructor marks a run that was never ended as abandoned.
 */
#include "history/Recorder.h"

#include <exception>

#include "history/Error.h"
#include "history/ProcessStamp.h"
#include "history/Store.h"
#include "history/Writer.h"

namespace orv::history {

Recorder::Recorder(const std::string& path, int keepDays, Warn warn) : path_(path), warn_(std::move(warn))
{
    // The constructor locks too because fail, shared with guarded, expects the mutex to be held.
    std::lock_guard lock(mutex_);
    try {
        store_ = std::make_unique<WritableStore>(openForWriting(path));
        if (keepDays > 0)
            removeRunsBefore(store_->db, now() - std::chrono::days(keepDays));
        markAbandonedRuns(store_->db);
        writer_ = std::make_unique<Writer>(store_->db);
    } catch (const std::exception& error) {
        fail(error.what());
        // fail has already reset store_, so returning here keeps the movedAside check below from
        // using a null store.
        return;
    }
    // movedAside is non-empty only when openForWriting found a damaged file and set it aside.
    if (!store_->movedAside.empty() && warn_)
        warn_("O histórico de cargas em " + path_ + " estava danificado: foi guardado como " + store_->movedAside +
              " e um novo foi iniciado.");
}

Recorder::~Recorder()
{
    std::lock_guard lock(mutex_);
    if (writer_ && run_ != 0) {
        try {
            // Any failure is swallowed because a destructor must not throw.
            writer_->abandonRun(run_);
        } catch (...) {
        }
    }
    writer_.reset();
}

void Recorder::fail(const std::string& reason)
{
    // The writer goes first because it was built on store_'s database.
    writer_.reset();
    store_.reset();
    if (warn_)
        warn_("O histórico de cargas (" + path_ + ") não pode ser gravado: " + reason +
              ". As cargas continuam, sem registro no histórico.");
}

template <typename Write>
void Recorder::guarded(Write&& write)
{
    std::lock_guard lock(mutex_);
    // Once quiet, every write is dropped silently; the warning was already given.
    if (!writer_)
        return;
    try {
        write(*writer_);
    } catch (const std::exception& error) {
        fail(error.what());
    }
}

bool Recorder::recording() const
{
    std::lock_guard lock(mutex_);
    return writer_ != nullptr;
}

void Recorder::runStarted(const RunInfo& info)
{
    guarded([&](Writer& writer) {
        // An empty machine name means this machine. The process stamp lets readers later tell
        // whether this run's writer is still alive.
        run_ = writer.insertRun(now(), info.origin, info.machine.empty() ? machineName() : info.machine,
                                ProcessStamp::current());
    });
}

TillId Recorder::tillStarted(std::string_view address, std::string_view name)
{
    // Stays 0 when the recorder is quiet or no run has started, which makes later tableDone and
    // tillEnded calls for this till do nothing.
    TillId till = 0;
    guarded([&](Writer& writer) {
        if (run_ != 0)
            till = writer.insertTill(run_, address, name, now());
    });
    return till;
}

void Recorder::tableDone(TillId till, const load::TableReport& report)
{
    if (till == 0)
        return;
    guarded([&](Writer& writer) {
        writer.insertTable(till, {report.table, static_cast<std::int64_t>(report.rows),
                                  static_cast<std::int64_t>(report.bytes), report.seconds, report.way, now()});
    });
}

void Recorder::tillEnded(TillId till, TillOutcome outcome, std::string_view message)
{
    if (till == 0)
        return;
    guarded([&](Writer& writer) { writer.endTill(till, now(), outcome, message); });
}

void Recorder::runEnded()
{
    guarded([&](Writer& writer) {
        if (run_ != 0)
            writer.endRun(run_, now());
        // Cleared even when no run was open, so the destructor does not abandon a run that already
        // ended.
        run_ = 0;
    });
}

}  // namespace orv::history
