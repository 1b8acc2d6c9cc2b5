#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace orv::db {
class Connection;
}

// A shop's central master data at full size, generated into the central "varzelo" (the fixture
// tables, emptied first) and copied into a database of its own for mariadb-dump, whose
// tables hold exactly the columns a load copies (the till's tables lack the central's own ones).
namespace orv::bench {

struct ShopSize {
    std::size_t products = 100'000;  // 90 % for resale
    std::size_t taxRows = 10'000;
    std::size_t customers = 50'000;
    std::size_t employees = 200;
    std::size_t users = 1'000;
    std::size_t profiles = 100;
};

// The columns each transfer copies, in the order of its insert.
const std::vector<std::string>& productColumns();
const std::vector<std::string>& taxColumns();
const std::vector<std::string>& customerColumns();

inline constexpr const char* kDumpDatabase = "orvante_bench";

struct ShopFigures {
    std::size_t resaleProducts = 0;
    double productRowBytes = 0;   // average bytes of the copied columns' text, resale products
    double taxRowBytes = 0;
    double customerRowBytes = 0;
};

ShopFigures generateShop(db::Connection& central, const ShopSize& size);

}  // namespace orv::bench
