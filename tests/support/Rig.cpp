/*
 * Reads the rig's settings from the environment and turns them into server actions and SQL
 * helpers. Server controls fork and exec scripts/rig from the source tree and wait for it,
 * throwing when it cannot be started or exits with anything but 0. A reset goes through the script
 * when ORVANTE_TEST_RIG is set and otherwise drops and recreates the schema over SQL. Every query
 * helper opens its own root connection, and scalar is built on rows.
 */
#include "tests/support/Rig.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "db/Connection.h"
#include "db/Query.h"

namespace orv::test {

namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable and an empty one both read as "", so callers treat an empty value as
    // missing.
    return value ? value : "";
}

std::string requiredEnv(const char* name) {
    std::string value = env(name);
    if (value.empty()) {
        throw std::runtime_error(std::string(name) +
                                 " is not set: run the tests through scripts/test, or start the rig "
                                 "with eval \"$(scripts/rig start-all)\" first");
    }
    return value;
}

// Runs scripts/rig with the given arguments; `rootPassword`, when given, reaches the script
// through its environment rather than its command line, where any process listing would show it.
void runRig(const std::vector<std::string>& args, const std::string* rootPassword = nullptr) {
    if (!rigControls()) {
        throw std::runtime_error("ORVANTE_TEST_RIG is not set: servers started by hand cannot be "
                                 "stopped or started by the tests");
    }
    const std::string script = std::string(ORVANTE_SOURCE_DIR) + "/scripts/rig";
    std::vector<char*> argv;
    // argv[0] is the script path, and the list ends with nullptr as execv requires. The c_str
    // pointers stay valid in the child because script and args live until execv.
    argv.push_back(const_cast<char*>(script.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    // The password is set only in the child's environment. If execv returns, _exit(127) ends the
    // child without running the parent's exit handlers or flushing stream buffers copied by fork.
    if (pid == 0) {
        if (rootPassword) setenv("ORVANTE_PASSWORD", rootPassword->c_str(), 1);
        execv(script.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    // waitpid is retried on EINTR, so a signal arriving during the wait is not taken as a failure.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
    }
    // A child killed by a signal fails here, and so does a failed exec through its 127. The number
    // in the message is the raw wait status, not the exit code.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string command = "scripts/rig";
        for (const std::string& arg : args) command += " " + arg;
        throw std::runtime_error(command + " failed (status " + std::to_string(status) + ")");
    }
}

// Without the rig's controls the schema is rebuilt through root's own session.
void resetBySql(const std::string& host, const std::string& role) {
    db::Connection connection;
    // The session opens on "mysql" because varzelo may not exist and is about to be dropped.
    connection.connect(params(host, "mysql"));
    connection.execute("DROP DATABASE IF EXISTS varzelo");
    connection.execute("CREATE DATABASE varzelo CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci");
    // The fixture named after the role ("central" or "till") is loaded into the new varzelo.
    loadFixture(host, role);
}

void reset(const std::string& host, const std::string& role) {
    if (rigControls()) {
        runRig({"reset", host, role});
    } else {
        resetBySql(host, role);
    }
}

db::Connection connectTo(const std::string& host) {
    db::Connection connection;
    connection.connect(params(host));
    return connection;
}

}  // namespace

std::string central() { return requiredEnv("ORVANTE_TEST_CENTRAL"); }

std::vector<std::string> tills() {
    std::istringstream list(requiredEnv("ORVANTE_TEST_TILLS"));
    std::vector<std::string> hosts;
    // >> splits at any whitespace, so "a  b\n" gives {"a", "b"}. A value of only blanks passes
    // requiredEnv but yields no host, hence the check below.
    for (std::string host; list >> host;) hosts.push_back(host);
    if (hosts.empty()) throw std::runtime_error("ORVANTE_TEST_TILLS names no till");
    return hosts;
}

bool rigControls() { return !env("ORVANTE_TEST_RIG").empty(); }

std::string password() {
    const std::string value = env("ORVANTE_PASSWORD");
    return value.empty() ? "4061837xq" : value;
}

std::string fallbackPassword() {
    const std::string value = env("ORVANTE_FALLBACK_PASSWORD");
    return value.empty() ? "4061837" : value;
}

db::ConnectionParams params(const std::string& host, const std::string& database,
                            const std::string& rootPassword) {
    return {"Server=" + host, "Port=3306", "Database=" + database, "User_Name=root",
            "Password=" + rootPassword};
}

void stopServer(const std::string& host) { runRig({"stop", host}); }
void killServer(const std::string& host) { runRig({"kill", host}); }
void pauseServer(const std::string& host) { runRig({"pause", host}); }
void resumeServer(const std::string& host) { runRig({"resume", host}); }

void startServer(const std::string& host, const std::string& rootPassword) {
    // The password goes by pointer, so runRig hands it to the script through the environment.
    runRig({"start", host}, &rootPassword);
}

void startServerWithIdentityOf(const std::string& host, const std::string& other) {
    runRig({"start", host, "--identity-of", other});
}

void resetCentral() { reset(central(), "central"); }
void resetTill(const std::string& host) { reset(host, "till"); }

std::vector<std::string> fixtureStatements(const std::string& name) {
    const std::string path = std::string(ORVANTE_SOURCE_DIR) + "/tests/fixtures/" + name + ".sql";
    std::ifstream file(path);
    if (!file) throw std::runtime_error("cannot read " + path);
    std::vector<std::string> statements;
    std::string current;
    // Lines build up with "\n"; a line whose last non-blank character is ';' ends a statement,
    // which is cut at the last ';' in the text so far. "create table a (\n x int\n);  " yields
    // "create table a (\n x int\n)". A ';' inside a line splits nothing, and text after the last
    // such line is not returned.
    for (std::string line; std::getline(file, line);) {
        current += line + "\n";
        const auto end = line.find_last_not_of(" \t\r");
        if (end != std::string::npos && line[end] == ';') {
            statements.push_back(current.substr(0, current.rfind(';')));
            current.clear();
        }
    }
    return statements;
}

void loadFixture(const std::string& host, const std::string& name, const std::string& database) {
    db::Connection connection;
    connection.connect(params(host, database));
    for (const std::string& statement : fixtureStatements(name)) connection.execute(statement);
}

void exec(const std::string& host, const std::string& sql) { connectTo(host).execute(sql); }

std::vector<Row> rows(const std::string& host, const std::string& sql) {
    db::Connection connection = connectTo(host);
    db::Query query(connection);
    query.addSql(sql);
    query.open();
    const std::vector<std::string> names = query.fieldNames();
    std::vector<Row> result;
    // Each value is read by column name, so two columns with the same name read the same value;
    // NULL becomes std::nullopt.
    for (query.first(); !query.eof(); query.next()) {
        Row row;
        for (const std::string& name : names) {
            if (query.fieldIsNull(name)) {
                row.emplace_back(std::nullopt);
            } else {
                row.emplace_back(query.fieldText(name));
            }
        }
        result.push_back(std::move(row));
    }
    return result;
}

std::string scalar(const std::string& host, const std::string& sql) {
    const std::vector<Row> all = rows(host, sql);
    // The second test catches a select with no columns. NULL comes back as "NULL", the same text a
    // string 'NULL' would give.
    if (all.size() != 1 || all.front().empty()) {
        throw std::runtime_error("expected one row from: " + sql + " (got " +
                                 std::to_string(all.size()) + ")");
    }
    return all.front().front().value_or("NULL");
}

}  // namespace orv::test
