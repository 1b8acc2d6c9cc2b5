// Times a till load by Orvante's engine against the usual tools on the same rows, round by round,
// and says whether the engine meets its targets. Run through bench/run, which starts the rig's
// servers in a private network; by hand, with ORVANTE_TEST_CENTRAL and ORVANTE_TEST_TILLS set:
//   load_bench                                the whole benchmark (ORVANTE_BENCH_ROUNDS, default 7)
//   load_bench generate                       only the shop on the central server
//   load_bench engine products|customers|products+customers|users|users-full bulk|multirow
//              [--till HOST] [--compress] [--keep|--skip]
//                                             one engine load (ORVANTE_BENCH_TRACE=1 lists its
//                                             till statements with their times on stderr); --keep
//                                             keeps fingerprints, --skip also skips unchanged tables
//   load_bench parallel N [--compress] HOST... products and customers to the tills, N at once
//   load_bench prototype [products|customers] one run of the proposed transfer
// Each engine load runs in a child process of its own, so that its peak memory can be read from
// the kernel.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/OverlapPrototype.h"
#include "bench/SampleShop.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "load/LoadRun.h"
#include "load/UnattendedRun.h"

// Declared so that posix_spawn in runChild hands each child this process's environment, which
// carries the rig's server variables every child mode reads again through Servers.
extern char** environ;

using namespace orv;
using Clock = std::chrono::steady_clock;

namespace {

// An unset variable and one set to the empty string both give the fallback, so a rounds variable
// set to "" still yields "7".
std::string env(const char* name, const std::string& fallback = "") {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

// Every mode, parent or child, builds its own Servers from the environment, so each spawned child
// throws the same error as the parent when the rig's variables are missing.
struct Servers {
    // Empty when unset; the constructor then throws before any connection is tried.
    std::string central = env("ORVANTE_TEST_CENTRAL");
    std::string till;
    std::string password = env("ORVANTE_PASSWORD", "4061837xq");

    // Only the first whitespace-separated word of the tills variable is taken: "hostA hostB" gives
    // till "hostA"; further tills reach the benchmark only through the shaped-link variable.
    Servers() {
        std::istringstream tills(env("ORVANTE_TEST_TILLS"));
        tills >> till;
        if (central.empty() || till.empty())
            throw std::runtime_error("ORVANTE_TEST_CENTRAL and ORVANTE_TEST_TILLS are not set: run bench/run");
    }
    // The central server and every till are reached with the same port, user and password; only
    // the host and, if asked, the database change.
    db::ConnectionParams params(const std::string& host, const std::string& database = "varzelo") const {
        return {"Server=" + host, "Port=3306", "Database=" + database, "User_Name=root", "Password=" + password};
    }
};

// Converts a steady_clock span to fractional seconds, the unit of every printed time and of the
// fields the children hand back.
double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// ---------------------------------------------------------------------------------------------
// Child: one engine load of one till, as the window's "Atualizar esse Caixa" runs it with only
// the chosen option ticked. Prints "seconds users_seconds path" on stdout.

// Records when each central source has been read, to time the users apart from the employees.
class TimingObserver final : public load::LoadObserver {
public:
    // Called once per central source the load reads; reads[0] is the main table's read and, for
    // the users option, reads[1] is the users' read that engineChild times from.
    void countShown(std::size_t rows) override {
        reads.push_back(Clock::now());
        if (trace) std::fprintf(stderr, "%8.3f central read, %zu rows\n", seconds(reads.back() - start), rows);
    }
    bool trace = !env("ORVANTE_BENCH_TRACE").empty();
    // Taken when the observer is built, just before engineChild takes its own start, so traced
    // times and the measured phases share nearly the same origin.
    Clock::time_point start = Clock::now();
    std::vector<Clock::time_point> reads;
};

// What an engine child is asked to do beyond its tables: another till, compression, fingerprints.
struct ChildFlags {
    std::string till;            // --till HOST, else the rig's first till
    bool compress = false;       // --compress
    bool keepFingerprints = false;  // --keep: a full load that keeps the fingerprints
    bool skipUnchanged = false;  // --skip: a load that skips what has not changed (and keeps)
};

// Parses the words after the table word and the bulk or multirow word; --till takes the next word,
// and a --till with nothing after it falls through to the unknown-option error. --skip also sets
// keepFingerprints, so "--skip" alone equals "--keep --skip".
ChildFlags childFlags(int argc, char** argv, int first) {
    ChildFlags flags;
    for (int i = first; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--till" && i + 1 < argc) flags.till = argv[++i];
        else if (a == "--compress") flags.compress = true;
        else if (a == "--keep") flags.keepFingerprints = true;
        else if (a == "--skip") flags.skipUnchanged = flags.keepFingerprints = true;
        else throw std::runtime_error("unknown engine option " + a);
    }
    return flags;
}

// Builds a LoadRequest from the table word and flags, watches every till statement through a hook,
// runs one load, and prints six space-separated fields that runChild reads back in the same order:
// total seconds, users part, till path, processor seconds, read part, write part. A failed load
// prints its messages on stderr and exits 1.
int engineChild(const std::string& what, bool multiRow, const ChildFlags& flags) {
    const Servers servers;
    // Option mapping: "products+customers" holds both words and ticks both tables; usuarios needs
    // the word to begin with "users", so "users-full" ticks it too and alone adds the full load.
    load::LoadRequest request;
    // "products", "customers", "products+customers", "users", "users-full"
    request.options = {.produtos = what.find("products") != std::string::npos,
                       .clientes = what.find("customers") != std::string::npos,
                       .usuarios = what.rfind("users", 0) == 0,
                       .cargaCompleta = what == "users-full"};
    request.central = servers.params(servers.central);
    request.tillPassword = servers.password;

    // "bulk" selects array binding on the till; "multirow" turns it off so the engine's fallback
    // path is timed instead.
    request.tillBulkBinding = !multiRow;
    request.tillCompression = flags.compress;
    request.skipUnchanged = flags.skipUnchanged;
    request.keepFingerprints = flags.keepFingerprints;

    // Kept when the hook sees no rename, no filtered delete and no transaction start among the
    // till's statements.
    std::string path = "truncate+insert";
    const bool trace = !env("ORVANTE_BENCH_TRACE").empty();
    const auto traceStart = Clock::now();
    // When the main table's array inserts end: the first till statement after the last of them.
    std::vector<std::pair<Clock::time_point, bool>> statements;  // when, and whether an insert of the main table
    // Only the exact word "products" times cadprod; every other word, "products+customers" and the
    // users words included, takes cadcliente as its main table.
    const std::string mainTable = what == "products" ? "cadprod" : "cadcliente";
    // Lowercases at most the first 60 characters of each statement, so keywords and table names
    // must appear there to be recognised. The last matching statement sets the path, except that a
    // transaction start never replaces staging+rename. The lambda captures path, statements and
    // mainTable by reference; all live in this function until the load returns.
    request.tillStatementHook = [&, trace, traceStart](std::string_view sql, std::size_t rows) {
        std::string lower(sql.substr(0, 60));
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        statements.emplace_back(Clock::now(), lower.rfind("insert into", 0) == 0 && rows > 0 &&
                                                  lower.find(mainTable) != std::string::npos);
        if (trace)
            std::fprintf(stderr, "%8.3f till %5zu %.*s\n", seconds(Clock::now() - traceStart), rows,
                         static_cast<int>(std::min<std::size_t>(sql.size(), 60)), sql.data());
        // The snapshot a load reads the till's checksum in is no replacement of its own.
        if (lower.rfind("rename table", 0) == 0) path = "staging+rename";
        else if (lower.rfind("delete from ", 0) == 0 && lower.find(" where ") != std::string::npos) path = "delta";
        else if ((lower.rfind("start transaction", 0) == 0 || lower.rfind("begin", 0) == 0) &&
                 lower.find("consistent snapshot") == std::string::npos && path != "staging+rename")
            path = "transaction";
    };

    TimingObserver observer;
    const auto start = Clock::now();
    const load::LoadResult result =
        load::loadOneTerminal({flags.till.empty() ? servers.till : flags.till, "bench"}, request, observer);
    const auto end = Clock::now();
    // Exiting 1 makes runChild in the parent throw, which stops the whole benchmark.
    if (result.outcome != load::LoadOutcome::Success) {
        for (const auto& m : result.messages) std::fprintf(stderr, "engine: %s\n", m.text.c_str());
        return 1;
    }
    // Usuários: employees, then users and profiles; the users' part runs from the users' read on.
    double usersPart = 0;
    // Zero unless the users option ran and at least two central reads were seen; the users' part
    // is measured from the second read to the end of the load.
    if (request.options.usuarios && observer.reads.size() >= 2) usersPart = seconds(end - observer.reads[1]);
    // RUSAGE_SELF covers every thread of this child, so a load's worker threads count too. User
    // and system time are summed as whole seconds plus microseconds: 1 s 400000 µs user and 0 s
    // 300000 µs system give 1.7.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // Phases of the main table: its central read, then filling and writing its rows.
    double readPart = 0, writePart = 0;
    // The read part runs from the start to the first central read. The write part runs from that
    // read to the statement just after the last main-table insert: inserts at 2.0 and 3.0 s
    // followed by a commit at 3.2 s give a write end of 3.2 s.
    if (!observer.reads.empty()) {
        readPart = seconds(observer.reads[0] - start);
        Clock::time_point writesEnd = end;
        // Walking down with i-- > 0 never wraps the unsigned index; with no statements the loop
        // does not run and the write end stays at the end of the load.
        for (std::size_t i = statements.size(); i-- > 0;)
            if (statements[i].second) {
                // When the last main-table insert is also the last statement, the end of the whole
                // load stands as the write end.
                if (i + 1 < statements.size()) writesEnd = statements[i + 1].first;
                break;
            }
        writePart = seconds(writesEnd - observer.reads[0]);
    }
    // Six fields with no labels; the parent depends on this order and on the path being a single
    // word.
    std::printf("%.6f %.6f %s %.6f %.6f %.6f\n", seconds(end - start), usersPart, path.c_str(), cpu, readPart, writePart);
    return 0;
}

// Child: products and customers to several tills at once, as `orvante load --parallel N` runs
// them. Prints the seconds of the whole run.
int parallelChild(int argc, char** argv) {
    // argv[2] is the number run at once; atoi turns a non-number into 0. Every later word is a
    // till address except --compress, which may appear anywhere among them.
    const Servers servers;
    load::UnattendedRequest request;
    request.parallel = static_cast<std::size_t>(std::atoi(argv[2]));
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--compress") == 0) request.tillCompression = true;
        else request.tills.addresses.emplace_back(argv[i]);
    }
    request.options = {.produtos = true, .clientes = true, .usuarios = false};
    request.central = servers.params(servers.central);
    request.tillPassword = servers.password;
    // A parallel run is always a full load with no fingerprints kept, so each round does the same
    // work.
    request.skipUnchanged = false;
    request.keepFingerprints = false;
    load::UnattendedObserver quiet;
    const auto start = Clock::now();
    const load::UnattendedResult result = load::runUnattended(request, quiet);
    const auto end = Clock::now();
    // Any till not reported Loaded throws; main turns that into exit 1, and the parent's runChild
    // then throws as well.
    for (const auto& till : result.tills)
        if (till.outcome != load::TillOutcome::Loaded)
            throw std::runtime_error("till " + till.terminal.ip + " not loaded: " + till.message);
    std::printf("%.6f 0 parallel 0\n", seconds(end - start));
    return 0;
}

// Child: the proposed streamed, overlapped transfer (see OverlapPrototype.h).
int prototypeChild(const std::string& what) {
    // "customers" runs the customers prototype; any other word, none included, runs products and
    // tax.
    const Servers servers;
    const double t = what == "customers"
                         ? bench::prototypeCustomers(servers.params(servers.central), servers.params(servers.till))
                         : bench::prototypeProductsAndTax(servers.params(servers.central), servers.params(servers.till));
    // Processor time of this whole child, summed the same way engineChild sums it.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.6f 0 prototype %.6f\n", t,
                static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Parent.

struct ChildRun {
    // Fields the child does not print keep their zero defaults.
    double seconds = 0;      // as the child measured it (engine) or around the process (tools)
    double usersSeconds = 0;
    std::string path;
    double cpuSeconds = 0;  // the engine process's own processor time
    double readSeconds = 0;   // engine: the main table's central read
    double writeSeconds = 0;  // engine: filling and writing the main table's rows
    // From wait4's rusage, reported by Linux in kilobytes, so dividing by 1024 gives MB.
    long peakRssKb = 0;
    // The child's whole stdout, kept for callers such as the stall measurement that parse their
    // own fields.
    std::string output;
};

// Runs argv with stdout captured; throws when it fails.
ChildRun runChild(const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const auto start = Clock::now();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end is closed at once; otherwise read would never see end of
    // file and would block after the child exits.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        throw std::runtime_error("cannot start " + args[0]);
    }
    std::string text;
    char buffer[4096];
    // The pipe is drained before waiting, so a child that writes more than the pipe holds never
    // blocks against a parent stuck in wait4.
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    rusage usage{};
    // Retries only when a signal interrupts the wait; any other error throws.
    while (wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR) throw std::runtime_error("wait4 failed");
    const auto end = Clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(args[0] + " " + (args.size() > 1 ? args[1] : "") + " " + (args.size() > 2 ? args[2] : "") +
                                 " failed; output: " + text);
    ChildRun run;
    run.seconds = seconds(end - start);
    run.peakRssKb = usage.ru_maxrss;
    run.output = text;
    std::istringstream fields(text);
    // Six fields parse for an engine child. If any extraction fails, as with the shell scripts'
    // empty output, seconds falls back to the wall time measured around the process.
    fields >> run.seconds >> run.usersSeconds >> run.path >> run.cpuSeconds >> run.readSeconds >> run.writeSeconds;
    if (!fields) run.seconds = seconds(end - start);
    return run;
}

// Children are spawned from this path. readlink does not add a terminating NUL, so the string is
// built from the returned length.
std::string selfPath() {
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) throw std::runtime_error("cannot find the benchmark's own program");
    return std::string(buffer, static_cast<std::size_t>(n));
}

// Comma-joined with no spaces: {"a","b"} gives "a,b", and an empty list gives "".
std::string joined(const std::vector<std::string>& columns) {
    std::string s;
    for (const auto& c : columns) s += (s.empty() ? "" : ",") + c;
    return s;
}

// The command-line tools' login: a client option file, so the password stays off every command line.
class ToolLogin {
public:
    // Creates a private temporary directory holding an option file, created with mode 0600, that
    // carries the password. The directory is opened to 0755 so the central server can write its
    // outfiles into it. The destructor removes the whole directory with rm -rf and only reports a
    // failure, and copying is deleted so that just one object removes it.
    explicit ToolLogin(const Servers& servers) {
        char pattern[] = "/tmp/orvante-bench.XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
        chmod(dir_.c_str(), 0755);  // the central server writes the LOAD DATA files here
        cnf_ = dir_ + "/client.cnf";
        const int fd = open(cnf_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) throw std::runtime_error("cannot write " + cnf_);
        const std::string text = "[client]\nuser=root\npassword=" + servers.password +
                                 "\nport=3306\nprotocol=tcp\ndefault-character-set=utf8mb4\n";
        if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            close(fd);
            throw std::runtime_error("cannot write " + cnf_);
        }
        close(fd);
    }
    ~ToolLogin() {
        std::string command = "rm -rf '" + dir_ + "'";
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir_.c_str());
    }
    ToolLogin(const ToolLogin&) = delete;
    ToolLogin& operator=(const ToolLogin&) = delete;

    const std::string& dir() const { return dir_; }
    // The defaults file option is placed straight after the tool's name because these clients
    // accept it only as the first option.
    std::string client(const std::string& tool) const { return tool + " --defaults-extra-file=" + cnf_; }

private:
    std::string dir_;
    std::string cnf_;
};

// One copy of a set of till tables by the engine or by a tool.
struct Job {
    // The same word is passed to the engine and prototype children and is the key of every Results
    // map.
    std::string tables;  // "products" or "customers"
    // The tables checksummed after each method to check that every method leaves the same rows.
    std::vector<std::string> tillTables;
    std::string dumpScript;
    std::string loadDataScript;
};

// The dump script empties both till tables, then pipes each central table's dump into the till
// client; only resale products ('S') are copied, matching the engine's rows. With pipefail a
// failing dump fails the script and runChild throws. The LOAD DATA script removes old files first,
// because INTO OUTFILE refuses to overwrite, then exports with the same column lists it loads
// with, so the rows line up field by field.
Job productsJob(const Servers& s, const ToolLogin& login) {
    const std::string mysql = login.client("mariadb") + " -h " + s.till + " varzelo";
    const std::string dump = login.client("mariadb-dump") + " -h " + s.central +
                             " --no-create-info --complete-insert " + bench::kDumpDatabase;
    const std::string p = login.dir() + "/cadprod.tsv";
    const std::string t = login.dir() + "/u_cadmercosul.tsv";
    return {
        "products",
        {"cadprod", "u_cadmercosul"},
        "set -eo pipefail\n" + mysql + " -e 'truncate table cadprod; truncate table u_cadmercosul'\n" + dump +
            " --where=\"revenda='S'\" cadprod | " + mysql + "\n" + dump + " u_cadmercosul | " + mysql + "\n",
        "set -eo pipefail\nrm -f " + p + " " + t + "\n" + login.client("mariadb") + " -h " + s.central +
            " varzelo -e \"select " + joined(bench::productColumns()) + " from cadprod where revenda='S' into outfile '" +
            p + "' character set utf8mb4; select " + joined(bench::taxColumns()) +
            " from u_cadmercosul into outfile '" + t + "' character set utf8mb4\"\n" + mysql +
            " --local-infile=1 -e \"truncate table cadprod; load data local infile '" + p +
            "' into table cadprod character set utf8mb4 (" + joined(bench::productColumns()) +
            "); truncate table u_cadmercosul; load data local infile '" + t +
            "' into table u_cadmercosul character set utf8mb4 (" + joined(bench::taxColumns()) + ")\"\n",
    };
}

// Same two scripts as productsJob for the single customers table, copied whole with no row filter.
Job customersJob(const Servers& s, const ToolLogin& login) {
    const std::string mysql = login.client("mariadb") + " -h " + s.till + " varzelo";
    const std::string dump = login.client("mariadb-dump") + " -h " + s.central +
                             " --no-create-info --complete-insert " + bench::kDumpDatabase;
    const std::string c = login.dir() + "/cadcliente.tsv";
    return {
        "customers",
        {"cadcliente"},
        "set -eo pipefail\n" + mysql + " -e 'truncate table cadcliente'\n" + dump + " cadcliente | " + mysql + "\n",
        "set -eo pipefail\nrm -f " + c + "\n" + login.client("mariadb") + " -h " + s.central + " varzelo -e \"select " +
            joined(bench::customerColumns()) + " from cadcliente into outfile '" + c + "' character set utf8mb4\"\n" +
            mysql + " --local-infile=1 -e \"truncate table cadcliente; load data local infile '" + c +
            "' into table cadcliente character set utf8mb4 (" + joined(bench::customerColumns()) + ")\"\n",
    };
}

// What the till holds, to show that every method left the same rows.
std::string tillContent(const Servers& s, const std::vector<std::string>& tables, const std::string& host = "") {
    // Connects anew for each call. The result holds the row count of the first table only and one
    // checksum per table, each followed by a space, for example "100000 rows, checksum 11 22 ",
    // and is compared as a plain string.
    db::Connection till;
    till.connect(s.params(host.empty() ? s.till : host));
    db::Query q(till);
    q.addSql("checksum table " + joined(tables));
    q.open();
    std::string sums;
    for (; !q.eof(); q.next()) sums += q.fieldText("Checksum") + " ";
    db::Query count(till);
    count.addSql("select count(*) as n from " + tables.front());
    count.open();
    return count.fieldText("n") + " rows, checksum " + sums;
}

// Lets a server write out the pages that the previous method left dirty, so that no method pays
// for the one before it (the rig's small buffer pool otherwise flushes them during the next load).
void settle(const Servers& s, const std::string& host) {
    // Saves three global write-back settings, raises the I/O capacities and sets the dirty-page
    // limit to 0 so the server flushes, polls the dirty-page count every 50 ms for at most 60 s,
    // then restores the saved values. When the deadline passes it carries on without an error.
    db::Connection server;
    server.connect(s.params(host));
    auto scalar = [&server](const std::string& sql) {
        db::Query q(server);
        q.addSql(sql);
        q.open();
        return q.fieldText("v");
    };
    const std::string pct = scalar("select @@global.innodb_max_dirty_pages_pct as v");
    const std::string capacity = scalar("select @@global.innodb_io_capacity as v");
    const std::string capacityMax = scalar("select @@global.innodb_io_capacity_max as v");
    // The maximum is raised before io_capacity because the server does not let io_capacity exceed
    // io_capacity_max.
    server.execute("set global innodb_io_capacity_max = 20000");
    server.execute("set global innodb_io_capacity = 20000");
    server.execute("set global innodb_max_dirty_pages_pct = 0");
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline &&
           scalar("select variable_value as v from information_schema.global_status "
                  "where variable_name = 'INNODB_BUFFER_POOL_PAGES_DIRTY'") != "0")
        usleep(50'000);
    // Restoring io_capacity before its maximum works because the saved capacity is no larger than
    // the 20000 still set as the maximum.
    server.execute("set global innodb_max_dirty_pages_pct = " + pct);
    server.execute("set global innodb_io_capacity = " + capacity);
    server.execute("set global innodb_io_capacity_max = " + capacityMax);
}

// The first three fields of /proc/loadavg: the 1-, 5- and 15-minute averages.
std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// Takes a copy so the caller's round order stays untouched. An empty list gives 0; an even count
// averages the middle two: {3,1,4,2} sorts to 1,2,3,4 and gives 2.5.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// kMethods is the count of the real methods; it sizes the arrays in Results and drives the order
// rotation in parent.
enum Method { kEngine, kDump, kLoadData, kEngineMultiRow, kPrototype, kMethods };
// Indexed by Method, so the order must match the enum.
constexpr const char* kMethodNames[kMethods] = {"engine", "dump|mysql", "LOAD DATA", "engine multi-row",
                                                "proposal"};

struct Results {
    // One map per method, keyed by the job word, holding one entry per run in the order the runs
    // happened.
    std::map<std::string, std::vector<double>> times[kMethods];
    std::map<std::string, std::vector<long>> rssKb[kMethods];
    std::map<std::string, std::vector<double>> cpu[kMethods];
    std::map<std::string, std::vector<double>> read[kMethods];
    std::map<std::string, std::vector<double>> write[kMethods];
    // Set by whichever method first runs a job; in round 0 that is the engine, because the
    // rotation starts at index 0.
    std::map<std::string, std::string> reference;  // the till's content after the first method
    std::vector<std::string> mismatches;
    std::string enginePath;
    std::string multiRowPath;
};

// Settles both servers so no method pays for the previous one's dirty pages, runs the method,
// records its numbers, then checksums the till and compares it with the job's reference.
void runMethod(Method m, const Job& job, const Servers& s, const std::string& self, Results& results) {
    settle(s, s.central);
    settle(s, s.till);
    ChildRun run;
    switch (m) {
    case kEngine:
    case kEngineMultiRow:
        run = runChild({self, "engine", job.tables, m == kEngine ? "bulk" : "multirow"});
        (m == kEngine ? results.enginePath : results.multiRowPath) = run.path;
        break;
    case kDump: run = runChild({"/bin/bash", "-c", job.dumpScript}); break;
    case kLoadData: run = runChild({"/bin/bash", "-c", job.loadDataScript}); break;
    case kPrototype: run = runChild({self, "prototype", job.tables}); break;
    default: break;
    }
    results.times[m][job.tables].push_back(run.seconds);
    results.rssKb[m][job.tables].push_back(run.peakRssKb);
    results.cpu[m][job.tables].push_back(run.cpuSeconds);
    results.read[m][job.tables].push_back(run.readSeconds);
    results.write[m][job.tables].push_back(run.writeSeconds);
    const auto content = tillContent(s, job.tillTables);
    // emplace leaves an existing entry alone; first is true only for the first method to run the
    // job.
    auto [it, first] = results.reference.emplace(job.tables, content);
    if (!first && it->second != content)
        results.mismatches.push_back(std::string(kMethodNames[m]) + " " + job.tables + ": " + content + " vs " + it->second);
}

// ---------------------------------------------------------------------------------------------
// Scale: repeat loads that skip what has not changed, compression and several tills on shaped
// links (bench/links), and the peak memory of a million-row shop.

struct Target {
    // A target passes when value <= limit; the unit is printed after both numbers.
    std::string what;
    double value;
    double limit;
    const char* unit;
};

// The shaped tills bench/run started: their addresses, in link order.
std::vector<std::string> linkAddresses() {
    std::vector<std::string> addresses;
    std::istringstream links(env("ORVANTE_BENCH_LINKS"));
    for (std::string entry; links >> entry;) addresses.push_back(entry.substr(0, entry.find(':')));
    return addresses;
}

// Throws on a nonzero exit, so every later shaped-link measurement depends on this script
// succeeding.
void setLinkRate(const std::string& rate) {
    const std::string command = env("ORVANTE_BENCH_LINKS_SCRIPT") + " rate " + rate;
    if (std::system(command.c_str()) != 0) throw std::runtime_error("cannot set the links to " + rate);
}

std::vector<double> secondsOf(const std::vector<ChildRun>& runs) {
    std::vector<double> v;
    for (const auto& r : runs) v.push_back(r.seconds);
    return v;
}

// Prints every round's seconds in run order, then their median.
void printRuns(const char* name, const std::vector<ChildRun>& runs) {
    std::printf("  %-44s", name);
    for (const auto& r : runs) std::printf(" %7.3f", r.seconds);
    std::printf("   median %.3f s\n", median(secondsOf(runs)));
}

// The tables a "products+customers" load writes; tillContent counts rows of cadprod only, because
// it comes first.
const std::vector<std::string> kLoadedTables{"cadprod", "u_cadmercosul", "cadcliente"};

// Runs each CHECKSUM TABLE in turn on one connection and sums their times, giving the time the
// checks take one after another on that server.
double checksumSeconds(const Servers& s, const std::string& host, const std::vector<std::string>& tables) {
    db::Connection server;
    server.connect(s.params(host));
    double total = 0;
    for (const std::string& table : tables) {
        const auto started = Clock::now();
        server.execute("checksum table " + table);
        total += seconds(Clock::now() - started);
    }
    return total;
}

// 1 % of the products for resale get a new price, and a few are removed and added, differently
// each round.
void changeOnePercent(const Servers& s, int round) {
    db::Connection central;
    central.connect(s.params(s.central));
    const std::string r = std::to_string(round);
    central.execute("update cadprod set punit = punit + 0.01 where revenda = 'S' and codprod % 100 = " + r);
    central.execute("delete from cadprod where revenda = 'S' and codprod % 9973 = " + std::to_string(round + 50));
    central.execute("insert into cadprod (codprod, descricao, punit, revenda) select m.top + seq, concat('NOVO ', seq), 1.00, 'S'"
                    " from seq_1_to_10, (select max(codprod) as top from cadprod) as m");
}

// Takes the till's content at entry as the reference, so the till must already hold a full
// products+customers load. Runs the repeat-load, shaped-link, parallel and 1 % delta scenarios,
// pushing ratio targets and any content mismatch; with no shaped links it stops after the loopback
// repeat.
void scaleScenarios(const Servers& s, const std::string& self, int rounds, std::vector<Target>& targets,
                    std::vector<std::string>& mismatches) {
    const std::string reference = tillContent(s, kLoadedTables);
    std::printf("\nScale (products+tax and customers in one load; seconds per round)\n");

    // A repeat load of a till that already holds the central rows.
    std::vector<ChildRun> full, repeat;
    for (int r = 0; r < rounds; ++r) {
        settle(s, s.central);
        settle(s, s.till);
        // --keep stores fingerprints, so the --skip load that follows can see that nothing has
        // changed.
        full.push_back(runChild({self, "engine", "products+customers", "bulk", "--keep"}));
        settle(s, s.till);
        repeat.push_back(runChild({self, "engine", "products+customers", "bulk", "--skip"}));
    }
    if (tillContent(s, kLoadedTables) != reference) mismatches.push_back("after the repeat loads");
    printRuns("full load, keeping fingerprints", full);
    printRuns("repeat load, nothing changed", repeat);
    std::printf("  the repeat's path on the till: %s (a skipped table is neither staged nor renamed)\n",
                repeat.back().path.c_str());
    // Where the repeat's time goes: a CHECKSUM TABLE of each table on both servers (run side by
    // side by the load), the rest being sessions, definitions and the kept fingerprints.
    std::vector<double> centralSums, tillSums;
    // Measured apart from the loads to split the repeat's median: the longer of the two sums
    // stands for the checks the load runs side by side, and the remainder is reported as the rest.
    for (int r = 0; r < rounds; ++r) {
        centralSums.push_back(checksumSeconds(s, s.central, kLoadedTables));
        tillSums.push_back(checksumSeconds(s, s.till, kLoadedTables));
    }
    std::printf("  the repeat's parts: CHECKSUM TABLE of the three tables %.3f s on the central server, %.3f s on the "
                "till (side by side: %.3f s), the rest %.3f s\n",
                median(centralSums), median(tillSums), std::max(median(centralSums), median(tillSums)),
                median(secondsOf(repeat)) - std::max(median(centralSums), median(tillSums)));
    // Ratio of medians: a repeat at 0.4 s against a full load at 10 s gives 0.04, which passes
    // 0.05.
    targets.push_back({"repeat load, nothing changed / full load", median(secondsOf(repeat)) / median(secondsOf(full)), 0.05, ""});
    if (median(secondsOf(repeat)) > 0.05 * median(secondsOf(full)))
        std::printf("  why above 0.05: proving the till's tables unchanged takes a CHECKSUM TABLE, a full scan of each on the "
                    "till (%.3f s), and the central one as long (%.3f s);\n  side by side on this machine's 2 cores they "
                    "alone are %.3f of the full load's %.3f s\n",
                    median(tillSums), median(centralSums), std::max(median(centralSums), median(tillSums)) / median(secondsOf(full)),
                    median(secondsOf(full)));

    const auto links = linkAddresses();
    if (links.empty()) {
        std::printf("  shaped links: none (bench/run starts them)\n");
        return;
    }
    // At most three rounds per shaped scenario, however many rounds the main benchmark runs.
    const int linkRounds = std::min(rounds, 3);
    // Sets the rate once, then runs linkRounds full loads to the first shaped till, settling only
    // the central server before each.
    auto overLink = [&](const std::string& rate, bool compress) {
        setLinkRate(rate);
        std::vector<ChildRun> runs;
        for (int r = 0; r < linkRounds; ++r) {
            std::vector<std::string> args{self, "engine", "products+customers", "bulk", "--till", links[0]};
            if (compress) args.push_back("--compress");
            settle(s, s.central);
            runs.push_back(runChild(args));
        }
        return runs;
    };
    const auto plain10 = overLink("10mbit", false);
    const auto compressed10 = overLink("10mbit", true);
    const auto plain100 = overLink("100mbit", false);
    const auto compressed100 = overLink("100mbit", true);
    // Only the first shaped till is compared, once all four link scenarios have written to it.
    if (tillContent(s, kLoadedTables, links[0]) != reference) mismatches.push_back("shaped till " + links[0]);
    printRuns("10 Mbit link, uncompressed", plain10);
    printRuns("10 Mbit link, compressed", compressed10);
    printRuns("100 Mbit link, uncompressed", plain100);
    printRuns("100 Mbit link, compressed", compressed100);
    targets.push_back({"10 Mbit: compressed / uncompressed", median(secondsOf(compressed10)) / median(secondsOf(plain10)), 0.5, ""});

    // Needs four shaped tills. A ratio under 1.5 means four tills at once take less than one and a
    // half times one till.
    if (links.size() >= 4) {
        setLinkRate("100mbit");
        std::vector<ChildRun> one, four;
        for (int r = 0; r < linkRounds; ++r) {
            settle(s, s.central);
            one.push_back(runChild({self, "parallel", "1", links[0]}));
            settle(s, s.central);
            four.push_back(runChild({self, "parallel", "4", links[0], links[1], links[2], links[3]}));
        }
        // Each of the four tills must hold the reference rows after the parallel runs.
        for (std::size_t i = 0; i < 4; ++i)
            if (tillContent(s, kLoadedTables, links[i]) != reference) mismatches.push_back("parallel till " + links[i]);
        printRuns("100 Mbit: one till alone", one);
        printRuns("100 Mbit: four tills, --parallel 4", four);
        targets.push_back({"4 tills on 100 Mbit, --parallel 4 / one till", median(secondsOf(four)) / median(secondsOf(one)), 1.5, ""});
    }

    // Last: it changes the central products. A full load of the shaped till, 1 % of the products
    // changed, then a load that sends only the changed ranges. Between the two, a repeat load with
    // nothing changed, as a shop's tills see it: behind a link, not on the loopback.
    setLinkRate("100mbit");
    std::vector<ChildRun> fullOverLink, repeatOverLink, changedOverLink;
    // Each round changes the central products before its last load, so the next round's full load
    // starts from rows that differ from the reference again.
    for (int r = 0; r < linkRounds; ++r) {
        settle(s, s.central);
        fullOverLink.push_back(runChild({self, "engine", "products+customers", "bulk", "--till", links[0], "--keep"}));
        settle(s, s.central);
        repeatOverLink.push_back(runChild({self, "engine", "products+customers", "bulk", "--till", links[0], "--skip"}));
        changeOnePercent(s, r);
        settle(s, s.central);
        changedOverLink.push_back(runChild({self, "engine", "products+customers", "bulk", "--till", links[0], "--skip"}));
    }
    // The till holds what a full load gives: the loopback till, loaded in full, compared.
    settle(s, s.till);
    // The central rows no longer match the reference, so the loopback till is loaded in full to
    // give the content the delta-loaded shaped till must equal.
    runChild({self, "engine", "products+customers", "bulk"});
    const std::string fullContent = tillContent(s, kLoadedTables);
    const std::string changedContent = tillContent(s, kLoadedTables, links[0]);
    if (changedContent != fullContent) mismatches.push_back("after the 1 % delta: " + changedContent + " vs a full load " + fullContent);
    printRuns("100 Mbit: full load, keeping fingerprints", fullOverLink);
    printRuns("100 Mbit: repeat load, nothing changed", repeatOverLink);
    printRuns("100 Mbit: 1 % of the products changed", changedOverLink);
    std::printf("  the changed load's path on the till: %s; till after it %s the full load's (%s)\n",
                changedOverLink.back().path.c_str(), changedContent == fullContent ? "equals" : "DIFFERS from",
                changedContent.c_str());
    targets.push_back({"100 Mbit: repeat load, nothing changed / full load",
                       median(secondsOf(repeatOverLink)) / median(secondsOf(fullOverLink)), 0.05, ""});
    targets.push_back({"100 Mbit: 1 % of the products changed / full load",
                       median(secondsOf(changedOverLink)) / median(secondsOf(fullOverLink)), 0.2, ""});
}

// The client's peak memory must not grow with the tables.
void millionRows(const Servers& s, const std::string& self, std::vector<Target>& targets) {
    db::Connection central;
    central.connect(s.params(s.central));
    bench::ShopSize size;
    size.products = 1'000'000;
    size.customers = 1'000'000;
    const auto started = Clock::now();
    const auto shop = bench::generateShop(central, size);
    const double generated = seconds(Clock::now() - started);
    central.disconnect();
    settle(s, s.central);
    settle(s, s.till);
    // A failed load throws here and ends the benchmark, as any failed child does.
    const ChildRun run = runChild({self, "engine", "products+customers", "bulk"});
    const double mb = static_cast<double>(run.peakRssKb) / 1024.0;
    std::printf("\nA million-row shop (%zu products for resale, %zu customers; generated in %.0f s): one load of "
                "both took %.1f s, peak RSS %.1f MB\n",
                shop.resaleProducts, size.customers, generated, run.seconds, mb);
    targets.push_back({"peak RSS, 1,000,000 products + 1,000,000 customers", mb, 40, " MB"});
}

std::string verdict(bool pass) {
    return pass ? "PASS" : "MISS";
}

// For profiling by hand: the shop only, then "load_bench engine products bulk" and so on.
int generateOnly() {
    const Servers s;
    db::Connection central;
    central.connect(s.params(s.central));
    bench::generateShop(central, bench::ShopSize{});
    return 0;
}

// Generates the default shop, prints its sizes, then either runs only the scale scenarios or runs
// every method against both jobs for the set number of rounds, followed by the users loads, the
// stall program, the report, the scale scenarios and the million-row shop. Exits 0 when every
// target passes and no content differs, 2 otherwise.
int parent() {
    const Servers s;
    // At least three rounds: a value of 1, or a non-number that atoi reads as 0, gives 3. That
    // keeps every method's vectors non-empty for max_element below.
    const int rounds = std::max(3, std::atoi(env("ORVANTE_BENCH_ROUNDS", "7").c_str()));
    const std::string self = selfPath();

    db::Connection central;
    central.connect(s.params(s.central));
    std::printf("Generating the shop on the central server %s ...\n", s.central.c_str());
    std::fflush(stdout);
    // Default sizes, the same ones generateShop is given, so the printed counts describe the
    // generated shop.
    const bench::ShopSize size;
    const auto genStart = Clock::now();
    const auto shop = bench::generateShop(central, size);
    db::Query version(central);
    version.addSql("select version() as v");
    version.open();
    std::printf("  %zu products (%zu for resale, %.0f bytes of copied text a row), %zu tax rows (%.0f bytes), "
                "%zu customers (%.0f bytes),\n  %zu employees, %zu users, %zu profiles; generated in %.1f s\n",
                size.products, shop.resaleProducts, shop.productRowBytes, size.taxRows, shop.taxRowBytes,
                size.customers, shop.customerRowBytes, size.employees, size.users, size.profiles,
                seconds(Clock::now() - genStart));
    // ORVANTE_BENCH_BUILD_TYPE must be defined by the build as a string literal, or this line does
    // not compile.
    std::printf("Servers: MariaDB %s, central %s, till %s (rig settings); build %s; %ld cores; %d rounds\n\n",
                version.fieldText("v").c_str(), s.central.c_str(), s.till.c_str(), ORVANTE_BENCH_BUILD_TYPE,
                sysconf(_SC_NPROCESSORS_ONLN), rounds);
    central.disconnect();
    std::printf("Machine load average at the start: %s\n", loadAverage().c_str());

    // ORVANTE_BENCH_ONLY=scale: the scale rows alone, while working on them.
    if (env("ORVANTE_BENCH_ONLY") == "scale") {
        // Loads the till in full first, because scaleScenarios takes the till's current content as
        // its reference.
        runChild({self, "engine", "products+customers", "bulk"});
        std::vector<Target> scaleTargets;
        std::vector<std::string> mismatches;
        scaleScenarios(s, self, rounds, scaleTargets, mismatches);
        if (env("ORVANTE_BENCH_MILLION", "1") != "0") millionRows(s, self, scaleTargets);
        std::printf("\nTargets (load average now %s)\n", loadAverage().c_str());
        for (const auto& m : mismatches) std::printf("Till content DIFFERS %s\n", m.c_str());
        bool all = mismatches.empty();
        for (const auto& t : scaleTargets) {
            all = all && t.value <= t.limit;
            std::printf("  %-52s %8.3f%s <= %.2f%s  %s\n", t.what.c_str(), t.value, t.unit, t.limit, t.unit,
                        verdict(t.value <= t.limit).c_str());
        }
        // Same exit codes as the full benchmark: 0 when all pass, 2 otherwise.
        return all ? 0 : 2;
    }

    // Lives until parent returns, so the option file and the outfile directory remain for every
    // shell script and are removed only at the end.
    const ToolLogin login(s);
    const Job jobs[] = {productsJob(s, login), customersJob(s, login)};
    Results results;
    std::map<std::string, std::vector<double>> users;
    // The rotation (r + k) % kMethods changes the order each round: round 0 runs engine, dump,
    // LOAD DATA, multi-row, proposal, and round 1 starts with dump and ends with the engine, so
    // over five rounds each method holds each position once.
    for (int r = 0; r < rounds; ++r) {
        for (const Job& job : jobs)
            for (int k = 0; k < kMethods; ++k) {
                const auto m = static_cast<Method>((r + k) % kMethods);
                runMethod(m, job, s, self, results);
            }
        settle(s, s.till);
        // Incremental users first, then the full users load, each after the till settles. "option"
        // records the incremental run's whole time, employees included.
        const auto incremental = runChild({self, "engine", "users", "bulk"});
        settle(s, s.till);
        const auto full = runChild({self, "engine", "users-full", "bulk"});
        users["incremental"].push_back(incremental.usersSeconds);
        users["full"].push_back(full.usersSeconds);
        users["option"].push_back(incremental.seconds);
        std::printf("round %d/%d done\n", r + 1, rounds);
        std::fflush(stdout);
    }

    std::printf("Machine load average at the end: %s (other work on the machine slows every method alike, not evenly)\n",
                loadAverage().c_str());
    // The event-loop stall: a full single-terminal load on the window's worker thread.
    const std::string stallProgram = self.substr(0, self.rfind('/') + 1) + "load_stall";
    std::vector<double> stallMax, stallP99, idleMax, stallLoad;
    const bool stallMeasured = access(stallProgram.c_str(), X_OK) == 0;
    for (int r = 0; stallMeasured && r < 3; ++r) {
        settle(s, s.central);
        settle(s, s.till);
        std::istringstream fields(runChild({stallProgram}).output);
        // This local seconds hides the seconds() function for the rest of the loop body.
        double longest = 0, p99 = 0, idle = 0, seconds = 0;
        fields >> longest >> p99 >> idle >> seconds;
        stallMax.push_back(longest);
        stallP99.push_back(p99);
        idleMax.push_back(idle);
        stallLoad.push_back(seconds);
    }

    std::printf("\nMedian of %d rounds (methods alternate their order each round); seconds\n", rounds);
    std::printf("%-14s %10s %12s %12s %12s %12s %12s %14s\n", "tables", "engine", "dump|mysql", "LOAD DATA",
                "eng/dump", "eng/LOADDATA", "multi-row", "multi-row/dump");
    struct Row {
        std::string name;
        double engine, dump, loadData, multiRow;
    };
    std::vector<Row> table;
    // Rows follow the jobs' order, products then customers, so table[j] matches jobs[j] in the
    // proposal lines below.
    for (const Job& job : jobs) {
        Row row{job.tables, median(results.times[kEngine][job.tables]), median(results.times[kDump][job.tables]),
                median(results.times[kLoadData][job.tables]), median(results.times[kEngineMultiRow][job.tables])};
        std::printf("%-14s %10.3f %12.3f %12.3f %12.3f %12.3f %12.3f %14.3f\n",
                    (job.tables == "products" ? "products+tax" : "customers"), row.engine, row.dump, row.loadData,
                    row.engine / row.dump, row.engine / row.loadData, row.multiRow, row.multiRow / row.dump);
        table.push_back(row);
    }
    // Both of the till's paths are bound by its server's inserts; the dump target is out of reach
    // wherever the server's own bulk path is not at least twice as fast as the dump's statements.
    for (const Row& row : table) {
        // For dump 10 s, LOAD DATA 6 s and engine 7 s it prints 0.600, then 0.5*10/6 = 0.833 as
        // the needed engine/LOAD DATA, against the actual 7/6 = 1.167.
        if (row.engine <= 0.5 * row.dump) continue;
        std::printf("Why %s / dump|mysql is above 0.5: LOAD DATA LOCAL, the till server's own bulk path, takes %.3f "
                    "of dump|mysql here;\n  0.5 would need the engine at %.3f of LOAD DATA LOCAL, where it is at %.3f\n",
                    row.name == "products" ? "products+tax" : "customers", row.loadData / row.dump,
                    0.5 * row.dump / row.loadData, row.engine / row.loadData);
    }
    std::printf("\nEvery round, seconds (in the order run)\n");
    for (const Job& job : jobs)
        for (int m = 0; m < kMethods; ++m) {
            if (results.times[m][job.tables].empty()) continue;
            std::printf("  %-10s %-17s", job.tables.c_str(), kMethodNames[m]);
            for (double t : results.times[m][job.tables]) std::printf(" %7.3f", t);
            std::printf("\n");
        }
    const auto& rss = results.rssKb[kEngine]["products"];
    // The maximum over all rounds, not the median, since the target is a ceiling on memory.
    const double peakMb = static_cast<double>(*std::max_element(rss.begin(), rss.end())) / 1024.0;
    const auto& rssCustomers = results.rssKb[kEngine]["customers"];
    const double peakCustomersMb =
        static_cast<double>(*std::max_element(rssCustomers.begin(), rssCustomers.end())) / 1024.0;
    std::printf("\nEngine replacement path (LoadRequest's default, as seen on the till): %s; multi-row runs: %s\n",
                results.enginePath.c_str(), results.multiRowPath.c_str());
    std::printf("Engine peak RSS (whole client process, max of %d rounds): products+tax %.1f MB, customers %.1f MB\n",
                rounds, peakMb, peakCustomersMb);
    std::printf("Proposal for load/ (bench/OverlapPrototype: central rows streamed from one snapshot, each batch written "
                "on a second thread\n  while the next is filled; not the engine):\n");
    for (std::size_t j = 0; j < std::size(jobs); ++j) {
        const auto& name = jobs[j].tables;
        const auto& rssProposal = results.rssKb[kPrototype][name];
        const double t = median(results.times[kPrototype][name]);
        std::printf("  %-13s %.3f s, / dump|mysql %.3f, / LOAD DATA %.3f, peak RSS %.1f MB\n",
                    name == "products" ? "products+tax" : "customers", t, t / table[j].dump, t / table[j].loadData,
                    static_cast<double>(*std::max_element(rssProposal.begin(), rssProposal.end())) / 1024.0);
    }
    for (const Job& job : jobs) {
        const auto& totals = results.times[kEngine][job.tables];
        const auto& reads = results.read[kEngine][job.tables];
        const auto& writes = results.write[kEngine][job.tables];
        std::vector<double> rest;
        // Each round's remainder is computed before taking medians, so the three printed medians
        // need not add up to the median total.
        for (std::size_t i = 0; i < totals.size(); ++i) rest.push_back(totals[i] - reads[i] - writes[i]);
        // Products stream from the central server while their batches are written, so their "opening"
        // is the count alone; customers are read whole before any is written.
        std::printf("Engine %s, where the time goes (medians): opening %s %.3f s, then reading, filling and "
                    "writing the rows %.3f s, the rest %.3f s\n",
                    job.tables == "products" ? "products+tax" : "customers",
                    job.tables == "products" ? "the products" : "the customers", median(reads), median(writes),
                    median(rest));
    }
    std::printf("Engine client processor time (median): products+tax %.3f s, customers %.3f s; multi-row %.3f s, %.3f s\n",
                median(results.cpu[kEngine]["products"]), median(results.cpu[kEngine]["customers"]),
                median(results.cpu[kEngineMultiRow]["products"]), median(results.cpu[kEngineMultiRow]["customers"]));
    std::printf("Usuários option (%zu employees, %zu users, %zu profiles): %.3f s; users+profiles alone: "
                "%.3f s (insert refused, then update), %.3f s with Carga Completa\n",
                size.employees, size.users, size.profiles, median(users["option"]), median(users["incremental"]),
                median(users["full"]));
    if (stallMeasured)
        std::printf("Event-loop stall (load_stall: a full single-terminal load, every option, on the window's worker "
                    "thread; 5 ms timer on the\n  window's thread; median of 3): longest wait %.1f ms, 99th percentile "
                    "%.1f ms; idle longest wait %.1f ms; the load took %.2f s\n",
                    median(stallMax), median(stallP99), median(idleMax), median(stallLoad));
    else
        std::printf("Event-loop stall: not measured (load_stall was not built)\n");
    // Lists each job's reference content when every method matched; otherwise prints each
    // mismatch.
    if (results.mismatches.empty()) {
        std::printf("Till content: identical after every method (");
        for (const auto& [name, content] : results.reference) std::printf(" %s: %s;", name.c_str(), content.c_str());
        std::printf(" )\n");
    } else {
        for (const auto& m : results.mismatches) std::printf("Till content DIFFERS: %s\n", m.c_str());
    }

    std::vector<Target> scaleTargets;
    // Scale mismatches are added to the same list, so they also turn the final result into a miss.
    scaleScenarios(s, self, rounds, scaleTargets, results.mismatches);
    // Last: it replaces the central shop.
    if (env("ORVANTE_BENCH_MILLION", "1") != "0") millionRows(s, self, scaleTargets);
    // Every method mismatch contains ': ' and was printed above; this prints only later entries
    // with no colon in them.
    for (const auto& m : results.mismatches)
        if (m.find(':') == std::string::npos) std::printf("Till content DIFFERS %s\n", m.c_str());

    std::printf("\nTargets\n");
    // Starts from whether all tills matched, so any content difference fails the run even when
    // every timing passes.
    bool all = results.mismatches.empty();
    auto target = [&all](const std::string& what, double value, double limit, const char* unit) {
        const bool pass = value <= limit;
        all = all && pass;
        std::printf("  %-52s %8.3f%s <= %.2f%s  %s\n", what.c_str(), value, unit, limit, unit, verdict(pass).c_str());
    };
    for (const auto& row : table) {
        const std::string name = row.name == "products" ? "products+tax" : "customers";
        target(name + ": engine / dump|mysql", row.engine / row.dump, 0.5, "");
        target(name + ": engine / LOAD DATA LOCAL", row.engine / row.loadData, 1.0, "");
        target(name + ": multi-row fallback / dump|mysql", row.multiRow / row.dump, 1.0, "");
    }
    // The same product peak is checked against two limits, 100 MB and the stricter 40 MB.
    target("peak RSS, 100,000-product load", peakMb, 100, " MB");
    target("peak RSS, 100,000 products (streamed)", peakMb, 40, " MB");
    target("peak RSS, 50,000 customers (streamed)", peakCustomersMb, 40, " MB");
    for (const auto& t : scaleTargets) target(t.what, t.value, t.limit, t.unit);
    // The window must never stall longer than 50 ms during a run.
    if (stallMeasured)
        target("event-loop stall during a run, longest wait", median(stallMax), 50, " ms");
    // 2 marks a completed run that missed a target; 1 is left for errors, from main.
    return all ? 0 : 2;
}

}  // namespace

// Dispatches on the first word: prototype defaults to products, engine needs the table word and
// the bulk or multirow word, parallel needs a count, generate builds the shop only. Any other
// word, or none, runs the whole benchmark. An exception prints on stderr and exits 1, which a
// parent's runChild treats as a failed child.
int main(int argc, char** argv) {
    try {
        if (argc >= 2 && std::strcmp(argv[1], "prototype") == 0) return prototypeChild(argc >= 3 ? argv[2] : "products");
        if (argc >= 4 && std::strcmp(argv[1], "engine") == 0)
            return engineChild(argv[2], std::strcmp(argv[3], "multirow") == 0, childFlags(argc, argv, 4));
        if (argc >= 3 && std::strcmp(argv[1], "parallel") == 0) return parallelChild(argc, argv);
        if (argc >= 2 && std::strcmp(argv[1], "generate") == 0) return generateOnly();
        return parent();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "load_bench: %s\n", e.what());
        return 1;
    }
}
