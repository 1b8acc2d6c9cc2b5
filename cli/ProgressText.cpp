/*
 * Builds the Portuguese text of a load run: one plain line per event, the rows of a live board and
 * the summary table printed at the end. The free functions turn counts, durations and till reports
 * into text, with a dot between thousands and a comma before decimals. LiveBoard keeps a state per
 * till that its event methods update; lines renders that state against a clock the caller passes
 * in. Column alignment, both on the board and in the summary, is measured in UTF-8 characters
 * rather than bytes.
 */
#include "cli/ProgressText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orv::cli {

namespace {

using load::TillOutcome;

// Columns are counted in characters, not bytes: "não" is three wide.
std::size_t width(const std::string& text) {
    // A byte of the form 10xxxxxx continues a multi-byte UTF-8 character, so only lead and ASCII
    // bytes are counted: "não" is four bytes but counts as three. Every character counts as one
    // column, wide ones included.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string padded(const std::string& text, std::size_t to) {
    const std::size_t w = width(text);
    // Text already at or past `to` comes back unchanged and is never cut short.
    return w >= to ? text : text + std::string(to - w, ' ');
}

std::size_t rowsOf(const load::TillReport& report) {
    std::size_t rows = 0;
    for (const load::TableReport& table : report.tables) rows += table.rows;
    return rows;
}

std::string attemptsText(unsigned attempts) {
    // Only exactly one attempt takes the singular; zero reads "0 tentativas".
    return attempts == 1 ? "1 tentativa" : std::to_string(attempts) + " tentativas";
}

std::string outcomeWord(TillOutcome outcome) {
    switch (outcome) {
        case TillOutcome::Loaded: return "carregado";
        case TillOutcome::NotLoaded: return "não carregado";
        case TillOutcome::InSale: return "em venda";
        case TillOutcome::Stopped: return "interrompido";
    }
    // Reached only by a value outside the listed enumerators, which then prints as empty text.
    return {};
}

std::string linesText(std::size_t rows) { return thousands(rows) + (rows == 1 ? " linha" : " linhas"); }

}  // namespace

std::string thousands(std::size_t n) {
    const std::string digits = std::to_string(n);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A dot goes before each digit whose count of digits still to come is a multiple of three.
        // For 1234567 (seven digits), i=1 leaves 6 and i=4 leaves 3, giving "1.234.567"; 999 gets
        // no dot.
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += '.';
        grouped += digits[i];
    }
    return grouped;
}

std::string secondsText(double seconds) {
    char text[32];
    // Negative times clamp to "0,0 s". printf rounds to one decimal, and the format's only '.' is
    // then turned into a comma: 2.14 becomes "2,1 s".
    std::snprintf(text, sizeof text, "%.1f s", std::max(seconds, 0.0));
    std::string s = text;
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
}

std::string waitText(std::chrono::milliseconds wait) {
    // Milliseconds round up to whole seconds, so 1 ms shows as "1 s". Minutes round up too: 61 s
    // gives "2 min". 3900 s gives 65 min, shown as "1 h 5 min"; exactly 60 min shows as "1 h" with
    // no minute part.
    const long long seconds = (wait.count() + 999) / 1000;
    if (seconds < 60) return std::to_string(seconds) + " s";
    const long long minutes = (seconds + 59) / 60;
    if (minutes < 60) return std::to_string(minutes) + " min";
    return std::to_string(minutes / 60) + " h" + (minutes % 60 ? " " + std::to_string(minutes % 60) + " min" : "");
}

std::string tillName(const load::TerminalRow& till) {
    return till.computador.empty() ? till.ip : till.ip + " (" + till.computador + ")";
}

std::string startedLine(const load::TerminalRow& till, unsigned attempt) {
    return "caixa " + tillName(till) + ": carga iniciada (tentativa " + std::to_string(attempt) + ")";
}

std::string tableLine(const load::TerminalRow& till, const load::TableReport& table) {
    std::string line = "caixa " + tillName(till) + ": " + table.table + " " + linesText(table.rows) + " em " +
                       secondsText(table.seconds);
    if (!table.way.empty()) line += " (" + table.way + ")";
    return line;
}

std::string deferredLine(const load::TillReport& attempt, std::chrono::milliseconds retryIn) {
    // A till still in sale is reported without an attempt count or message; any other deferral
    // names the attempt and the failure message.
    const std::string why = attempt.outcome == TillOutcome::InSale
                                ? "em venda"
                                : "falhou na tentativa " + std::to_string(attempt.attempts) + ": " + attempt.message;
    return "caixa " + tillName(attempt.terminal) + ": " + why + "; nova tentativa em " + waitText(retryIn);
}

std::string finishedLine(const load::TillReport& report) {
    const std::string prefix = "caixa " + tillName(report.terminal) + ": ";
    switch (report.outcome) {
        case TillOutcome::Loaded:
            return prefix + "carregado em " + secondsText(report.seconds) + " (" + linesText(rowsOf(report)) + ")";
        case TillOutcome::InSale:
            return prefix + "não carregado: continua em venda";
        case TillOutcome::NotLoaded:
        // NotLoaded and Stopped share the generic line below, which carries the attempt count and
        // the message.
        case TillOutcome::Stopped:
            break;
    }
    return prefix + "não carregado (" + attemptsText(report.attempts) + "): " + report.message;
}

// The order depends only on which options are set. With none set the list is empty, and the board
// then shows "conectando" for every till that is loading.
std::vector<std::string> tableOrder(const load::LoadOptions& options) {
    std::vector<std::string> tables;
    if (options.produtos) tables.insert(tables.end(), {"cadprod", "u_cadmercosul"});
    if (options.clientes) tables.push_back("cadcliente");
    if (options.usuarios) tables.insert(tables.end(), {"cadfunc", "cadusuario", "cadperfil"});
    return tables;
}

LiveBoard::LiveBoard(std::vector<load::TerminalRow> tills, std::vector<std::string> tables) : tables_(std::move(tables)) {
    for (load::TerminalRow& row : tills) {
        // nameWidth_ becomes the widest till name in characters, so every board line pads its name
        // to the same column.
        nameWidth_ = std::max(nameWidth_, width(tillName(row)));
        tills_.push_back({std::move(row)});
    }
}

void LiveBoard::started(std::size_t till, unsigned attempt, double now) {
    Till& t = tills_.at(till);
    // Rebuilding from a bare Till keeps only the row. A retry therefore restarts at table zero
    // with its counters cleared, and the default "aguardando" note is dropped.
    t = Till{t.row};
    t.loading = true;
    t.rangeStarted = now;
    t.note = attempt > 1 ? "tentativa " + std::to_string(attempt) : "";
}

void LiveBoard::recordRange(std::size_t till, std::size_t count, double now) {
    Till& t = tills_.at(till);
    // Each range marks one more table whose rows are being counted; position and the rate clock
    // restart with it.
    ++t.ranges;
    t.count = count;
    t.position = 0;
    t.rangeStarted = now;
}

void LiveBoard::recordProgress(std::size_t till, std::size_t position) { tills_.at(till).position = position; }

void LiveBoard::tableDone(std::size_t till) { ++tills_.at(till).tablesDone; }

void LiveBoard::deferred(std::size_t till, const load::TillReport& attempt, std::chrono::milliseconds retryIn) {
    Till& t = tills_.at(till);
    t.loading = false;
    // The wait comes before the failure message, and a till in sale gets no message at all.
    t.note = (attempt.outcome == TillOutcome::InSale ? std::string("em venda")
                                                       : "falhou (" + attemptsText(attempt.attempts) + ")") +
             ", nova tentativa em " + waitText(retryIn) +
             (attempt.outcome == TillOutcome::InSale ? "" : ": " + attempt.message);
}

void LiveBoard::finished(std::size_t till, const load::TillReport& report) {
    Till& t = tills_.at(till);
    t.loading = false;
    const std::string line = finishedLine(report);
    // Reuses the journal line, keeping only the text after its first ": ", so the board and the
    // journal word an outcome the same way.
    t.note = line.substr(line.find(": ") + 2);
}

std::vector<std::string> LiveBoard::lines(double now) const {
    std::vector<std::string> lines;
    for (const Till& t : tills_) {
        std::string line = padded(tillName(t.row), nameWidth_) + "  ";
        if (!t.loading) {
            lines.push_back(line + t.note);
            continue;
        }
        // The table being written: the first not yet done, or the one whose rows are counting.
        const std::size_t current = std::max(t.tablesDone, t.ranges == 0 ? 0 : t.ranges - 1);
        line += current < tables_.size() ? tables_[current] : "conectando";
        if (t.ranges > 0) {
            line += "  " + thousands(t.position) + "/" + thousands(t.count) + " linhas";
            const double elapsed = now - t.rangeStarted;
            // The rate waits for 0.2 s and at least one row, so a tiny elapsed time cannot inflate
            // it: 5000 rows in 2.5 s shows "2.000 linhas/s".
            if (elapsed > 0.2 && t.position > 0)
                line += "  " + thousands(static_cast<std::size_t>(std::lround(t.position / elapsed))) + " linhas/s";
        }
        if (!t.note.empty()) line += "  (" + t.note + ")";
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string summaryText(const load::UnattendedResult& result) {
    std::vector<std::vector<std::string>> cells{{"CAIXA", "COMPUTADOR", "RESULTADO", "TENTATIVAS", "LINHAS", "TEMPO", "MOTIVO"}};
    std::vector<std::string> notLoaded;
    for (const load::TillReport& till : result.tills) {
        const bool loaded = till.outcome == TillOutcome::Loaded;
        if (!loaded) notLoaded.push_back(till.terminal.ip);
        cells.push_back({till.terminal.ip, till.terminal.computador, outcomeWord(till.outcome),
                         std::to_string(till.attempts), loaded ? thousands(rowsOf(till)) : "-",
                         till.attempts > 0 ? secondsText(till.seconds) : "-", loaded ? "" : till.message});
    }
    // Widths are taken over the header and every data row, so each column is as wide as its widest
    // cell.
    std::vector<std::size_t> widths(cells[0].size(), 0);
    for (const auto& row : cells)
        for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], width(row[c]));

    std::string text;
    for (const auto& row : cells) {
        std::string line;
        // Every cell but the last is padded to its column width plus two spaces. Trailing blanks
        // are then trimmed, which matters when MOTIVO is empty for a loaded till.
        for (std::size_t c = 0; c < row.size(); ++c) line += c + 1 < row.size() ? padded(row[c], widths[c] + 2) : row[c];
        while (!line.empty() && line.back() == ' ') line.pop_back();
        text += line + "\n";
    }
    const std::size_t total = result.tills.size();
    // Three tills with one not loaded give "2 de 3 caixas carregados; não carregados: " followed
    // by that till's address.
    text += std::to_string(total - notLoaded.size()) + " de " + std::to_string(total) + " caixas carregados";
    if (!notLoaded.empty()) {
        text += "; não carregados: ";
        for (std::size_t i = 0; i < notLoaded.size(); ++i) text += (i ? ", " : "") + notLoaded[i];
    }
    return text + "\n";
}

}  // namespace orv::cli
