#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "history/Records.h"

namespace orv::cli {

struct HistoryEnvironment {
    std::string path;                       // the history file (the settings' historyPath)
    history::TimePoint now = history::now();
    std::ostream* out = nullptr;
    std::ostream* err = nullptr;
};

// `orvante history [--till ADDRESS]... [--since WHEN] [--limit N] [--json]`: the load history in
// the terminal, newest run first, each with its tills and their tables. Returns 0, 1 for bad
// usage, 2 when the history file cannot be read.
int runHistory(const std::vector<std::string>& args, const HistoryEnvironment& environment);

}  // namespace orv::cli
