/*
 * Runs one statement text, held as lines, on a Connection. Named :parameters are parsed out of the
 * text and given per-row values in a ParamArray. executeArray then sends a range of rows in one of
 * three ways, chosen by the server's bulk support and whether the text is an INSERT. Prepared
 * statements are made lazily and tagged with the connection's session number, so after a reconnect
 * they are prepared again. A select without parameters opens either whole, stored in a RowStore
 * with a cursor that can rewind, or forward, reading each row from the server as the cursor moves.
 */
#include "db/Query.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "db/Ascii.h"
#include "db/ChunkBinding.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/FieldText.h"
#include "db/MysqlHandles.h"
#include "db/NameIndex.h"
#include "db/ParamArray.h"
#include "db/RowStore.h"
#include "db/SqlText.h"

namespace orv::db {
namespace {

// A prepared statement holds at most this many placeholders.
constexpr std::size_t kMaxPlaceholders = 65535;
// Multi-row statements kept prepared per query: the full chunk, the remainder and a split one.
constexpr std::size_t kCachedMultiRow = 3;

// Every misuse by the caller is reported as a Usage error with SQLSTATE HY000.
[[noreturn]] void usage(const std::string& message) {
    throw Error(ErrorKind::Usage, 0, "HY000", message);
}

// Reads and frees any further result sets of the last statement; a failed step throws.
void drainResults(Connection& connection) {
    MYSQL* m = connection.handle();
    while (m && mysql_more_results(m)) {
        if (mysql_next_result(m) > 0)
            connection.throwLastError();
        mysql_free_result(mysql_store_result(m));
    }
}

}  // namespace

struct Query::Impl {
    // Not owned: the Connection must outlive this query, which uses it in every call.
    Connection* connection;
    std::vector<std::string> lines;
    ParsedSql parsed;
    ParamArray params;

    // The open result: fetched whole into `rows`, walked by a cursor that stays on the last row at
    // the end; or, opened forward, read from the server's `result` as the cursor moves.
    bool open = false;
    bool forward = false;
    ResultPtr result;  // forward only
    RowStore stored;
    std::vector<std::string> fieldNames;
    NameIndex fieldIndexByName;
    bool onRow = false;                 // the cursor is on a row (false for an empty result)
    std::vector<const char*> values;    // the current row's fields, null for NULL
    std::vector<unsigned long> lengths;
    std::size_t recordCount = 0;
    // Counts the rows fetched so far, so it is one-based on the current row: after the first fetch
    // it is 1.
    std::size_t recNo = 0;
    bool eof = true;

    // Statements prepared from the current text, valid for one session of the connection.
    std::uint64_t preparedSession = 0;
    StmtPtr single;
    // Keyed by rows per statement and holding at most kCachedMultiRow entries; when full, the
    // oldest is dropped.
    std::vector<std::pair<std::size_t, StmtPtr>> multiRow;

    explicit Impl(Connection& c) : connection(&c) {}

    std::string joined() const {
        std::string s;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i > 0)
                s.push_back('\n');
            s.append(lines[i]);
        }
        return s;
    }

    // Each text change parses the whole joined text again. Parameters whose names remain keep
    // their values, and every prepared statement is dropped.
    void textChanged() {
        parsed = parseSql(joined());
        params.rename(parsed.names);
        forgetStatements();
    }

    void forgetStatements() {
        single.reset();
        multiRow.clear();
        preparedSession = 0;
    }

    // Drops statements of an earlier session: they died with it.
    void checkSession() {
        // Called before any prepared statement is used, so a statement from an earlier session is
        // never executed.
        if (preparedSession != connection->sessionNumber()) {
            forgetStatements();
            preparedSession = connection->sessionNumber();
        }
    }

    StmtPtr prepare(const std::string& text, std::size_t placeholders) {
        StmtPtr stmt(mysql_stmt_init(connection->handle()));
        if (!stmt)
            connection->throwLastError();
        if (mysql_stmt_prepare(stmt.get(), text.data(), text.size()) != 0)
            connection->throwStatementError(stmt.get());
        // The server counts every '?'. If the text has 3 named parameters and one literal '?', the
        // server reports 4 while 3 were expected, and the text is refused.
        if (mysql_stmt_param_count(stmt.get()) != placeholders)
            usage("The statement text holds '?' placeholders of its own; write parameters as :name");
        return stmt;
    }

    MYSQL_STMT* singleStatement() {
        checkSession();
        // Prepared only at first use, then reused by execute(), writeBulk and writeRowByRow until
        // the text or session changes.
        if (!single)
            single = prepare(parsed.text, parsed.placeholders.size());
        return single.get();
    }

    MYSQL_STMT* multiRowStatement(std::size_t rows) {
        checkSession();
        for (auto& [n, stmt] : multiRow)
            if (n == rows)
                return stmt.get();
        // Example: 12,000 rows at 5,000 per statement use sizes 5,000 and 2,000; a split chunk
        // adds a third size, which evicts the oldest entry.
        if (multiRow.size() >= kCachedMultiRow)
            multiRow.erase(multiRow.begin());
        multiRow.emplace_back(rows, prepare(parsed.repeatedValues(rows), rows * parsed.placeholders.size()));
        return multiRow.back().second.get();
    }

    void executeStatement(MYSQL_STMT* stmt, std::vector<MYSQL_BIND>& binds, unsigned arraySize) {
        // The array size is set on every call because the single statement is shared: execute()
        // and the row-wise paths pass 0 after writeBulk passed a row count. A statement without
        // placeholders has nothing to bind.
        if (mysql_stmt_attr_set(stmt, STMT_ATTR_ARRAY_SIZE, &arraySize) != 0 ||
            (!binds.empty() && mysql_stmt_bind_param(stmt, binds.data()) != 0) || mysql_stmt_execute(stmt) != 0)
            connection->throwStatementError(stmt);
        if (mysql_stmt_field_count(stmt) != 0)
            mysql_stmt_reset(stmt);  // rows nobody asked for; the session must be free again
    }

    // Bytes a row takes in an execution's packet, counting a parameter once per '?'.
    std::size_t rowBytes(std::size_t row) const {
        // A parameter used by two '?' is counted twice, matching what is sent.
        std::size_t bytes = 2;
        for (const auto p : parsed.placeholders)
            bytes += params[p].wireSize(row);
        return bytes;
    }

    struct Budget {
        std::size_t rows;
        std::size_t bytes;     // what a chunk aims at
        std::size_t hardCap;   // what no chunk of several rows may exceed
    };

    // With a 16 MB max_allowed_packet, hardCap is 12 MB and the target is min(2 MB, 12 MB) = 2 MB.
    // The 1024 floor keeps a tiny or zero packet size from giving a zero cap.
    Budget budget() {
        const auto limits = connection->arrayLimits();
        const std::size_t packet = connection->serverMaxPacket();
        // A quarter of the packet is left for the statement's header and the server's own margin.
        const std::size_t hardCap = std::max<std::size_t>(packet - packet / 4, 1024);
        return {limits.rows, std::min(limits.bytes, hardCap), hardCap};
    }

    // One bulk execution per chunk; chunks are cut greedily by rows and bytes.
    void writeBulk(std::size_t first, std::size_t count) {
        MYSQL_STMT* stmt = singleStatement();
        const auto b = budget();
        std::vector<MYSQL_BIND> binds(parsed.placeholders.size());
        for (std::size_t at = first, end = first + count; at < end;) {
            std::size_t rows = 0;
            std::size_t bytes = 0;
            // Rows are added until the row limit or the byte target is reached. The first row is
            // always taken, so a row bigger than the target goes alone. With 500-byte rows and a 2
            // MB target, a chunk holds 4,194 rows.
            while (at + rows < end && rows < b.rows) {
                const auto next = rowBytes(at + rows);
                if (rows > 0 && bytes + next > b.bytes)
                    break;
                bytes += next;
                ++rows;
            }
            ChunkBinding chunk(params, at, rows);
            chunk.bindColumns(parsed.placeholders, binds.data());
            // The cast cannot truncate, since rows never exceeds the budget's row limit.
            executeStatement(stmt, binds, static_cast<unsigned>(rows));
            at += rows;
        }
    }

    // INSERT ... VALUES (...),(...),... with a fixed number of rows per statement, so that the
    // same two prepared statements (the full chunk and the remainder) serve the whole call.
    void writeMultiRow(std::size_t first, std::size_t count) {
        if (!parsed.canRepeatValues())
            usage("This INSERT cannot be sent as an array on a server without bulk binding: it needs "
                  "the form INSERT ... VALUES (...) with every parameter inside the VALUES list");
        const auto b = budget();
        const std::size_t perRow = std::max<std::size_t>(parsed.placeholders.size(), 1);
        // Bytes before each row of the call, measured once for the sizing and the chunks' checks.
        std::vector<std::size_t> before(count + 1, 0);
        for (std::size_t i = 0; i < count; ++i)
            before[i + 1] = before[i] + rowBytes(first + i);
        // count is never 0 here, because executeArray returns early for an empty range.
        const std::size_t average = std::max<std::size_t>(before[count] / count, 1);
        // Example: 28 placeholders and 300-byte rows give min(5000, 65535 / 28 = 2340, 2,097,152 /
        // 300 = 6990, 100,000) = 2340 rows per statement.
        const std::size_t rows = std::max<std::size_t>(
            1, std::min({b.rows, kMaxPlaceholders / perRow, b.bytes / average, count}));
        std::vector<MYSQL_BIND> binds;  // reused by every chunk of the call
        // Only the last chunk can be shorter, so one call normally needs just two prepared sizes.
        for (std::size_t at = 0; at < count; at += rows)
            writeMultiRowChunk(first, at, std::min(rows, count - at), before, b.hardCap, binds);
    }

    // Rows first+at .. first+at+rows-1; `before` is indexed from `first`.
    void writeMultiRowChunk(std::size_t first, std::size_t at, std::size_t rows, const std::vector<std::size_t>& before,
                            std::size_t hardCap, std::vector<MYSQL_BIND>& binds) {
        // Chunks of rows larger than average can pass hardCap; they are halved (2340 into 1170 +
        // 1170) until they fit or hold a single row, which is sent whatever its size.
        if (rows > 1 && before[at + rows] - before[at] > hardCap) {
            writeMultiRowChunk(first, at, rows / 2, before, hardCap, binds);
            writeMultiRowChunk(first, at + rows / 2, rows - rows / 2, before, hardCap, binds);
            return;
        }
        MYSQL_STMT* stmt = multiRowStatement(rows);
        const auto perRow = parsed.placeholders.size();
        // Each row's binds follow one another in the order of the repeated VALUES groups.
        binds.resize(rows * perRow);
        ChunkBinding chunk(params, first + at, rows);
        for (std::size_t r = 0; r < rows; ++r)
            chunk.bindRow(r, parsed.placeholders, binds.data() + r * perRow);
        executeStatement(stmt, binds, 0);
    }

    // One execution per row; only for statements that are not INSERTs, on servers without bulk.
    void writeRowByRow(std::size_t first, std::size_t count) {
        MYSQL_STMT* stmt = singleStatement();
        const auto b = budget();
        std::vector<MYSQL_BIND> binds(parsed.placeholders.size());
        for (std::size_t at = first, end = first + count; at < end;) {
            // The row limit only sizes the window of each ChunkBinding; every row is still
            // executed on its own, and the byte budget is not used.
            const auto rows = std::min(b.rows, end - at);
            ChunkBinding chunk(params, at, rows);
            for (std::size_t r = 0; r < rows; ++r) {
                chunk.bindRow(r, parsed.placeholders, binds.data());
                executeStatement(stmt, binds, 0);
            }
            at += rows;
        }
    }

    std::size_t paramIndex(std::string_view name, std::size_t row) const {
        const auto index = params.find(name);
        // The name is checked before the row, so a missing name is reported even when the array is
        // empty.
        if (index == params.size())
            usage("Parameter '" + std::string(name) + "' not found");
        if (row >= params.rows())
            usage("Row " + std::to_string(row) + " of parameter '" + std::string(name) +
                  "' is outside the array of " + std::to_string(params.rows()) + " rows");
        return index;
    }

    std::size_t fieldIndex(std::string_view name) const {
        if (!open)
            usage("Field '" + std::string(name) + "' read while the query is not open");
        if (const auto i = fieldIndexByName.find(fieldNames, name); i != NameIndex::npos)
            return i;
        usage("Field '" + std::string(name) + "' not found");
    }

    // The current row's value of a field, or nothing for NULL or an empty result.
    std::optional<std::string_view> value(std::string_view name) const {
        const auto i = fieldIndex(name);
        // An empty result has no current row, so every field reads as NULL.
        if (!onRow || !values[i])
            return std::nullopt;
        return std::string_view(values[i], lengths[i]);
    }

    void fetch() {
        const std::size_t fields = fieldNames.size();
        if (!forward) {
            // At the end only eof is set; onRow and the values are left alone, so the cursor stays
            // on the last row.
            if (recNo >= stored.size()) {
                eof = true;
                return;
            }
            stored.decode(recNo, fields, values.data(), lengths.data());
        } else {
            // For a forward result the pointers returned belong to the library and stay valid only
            // until the next fetch or close.
            MYSQL_ROW next = mysql_fetch_row(result.get());
            if (!next) {
                eof = true;
                // The library has let go of the session by now, so the result is safe to free later.
                if (mysql_errno(connection->handle()) != 0)
                    connection->throwLastError();
                return;
            }
            const unsigned long* l = mysql_fetch_lengths(result.get());
            std::copy(next, next + fields, values.begin());
            std::copy(l, l + fields, lengths.begin());
        }
        onRow = true;
        ++recNo;
    }

    void requireOpen(const char* operation) const {
        if (!open)
            usage(std::string(operation) + " on a query that is not open");
    }
};

Query::Query(Connection& connection) : impl_(std::make_unique<Impl>(connection)) {}
Query::~Query() = default;
Query::Query(Query&&) noexcept = default;
Query& Query::operator=(Query&&) noexcept = default;

void Query::close() {
    auto& d = *impl_;
    // This must come before the loop below, because further result sets can be reached only after
    // the forward result is released.
    d.result.reset();  // a forward result reads and drops what the server still sends
    d.stored.clear();
    d.open = false;
    // Only a forward result can leave result sets pending; a whole result drained them at open.
    if (d.forward) {
        d.forward = false;
        if (MYSQL* m = d.connection->handle())
            while (mysql_more_results(m) && mysql_next_result(m) == 0)
                mysql_free_result(mysql_store_result(m));
    }
    d.fieldNames.clear();
    d.fieldIndexByName.assign(d.fieldNames);
    d.onRow = false;
    d.values.clear();
    d.lengths.clear();
    d.recordCount = d.recNo = 0;
    d.eof = true;
}

// Parameters are cleared before re-parsing, so no values survive and the array size returns to 0.
void Query::clearSql() {
    impl_->lines.clear();
    impl_->params.clear();
    impl_->textChanged();
}

void Query::addSql(std::string line) {
    impl_->lines.push_back(std::move(line));
    impl_->textChanged();
}

std::string Query::sql() const {
    return impl_->joined();
}

const std::vector<std::string>& Query::paramNames() const {
    return impl_->parsed.names;
}

void Query::execute() {
    auto& d = *impl_;
    // Without placeholders the text is run as a plain query; ParsedSql's text is used, not the
    // joined lines.
    if (d.parsed.placeholders.empty()) {
        d.connection->execute(d.parsed.text);
        return;
    }
    // Only row 0 is sent, whatever the array size.
    if (d.params.rows() == 0)
        usage("The statement has parameters: set the array size and the values of row 0 first");
    // Connecting must come first, so that checkSession compares against the session the statement
    // will run on.
    d.connection->ensureConnected();
    // The hook receives the text as written, with its :names.
    d.connection->notifyStatement(d.joined(), 1);
    MYSQL_STMT* stmt = d.singleStatement();
    std::vector<MYSQL_BIND> binds(d.parsed.placeholders.size());
    ChunkBinding chunk(d.params, 0, 1);
    chunk.bindRow(0, d.parsed.placeholders, binds.data());
    d.executeStatement(stmt, binds, 0);
}

void Query::open() {
    openResult(false);
}

void Query::openForward() {
    openResult(true);
}

void Query::openResult(bool forward) {
    auto& d = *impl_;
    close();
    // Selects are sent as plain text queries, so there is nowhere to bind values.
    if (!d.parsed.names.empty())
        usage("A select with parameters cannot be opened; write its values into the text");
    d.connection->ensureConnected();
    const auto text = d.joined();
    d.connection->notifyStatement(text, 0);
    MYSQL* m = d.connection->handle();
    if (mysql_real_query(m, text.data(), text.size()) != 0)
        d.connection->throwLastError();
    // Rows come one at a time either way: a forward result keeps them on the wire, a whole one
    // goes into the compact store.
    ResultPtr result(mysql_use_result(m));
    // A null result is an error only when the statement should have returned columns.
    if (!result && mysql_field_count(m) != 0)
        d.connection->throwLastError();
    // By this point the statement has already run on the server; it is refused only for returning
    // no rows.
    if (!result) {
        drainResults(*d.connection);
        usage("The statement returned no rows to open; run it with execute()");
    }

    const unsigned count = mysql_num_fields(result.get());
    const MYSQL_FIELD* fields = mysql_fetch_fields(result.get());
    d.fieldNames.reserve(count);
    for (unsigned i = 0; i < count; ++i)
        d.fieldNames.emplace_back(fields[i].name, fields[i].name_length);
    d.fieldIndexByName.assign(d.fieldNames);
    d.values.assign(count, nullptr);
    d.lengths.assign(count, 0);

    if (!forward) {
        while (MYSQL_ROW row = mysql_fetch_row(result.get()))
            d.stored.append(row, mysql_fetch_lengths(result.get()), count);
        // A failure part way through discards the rows read so far, so no partial result stays
        // open.
        if (mysql_errno(m) != 0) {
            d.stored.clear();
            d.connection->throwLastError();
        }
        result.reset();
        // Further results of the statement (there should be none) are read and dropped.
        drainResults(*d.connection);
        d.recordCount = d.stored.size();
    }
    // For a whole result this is null, since the rows are already in the store.
    d.result = std::move(result);
    d.forward = forward;
    d.open = true;
    if (forward) {
        d.eof = false;
        // Forward results load their first row directly, because first() cannot rewind them.
        d.fetch();
    } else {
        first();
    }
}

bool Query::isOpen() const {
    return impl_->open;
}

std::size_t Query::recordCount() const {
    return impl_->recordCount;
}

void Query::first() {
    auto& d = *impl_;
    d.requireOpen("first()");
    if (d.forward) {
        // Allowed while still on the first row (recNo 0 or 1), and then it does nothing.
        if (d.recNo > 1)
            usage("first() on a forward-only result that has moved past its first row");
        return;
    }
    d.onRow = false;
    // Rewinds to row 0; fetch() decodes it and sets recNo to 1.
    d.recNo = 0;
    d.eof = false;
    d.fetch();
}

void Query::next() {
    auto& d = *impl_;
    d.requireOpen("next()");
    // At the end nothing is fetched, so next() can be called again without harm.
    if (!d.eof)
        d.fetch();
}

bool Query::eof() const {
    return impl_->eof;
}

std::size_t Query::recNo() const {
    return impl_->recNo;
}

bool Query::fieldIsNull(std::string_view name) const {
    return !impl_->value(name).has_value();
}

std::string Query::fieldText(std::string_view name) const {
    // NULL and an empty string both give ""; fieldIsNull tells them apart.
    return std::string(impl_->value(name).value_or(std::string_view()));
}

long long Query::fieldInt(std::string_view name) const {
    const auto v = impl_->value(name);
    // NULL reads as 0; "12.00" gives 12, while "12.5" throws a Statement error with SQLSTATE
    // 22018.
    if (!v)
        return 0;
    if (const auto n = parseWholeNumber(*v))
        return *n;
    throw Error(ErrorKind::Statement, 0, "22018",
                "Field '" + std::string(name) + "' holds '" + std::string(*v) + "', which is not a whole number");
}

DateTime Query::fieldDate(std::string_view name) const {
    const auto v = impl_->value(name);
    // NULL reads as day zero, 30 December 1899, which is the DateTime default.
    if (!v)
        return DateTime{};
    if (const auto d = parseDateTime(*v))
        return *d;
    throw Error(ErrorKind::Statement, 0, "22007",
                "Field '" + std::string(name) + "' holds '" + std::string(*v) + "', which is not a date");
}

std::optional<std::string_view> Query::fieldValue(std::size_t index) const {
    const auto& d = *impl_;
    // A closed query has no field names, so every index is refused here.
    if (index >= d.fieldNames.size()) usage("fieldValue(" + std::to_string(index) + ") past the last field");
    if (!d.onRow || !d.values[index]) return std::nullopt;
    return std::string_view(d.values[index], d.lengths[index]);
}

std::vector<std::string> Query::fieldNames() const {
    return impl_->fieldNames;
}

void Query::setArraySize(std::size_t n) {
    // This clears every value of every parameter, so it must come before the set calls.
    impl_->params.resize(n);
}

std::size_t Query::arraySize() const {
    return impl_->params.rows();
}

void Query::setText(std::string_view name, std::size_t row, std::string_view value) {
    auto& d = *impl_;
    // The name and row are checked first; a new value is appended to the arena and the old bytes
    // stay until the next resize.
    d.params[d.paramIndex(name, row)].setText(row, value);
}

void Query::setInt(std::string_view name, std::size_t row, long long value) {
    auto& d = *impl_;
    d.params[d.paramIndex(name, row)].setInt(row, value);
}

void Query::setDate(std::string_view name, std::size_t row, const DateTime& value) {
    auto& d = *impl_;
    d.params[d.paramIndex(name, row)].setDate(row, value);
}

void Query::setNull(std::string_view name, std::size_t row) {
    auto& d = *impl_;
    d.params[d.paramIndex(name, row)].setNull(row);
}

void Query::executeArray(std::size_t first, std::size_t count) {
    auto& d = *impl_;
    const auto size = d.params.rows();
    // Written so that first + count cannot overflow. Example: with 10 rows, first 8 and count 5,
    // the check 5 > 2 refuses the range.
    if (first > size || count > size - first)
        usage("Rows " + std::to_string(first) + " to " + std::to_string(first + count) + " (exclusive) lie outside the array of " +
              std::to_string(size) + " rows");
    // An empty range returns before connecting, so the hook is not called either.
    if (count == 0)
        return;
    d.connection->ensureConnected();
    d.connection->notifyStatement(d.joined(), count);
    // Without placeholders there is nothing to bind as an array, so such a text goes down the
    // row-wise paths even when bulk binding is available.
    if (d.connection->bulkBindingAvailable() && !d.parsed.placeholders.empty())
        d.writeBulk(first, count);
    else if (d.parsed.isInsert)
        d.writeMultiRow(first, count);
    else
        d.writeRowByRow(first, count);
}

}  // namespace orv::db
