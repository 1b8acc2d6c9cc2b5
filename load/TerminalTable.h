#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::db {
class Connection;
}

// The central table PDV as a run without a window reads it: which tills there are and whether
// one is in the middle of a sale.
namespace orv::load {

struct PdvRow {
    std::optional<std::string> ip;  // empty for NULL
    std::string computador;
    std::string status;
};

// Every row, in the server's order.
std::vector<PdvRow> readTerminalTable(db::Connection& central);

// The server compares the addresses as its columns compare text: trailing blanks do not count.
bool sameAddress(std::string_view a, std::string_view b);

// A row of this address says "VENDA", once blanks and control characters around it are removed
// (the grid's rule for the word).
bool inSale(const std::vector<PdvRow>& rows, std::string_view address);

}  // namespace orv::load
