#pragma once

#include <cstddef>
#include <future>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "load/ArrayInsert.h"
#include "load/KeyRanges.h"
#include "load/LoadObserver.h"

namespace orv::load::detail {

// The count and the rows of a central table come from one snapshot of the central session, so
// the record count agrees with the rows the cursor reads as it moves. Commits on every way out; on
// a failure or a stop the commit is a courtesy to the session and its own failure is dropped, the
// first error being already on its way.
class CentralSnapshot {
public:
    CentralSnapshot(db::Connection& central, db::Query& source);
    ~CentralSnapshot();
    CentralSnapshot(const CentralSnapshot&) = delete;
    CentralSnapshot& operator=(const CentralSnapshot&) = delete;

    // Drops what the cursor has not read (rows a non-transactional table gained meanwhile) and ends
    // the transaction.
    void commit();

private:
    db::Connection& central_;
    db::Query& source_;
    bool open_ = true;
};

// The till's insert speed bounds a serial load, so each batch is written on a second thread while
// the next one is read and filled. One batch at most is on its way; the till session is used by
// one thread at a time (filling touches only the central query and the other insert's array).
class BatchWriter {
public:
    BatchWriter() = default;
    // Reached with a batch on its way only when an error or a stop is already leaving the
    // transfer: waits for the till to be free again, and that error is the one reported.
    ~BatchWriter();
    BatchWriter(const BatchWriter&) = delete;
    BatchWriter& operator=(const BatchWriter&) = delete;

    // Waits for the batch on its way, raising its error, then starts writing rows 0..rows-1.
    void write(db::Query& insert, std::size_t rows);
    // Waits for the batch on its way and raises its error.
    void wait();
    // Raises the error of a batch that has already failed, so a refused batch ends the transfer
    // at the next record rather than once the next batch is filled.
    void raiseFailure();

private:
    std::future<void> pending_;
};

// Inside a CentralSnapshot on qryLista: counts the rows with `countSelect`, shows the count and
// the record range, then opens `select` to be read as the cursor moves. Returns the count.
std::size_t openStreamed(TransferContext& context, std::string_view countSelect, std::string_view select);
// Likewise with the count already known (from the same snapshot).
void openStreamed(TransferContext& context, std::size_t rows, std::string_view select);

// Rows of the tables other than the products go in array executions of at most this many, so
// that neither the client nor the till ever holds a whole big table at once. The till sees only
// the swapped-in table, so how its rows were cut is not visible there.
inline constexpr std::size_t kStreamBatchRows = 5000;

// One central table copied into one till table, streamed: counted and read in one central
// snapshot, each batch written on a second thread while the next is filled.
struct TableCopy {
    std::string_view table;      // on the till, e.g. "cadcliente"
    std::string_view fromWhere;  // the central rows: "select * from " + fromWhere
    std::vector<std::string> (*insertLines)(const std::string& target);
    std::span<const Column> columns;
    std::string_view captionPrefix;  // e.g. "CLIENTE: "
    std::string_view captionColumn;  // the column shown after it
    // The old rows go before the central table is read, whatever it holds; otherwise just before
    // the first batch, so an empty central table leaves the till's rows (the products).
    bool clearBeforeReading = true;
    bool toggleColourPerRow = false;
    // True when, with the cursor at 1-based `recordNumber` after the move and `filled` rows
    // filled since the last batch, those rows are written. Null: every kStreamBatchRows rows.
    bool (*endsBatch)(std::size_t recordNumber, std::size_t filled) = nullptr;
    // The whole-number key (the till table's primary key) whose ranges a later load compares to
    // send only the rows that differ; empty: the table is compared whole.
    std::string_view rangeKey = {};
};

// Hashes the rows a transfer reads, per range of its key (see KeyRanges). A row whose key is not
// a whole number makes the ranges unusable; the whole table's hash (one range) is kept then.
class RangeHasher {
public:
    RangeHasher(KeyRanges ranges, std::string_view key, std::span<const Column> columns)
        : ranges_(std::move(ranges)), key_(key), columns_(columns) {}
    // Finds the key and the columns in the source's open result.
    void bind(const db::Query& source);
    void add(const db::Query& source);
    // Whether every row so far went into its range.
    bool keyed() const { return ranges_.keyed() && keyed_; }
    const KeyRanges& ranges() const { return ranges_; }
    // The ranges, or the one range of the whole table when a key did not fit.
    std::string bytes() const;

private:
    KeyRanges ranges_;
    std::string_view key_;
    std::span<const Column> columns_;
    std::vector<std::size_t> indices_;
    std::size_t keyIndex_ = 0;
    bool keyed_ = true;
    KeyRanges whole_{0};
};

// Copies the table through context's replacement and returns what the load history keeps of it.
// With context.fingerprints, a till table that already holds what the copy would write is left
// as it is and reported kUnchanged (see Fingerprint.h).
TableReport copyTable(TransferContext& context, const TableCopy& copy);

}  // namespace orv::load::detail
