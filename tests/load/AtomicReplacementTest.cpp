/*
 * Checks how a load replaces till tables. The common path fills an orvante_carga_ staging table in
 * batches and swaps it in with one rename, while tables with triggers, system versioning or a
 * foreign key pointing at them are replaced without a rename, and a MyISAM table with a trigger is
 * truncated directly. The fixture logs each statement sent to the till in sent and the observer
 * collects progress and captions, so tests compare the statement sequence as well as the final
 * rows. Fault cases inject a refused row, a killed server or a stop through tillStatementHook,
 * then require the old rows to survive and the next load to succeed.
 */
#include <algorithm>
#include <atomic>
#include <set>
#include <stop_token>
#include <thread>

#include "db/Error.h"
#include "db/Query.h"
#include "load/AtomicReplacement.h"
#include "tests/load/LoadFixture.h"
#include "tests/support/Rig.h"

namespace orv::load::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Option sets that each select one group of tables; usersOnly also chooses a full load, which
// stages and renames, or an in-place load, which inserts and updates the live tables.
const LoadOptions kProductsOnly{.produtos = true, .clientes = false, .usuarios = false};
const LoadOptions kCustomersOnly{.produtos = false, .clientes = true, .usuarios = false};
LoadOptions usersOnly(bool cargaCompleta) {
    return {.produtos = false, .clientes = false, .usuarios = true, .cargaCompleta = cargaCompleta};
}

// Loads with the default replacement. Tests that change a till's schema (constraints, triggers,
// engines, foreign keys) mark it, and the till gets its fixture schema back afterwards.
class AtomicReplacementTest : public LoadFixture {
protected:
    void SetUp() override {
        // Cleared before the base SetUp, so each test loads with the default replacement unless
        // its request names another.
        replacement = nullptr;
        LoadFixture::SetUp();
    }

    void TearDown() override {
        // Only a till marked through tillToChange is reset to its fixture schema.
        if (schemaChanged_) resetTill(till(0));
    }

    Sql tillToChange() {
        // The mark is set before any change is made, so even a test that fails midway gets its
        // schema restored.
        schemaChanged_ = true;
        return Sql(till(0));
    }

    void addProductsForResale(std::size_t count) {
        if (count == 0) return;
        // MariaDB's seq_1_to_N table yields codprod 1 to count, each marked 'S' for resale; a
        // count of 0 sends no statement.
        Sql(centralHost())
            .run("insert into cadprod (codprod, descricao, revenda) select seq, concat('PRODUTO ', seq), 'S'"
                 " from seq_1_to_" +
                 std::to_string(count));
    }

    // The till's tables that carry the names the load gives its own.
    std::vector<std::string> loadTables() {
        // Any leftover staging (orvante_carga_) or retired (orvante_antiga_) table shows up here;
        // an empty list means the load removed its own tables.
        return Sql(till(0)).column(
            "select table_name from information_schema.tables where table_schema = database()"
            " and table_name like 'orvante%' order by table_name");
    }

    // Ordered by the first column, so snapshots taken before and after compare regardless of
    // storage order.
    Rows tillRows(const std::string& table) { return Sql(till(0)).rows("select * from " + table + " order by 1"); }

    // Counts the logged till statements that begin with prefix.
    std::size_t countSent(std::string_view prefix) const { return sentStartingWith(prefix).size(); }

private:
    bool schemaChanged_ = false;
};

// products is the number of central resale rows; batches lists the row count expected in each
// staging insert.
struct BatchCase {
    std::size_t products;
    std::vector<std::size_t> batches;
};

void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.products << " products"; }

class AtomicBatchTest : public AtomicReplacementTest, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(AtomicBatchTest, ProductsGoInTheSameBatchesIntoAStagingTableSwappedInAtTheEnd) {
    const BatchCase& c = GetParam();
    addProductsForResale(c.products);
    // A product not for resale, which must never reach the till.
    Sql(centralHost()).run("insert into cadprod (codprod, descricao, revenda) values (999999, 'SO NA LOJA', 'N')");
    Sql t(till(0));
    // Old till rows that the replacement must discard; u_cadmercosul must end up empty as well.
    t.run("insert into cadprod (codprod, descricao) values (777777, 'VELHO')");
    t.run("insert into u_cadmercosul (CodNCM, NomeNCM) values ('00000000', 'VELHA')");

    const LoadResult result = loadAllTerminals(request({till(0)}, kProductsOnly), observer);

    ASSERT_EQ(result.outcome, LoadOutcome::Success);
    std::vector<Sent> products;
    // Statements before the first one naming u_cadmercosul all belong to the products table.
    for (const Sent& s : sent) {
        if (s.sql.find("u_cadmercosul") != std::string::npos) break;
        products.push_back(s);
    }
    if (c.products == 0) {
        // With no resale product nothing is sent for cadprod, and the till keeps its old row.
        EXPECT_TRUE(products.empty()) << products.front().sql;
        EXPECT_EQ(t.column("select codprod from cadprod"), std::vector<std::string>{"777777"});
    } else {
        std::vector<Sent> expected{{"create table orvante_carga_cadprod like cadprod", 1}};
        // One staging insert per expected batch, each with its row count.
        for (std::size_t rows : c.batches) expected.push_back({productInsert("orvante_carga_cadprod"), rows});
        // The rename waits at most 2 s for the table lock, then the session's lock wait goes back
        // to its default.
        expected.insert(expected.end(),
                        {{"set session lock_wait_timeout = 2", 1},
                         {"rename table cadprod to orvante_antiga_cadprod, orvante_carga_cadprod to cadprod", 1},
                         {"drop table orvante_antiga_cadprod", 1},
                         {"set session lock_wait_timeout = default", 1}});
        EXPECT_EQ(products, expected);
        EXPECT_EQ(t.count("cadprod"), c.products);
        // Neither the till's old row nor the non-resale product remains.
        EXPECT_EQ(t.value("select count(*) from cadprod where codprod in (777777, 999999)"), "0");
    }
    EXPECT_EQ(t.count("u_cadmercosul"), 0u);
    // recordRanges holds the product total, then 0 for the following table; progress is reported
    // once per product.
    EXPECT_EQ(observer.recordRanges, (std::vector<std::size_t>{c.products, 0}));
    EXPECT_EQ(observer.counts.front(), c.products);
    EXPECT_EQ(observer.recordProgressCalls, c.products);
    EXPECT_EQ(observer.recordPosition, c.products);
    EXPECT_TRUE(loadTables().empty());
}

// The first batch holds 4999 rows and later ones 5000, so 5000 products split as 4999 + 1 and
// 12000 as 4999 + 5000 + 2001.
INSTANTIATE_TEST_SUITE_P(Sizes, AtomicBatchTest,
                         ::testing::Values(BatchCase{0, {}}, BatchCase{4999, {4999}}, BatchCase{5000, {4999, 1}},
                                           BatchCase{12000, {4999, 5000, 2001}}),
                         [](const auto& param) { return "products_" + std::to_string(param.param.products); });

// A till polling its product count during a big load sees the old count, then the new one.
class ReaderTest : public AtomicReplacementTest, public ::testing::WithParamInterface<bool> {};

// A second connection polls the count during the load; seeing only 1234 and then 100000 shows the
// new contents appear all at once, both by swap and by transaction.
TEST_P(ReaderTest, AReaderOnTheTillSeesTheOldCountOrTheNewNeverAnother) {
    const bool withTrigger = GetParam();
    constexpr std::size_t kOld = 1234;
    constexpr std::size_t kNew = 100000;
    Sql t = tillToChange();
    t.run("insert into cadprod (codprod, descricao) select seq, 'VELHO' from seq_1_to_" + std::to_string(kOld));
    if (withTrigger) {
        t.run("create table produto_apagado (codprod int)");
        t.run("create trigger tr_produto_apagado after delete on cadprod for each row"
              " insert into produto_apagado values (old.codprod)");
    }
    addProductsForResale(kNew);

    // seen and polls are written only by the reader thread and read after join, so only done needs
    // to be atomic.
    std::atomic<bool> done{false};
    std::set<std::size_t> seen;
    std::size_t polls = 0;
    std::thread reader([&] {
        Sql r(till(0));
        while (!done) {
            seen.insert(r.count("cadprod"));
            ++polls;
        }
        // One last poll after done, so the new count is seen even when the load finishes between
        // two polls.
        seen.insert(r.count("cadprod"));
    });
    const LoadResult result = loadAllTerminals(request({till(0)}, kProductsOnly), observer);
    done = true;
    reader.join();

    ASSERT_EQ(result.outcome, LoadOutcome::Success);
    EXPECT_EQ(seen, (std::set<std::size_t>{kOld, kNew}));
    // More than 20 polls shows the reader really ran while the load was in progress.
    EXPECT_GT(polls, 20u);
    // A table with a trigger goes through one transaction, whose delete fires the trigger.
    EXPECT_EQ(countSent("delete from cadprod"), withTrigger ? 1u : 0u);
    EXPECT_EQ(countSent("rename table cadprod"), withTrigger ? 0u : 1u);
    if (withTrigger) {
        // The delete trigger fired once for each old row, so they were deleted rather than swapped
        // away.
        EXPECT_EQ(t.count("produto_apagado"), kOld);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, ReaderTest, ::testing::Bool(),
                         [](const auto& param) { return param.param ? "transaction" : "swap"; });

// A fault in the middle of a transfer: the till refuses a row, the till's server dies, or the
// operator stops the run.
enum class Fault { Refuse, Kill, Stop };

struct FaultCase {
    std::string name{};
    LoadOptions options{};
    std::vector<std::string> tables{};  // the till tables that must keep their rows
    Fault fault = Fault::Refuse;
    std::string refusal{};    // Refuse: a CHECK on tables[0] that one central row breaks
    std::string statement{};  // Kill, Stop: the statement at which it strikes
    // Kill and Stop strike at this occurrence of a statement starting with statement; 2 means the
    // second such statement.
    std::size_t occurrence = 1;
    bool inPlace = false;     // rows written in place: the till keeps its other rows
    std::string tillSetup{};  // run on the till first, e.g. a trigger that calls for a transaction
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class FaultTest : public AtomicReplacementTest, public ::testing::WithParamInterface<FaultCase> {
protected:
    void addCentralAndOldTillRows() {
        addProductsForResale(12000);
        Sql central(centralHost());
        central.run("insert into cadcliente (codcli, cliente) values (1, 'ANA'), (2, 'BIA'), (3, 'CAIO')");
        central.run("insert into cadfunc (codfunc, nome) values ('1', 'DIO'), ('2', 'EVA'), ('3', 'FABIO')");
        central.run("insert into cadusuario (codusur, login) values ('1', 'GIL'), ('2', 'HUGO'), ('3', 'IVO')");
        central.run("insert into cadperfil (codperfil, perfil) values (1, 'GERENTE'), (2, 'FISCAL')");
        Sql t(till(0));
        t.run("insert into cadprod (codprod, descricao) values (777777, 'VELHO')");
        t.run("insert into cadcliente (codcli, cliente) values (99, 'ANTIGO')");
        t.run("insert into cadfunc (codfunc, nome) values ('9', 'ANTIGO')");
        t.run("insert into cadusuario (codusur, login) values (1, 'VELHO'), (9, 'NOVE')");
        t.run("insert into cadperfil (codperfil, perfil) values (9, 'VELHO')");
    }
};

TEST_P(FaultTest, TheTillKeepsItsOldRows) {
    const FaultCase& c = GetParam();
    addCentralAndOldTillRows();
    // Both tillSetup and the CHECK alter the schema, so each goes through tillToChange.
    if (!c.tillSetup.empty()) tillToChange().run(c.tillSetup);
    if (c.fault == Fault::Refuse)
        tillToChange().run("alter table " + c.tables[0] + " add constraint orvante_teste check (" + c.refusal + ")");
    std::vector<Rows> before;
    for (const std::string& table : c.tables) before.push_back(tillRows(table));

    std::stop_source stop;
    LoadRequest r = request({till(0)}, c.options);
    r.stop = stop.get_token();
    std::size_t seen = 0;
    // Wraps the fixture's recording hook, which still runs first so sent stays complete; the
    // prefix match is case-sensitive and counts only statements starting with statement.
    r.tillStatementHook = [&, record = r.tillStatementHook](std::string_view sql, std::size_t rows) {
        record(sql, rows);
        // A refusal needs no action here: the CHECK does the work.
        if (c.fault == Fault::Refuse || !sql.starts_with(c.statement) || ++seen != c.occurrence) return;
        if (c.fault == Fault::Kill) test::killServer(till(0));
        if (c.fault == Fault::Stop) stop.request_stop();
    };
    const LoadResult result = loadAllTerminals(r, observer);

    // A stop ends as Stopped; a refused row or a killed server ends as TransferFailed.
    EXPECT_EQ(result.outcome, c.fault == Fault::Stop ? LoadOutcome::Stopped : LoadOutcome::TransferFailed);
    if (c.fault != Fault::Refuse) {
        EXPECT_EQ(seen, c.occurrence) << "the fault never struck";
    }
    if (c.fault == Fault::Kill) {
        // The server is started again so the checks below and the next load can connect.
        test::startServer(till(0));
        // What the killed load left is its staging, which the till's software does not read.
        for (const std::string& name : loadTables()) EXPECT_TRUE(name.starts_with("orvante_carga_")) << name;
    } else {
        EXPECT_TRUE(loadTables().empty());
    }
    // Whatever the fault, each listed table keeps exactly the rows it had.
    for (std::size_t i = 0; i < c.tables.size(); ++i) EXPECT_EQ(tillRows(c.tables[i]), before[i]) << c.tables[i];

    // The next load replaces the tables and leaves nothing of its own behind.
    if (c.fault == Fault::Refuse) Sql(till(0)).run("alter table " + c.tables[0] + " drop constraint orvante_teste");
    // With the constraint gone and the log cleared, the second load starts clean.
    sent.clear();
    ASSERT_EQ(loadAllTerminals(request({till(0)}, c.options), observer).outcome, LoadOutcome::Success);
    EXPECT_TRUE(loadTables().empty());
    for (const std::string& table : c.tables) {
        const std::size_t central = Sql(centralHost()).count(table);
        // In place, the till keeps rows the central lacks, so it has more; otherwise the till
        // matches the central count exactly.
        if (c.inPlace) {
            EXPECT_GT(Sql(till(0)).count(table), central) << table;
        } else {
            EXPECT_EQ(Sql(till(0)).count(table), central) << table;
        }
    }
}

// The products cases strike at the second staging insert, after the first batch; the users cases
// strike at the third cadusuario insert. The case with a delete trigger takes the transaction way.
// customers_killed spells insert INTO because the match is case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    Transfers, FaultTest,
    ::testing::Values(
        FaultCase{.name = "products_refused", .options = kProductsOnly, .tables = {"cadprod"}, .fault = Fault::Refuse,
                  .refusal = "codprod <> 6000"},
        FaultCase{.name = "products_killed", .options = kProductsOnly, .tables = {"cadprod"}, .fault = Fault::Kill,
                  .statement = "insert into orvante_carga_cadprod", .occurrence = 2},
        FaultCase{.name = "products_stopped", .options = kProductsOnly, .tables = {"cadprod"}, .fault = Fault::Stop,
                  .statement = "insert into orvante_carga_cadprod", .occurrence = 2},
        FaultCase{.name = "products_in_a_transaction_refused", .options = kProductsOnly, .tables = {"cadprod"},
                  .fault = Fault::Refuse, .refusal = "codprod <> 6000",
                  .tillSetup = "create trigger tr_apagado after delete on cadprod for each row set @apagados = 1"},
        FaultCase{.name = "customers_refused", .options = kCustomersOnly, .tables = {"cadcliente"},
                  .fault = Fault::Refuse, .refusal = "codcli <> 2"},
        FaultCase{.name = "customers_killed", .options = kCustomersOnly, .tables = {"cadcliente"}, .fault = Fault::Kill,
                  .statement = "insert INTO orvante_carga_cadcliente"},
        FaultCase{.name = "employees_refused", .options = usersOnly(false), .tables = {"cadfunc"},
                  .fault = Fault::Refuse, .refusal = "codfunc <> '2'"},
        FaultCase{.name = "employees_killed", .options = usersOnly(false), .tables = {"cadfunc"}, .fault = Fault::Kill,
                  .statement = "insert into orvante_carga_cadfunc"},
        FaultCase{.name = "users_full_load_killed", .options = usersOnly(true), .tables = {"cadusuario", "cadperfil"},
                  .fault = Fault::Kill, .statement = "insert into orvante_carga_cadusuario", .occurrence = 3},
        FaultCase{.name = "users_in_place_killed", .options = usersOnly(false), .tables = {"cadusuario", "cadperfil"},
                  .fault = Fault::Kill, .statement = "insert into cadusuario", .occurrence = 3, .inPlace = true}),
    [](const auto& param) { return param.param.name; });

TEST_F(AtomicReplacementTest, TriggersForeignKeysAndHistoryStayWithTheirTablesAndTheRowsAreReplaced) {
    addProductsForResale(3);
    Sql(centralHost()).run("insert into cadfunc (codfunc, nome) values ('1', 'ANA'), ('2', 'BIA')");
    Sql t = tillToChange();
    t.run("insert into cadprod (codprod, descricao) values (7, 'VELHO')");
    t.run("create table preco_alterado (codprod int)");
    // An update trigger that must still act on cadprod after the load.
    t.run("create trigger tr_preco after update on cadprod for each row insert into preco_alterado values (new.codprod)");
    t.run("insert into cadfunc (codfunc, nome) values ('9', 'ANTIGO')");
    // A foreign key into cadfunc from another table; after the load it must still exist and still
    // reject unknown codes.
    t.run("create table meta_vendedor (id int primary key, codfunc varchar(10),"
          " constraint fk_meta_vendedor foreign key (codfunc) references cadfunc (codfunc) on delete cascade)");
    t.run("insert into meta_vendedor values (1, '9')");
    t.run("insert into u_cadmercosul (CodNCM, NomeNCM) values ('00000000', 'VELHA')");
    // System versioning on u_cadmercosul, whose history must survive the replacement.
    t.run("alter table u_cadmercosul add system versioning");

    const LoadResult result =
        loadAllTerminals(request({till(0)}, {.produtos = true, .clientes = false, .usuarios = true}), observer);

    ASSERT_EQ(result.outcome, LoadOutcome::Success);
    EXPECT_EQ(t.column("select codprod from cadprod order by codprod"), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(t.column("select codfunc from cadfunc order by codfunc"), (std::vector<std::string>{"1", "2"}));
    t.run("update cadprod set punit = 2 where codprod = 2");
    // The trigger still fires on the replaced table.
    EXPECT_EQ(t.column("select codprod from preco_alterado"), std::vector<std::string>{"2"});
    EXPECT_EQ(t.value("select count(*) from information_schema.referential_constraints"
                      " where constraint_schema = database() and constraint_name = 'fk_meta_vendedor'"),
              "1");
    // Like the truncate of old, replacing the referenced rows leaves the referencing ones alone.
    EXPECT_EQ(t.rows("select id, codfunc from meta_vendedor"), (Rows{{"1", "9"}}));
    // The foreign key still rejects a code that cadfunc lacks.
    EXPECT_THROW(t.run("insert into meta_vendedor values (2, '8')"), db::Error);
    // A system-versioned table keeps its history.
    EXPECT_EQ(t.count("u_cadmercosul"), 0u);
    // The old row is gone from the current data but still present in the history.
    EXPECT_EQ(t.value("select count(*) from u_cadmercosul for system_time all where CodNCM = '00000000'"), "1");
    // None of these tables was swapped by rename.
    EXPECT_EQ(countSent("rename table"), 0u);
    EXPECT_TRUE(loadTables().empty());
    // No caption carries the direct-replacement label, which the next test expects only for a
    // truncated table.
    for (const auto& caption : observer.captions) EXPECT_FALSE(caption.text.starts_with("SUBSTITUIÇÃO"));
}

TEST_F(AtomicReplacementTest, AnotherEngineWithATriggerIsReplacedDirectlyAndTheLabelSaysSo) {
    Sql(centralHost()).run("insert into cadcliente (codcli, cliente) values (1, 'ANA')");
    Sql(centralHost()).run("insert into cadfunc (codfunc, nome) values ('1', 'BIA')");
    Sql t = tillToChange();
    // A MyISAM table with a trigger is truncated and refilled directly; the before-insert trigger
    // then sets apelido on the new row.
    t.run("alter table cadcliente engine = MyISAM");
    t.run("create trigger tr_cliente before insert on cadcliente for each row set new.apelido = 'PELO GATILHO'");
    t.run("insert into cadcliente (codcli, cliente) values (99, 'ANTIGO')");
    t.run("alter table cadfunc engine = MyISAM");

    const LoadResult result =
        loadAllTerminals(request({till(0)}, {.produtos = false, .clientes = true, .usuarios = true}), observer);

    ASSERT_EQ(result.outcome, LoadOutcome::Success);
    EXPECT_EQ(t.rows("select codcli, cliente, apelido from cadcliente"), (Rows{{"1", "ANA", "PELO GATILHO"}}));
    EXPECT_EQ(countSent("truncate table cadcliente"), 1u);
    // The directly replaced table's caption gets the SUBSTITUIÇÃO DIRETA prefix; the next table's
    // caption does not.
    EXPECT_EQ(observer.captions.at(0).text, "SUBSTITUIÇÃO DIRETA: CLIENTE: ANA");
    EXPECT_EQ(observer.captions.at(1).text, "FUNCIONARIO: BIA");
    // Without a trigger the other engine is swapped, and the swap keeps it.
    EXPECT_EQ(countSent("rename table cadfunc to orvante_antiga_cadfunc"), 1u);
    // Staging tables are created like the original, so the swapped-in cadfunc is still MyISAM.
    EXPECT_EQ(t.value("select engine from information_schema.tables where table_schema = database()"
                      " and table_name = 'cadfunc'"),
              "MyISAM");
    EXPECT_EQ(t.column("select nome from cadfunc"), std::vector<std::string>{"BIA"});
}

TEST_F(AtomicReplacementTest, TheSwapKeepsTheTableDefinitionAndItsGrants) {
    addProductsForResale(10);
    Sql t = tillToChange();
    // A user granted select on cadprod alone, used to show the grant still applies to the
    // swapped-in table.
    t.run("create or replace user 'leitor_caixa'@'%' identified by 'leitura'");
    t.run("grant select on varzelo.cadprod to 'leitor_caixa'@'%'");
    const Rows definition = t.rows("show create table cadprod");

    const LoadResult result = loadAllTerminals(request({till(0)}, kProductsOnly), observer);

    ASSERT_EQ(result.outcome, LoadOutcome::Success);
    // show create table matches before and after, so the staging copy carries the same definition.
    EXPECT_EQ(t.rows("show create table cadprod"), definition);
    db::Connection reader;
    // A separate connection as that user reads the 10 new products.
    reader.connect({"Server=" + till(0), "Database=varzelo", "User_Name=leitor_caixa", "Password=leitura"});
    db::Query count(reader);
    count.addSql("select count(*) as n from cadprod");
    count.open();
    EXPECT_EQ(count.fieldInt("n"), 10);
    reader.disconnect();
    t.run("drop user 'leitor_caixa'@'%'");
}

TEST_F(AtomicReplacementTest, LeftoversOfAKilledLoadAreRemovedAtTheNextLoad) {
    Sql t = tillToChange();
    t.run("insert into cadprod (codprod, descricao) values (1, 'NO CAIXA')");
    t.run("insert into cadfunc (codfunc, nome) values ('9', 'DO CAIXA')");
    // Staging and retired tables left as a killed load could leave them.
    t.run("create table orvante_carga_cadprod like cadprod");
    t.run("insert into orvante_carga_cadprod (codprod) values (5)");
    t.run("create table orvante_antiga_cadcliente like cadcliente");
    // Killed between the two halves of a swap, were a swap not atomic: the till's own rows
    // sit under the retired name.
    t.run("rename table cadfunc to orvante_antiga_cadfunc");

    // No product for resale: the products are not replaced, yet the replacement starts.
    const LoadResult result = loadAllTerminals(request({till(0)}, kProductsOnly), observer);

    // All leftovers are gone; cadprod keeps its till row since no resale product exists, and
    // cadfunc is back under its name with its own row.
    ASSERT_EQ(result.outcome, LoadOutcome::Success);
    EXPECT_TRUE(loadTables().empty());
    EXPECT_EQ(t.column("select descricao from cadprod"), std::vector<std::string>{"NO CAIXA"});
    EXPECT_EQ(t.column("select nome from cadfunc"), std::vector<std::string>{"DO CAIXA"});
}

TEST_F(AtomicReplacementTest, ASwapThatCannotGetTheTableInTimeFailsAndKeepsTheOldContent) {
    addProductsForResale(10);
    Sql t(till(0));
    t.run("insert into cadprod (codprod, descricao) values (777777, 'VELHO')");
    // A till session in the middle of a transaction that read the products holds the table.
    Sql holder(till(0));
    // An open transaction that read cadprod holds its metadata lock until commit, which blocks the
    // rename.
    holder.run("start transaction");
    holder.rows("select count(*) from cadprod");
    // A one-second lock wait, two attempts and no pause between them, so the swap gives up quickly
    // while holder keeps the lock.
    AtomicReplacement impatient(nullptr, {.lockWait = std::chrono::seconds(1), .attempts = 2, .pause = {}});
    LoadRequest r = request({till(0)}, kProductsOnly);
    r.replacement = &impatient;

    const LoadResult result = loadAllTerminals(r, observer);

    EXPECT_EQ(result.outcome, LoadOutcome::TransferFailed);
    EXPECT_EQ(result.messages,
              (std::vector<Message>{{Message::Kind::ErrorReport, "ORVANTE",
                                     "A tabela cadprod está em uso no caixa e não pôde ser substituída (2 tentativas de "
                                     "1 s); o caixa mantém o conteúdo anterior"}}));
    // Exactly two rename attempts, matching attempts.
    EXPECT_EQ(countSent("rename table cadprod"), 2u);
    EXPECT_EQ(t.column("select codprod from cadprod"), std::vector<std::string>{"777777"});
    // The staging table is dropped after the failed swap.
    EXPECT_TRUE(loadTables().empty());

    holder.run("commit");
    // Once the holder commits, the same request with the impatient replacement succeeds.
    ASSERT_EQ(loadAllTerminals(r, observer).outcome, LoadOutcome::Success);
    EXPECT_EQ(t.count("cadprod"), 10u);
}

TEST_F(AtomicReplacementTest, AFullUserLoadSwapsBothTablesAtOnceAndDuplicatesStillGoThroughTheUpdate) {
    Sql central(centralHost());
    // Both codes come to 12 on the till, so the second insert is refused and updates the first.
    central.run("insert into cadusuario (codusur, login) values ('12', 'PRIMEIRO'), ('A-12', 'SEGUNDO')");
    central.run("insert into cadperfil (codperfil, perfil) values (1, 'GERENTE')");
    Sql t(till(0));
    t.run("insert into cadusuario (codusur, login) values (5, 'ANTIGO')");
    t.run("insert into cadperfil (codperfil, perfil) values (3, 'VELHO')");

    const LoadResult result = loadAllTerminals(request({till(0)}, usersOnly(true)), observer);

    ASSERT_EQ(result.outcome, LoadOutcome::Success);
    EXPECT_EQ(t.column("select codusur from cadusuario"), std::vector<std::string>{"12"});
    EXPECT_EQ(t.rows("select codperfil, perfil from cadperfil"), (Rows{{"1", "GERENTE"}}));
    // A single update into the staging table resolves the clashing key.
    EXPECT_EQ(countSent("update orvante_carga_cadusuario"), 1u);
    // cadfunc is swapped alone; cadusuario and cadperfil are swapped in one rename so both change
    // together.
    EXPECT_EQ(sentStartingWith("rename table"),
              (std::vector<Sent>{{"rename table cadfunc to orvante_antiga_cadfunc, orvante_carga_cadfunc to cadfunc", 1},
                                 {"rename table cadusuario to orvante_antiga_cadusuario, orvante_carga_cadusuario to "
                                  "cadusuario, cadperfil to orvante_antiga_cadperfil, orvante_carga_cadperfil to cadperfil",
                                  1}}));
    EXPECT_TRUE(loadTables().empty());
}

// Without a full load, users go into the live cadusuario in one transaction: 5 already exists and
// becomes an update, 6 is inserted, and the till's own 7 is kept.
TEST_F(AtomicReplacementTest, UsersWrittenInPlaceGoInOneTransaction) {
    Sql(centralHost()).run("insert into cadusuario (codusur, login) values ('5', 'NOVO'), ('6', 'OUTRO')");
    Sql(till(0)).run("insert into cadusuario (codusur, login) values (5, 'ANTIGO'), (7, 'SO NO CAIXA')");

    const LoadResult result = loadAllTerminals(request({till(0)}, usersOnly(false)), observer);

    ASSERT_EQ(result.outcome, LoadOutcome::Success);
    EXPECT_EQ(Sql(till(0)).rows("select codusur, login from cadusuario order by codusur"),
              (Rows{{"5", "NOVO"}, {"6", "OUTRO"}, {"7", "SO NO CAIXA"}}));
    std::vector<std::string> users;
    for (const Sent& s : sent) {
        if (s.sql.find("cadusuario") != std::string::npos || s.sql == "start transaction" || s.sql == "commit")
            users.push_back(s.sql.substr(0, s.sql.find(" set ")));
    }
    EXPECT_EQ(users, (std::vector<std::string>{"start transaction", "insert into cadusuario", "update cadusuario",
                                               "insert into cadusuario", "commit"}));
}

}  // namespace
}  // namespace orv::load::testing
