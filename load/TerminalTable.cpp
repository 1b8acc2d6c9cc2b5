/*
 * Reads the central PDV table into rows and answers whether a given till address is in the middle
 * of a sale. Addresses are compared with trailing blanks ignored, and the status with blanks
 * trimmed from both ends.
 */
#include "load/TerminalTable.h"

#include "db/Query.h"

namespace orv::load {

namespace {

std::string_view trimmed(std::string_view text, bool leading) {
    // Any byte at or below the space, control characters included, counts as blank. Trailing
    // blanks always go, leading ones only when `leading` is set; e.g. " VENDA\r" trims to "VENDA".
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    while (leading && !text.empty() && blank(text.front())) text.remove_prefix(1);
    return text;
}

}  // namespace

std::vector<PdvRow> readTerminalTable(db::Connection& central) {
    db::Query query(central);
    query.addSql("select ip, computador, status from PDV");
    query.open();
    std::vector<PdvRow> rows;
    for (query.first(); !query.eof(); query.next()) {
        PdvRow row;
        if (!query.fieldIsNull("ip")) row.ip = query.fieldText("ip");
        row.computador = query.fieldText("computador");
        row.status = query.fieldText("status");
        rows.push_back(std::move(row));
    }
    return rows;
}

bool sameAddress(std::string_view a, std::string_view b) {
    return trimmed(a, false) == trimmed(b, false);
}

bool inSale(const std::vector<PdvRow>& rows, std::string_view address) {
    for (const PdvRow& row : rows) {
        // A row whose ip was NULL never matches any address.
        if (row.ip && sameAddress(*row.ip, address) && trimmed(row.status, true) == "VENDA") return true;
    }
    return false;
}

}  // namespace orv::load
