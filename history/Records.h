#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the load history keeps, as values: the recorder takes them, the reader gives them back.
namespace orv::history {

using Clock = std::chrono::system_clock;
using TimePoint = std::chrono::time_point<Clock, std::chrono::milliseconds>;

TimePoint now();

// How a run was started.
enum class Origin {
    Button,       // the window's "ENVIAR CARGA PARA TODOS OS CAIXAS"
    ContextMenu,  // the grid's "Atualizar esse Caixa"
    Countdown,    // the window's countdown
    CommandLine,  // orvante load
};

// How a till's part of a run ended.
enum class TillOutcome {
    Loaded,       // every table it was given was written
    NotLoaded,    // unreachable, or its row was refused before anything was written
    Failed,       // a transfer failed; its tables kept their old content
    Stopped,      // the run was asked to stop
    Skipped,      // left for later and never loaded (a sale in progress until the end)
    Running,      // still loading (read side only)
    Interrupted,  // its process died while it was loading (read side only)
};

enum class RunStatus {
    Running,
    Ended,
    Interrupted,  // the process that wrote it is gone and never ended it
};

// Stable codes, stored in the file and given by `orvante history --json`.
std::string_view code(Origin origin);
std::string_view code(TillOutcome outcome);
std::string_view code(RunStatus status);
std::optional<Origin> originFromCode(std::string_view code);
std::optional<TillOutcome> outcomeFromCode(std::string_view code);

// What the operator reads, in the window and in the terminal.
std::string_view label(Origin origin);
std::string_view label(TillOutcome outcome);
std::string_view label(RunStatus status);

struct TableRecord {
    std::string table;
    std::int64_t rows = 0;
    std::int64_t bytes = 0;
    double seconds = 0;
    std::string way;
    TimePoint doneAt;
};

struct TillRecord {
    std::int64_t id = 0;
    std::string address;
    std::string name;
    TimePoint startedAt;
    std::optional<TimePoint> endedAt;
    TillOutcome outcome = TillOutcome::Running;
    std::string message;
    std::vector<TableRecord> tables;  // in the order they were done
};

struct RunRecord {
    std::int64_t id = 0;
    TimePoint startedAt;
    std::optional<TimePoint> endedAt;
    Origin origin = Origin::Button;
    std::string machine;
    RunStatus status = RunStatus::Running;
    int tillCount = 0;
    int tillsLoaded = 0;
    std::vector<TillRecord> tills;  // filled only where asked for
};

}  // namespace orv::history
