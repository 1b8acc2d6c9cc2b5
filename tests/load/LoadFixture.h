#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "db/Connection.h"
#include "load/LoadRun.h"
#include "load/TableReplacement.h"
#include "tests/load/RecordingObserver.h"

namespace orv::load::testing {

// A session on one of the rig's servers, for arranging data and reading what arrived.
class Sql {
public:
    explicit Sql(const std::string& host);
    void run(std::string_view statement);
    // Every row of a select, each column as text; NULL reads as "NULL".
    std::vector<std::vector<std::string>> rows(std::string_view select);
    std::vector<std::string> column(std::string_view select);
    std::string value(std::string_view select);
    std::size_t count(std::string_view table);

private:
    db::Connection connection_;
};

// The product insert as the till receives it, into `table`.
std::string productInsert(const std::string& table);

struct Sent {
    std::string sql;
    std::size_t rows = 0;
    bool operator==(const Sent&) const = default;
};

// Starts every test from empty master data on the central server and on the tills, with one
// pdv row on each till.
class LoadFixture : public ::testing::Test {
protected:
    void SetUp() override;

    std::string centralHost() const { return central_; }
    const std::string& till(std::size_t i) const { return tills_.at(i); }
    static std::string password();

    // A request for these terminal addresses, with the statements sent to the tills logged in
    // `sent` (reads left out).
    LoadRequest request(const std::vector<std::string>& addresses, LoadOptions options = {});

    // The statements sent to the tills whose text starts with `prefix`.
    std::vector<Sent> sentStartingWith(std::string_view prefix) const;

    // Recreates a till's database from the fixture schema, for tests that alter it.
    void resetTill(const std::string& host);

    RecordingObserver observer;
    std::vector<Sent> sent;

    // The statements these tests expect are those of the plain replacement (truncate, then
    // insert into the table itself); tests of the default replacement set this to null.
    PlainReplacement plainReplacement;
    ReplacementStrategy* replacement = &plainReplacement;

private:
    std::string central_;
    std::vector<std::string> tills_;
};

// The master tables a load copies, as they are named on both sides.
inline const std::vector<std::string> kMasterTables{"cadprod", "u_cadmercosul", "cadcliente",
                                                    "cadfunc", "cadusuario",    "cadperfil"};

}  // namespace orv::load::testing
