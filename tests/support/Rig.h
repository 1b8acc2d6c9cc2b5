#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/ConnectionParams.h"

// The test rig's servers as the tests see them: addresses and passwords from the environment
// (ORVANTE_TEST_CENTRAL, ORVANTE_TEST_TILLS, ORVANTE_TEST_RIG, ORVANTE_PASSWORD,
// ORVANTE_FALLBACK_PASSWORD), the rig script's server controls, and small query helpers.
// Everything that needs a missing variable throws std::runtime_error saying which one.
namespace orv::test {

// --- where the servers are ---
std::string central();              // ORVANTE_TEST_CENTRAL, e.g. "127.0.0.1"
std::vector<std::string> tills();   // ORVANTE_TEST_TILLS split at blanks; throws when empty
bool rigControls();                 // ORVANTE_TEST_RIG is set: servers can be stopped and started
std::string password();             // ORVANTE_PASSWORD, default "4061837xq"
std::string fallbackPassword();     // ORVANTE_FALLBACK_PASSWORD, default "4061837"

// Parameter lines for root on `host`, port 3306.
db::ConnectionParams params(const std::string& host, const std::string& database = "varzelo",
                            const std::string& rootPassword = password());

// --- server controls, through scripts/rig; each throws when the script fails ---
void stopServer(const std::string& host);    // clean shutdown
void killServer(const std::string& host);    // SIGKILL, as a crash would
void pauseServer(const std::string& host);   // SIGSTOP: connections are accepted, nothing answers
void resumeServer(const std::string& host);  // SIGCONT
// Starts a stopped or killed server with its data; root's password becomes `rootPassword`.
void startServer(const std::string& host, const std::string& rootPassword = password());
// Starts a stopped server so that it reports `other`'s identity (server uuid, host name, port and
// data directory), as a server started from a disk image cloned from `other` would. Until it is
// stopped again.
void startServerWithIdentityOf(const std::string& host, const std::string& other);
// An empty "varzelo" with the fixture schema, the server running with the primary password.
void resetCentral();
void resetTill(const std::string& host);

// --- fixtures: tests/fixtures/<name>.sql ("central", "till", "sample_shop", "sample_till") ---
// The file's statements, split where a line ends in a semicolon, as the fixture files are written.
std::vector<std::string> fixtureStatements(const std::string& name);
// Runs the file's statements in `database` on `host`, as root.
void loadFixture(const std::string& host, const std::string& name,
                 const std::string& database = "varzelo");

// --- queries as root with the primary password, on "varzelo"; a fresh session per call ---
using Row = std::vector<std::optional<std::string>>;  // std::nullopt for NULL
void exec(const std::string& host, const std::string& sql);
// The first column of the only row; throws when the select returns another number of rows.
// NULL reads as "NULL".
std::string scalar(const std::string& host, const std::string& sql);
// Every row, columns in the order of the select, values in the server's text form. Columns are
// read by name, so give repeated names an alias; ":name" outside quotes is a parameter.
std::vector<Row> rows(const std::string& host, const std::string& sql);

}  // namespace orv::test
