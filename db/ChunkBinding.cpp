/*
 * Lays out a slice of parameter rows as MySQL client bind buffers, used either column-wise for one
 * bulk array execution or one row at a time. The constructor builds one Column per parameter and
 * picks a single wire type for it from the kinds its rows hold. bindColumns and bindRow only point
 * MYSQL_BIND entries into those vectors, so the binding must stay alive and unchanged while any
 * execution uses them.
 */
#include "db/ChunkBinding.h"

#include <cstdio>
#include <cstring>

namespace orv::db {
namespace {

MYSQL_TIME toMysqlDate(const DateTime& d) {
    MYSQL_TIME t;
    // Zeroing the whole struct leaves the time fields and the sign at zero, so only year, month
    // and day are sent.
    std::memset(&t, 0, sizeof t);
    t.year = static_cast<unsigned>(d.year);
    t.month = static_cast<unsigned>(d.month);
    t.day = static_cast<unsigned>(d.day);
    t.time_type = MYSQL_TIMESTAMP_DATE;
    return t;
}

void appendSqlText(std::string& out, const ParamColumn& values, std::size_t row) {
    char buffer[32];
    int n = 0;
    // Only Int and Date rows are passed here; any kind other than Int is formatted as a
    // zero-padded YYYY-MM-DD date.
    if (values.kind(row) == ValueKind::Int) {
        n = std::snprintf(buffer, sizeof buffer, "%lld", values.integer(row));
    } else {
        const auto d = values.date(row);
        n = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", d.year, d.month, d.day);
    }
    out.append(buffer, static_cast<std::size_t>(n));
}

}  // namespace

ChunkBinding::ChunkBinding(const ParamArray& params, std::size_t first, std::size_t rows)
    : columns_(params.size()) {
    for (std::size_t p = 0; p < params.size(); ++p)
        fill(columns_[p], params[p], first, rows);
}

void ChunkBinding::fill(Column& c, const ParamColumn& values, std::size_t first, std::size_t rows) {
    bool anyText = false, anyInt = false, anyDate = false;
    c.indicator.resize(rows);
    for (std::size_t r = 0; r < rows; ++r) {
        const auto kind = values.kind(first + r);
        anyText |= kind == ValueKind::Text;
        anyInt |= kind == ValueKind::Int;
        anyDate |= kind == ValueKind::Date;
        // Null rows add no kind flag. A column that is all NULL therefore falls through to the
        // string type, with empty texts and zero lengths under NULL indicators.
        c.indicator[r] = kind == ValueKind::Null ? STMT_INDICATOR_NULL : STMT_INDICATOR_NONE;
    }

    if (anyInt && !anyText && !anyDate) {
        c.type = MYSQL_TYPE_LONGLONG;
        // NULL rows keep a 0 that the indicator hides.
        c.integer.assign(rows, 0);
        for (std::size_t r = 0; r < rows; ++r)
            if (values.kind(first + r) == ValueKind::Int)
                c.integer[r] = values.integer(first + r);
        return;
    }
    if (anyDate && !anyText && !anyInt) {
        c.type = MYSQL_TYPE_DATE;
        // Each pointer in datePointer is taken only after `date` has its final size, so none is
        // left dangling by a reallocation.
        c.date.assign(rows, toMysqlDate(DateTime{}));
        c.datePointer.resize(rows);
        for (std::size_t r = 0; r < rows; ++r) {
            if (values.kind(first + r) == ValueKind::Date)
                c.date[r] = toMysqlDate(values.date(first + r));
            c.datePointer[r] = &c.date[r];
        }
        return;
    }

    c.type = MYSQL_TYPE_STRING;
    c.text.assign(rows, "");
    c.length.assign(rows, 0);
    // Text forms first, so the pointers into `converted` are taken after it stops growing.
    std::vector<std::size_t> convertedAt;
    if (anyInt || anyDate) {
        convertedAt.assign(rows, 0);
        for (std::size_t r = 0; r < rows; ++r) {
            const auto kind = values.kind(first + r);
            if (kind == ValueKind::Int || kind == ValueKind::Date) {
                convertedAt[r] = c.converted.size();
                appendSqlText(c.converted, values, first + r);
                c.length[r] = static_cast<unsigned long>(c.converted.size() - convertedAt[r]);
            }
        }
    }
    for (std::size_t r = 0; r < rows; ++r) {
        switch (values.kind(first + r)) {
        case ValueKind::Text: {
            const auto t = values.text(first + r);
            // The pointer refers to the parameter's own storage; nothing is copied.
            c.text[r] = t.data();
            c.length[r] = static_cast<unsigned long>(t.size());
            break;
        }
        case ValueKind::Int:
        case ValueKind::Date: c.text[r] = c.converted.data() + convertedAt[r]; break;
        case ValueKind::Null: break;
        }
    }
}

void ChunkBinding::bindColumns(const std::vector<std::size_t>& placeholders, MYSQL_BIND* binds) {
    for (std::size_t j = 0; j < placeholders.size(); ++j) {
        auto& c = columns_[placeholders[j]];
        MYSQL_BIND& b = binds[j];
        std::memset(&b, 0, sizeof b);
        b.buffer_type = c.type;
        // In column-wise binding every buffer is an array across the chunk's rows; for DATE it is
        // the array of pointers to each row's MYSQL_TIME.
        b.u.indicator = c.indicator.data();
        switch (c.type) {
        case MYSQL_TYPE_LONGLONG: b.buffer = c.integer.data(); break;
        case MYSQL_TYPE_DATE: b.buffer = c.datePointer.data(); break;
        default:
            b.buffer = c.text.data();
            b.length = c.length.data();
            break;
        }
    }
}

void ChunkBinding::bindRow(std::size_t r, const std::vector<std::size_t>& placeholders, MYSQL_BIND* binds) {
    for (std::size_t j = 0; j < placeholders.size(); ++j) {
        auto& c = columns_[placeholders[j]];
        MYSQL_BIND& b = binds[j];
        std::memset(&b, 0, sizeof b);
        b.buffer_type = c.type;
        // The row's indicator byte doubles as its is_null flag, as the header describes.
        b.is_null = reinterpret_cast<my_bool*>(&c.indicator[r]);
        switch (c.type) {
        case MYSQL_TYPE_LONGLONG: b.buffer = &c.integer[r]; break;
        case MYSQL_TYPE_DATE: b.buffer = &c.date[r]; break;
        default:
            b.buffer = const_cast<char*>(c.text[r]);
            // A text row's pointer, buffer_length and length all come from this chunk row.
            b.buffer_length = c.length[r];
            b.length = &c.length[r];
            break;
        }
    }
}

}  // namespace orv::db
