#pragma once

#include <chrono>
#include <string_view>

#include "load/TableReplacement.h"

namespace orv::load {

class RecordFeedback;
struct TillTable;

// How one till table is replaced, chosen from what the till's server reports about it.
enum class ReplacementWay {
    // No triggers and no foreign keys, whatever the engine: the rows go into a staging copy
    // (CREATE TABLE ... LIKE keeps columns, indexes, engine and character set) that one
    // RENAME TABLE swaps in. Grants are kept by name, so they stay with the table's name.
    Swap,
    // InnoDB with triggers or foreign keys, which a swap would lose (or system-versioned, whose
    // history a swap would throw away): delete and inserts in one transaction, committed at the
    // end. The delete fires delete triggers that a truncate did not.
    Transaction,
    // Another engine with any of those: truncate, then insert, as the load always
    // did; the till sees the table empty and filling. The record label says so.
    Direct,
};

// The way for a table that exists on the till.
ReplacementWay chooseWay(const TillTable& table);

// Shown before every record caption while a table is replaced directly.
inline constexpr std::string_view kDirectCaptionPrefix = "SUBSTITUIÇÃO DIRETA: ";

// The swap waits this long for each attempt at the table locks, so that the till's readers, which
// queue behind a waiting RENAME, are held up only briefly. After the last attempt the load fails
// with the old content in place.
struct SwapWait {
    std::chrono::seconds lockWait{2};
    int attempts = 3;
    std::chrono::milliseconds pause{500};  // between attempts, so queued readers get through
};

// The default replacement: the till's own readers see a table's complete old content or its
// complete new content, never an empty or partial table, and a load that fails or is stopped
// leaves the old content (except for the Direct way, the last resort). Tables replaced together
// change together and go one way: every staging in one RENAME TABLE, or every table in one
// transaction when any of them cannot be swapped, or every table directly when one of those is not
// InnoDB.
//
// Every replacement starts by reading the till's tables, and drops the staging and retired
// tables (orvante_carga_<table>, orvante_antiga_<table>) that a killed load left behind.
class AtomicReplacement final : public ReplacementStrategy {
public:
    // `feedback`, when given, carries kDirectCaptionPrefix while a table is replaced directly.
    explicit AtomicReplacement(RecordFeedback* feedback = nullptr, SwapWait wait = {});

    std::unique_ptr<TableReplacement> replace(db::Connection& till, std::string_view table) override;
    TableReplacements replaceTogether(db::Connection& till, std::span<const std::string_view> tables) override;
    // In one transaction where the tables are InnoDB, so a failure leaves every old row.
    TableReplacements writeInPlace(db::Connection& till, std::span<const std::string_view> tables) override;

private:
    RecordFeedback* feedback_;
    SwapWait wait_;
};

}  // namespace orv::load
