#include "tests/load/LoadFixture.h"

#include <cstdlib>
#include <sstream>

#include "db/Query.h"

namespace orv::load::testing {

namespace {

std::string env(const char* name, const char* fallback = "") {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

db::ConnectionParams paramsFor(const std::string& host, const std::string& password) {
    return {"Server=" + host, "Port=3306", "Database=varzelo", "User_Name=root", "Password=" + password};
}

}  // namespace

Sql::Sql(const std::string& host) { connection_.connect(paramsFor(host, env("ORVANTE_PASSWORD", "4061837xq"))); }

void Sql::run(std::string_view statement) { connection_.execute(statement); }

std::vector<std::vector<std::string>> Sql::rows(std::string_view select) {
    db::Query query(connection_);
    query.addSql(std::string(select));
    query.open();
    const std::vector<std::string> names = query.fieldNames();
    std::vector<std::vector<std::string>> result;
    for (query.first(); !query.eof(); query.next()) {
        std::vector<std::string> row;
        for (const std::string& name : names) {
            row.push_back(query.fieldIsNull(name) ? "NULL" : query.fieldText(name));
        }
        result.push_back(std::move(row));
    }
    return result;
}

std::vector<std::string> Sql::column(std::string_view select) {
    std::vector<std::string> result;
    for (auto& row : rows(select)) result.push_back(row.at(0));
    return result;
}

std::string Sql::value(std::string_view select) {
    auto all = rows(select);
    if (all.size() != 1 || all[0].size() != 1) throw std::runtime_error("expected one value from " + std::string(select));
    return all[0][0];
}

std::size_t Sql::count(std::string_view table) {
    return std::stoul(value("select count(*) from " + std::string(table)));
}

std::string LoadFixture::password() { return env("ORVANTE_PASSWORD", "4061837xq"); }

void LoadFixture::SetUp() {
    central_ = env("ORVANTE_TEST_CENTRAL");
    std::istringstream tills(env("ORVANTE_TEST_TILLS"));
    for (std::string host; tills >> host;) tills_.push_back(host);
    if (central_.empty() || tills_.size() < 3) GTEST_SKIP() << "needs the rig: a central server and three tills";

    Sql central(central_);
    for (const std::string& table : kMasterTables) central.run("truncate table " + table);
    for (const std::string& host : tills_) {
        Sql till(host);
        for (const std::string& table : kMasterTables) till.run("truncate table " + table);
        till.run("truncate table pdv");
        till.run("insert into pdv (numero, ip, computador, dtcarga, hrcarga) values (1, '" + host +
                 "', 'CAIXA', '2000-01-01', '01:02:03')");
    }
}

LoadRequest LoadFixture::request(const std::vector<std::string>& addresses, LoadOptions options) {
    LoadRequest r;
    for (const std::string& address : addresses) r.terminals.push_back({address, "PC-" + address});
    r.options = options;
    r.central = paramsFor(central_, password());
    r.tillPassword = password();
    r.tillStatementHook = [this](std::string_view sql, std::size_t rows) {
        if (sql.substr(0, 6) != "select") sent.push_back({std::string(sql), rows});
    };
    return r;
}

std::vector<Sent> LoadFixture::sentStartingWith(std::string_view prefix) const {
    std::vector<Sent> result;
    for (const Sent& s : sent) {
        if (s.sql.starts_with(prefix)) result.push_back(s);
    }
    return result;
}

void LoadFixture::resetTill(const std::string& host) {
    const std::string command = std::string(ORVANTE_SOURCE_DIR) + "/scripts/rig reset " + host + " till >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace orv::load::testing
