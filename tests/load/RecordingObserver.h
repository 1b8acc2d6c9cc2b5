/*
 * Implements LoadObserver by appending each callback's arguments to public fields, so tests
 * compare whole sequences after a run. Two optional hooks let a test act during the run, for
 * example to request a stop or change the options. recordLabel stores each caption with the colour
 * set by the last recordLabelColour call, starting from kNavy.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "load/LoadObserver.h"

namespace orv::load::testing {

// Remembers what a window would have shown: each caption with the colour it was shown in, the
// bars' ranges and positions, the terminal labels.
struct RecordingObserver : LoadObserver {
    struct Caption {
        std::string text;
        Colour colour;
        bool operator==(const Caption&) const = default;
    };

    // The colour given to the next captions; starts at kNavy until recordLabelColour changes it.
    Colour colour = kNavy;
    std::vector<Caption> captions;
    std::vector<Colour> colourChanges;
    std::vector<std::size_t> recordRanges;
    std::vector<std::size_t> counts;
    // Only the latest position is kept; recordProgressCalls counts the calls.
    std::size_t recordPosition = 0;
    std::size_t recordProgressCalls = 0;
    std::vector<std::size_t> terminalRanges;
    std::vector<std::size_t> startedIndexes;
    std::vector<std::string> terminalLabels;
    std::vector<std::size_t> terminalPositions;
    std::vector<TableReport> tables;
    std::function<void(std::size_t)> onRecordProgress;
    std::function<void(std::size_t)> onTerminalStarted;

    void terminalRange(std::size_t count) override { terminalRanges.push_back(count); }
    void terminalStarted(std::size_t index, const TerminalRow&, const std::string& label) override {
        startedIndexes.push_back(index);
        terminalLabels.push_back(label);
        // The hook runs after the index and label are stored.
        if (onTerminalStarted) onTerminalStarted(index);
    }
    void terminalProgress(std::size_t position) override { terminalPositions.push_back(position); }
    void recordRange(std::size_t count) override { recordRanges.push_back(count); }
    void recordLabel(const std::string& caption) override { captions.push_back({caption, colour}); }
    void recordLabelColour(Colour c) override {
        colour = c;
        colourChanges.push_back(c);
    }
    void recordProgress(std::size_t position) override {
        recordPosition = position;
        ++recordProgressCalls;
        // The hook runs after the position is recorded, so a stop requested here is already
        // counted in recordProgressCalls.
        if (onRecordProgress) onRecordProgress(position);
    }
    void countShown(std::size_t rows) override { counts.push_back(rows); }
    void tableDone(const TableReport& report) override { tables.push_back(report); }
    // The way the named table was last reported, or "" when it was not.
    std::string wayOf(std::string_view table) const {
        // Searches from the newest report, so a table reported twice gives its latest way.
        for (auto it = tables.rbegin(); it != tables.rend(); ++it)
            if (it->table == table) return it->way;
        return {};
    }
};

}  // namespace orv::load::testing
