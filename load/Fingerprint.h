#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "load/ArrayInsert.h"

namespace orv::db {
class Connection;
}

// Skipping a till table that already holds what a load would write. Each till keeps, in a small
// table of Orvante's own (orvante_impressao), one fingerprint per table a load replaced:
//   origem     the central rows as the transfer sent them (count and two sums of row hashes,
//              computed by the central server inside the load's snapshot), with the columns,
//              their kinds and the rows' selection;
//   conteudo   CHECKSUM TABLE of what the load wrote, taken on the staging copy before the swap
//              (or inside the replacing transaction), so a till's own later change shows;
//   definicao  a hash of the till table's definition and the till server's version, which decide
//              how the till converts the values it receives.
// Each kept row says: "from these central rows, a load gives a table with this checksum". A load
// whose central rows, till checksum and definition all equal a kept row would write exactly what
// the till holds, so it writes nothing. Anything else loads in full: no kept row, a store that
// is missing or not Orvante's, a till table changed since (stock counts), a definition changed.
namespace orv::load {

inline constexpr std::string_view kFingerprintTable = "orvante_impressao";

struct Fingerprint {
    std::string source;      // origem
    std::string content;     // conteudo
    std::string definition;  // definicao
    bool operator==(const Fingerprint&) const = default;
};

// The store on one till.
class FingerprintStore {
public:
    explicit FingerprintStore(db::Connection& till) : till_(till) {}

    // The fingerprint kept for `table`; none when nothing is kept or the store cannot be trusted
    // (missing, or a table of that name that Orvante did not make).
    std::optional<Fingerprint> kept(std::string_view table);
    // Keeps `fingerprint` for `table`, making the store when it is missing. A store that is not
    // Orvante's is left alone.
    void keep(std::string_view table, const Fingerprint& fingerprint);

private:
    enum class State { Unknown, Missing, Foreign, Ours };
    State state();
    void writeRow(std::string_view table, const Fingerprint& fingerprint);

    db::Connection& till_;
    State state_ = State::Unknown;
};

// The central side: the rows of `fromWhere` ("cadprod where revenda='S'") over `columns`, hashed
// by the central server; runs on `central`, inside the caller's snapshot. The text is empty when
// the server cannot compute it (then nothing is skipped).
struct SourceFingerprint {
    std::string text;
    std::size_t rows = 0;
};
SourceFingerprint sourceFingerprint(db::Connection& central, std::string_view fromWhere,
                                    std::span<const detail::Column> columns);

// The till side: CHECKSUM TABLE of `table`, and its definition's hash (empty when the table is
// missing).
std::string tillChecksum(db::Connection& till, std::string_view table);
std::string tillDefinition(db::Connection& till, std::string_view table);

}  // namespace orv::load
