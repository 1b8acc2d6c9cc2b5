#include "history/Records.h"

#include <array>
#include <utility>

namespace orv::history {

namespace {

constexpr std::array<std::pair<Origin, std::string_view>, 4> kOrigins{{
    {Origin::Button, "button"},
    {Origin::ContextMenu, "context-menu"},
    {Origin::Countdown, "countdown"},
    {Origin::CommandLine, "command-line"},
}};

constexpr std::array<std::pair<TillOutcome, std::string_view>, 7> kOutcomes{{
    {TillOutcome::Loaded, "loaded"},
    {TillOutcome::NotLoaded, "not-loaded"},
    {TillOutcome::Failed, "failed"},
    {TillOutcome::Stopped, "stopped"},
    {TillOutcome::Skipped, "skipped"},
    {TillOutcome::Running, "running"},
    {TillOutcome::Interrupted, "interrupted"},
}};

template <typename Value, std::size_t N>
std::string_view codeOf(const std::array<std::pair<Value, std::string_view>, N>& table, Value value)
{
    for (const auto& [v, c] : table)
        if (v == value)
            return c;
    return {};
}

template <typename Value, std::size_t N>
std::optional<Value> valueOf(const std::array<std::pair<Value, std::string_view>, N>& table, std::string_view code)
{
    for (const auto& [v, c] : table)
        if (c == code)
            return v;
    return std::nullopt;
}

}  // namespace

TimePoint now() { return std::chrono::time_point_cast<std::chrono::milliseconds>(Clock::now()); }

std::string_view code(Origin origin) { return codeOf(kOrigins, origin); }
std::string_view code(TillOutcome outcome) { return codeOf(kOutcomes, outcome); }

std::string_view code(RunStatus status)
{
    switch (status) {
    case RunStatus::Running:
        return "running";
    case RunStatus::Ended:
        return "ended";
    case RunStatus::Interrupted:
        return "interrupted";
    }
    return {};
}

std::optional<Origin> originFromCode(std::string_view code) { return valueOf(kOrigins, code); }
std::optional<TillOutcome> outcomeFromCode(std::string_view code) { return valueOf(kOutcomes, code); }

}  // namespace orv::history
