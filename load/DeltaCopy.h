#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "load/Fingerprint.h"
#include "load/StreamedCopy.h"

namespace orv::load::detail {

// A consistent snapshot of the till's tables, opened before the till's checksum is compared with
// the kept one, so that a load sending only some rows writes them over exactly the content it
// compared. Rolled back unless committed (a read alone has nothing to keep).
class TillSnapshot {
public:
    explicit TillSnapshot(db::Connection& till);
    ~TillSnapshot();
    TillSnapshot(const TillSnapshot&) = delete;
    TillSnapshot& operator=(const TillSnapshot&) = delete;

    // Commits what was written in it; a session lost on the way (the data layer connects again by
    // itself) or a transaction the server rolled back raises, the till keeping its old rows.
    void commit(std::string_view table);
    // Ends it, nothing written.
    void end() noexcept;

private:
    db::Connection& till_;
    std::uint64_t session_ = 0;
    bool open_ = true;
};

// How the load history names a table of which only the changed rows were sent.
inline constexpr std::string_view kChangedRowsWay = "delta";

// Shows a table found already current: its row count, and the caption with "sem alterações".
void showUnchanged(TransferContext& context, const TableCopy& copy, std::size_t rows);

// With the till's table as `kept`'s load left it (checked in `tillView`), reads the central rows
// in `snapshot`, hashes them per key range, and writes only the ranges that differ from `kept`'s:
// their old rows deleted and the central ones inserted, in the till's transaction, which the
// till's readers see whole or not at all. Keeps the new fingerprint (`now` brings the source and
// the definition) in the same transaction. Nothing is written and nullopt returned where a full
// load must follow: no ranges kept or the key unusable, a till table that is not InnoDB or has
// triggers or foreign keys, most of the rows changed, no central rows.
std::optional<TableReport> copyChangedRanges(TransferContext& context, const TableCopy& copy, const Fingerprint& kept,
                                             Fingerprint& now, CentralSnapshot& snapshot, TillSnapshot& tillView);

// Whether the till table's `column` holds whole numbers, so that its key ranges are kept.
bool wholeNumberColumn(db::Connection& till, std::string_view table, std::string_view column);

}  // namespace orv::load::detail
