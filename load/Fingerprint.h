#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "load/ArrayInsert.h"

namespace orv::db {
class Connection;
}

// Skipping a till table that already holds what a load would write, and sending only the rows
// that differ. Each till keeps, in a small table of Orvante's own (orvante_impressao), one
// fingerprint per table a load wrote:
//   origem     the central table as the load read it: CHECKSUM TABLE taken inside the load's
//              snapshot, with the central table's definition, the server's version and what the
//              transfer selects (columns, their kinds, the rows' selection);
//   faixas     the rows the load sent, hashed by the client as it read them, summed per range of
//              a few consecutive keys (KeyRanges; one range for a table without a whole-number
//              key);
//   linhas     how many rows that was;
//   conteudo   CHECKSUM TABLE of what the load wrote, taken on the staging copy before the swap
//              (or inside the replacing transaction), so a till's own later change shows;
//   definicao  a hash of the till table's definition and the till server's version, which decide
//              how the till converts the values it receives.
// Each kept row says: "from these central rows, a load gives a table with this checksum". With
// the till's checksum and definition as kept, a central table whose checksum is unchanged is
// skipped at once; one whose checksum changed (any row, also one the transfer does not send) is
// read and hashed range by range, and only the ranges that differ are sent. Anything else loads
// in full: no kept row, a store that is missing or not Orvante's, a till table changed since
// (stock counts), a definition changed.
namespace orv::load {

inline constexpr std::string_view kFingerprintTable = "orvante_impressao";

struct Fingerprint {
    std::string source;      // origem
    std::string content;     // conteudo
    std::string definition;  // definicao
    std::uint64_t rows = 0;  // linhas
    std::string ranges;      // faixas: KeyRanges::bytes()
    bool operator==(const Fingerprint&) const = default;
};

// The store on one till.
class FingerprintStore {
public:
    explicit FingerprintStore(db::Connection& till) : till_(till) {}

    // The fingerprint kept for `table`; none when nothing is kept or the store cannot be trusted
    // (missing, or a table of that name that Orvante did not make).
    std::optional<Fingerprint> kept(std::string_view table);
    // Keeps `fingerprint` for `table`, making the store when it is missing (or replacing one an
    // older Orvante made). A store that is not Orvante's is left alone. Inside an open
    // transaction only when the store exists: making it would commit the transaction.
    void keep(std::string_view table, const Fingerprint& fingerprint);

private:
    enum class State { Unknown, Missing, Foreign, Older, Ours };
    State state();
    void writeRow(std::string_view table, const Fingerprint& fingerprint);

    db::Connection& till_;
    State state_ = State::Unknown;
};

// The central side: the table `fromWhere` reads ("cadprod where revenda='S'") as `columns`,
// checksummed by the central server; runs on `central`, inside the caller's snapshot. Empty
// when the server cannot compute it (then nothing is skipped on it).
std::string sourceFingerprint(db::Connection& central, std::string_view fromWhere,
                              std::span<const detail::Column> columns);
// Whether two source fingerprints come from the same transfer of the same central table
// definition, so that their ranges compare.
bool sameSelection(std::string_view source, std::string_view other);

// The till side: CHECKSUM TABLE of `table`, and its definition's hash (empty when the table is
// missing).
std::string tillChecksum(db::Connection& till, std::string_view table);
std::string tillDefinition(db::Connection& till, std::string_view table);

}  // namespace orv::load
