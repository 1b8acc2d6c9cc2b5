/*
 * Maps the enums to the stable codes stored in the file and to the Portuguese labels shown to the
 * operator, and maps codes back to enums. Origin and TillOutcome codes come from two lookup tables
 * that are scanned in both directions. RunStatus codes come from a switch and have no reverse
 * mapping. An unknown code gives nullopt, and each caller chooses its own fallback.
 */
#include "history/Records.h"

#include <array>
#include <utility>

namespace orv::history {

namespace {

// These strings are written into history files, so changing one makes existing rows unreadable as
// that value.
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

// A linear scan over a handful of entries; a value missing from the table gives an empty view.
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

// Truncates to whole milliseconds, the resolution of TimePoint and of the integers stored in the
// file.
TimePoint now() { return std::chrono::time_point_cast<std::chrono::milliseconds>(Clock::now()); }

std::string_view code(Origin origin) { return codeOf(kOrigins, origin); }
std::string_view code(TillOutcome outcome) { return codeOf(kOutcomes, outcome); }

// Run status is derived when reading, never stored, so a switch is enough and no reverse mapping
// exists.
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
    // Reached only for a value outside the enumerators.
    return {};
}

// Labels are for display only; unlike the codes, they may change without affecting stored files.
std::string_view label(Origin origin)
{
    switch (origin) {
    case Origin::Button:
        return "Botão (todos os caixas)";
    case Origin::ContextMenu:
        return "Menu do caixa";
    case Origin::Countdown:
        return "Temporizador";
    case Origin::CommandLine:
        return "Linha de comando";
    }
    return {};
}

std::string_view label(TillOutcome outcome)
{
    switch (outcome) {
    case TillOutcome::Loaded:
        return "Carregado";
    case TillOutcome::NotLoaded:
        return "Não carregado";
    case TillOutcome::Failed:
        return "Falhou";
    case TillOutcome::Stopped:
        return "Parado";
    case TillOutcome::Skipped:
        return "Adiado (venda em andamento)";
    case TillOutcome::Running:
        return "Em andamento";
    case TillOutcome::Interrupted:
        return "Interrompido";
    }
    return {};
}

std::string_view label(RunStatus status)
{
    switch (status) {
    case RunStatus::Running:
        return "Em andamento";
    case RunStatus::Ended:
        return "Concluída";
    case RunStatus::Interrupted:
        return "Interrompida";
    }
    return {};
}

std::optional<Origin> originFromCode(std::string_view code) { return valueOf(kOrigins, code); }
std::optional<TillOutcome> outcomeFromCode(std::string_view code) { return valueOf(kOutcomes, code); }

}  // namespace orv::history
