/*
 * Runs one load at a time on a std::jthread and turns the load engine's observer calls into Qt
 * signals carrying plain values. The nested Observer emits one signal per terminal progress call
 * and passes start and table events to an optional RunTap. Record progress is folded into one
 * mutex-guarded RecordDisplay with a single pending-repaint flag. start() resets the state and
 * launches the thread, takeResult() joins it and frees the worker, and the destructor stops and
 * joins any run still going.
 */
#include "app/LoadWorker.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <utility>

namespace orv::app {

namespace {

// Counts above INT_MAX are clamped for the int-typed signals: 3,000,000,000 becomes 2,147,483,647.
int toInt(std::size_t value) { return static_cast<int>(std::min<std::size_t>(value, INT_MAX)); }

}  // namespace

void SharedLoadOptions::store(const load::LoadOptions& options)
{
    produtos = options.produtos;
    clientes = options.clientes;
    usuarios = options.usuarios;
    cargaCompleta = options.cargaCompleta;
}

load::LoadOptions SharedLoadOptions::load() const
{
    // Each flag is read on its own, so a box toggled during this call can give a mix of old and
    // new states.
    return {produtos.load(), clientes.load(), usuarios.load(), cargaCompleta.load()};
}

QColor toQColor(load::Colour colour) { return QColor(colour.red, colour.green, colour.blue); }

load::Colour toColour(const QColor& colour)
{
    // QColor components lie in 0–255, so narrowing them to uint8 keeps their values.
    return {static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
            static_cast<std::uint8_t>(colour.blue())};
}

// Lives on the run's thread for the length of one run.
class LoadWorker::Observer final : public load::LoadObserver {
public:
    Observer(LoadWorker& worker, RunTap* tap) : worker_(worker), tap_(tap) {}

    void terminalRange(std::size_t count) override { emit worker_.terminalRange(toInt(count)); }
    void terminalStarted(std::size_t index, const load::TerminalRow& row, const std::string& label) override
    {
        // The tap sees the till before the window's signal is emitted.
        if (tap_)
            tap_->terminalStarted(index, row, label);
        emit worker_.terminalStarted(toInt(index), QString::fromStdString(label));
    }
    void terminalProgress(std::size_t position) override { emit worker_.terminalProgress(toInt(position)); }
    void countShown(std::size_t rows) override { emit worker_.countShown(static_cast<qint64>(rows)); }

    void recordRange(std::size_t count) override
    {
        // Only the range field changes; the other fields keep the values that earlier calls left.
        worker_.changeRecordDisplay([&](RecordDisplay& d) { d.range = toInt(count); });
    }
    void recordLabel(const std::string& caption) override
    {
        worker_.changeRecordDisplay([&](RecordDisplay& d) { d.caption = QString::fromStdString(caption); });
    }
    void recordLabelColour(load::Colour colour) override
    {
        worker_.changeRecordDisplay([&](RecordDisplay& d) { d.colour = toQColor(colour); });
    }
    void recordProgress(std::size_t position) override
    {
        worker_.changeRecordDisplay([&](RecordDisplay& d) { d.position = toInt(position); });
    }

    void tableDone(const load::TableReport& report) override
    {
        if (tap_)
            tap_->tableDone(report);
    }

private:
    LoadWorker& worker_;
    RunTap* tap_;
};

LoadWorker::LoadWorker(QObject* parent) : QObject(parent) {}

LoadWorker::~LoadWorker()
{
    // The thread emits this object's signals; it must be gone before the object is.
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
}

template <typename Change>
void LoadWorker::changeRecordDisplay(Change&& change)
{
    {
        std::lock_guard lock(recordMutex_);
        change(record_);
    }
    // exchange returns the old flag, so only the first change after a take emits. Later changes
    // just update record_ until the window takes it again.
    if (!repaintPending_.exchange(true))
        emit recordDisplayChanged();
}

RecordDisplay LoadWorker::takeRecordDisplay()
{
    // Cleared before reading: a change made after the read asks for another repaint.
    repaintPending_ = false;
    std::lock_guard lock(recordMutex_);
    return record_;
}

void LoadWorker::start(load::LoadRequest request, std::optional<load::TerminalRow> single, std::shared_ptr<RunTap> tap)
{
    // A call while busy is ignored; the caller must take the result first.
    if (busy_)
        return;
    // A thread that has returned but was never joined is joined before it is replaced.
    if (thread_.joinable())
        thread_.join();
    busy_ = true;
    ended_ = false;
    // The result, the feedback and the repaint flag are reset so nothing from the previous run
    // shows in this one.
    result_.reset();
    {
        std::lock_guard lock(recordMutex_);
        record_ = {};
    }
    repaintPending_ = false;

    thread_ = std::jthread([this, request = std::move(request), single = std::move(single), tap = std::move(tap)](
                               std::stop_token stop) mutable {
        // The engine sees the jthread's own stop token, so both requestStop() and the destructor
        // reach it.
        request.stop = stop;
        Observer observer(*this, tap.get());
        if (tap)
            tap->runStarting(single);
        load::LoadResult result;
        try {
            result = single ? load::loadOneTerminal(*single, request, observer)
                            : load::loadAllTerminals(request, observer);
        } catch (const std::exception& error) {
            result.outcome = load::LoadOutcome::TransferFailed;
            result.messages = {{load::Message::Kind::ErrorReport, "ORVANTE", error.what()}};
        } catch (...) {
            result.outcome = load::LoadOutcome::TransferFailed;
            result.messages = {{load::Message::Kind::ErrorReport, "ORVANTE", "Erro desconhecido na carga"}};
        }
        if (tap)
            tap->runEnded(result);
        // result_ is written before ended_ is set and finished is emitted, so a receiver that sees
        // either one finds the result in place.
        result_ = std::move(result);
        ended_ = true;
        emit finished();
    });
}

void LoadWorker::requestStop()
{
    if (thread_.joinable())
        thread_.request_stop();
}

bool LoadWorker::stopRequested() const { return thread_.get_stop_token().stop_requested(); }

load::LoadResult LoadWorker::takeResult()
{
    if (thread_.joinable())
        thread_.join();
    busy_ = false;
    // If this is called before any run, or a second time, it returns a default LoadResult.
    load::LoadResult result = result_ ? std::move(*result_) : load::LoadResult{};
    result_.reset();
    return result;
}

}  // namespace orv::app
