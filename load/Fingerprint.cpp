#include "load/Fingerprint.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <regex>

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"

namespace orv::load {

namespace {

// Marks the store as Orvante's own; a table of the same name without it is not trusted.
constexpr std::string_view kStoreComment = "Orvante: impressoes das cargas, v2";
// What the first stores were marked with: Orvante's, but without the ranges; replaced when a load
// keeps a fingerprint.
constexpr std::string_view kOlderStoreComment = "Orvante: impressoes das cargas, v1";
// Changes whenever what a transfer sends for the same central rows changes, so that no kept
// fingerprint of an older program is taken for a current one.
constexpr std::string_view kSourceVersion = "v2";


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

// The next AUTO_INCREMENT value follows the rows, not the definition.
std::string withoutAutoIncrement(const std::string& created) {
    static const std::regex autoIncrement(" AUTO_INCREMENT=[0-9]+");
    return std::regex_replace(created, autoIncrement, "");
}

std::string quotedName(std::string_view name) {
    return "`" + std::string(name) + "`";
}

}  // namespace

FingerprintStore::State FingerprintStore::state() {
    if (state_ != State::Unknown) return state_;
    const auto row = firstRow(till_, "select table_comment from information_schema.tables where table_schema = "
                                     "database() and table_name = '" + std::string(kFingerprintTable) + "'");
    state_ = !row                              ? State::Missing
             : row->at(0) == kStoreComment      ? State::Ours
             : row->at(0) == kOlderStoreComment ? State::Older
                                                : State::Foreign;
    return state_;
}

std::optional<Fingerprint> FingerprintStore::kept(std::string_view table) {
    if (state() != State::Ours) return std::nullopt;
    // The table's name is one of the load's own, never data.
    const auto row = firstRow(till_, "select origem, conteudo, definicao, linhas, faixas from " +
                                         std::string(kFingerprintTable) + " where tabela = '" + std::string(table) + "'");
    if (!row) return std::nullopt;
    std::uint64_t rows = 0;
    const std::string& count = row->at(3);
    if (std::from_chars(count.data(), count.data() + count.size(), rows).ec != std::errc()) return std::nullopt;
    return Fingerprint{row->at(0), row->at(1), row->at(2), rows, row->at(4)};
}

void FingerprintStore::keep(std::string_view table, const Fingerprint& fingerprint) {
    // A till that refuses the store (a user without the right) is loaded in full next time.
    try {
        if (state() == State::Foreign) return;
        if (state() != State::Ours) {
            // A CREATE TABLE commits an open transaction: the load's own are committed by now.
            if (state() == State::Older) till_.execute("drop table " + std::string(kFingerprintTable));
            till_.execute("create table if not exists " + std::string(kFingerprintTable) +
                          " (tabela varchar(64) not null primary key, origem varchar(255) not null,"
                          " conteudo varchar(64) not null, definicao varchar(64) not null,"
                          " linhas bigint unsigned not null, faixas longblob not null, gravada datetime not null)"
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
                 " (tabela, origem, conteudo, definicao, linhas, faixas, gravada)"
                 " values (:tabela, :origem, :conteudo, :definicao, :linhas, :faixas, now())");
    write.setArraySize(1);
    write.setText("tabela", 0, table);
    write.setText("origem", 0, fingerprint.source);
    write.setText("conteudo", 0, fingerprint.content);
    write.setText("definicao", 0, fingerprint.definition);
    write.setText("linhas", 0, std::to_string(fingerprint.rows));
    write.setText("faixas", 0, fingerprint.ranges);
    write.execute();
}

std::string sourceFingerprint(db::Connection& central, std::string_view fromWhere,
                              std::span<const detail::Column> columns) {
    std::string shape(kSourceVersion);
    shape += "|";
    shape += fromWhere;
    for (const detail::Column& column : columns)
        shape += "|" + std::string(column.name) + ":" + std::to_string(static_cast<int>(column.kind));
    // The table is the selection's first word; names and selections are the load's own.
    const std::string table(fromWhere.substr(0, fromWhere.find(' ')));
    try {
        const auto version = firstRow(central, "select version()");
        const auto created = firstRow(central, "show create table " + quotedName(table));
        const auto checksum = firstRow(central, "checksum table " + quotedName(table));
        if (!version || !created || !checksum || checksum->at(1).empty()) return {};
        return hashed(shape) + ":" + hashed(version->at(0) + "\n" + withoutAutoIncrement(created->at(1))) + ":" +
               checksum->at(1);
    } catch (const db::Error& error) {
        if (error.kind() != db::ErrorKind::Statement) throw;
        return {};
    }
}

bool sameSelection(std::string_view source, std::string_view other) {
    const std::size_t end = source.find(':');
    return end != std::string_view::npos && source.substr(0, end + 1) == other.substr(0, end + 1);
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
        return hashed(version->at(0) + "\n" + withoutAutoIncrement(created->at(1)));
    } catch (const db::Error& error) {
        if (error.kind() != db::ErrorKind::Statement) throw;
        return {};
    }
}

}  // namespace orv::load
