#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/DateTime.h"

namespace orv::db {

class Connection;

// A statement on one connection, built from lines of SQL text joined by line breaks.
//
// Parameters are written ":name" in the text; they are rebuilt whenever the text changes (a colon
// inside a quoted string, a comment or "::" does not start one). A parameter named several times
// is one parameter. Values are set per row of a parameter array and sent as bound values, never
// spliced into the text.
//
// A select is opened and fetched whole; the cursor then walks the rows with first/next/eof.
class Query {
public:
    explicit Query(Connection& connection);
    ~Query();
    Query(Query&&) noexcept;
    Query& operator=(Query&&) noexcept;
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // --- text ---
    void close();                    // drops the open result, if any
    void clearSql();                 // drops the text, every parameter and its values
    void addSql(std::string line);   // appends a line; parameters are rebuilt
    std::string sql() const;         // the lines joined by '\n'
    const std::vector<std::string>& paramNames() const;  // distinct names, in order of first use

    // --- statements without rows ---
    // Runs the statement once. Parameters, if any, take their values from row 0 of the array and
    // go as a prepared statement; with parameters but no rows in the array it is a usage error.
    void execute();

    // --- selects ---
    // Runs the select (again, when already open) and fetches the whole result in the server's
    // text form; the cursor is then on the first row. A closed connection is connected first with
    // its kept settings. A select with parameters, or a statement that returns no rows, is a
    // usage error.
    void open();
    // Runs the select and reads its rows from the server as the cursor moves, so that a big
    // result is never held whole and the server sends while the caller works. recordCount() is
    // 0 (unknown) and first() stays on the first row only. Until eof or close(), the connection
    // runs nothing else; an error while reading (the server gone) is raised by next().
    void openForward();
    bool isOpen() const;
    std::size_t recordCount() const;
    void first();
    void next();
    bool eof() const;                // true once next() passes the last row, and at once when empty
    std::size_t recNo() const;       // 1-based; stays on the last row once eof
    // Fields of the current row by name, in any case; an unknown name is a usage error. An empty
    // result reads as NULL. A value that does not convert is a statement error naming the field.
    bool fieldIsNull(std::string_view name) const;
    std::string fieldText(std::string_view name) const;      // the server's text form; NULL -> ""
    long long fieldInt(std::string_view name) const;         // NULL -> 0; "12.00" -> 12; "12.5" -> Error
    DateTime fieldDate(std::string_view name) const;         // NULL -> 30 Dec 1899; 0000-00-00 kept
    std::vector<std::string> fieldNames() const;             // as the server reports them
    // The current row's value at `index` (0-based, in fieldNames' order) without a copy, valid
    // until the cursor moves; nullopt for NULL.
    std::optional<std::string_view> fieldValue(std::size_t index) const;

    // --- parameter arrays ---
    // Values are set by parameter name (any case); a row outside 0..n-1 or an unknown name is a
    // usage error. Texts are sent byte for byte.
    void setArraySize(std::size_t n);                        // every parameter then holds n rows (NULL)
    std::size_t arraySize() const;
    void setText(std::string_view name, std::size_t row, std::string_view value);
    void setInt(std::string_view name, std::size_t row, long long value);
    void setDate(std::string_view name, std::size_t row, const DateTime& value);
    void setNull(std::string_view name, std::size_t row);
    // Writes rows first .. first+count-1 with one call: bulk array binding where the server has
    // it, else multi-row prepared INSERTs; either way split into chunks that stay under the
    // server's packet and placeholder limits. Never one statement per row for an INSERT: an
    // INSERT that has no VALUES list to repeat is a usage error on a server without bulk binding.
    // Other statements run once per row there. A count of 0 sends nothing.
    void executeArray(std::size_t first, std::size_t count);

private:
    void openResult(bool forward);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orv::db
