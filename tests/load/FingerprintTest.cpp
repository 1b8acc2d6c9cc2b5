/*
 * Loads the same till twice with one change in between and checks which of cadprod, cadcliente and
 * u_cadmercosul the second load rewrote and which it reported as kUnchanged. Each parameter names
 * a change to the central server or the till and says which tables must be written again. Whatever
 * was skipped, a final full load must leave the same checksums. Three fixed tests cover the
 * fingerprint store itself, the till table orvante_impressao: a store taken inside a transaction,
 * a same-named table not made by the load, and a store of the older layout.
 */
#include <functional>
#include <string>

#include "load/Transfers.h"
#include "tests/load/RepeatLoads.h"

namespace orv::load::testing {
namespace {

// A change made between two loads of the same till, and whether the second load must write.
struct ChangeCase {
    // The test name also decides schemaChanged_, through the word "altered".
    std::string name;
    std::function<void(Sql& central, Sql& till)> change;
    // Whether the second load writes the products; customers and the tax table default to not
    // being written.
    bool productsLoad;
    bool customersLoad = false;
    bool taxLoads = false;
};

class FingerprintTest : public RepeatLoads, public ::testing::WithParamInterface<ChangeCase> {
protected:
    void SetUp() override {
        RepeatLoads::SetUp();
        Sql central(centralHost());
        // Product 3 is not for resale and so lies outside the loaded selection; product 1 has a
        // NULL ean13, so NULL-to-empty can be tested.
        central.run("insert into cadprod (codprod, descricao, punit, qtestoque, ean13, revenda) values"
                    " (1, 'ARROZ', 10.50, 3, NULL, 'S'), (2, 'FEIJAO', 7.25, 8, '789', 'S'),"
                    " (3, 'SO NA LOJA', 1.00, 1, NULL, 'N')");
        central.run("insert into u_cadmercosul (CodNCM, NomeNCM, vigenciaini) values ('10063021', 'ARROZ', '2024-01-01')");
        // BIA has a NULL birth date.
        central.run("insert into cadcliente (codcli, cliente, dtnascimento) values (1, 'ANA', '1980-01-02'), (2, 'BIA', NULL)");
    }
};

TEST_P(FingerprintTest, ASecondLoadWritesOnlyWhereTheCentralRowsOrTheTillTableChanged) {
    const ChangeCase& c = GetParam();
    load();
    Sql central(centralHost());
    Sql t(till(0));
    schemaChanged_ = c.name.find("altered") != std::string::npos;
    c.change(central, t);
    sent.clear();

    const RecordingObserver second = load();

    // On failure the actual way is printed next to the mismatch.
    EXPECT_EQ(second.wayOf("cadprod") != kUnchanged, c.productsLoad) << second.wayOf("cadprod");
    EXPECT_EQ(second.wayOf("cadcliente") != kUnchanged, c.customersLoad) << second.wayOf("cadcliente");
    EXPECT_EQ(second.wayOf("u_cadmercosul") != kUnchanged, c.taxLoads) << second.wayOf("u_cadmercosul");
    if (!c.productsLoad) {
        // A skipped products table must not even build its staging table.
        EXPECT_TRUE(sentStartingWith("insert into orvante_carga_cadprod").empty());
        EXPECT_TRUE(sentStartingWith("create table orvante_carga_cadprod").empty());
    }
    // Whatever was skipped or written, the till holds what a full load gives.
    const auto afterSecond = t.rows("checksum table cadprod, u_cadmercosul, cadcliente");
    load(false);
    EXPECT_EQ(t.rows("checksum table cadprod, u_cadmercosul, cadcliente"), afterSecond);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FingerprintTest,
    ::testing::Values(
        ChangeCase{"nothing", [](Sql&, Sql&) {}, false},
        ChangeCase{"a_product_not_for_resale", [](Sql& central, Sql&) {
                       // Product 3 is outside the selection, so its change leaves the fingerprint
                       // alone.
                       central.run("update cadprod set punit = 2 where codprod = 3");
                   }, false},
        ChangeCase{"one_central_price", [](Sql& central, Sql&) {
                       central.run("update cadprod set punit = 10.51 where codprod = 1");
                   }, true},
        ChangeCase{"a_null_that_becomes_empty", [](Sql& central, Sql&) {
                       // NULL and the empty string must fingerprint differently.
                       central.run("update cadprod set ean13 = '' where codprod = 1");
                   }, true},
        ChangeCase{"a_row_added_centrally", [](Sql& central, Sql&) {
                       central.run("insert into cadprod (codprod, descricao, revenda) values (4, 'SAL', 'S')");
                   }, true},
        ChangeCase{"a_row_removed_centrally", [](Sql& central, Sql&) {
                       central.run("delete from cadprod where codprod = 2");
                   }, true},
        ChangeCase{"a_customer_birth_date", [](Sql& central, Sql&) {
                       // Only the customers must reload.
                       central.run("update cadcliente set dtnascimento = '1980-01-03' where codcli = 1");
                   }, false, true},
        ChangeCase{"a_stock_count_changed_on_the_till", [](Sql&, Sql& till) {
                       // A change on the till alone still forces a reload, because the till table
                       // no longer matches its fingerprint.
                       till.run("update cadprod set qtestoque = qtestoque - 1 where codprod = 2");
                   }, true},
        ChangeCase{"the_till_table_emptied", [](Sql&, Sql& till) { till.run("truncate table cadprod"); }, true},
        ChangeCase{"the_till_table_altered", [](Sql&, Sql& till) {
                       till.run("alter table cadprod modify descricao varchar(200)");
                   }, true},
        ChangeCase{"the_fingerprint_store_dropped", [](Sql&, Sql& till) {
                       // Without the store, all three tables must load again.
                       till.run("drop table orvante_impressao");
                   }, true, true, true}),
    [](const auto& param) { return param.param.name; });

// Tables with triggers are replaced inside a transaction: their fingerprint is taken there, and
// a second load finds it.
TEST_F(FingerprintTest, ATableReplacedInATransactionIsSkippedToo) {
    Sql t(till(0));
    // Adding the trigger changes the till's schema.
    schemaChanged_ = true;
    t.run("create table produto_log (codprod int)");
    t.run("create trigger produto_apagado after delete on cadprod for each row insert into produto_log values (old.codprod)");
    EXPECT_EQ(load().wayOf("cadprod"), "transaction");

    EXPECT_EQ(load().wayOf("cadprod"), kUnchanged);
    // A till-side change makes the next load rewrite the table, again inside a transaction, and
    // restore the central price.
    t.run("update cadprod set punit = 0 where codprod = 1");
    EXPECT_EQ(load().wayOf("cadprod"), "transaction");
    EXPECT_EQ(t.value("select punit from cadprod where codprod = 1"), "10.50");
}

// The fingerprints live in a table of Orvante's own; a table of that name that Orvante did not
// make is never trusted nor written, even when its rows are the right ones.
TEST_F(FingerprintTest, AStoreThatIsNotOrvantesIsNeitherTrustedNorWritten) {
    Sql t(till(0));
    load();
    EXPECT_EQ(t.column("select tabela from orvante_impressao order by tabela"),
              (std::vector<std::string>{"cadcliente", "cadprod", "u_cadmercosul"}));
    // The copy holds the same rows under the same name, but it is made by create table as select,
    // not by a load.
    t.run("create table orvante_impressao_copia as select * from orvante_impressao");
    t.run("drop table orvante_impressao");
    t.run("rename table orvante_impressao_copia to orvante_impressao");
    const auto foreignRows = t.rows("select * from orvante_impressao order by tabela");

    // Both tables go in full, and the foreign table's rows stay exactly as they were.
    EXPECT_EQ(load().wayOf("cadprod"), "staging+rename");
    EXPECT_EQ(load().wayOf("cadcliente"), "staging+rename");
    EXPECT_EQ(t.rows("select * from orvante_impressao order by tabela"), foreignRows);
}

// A store an earlier Orvante made (without the key ranges) is not read, and is made anew by the
// next load, which later loads then trust.
TEST_F(FingerprintTest, AStoreOfAnEarlierOrvanteIsReplaced) {
    Sql t(till(0));
    // This layout has no column for key ranges and carries a table comment naming the first
    // layout.
    t.run("create table orvante_impressao (tabela varchar(64) not null primary key, origem varchar(255) not null,"
          " conteudo varchar(64) not null, definicao varchar(64) not null, gravada datetime not null)"
          " comment='Orvante: impressoes das cargas, v1'");
    t.run("insert into orvante_impressao values ('cadprod', 'x', 'y', 'z', now())");

    EXPECT_EQ(load().wayOf("cadprod"), "staging+rename");
    // The second load finds the store the first one rebuilt, and the old 'x' row is gone.
    EXPECT_EQ(load().wayOf("cadprod"), kUnchanged);
    EXPECT_EQ(t.value("select count(*) from orvante_impressao where tabela = 'cadprod' and origem = 'x'"), "0");
}

}  // namespace
}  // namespace orv::load::testing
