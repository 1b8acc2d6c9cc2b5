/*
 * Shows load progress. On a large enough terminal it keeps a LiveBoard redrawn in place; otherwise
 * it writes one plain line per event. Each observer event updates the board or prints a line.
 */
#include "cli/ProgressPrinter.h"

namespace orv::cli {

namespace {

// Cut to `columns` characters, so that no live line wraps and the redraw stays in place.
std::string fitted(const std::string& text, std::size_t columns) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // UTF-8 continuation bytes (10xxxxxx) are skipped, so characters are counted and not
        // bytes. For example, with "ação" and columns 2, the cut falls before the second "a" and
        // gives "aç".
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (++characters > columns) return text.substr(0, i);
    }
    return text;
}

}  // namespace

ProgressPrinter::ProgressPrinter(std::ostream& out, TerminalSize terminal, load::LoadOptions options)
    : out_(out), terminal_(terminal), options_(options) {}

double ProgressPrinter::now() const { return std::chrono::duration<double>(Clock::now() - started_).count(); }

void ProgressPrinter::line(const std::string& text) { out_ << text << std::endl; }

void ProgressPrinter::redraw(bool evenIfRecent) {
    const Clock::time_point at = Clock::now();
    // Frequent updates are dropped within 100 ms of the last draw; starts, deferrals and finishes
    // pass true and always draw.
    if (!evenIfRecent && at - lastDrawn_ < std::chrono::milliseconds(100)) return;
    lastDrawn_ = at;
    // ESC[nF moves the cursor up to the start of the first drawn line. ESC[2K then clears each
    // line before it is rewritten.
    if (drawnLines_ > 0) out_ << "\x1b[" << drawnLines_ << "F";
    const std::vector<std::string> lines = board_->lines(now());
    // Leaving one column free keeps text off the last column, so it does not wrap. The board is
    // built only when columns is nonzero.
    for (const std::string& text : lines) out_ << "\x1b[2K" << fitted(text, terminal_.columns - 1) << '\n';
    drawnLines_ = lines.size();
    out_.flush();
}

void ProgressPrinter::runStarted(const std::vector<load::TerminalRow>& tills) {
    tills_ = tills;
    // Lines redrawn in place must all stay on the screen.
    if (terminal_.columns == 0 || tills.size() + 1 >= terminal_.rows) {
        line("carga de " + std::to_string(tills.size()) + (tills.size() == 1 ? " caixa" : " caixas"));
        return;
    }
    board_ = std::make_unique<LiveBoard>(tills, tableOrder(options_));
    redraw(true);
}

void ProgressPrinter::tillStarted(std::size_t till, unsigned attempt) {
    if (!board_) return line(startedLine(tills_.at(till), attempt));
    board_->started(till, attempt, now());
    redraw(true);
}

void ProgressPrinter::recordRange(std::size_t till, std::size_t count) {
    if (!board_) return;
    board_->recordRange(till, count, now());
    redraw(false);
}

void ProgressPrinter::recordProgress(std::size_t till, std::size_t position) {
    if (!board_) return;
    board_->recordProgress(till, position);
    redraw(false);
}

void ProgressPrinter::tableDone(std::size_t till, const load::TableReport& report) {
    if (!board_) return line(tableLine(tills_.at(till), report));
    board_->tableDone(till);
    redraw(false);
}

void ProgressPrinter::tillDeferred(std::size_t till, const load::TillReport& attempt,
                                   std::optional<std::chrono::milliseconds> retryIn) {
    // A deferral with no retry time prints nothing; the till's last word comes with tillFinished.
    if (!retryIn) return;
    if (!board_) return line(deferredLine(attempt, *retryIn));
    board_->deferred(till, attempt, *retryIn);
    redraw(true);
}

void ProgressPrinter::tillFinished(std::size_t till, const load::TillReport& report) {
    if (!board_) return line(finishedLine(report));
    board_->finished(till, report);
    redraw(true);
}

}  // namespace orv::cli
