#pragma once

#include <cstddef>

namespace orv::load {

// Products go to the till in array executions of at most 5000 rows, so that a big catalogue
// never becomes one request the till must take in whole (the data layer splits each execution
// further to stay under the packet and placeholder limits). The check runs right after the move
// to the next record, whose number is then one ahead of the rows filled: the first batch holds
// 4999 rows, the later ones 5000, and the rest goes in a last batch. The tills have always been
// loaded in exactly these batches, so they are kept. Each batch is written on a second thread while
// the next one is filled, because the till's own insert speed bounds a load that does one at a time.
inline constexpr std::size_t kProductBatchRows = 5000;

// True when, with the central cursor at 1-based `recordNumber` after the move, the rows filled
// so far are written as a batch.
constexpr bool endsProductBatch(std::size_t recordNumber) {
    return recordNumber % kProductBatchRows == 0;
}

}  // namespace orv::load
