#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "tests/support/Rig.h"

namespace orv::db {

// A session on the rig's central server, in its "varzelo" database, with scratch tables of the
// test's own that are dropped when the test ends.
class CentralFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("ORVANTE_TEST_CENTRAL"))
            GTEST_SKIP() << "ORVANTE_TEST_CENTRAL is not set: no server to test against";
        connection.connect(test::params(test::central()));
    }

    void TearDown() override {
        if (scratch_.empty())
            return;
        Connection cleanup;
        cleanup.connect(test::params(test::central()));
        for (const auto& table : scratch_)
            cleanup.execute("drop table if exists " + table);
    }

    void createTable(const std::string& name, const std::string& columns) {
        connection.execute("drop table if exists " + name);
        connection.execute("create table " + name + " (" + columns + ") default charset=utf8mb4");
        scratch_.push_back(name);
    }

    // The first column of the first row, in the server's text form.
    std::string scalar(const std::string& sql) {
        Query q(connection);
        q.addSql(sql);
        q.open();
        EXPECT_FALSE(q.eof()) << sql;
        return q.fieldText(q.fieldNames().at(0));
    }

    // Executions of prepared statements on this session so far, as the server counts them.
    long long serverExecutions() {
        Query q(connection);
        q.addSql("show session status like 'Com_stmt_execute'");
        q.open();
        return q.fieldInt("Value");
    }

    Connection connection;

private:
    std::vector<std::string> scratch_;
};

// What an action throws; a failure of the test when it throws nothing.
template <class Action>
Error errorFrom(Action&& action) {
    try {
        action();
    } catch (const Error& e) {
        return e;
    }
    ADD_FAILURE() << "no error was thrown";
    return Error(ErrorKind::Usage, 0, "", "nothing thrown");
}

}  // namespace orv::db
