#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orv::load {

// One terminal row of the central table PDV, as the run needs it.
struct TerminalRow {
    std::string ip;          // the till's address, used as its MySQL host
    std::string computador;  // the till computer's name, shown in the terminal label
    bool operator==(const TerminalRow&) const = default;
};

struct Colour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const Colour&) const = default;
};

// One till table a transfer has finished with: what the load history keeps of it.
struct TableReport {
    std::string table;        // the till table, e.g. "cadprod"
    std::size_t rows = 0;     // rows written to the till (0 when nothing had to change)
    std::size_t bytes = 0;    // bytes of values sent
    double seconds = 0;       // from the transfer's start to its end on the till
    std::string way;          // how the table was replaced, e.g. "staging+rename", "transaction",
                              // "direct", "insert-else-update", "sem alterações"
    bool operator==(const TableReport&) const = default;
};

inline constexpr Colour kNavy{0, 0, 128};
inline constexpr Colour kRed{255, 0, 0};

// The record label's blink: navy becomes red, any other colour becomes navy.
constexpr Colour toggled(Colour c) { return c == kNavy ? kRed : kNavy; }

// " ATUALIZANDO CAIXA: " + ip + " - " + computador (the leading blank is part of the text).
std::string terminalLabel(const TerminalRow& row);

// What a run shows while it works. Every call comes from the thread that runs the load, with
// plain values; an adapter on the window's side forwards them to the widgets. Record calls come
// once per record, so keep them cheap: a window may coalesce what it paints.
class LoadObserver {
public:
    virtual ~LoadObserver() = default;

    // All-terminals run only. Gauge2: range 0..count, then the position after each till; the
    // terminal label (Label4) and the grid's current row follow terminalStarted.
    virtual void terminalRange(std::size_t /*count*/) {}
    virtual void terminalStarted(std::size_t /*index*/, const TerminalRow& /*row*/, const std::string& /*label*/) {}
    virtual void terminalProgress(std::size_t /*position*/) {}

    // The transfers' record feedback: Gauge1 (range 0..count and position) and Label5 (caption
    // and font colour).
    virtual void recordRange(std::size_t /*count*/) {}
    virtual void recordLabel(const std::string& /*caption*/) {}
    virtual void recordLabelColour(Colour /*colour*/) {}
    virtual void recordProgress(std::size_t /*position*/) {}

    // The central source of a transfer has just been read: Label9 shows its row count.
    virtual void countShown(std::size_t /*rows*/) {}

    // A till table has been written (or found already current): once per table per till.
    virtual void tableDone(const TableReport& /*report*/) {}
};

}  // namespace orv::load
