#include "load/Fingerprint.h"

#include <cstdint>
#include <cstdio>
#include <regex>

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"

namespace orv::load {

namespace {

// Marks the store as Orvante's own; a table of the same name without it is not trusted.
constexpr std::string_view kStoreComment = "Orvante: impressoes das cargas, v1";
// Changes whenever what a transfer sends for the same central rows changes, so that no kept
// fingerprint of an older program is taken for a current one.
constexpr std::string_view kSourceVersion = "v1";


// FNV-1a, 64 bits: stable across builds and machines, unlike std::hash.
std::string hashed(std::string_view text) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(h));
    return buffer;
}

// The first row of a statement that returns rows; nullopt when it returns none.
std::optional<std::vector<std::string>> firstRow(db::Connection& connection, const std::string& sql) {
    db::Query query(connection);
    query.addSql(sql);
    query.open();
    if (query.eof()) return std::nullopt;
    std::vector<std::string> row;
    for (const std::string& name : query.fieldNames()) row.push_back(query.fieldIsNull(name) ? "" : query.fieldText(name));
    return row;
}

std::string quotedName(std::string_view name) {
    return "`" + std::string(name) + "`";
}

}  // namespace

FingerprintStore::State FingerprintStore::state() {
    if (state_ != State::Unknown) return state_;
    const auto row = firstRow(till_, "select table_comment from information_schema.tables where table_schema = "
                                     "database() and table_name = '" + std::string(kFingerprintTable) + "'");
    state_ = !row ? State::Missing : row->at(0) == kStoreComment ? State::Ours : State::Foreign;
    return state_;
}

std::optional<Fingerprint> FingerprintStore::kept(std::string_view table) {
    if (state() != State::Ours) return std::nullopt;
    // The table's name is one of the load's own, never data.
    const auto row = firstRow(till_, "select origem, conteudo, definicao from " + std::string(kFingerprintTable) +
                                         " where tabela = '" + std::string(table) + "'");
    if (!row) return std::nullopt;
    return Fingerprint{row->at(0), row->at(1), row->at(2)};
}

void FingerprintStore::keep(std::string_view table, const Fingerprint& fingerprint) {
    // A till that refuses the store (a user without the right) is loaded in full next time.
    try {
        if (state() == State::Foreign) return;
        if (state() == State::Missing) {
            // A CREATE TABLE commits an open transaction: the load's own are committed by now.
            till_.execute("create table if not exists " + std::string(kFingerprintTable) +
                          " (tabela varchar(64) not null primary key, origem varchar(255) not null,"
                          " conteudo varchar(64) not null, definicao varchar(64) not null, gravada datetime not null)"
                          " engine=InnoDB default charset=utf8mb4 comment='" + std::string(kStoreComment) + "'");
            state_ = State::Ours;
        }
        writeRow(table, fingerprint);
    } catch (const db::Error& error) {
        if (error.kind() != db::ErrorKind::Statement) throw;
    }
}

void FingerprintStore::writeRow(std::string_view table, const Fingerprint& fingerprint) {
    db::Query write(till_);
    write.addSql("replace into " + std::string(kFingerprintTable) +
                 " (tabela, origem, conteudo, definicao, gravada) values (:tabela, :origem, :conteudo, :definicao, now())");
    write.setArraySize(1);
    write.setText("tabela", 0, table);
    write.setText("origem", 0, fingerprint.source);
    write.setText("conteudo", 0, fingerprint.content);
    write.setText("definicao", 0, fingerprint.definition);
    write.execute();
}

SourceFingerprint sourceFingerprint(db::Connection& central, std::string_view fromWhere,
                                    std::span<const detail::Column> columns) {
    // QUOTE keeps NULL apart from '' and the value's text is enclosed, so the joined row text
    // changes with any one value. Two independent row hashes, summed: the sums do not depend on
    // the order of the rows and count every duplicate.
    std::string row = "concat_ws(','";
    std::string shape(kSourceVersion);
    shape += "|";
    shape += fromWhere;
    for (const detail::Column& column : columns) {
        row += ", quote(" + quotedName(column.name) + ")";
        shape += "|" + std::string(column.name) + ":" + std::to_string(static_cast<int>(column.kind));
    }
    row += ")";
    try {
        const auto sums = firstRow(central, "select count(*), coalesce(sum(crc32(r)), 0), coalesce(sum(crc32(reverse(r))), 0)"
                                            " from (select " + row + " as r from " + std::string(fromWhere) + ") as source_rows");
        if (!sums) return {};
        return {hashed(shape) + ":" + sums->at(0) + ":" + sums->at(1) + ":" + sums->at(2), std::stoull(sums->at(0))};
    } catch (const db::Error& error) {
        if (error.kind() != db::ErrorKind::Statement) throw;
        return {};
    }
}

std::string tillChecksum(db::Connection& till, std::string_view table) {
    try {
        const auto row = firstRow(till, "checksum table " + quotedName(table));
        return row ? row->at(1) : std::string();
    } catch (const db::Error& error) {
        if (error.kind() != db::ErrorKind::Statement) throw;
        return {};
    }
}

std::string tillDefinition(db::Connection& till, std::string_view table) {
    try {
        const auto created = firstRow(till, "show create table " + quotedName(table));
        const auto version = firstRow(till, "select version()");
        if (!created || !version) return {};
        // The next AUTO_INCREMENT value follows the rows, not the definition.
        static const std::regex autoIncrement(" AUTO_INCREMENT=[0-9]+");
        return hashed(version->at(0) + "\n" + std::regex_replace(created->at(1), autoIncrement, ""));
    } catch (const db::Error& error) {
        if (error.kind() != db::ErrorKind::Statement) throw;
        return {};
    }
}

}  // namespace orv::load
