// Loads that send only the key ranges whose central rows changed since the last load.
#include <functional>
#include <string>

#include "load/Transfers.h"
#include "tests/load/RepeatLoads.h"

namespace orv::load::testing {
namespace {

// Seeds the central server with products 1..410 and customers 1..200 for each delta test; load()
// and the till come from RepeatLoads.
class DeltaLoadTest : public RepeatLoads {
protected:
    void SetUp() override {
        RepeatLoads::SetUp();
        Sql central(centralHost());
        // 400 products for resale with keys 1..400 (every tenth without a bar code), ten that are
        // not, 200 customers.
        central.run("insert into cadprod (codprod, descricao, punit, qtestoque, ean13, revenda)"
                    " select seq, concat('PRODUTO ', seq), seq / 10, seq % 7, if(seq % 10 = 0, NULL, 7890000 + seq),"
                    " if(seq > 400, 'N', 'S') from seq_1_to_410");
        // Every third customer has a NULL birth date, so NULL dates are part of the hashed rows.
        central.run("insert into cadcliente (codcli, cliente, dtnascimento)"
                    " select seq, concat('CLIENTE ', seq), if(seq % 3 = 0, NULL, '1980-01-02') from seq_1_to_200");
    }

    // Scans from the last report back, so the latest report for a table wins; returns nullptr when
    // the table was never reported.
    static const TableReport* reportOf(const RecordingObserver& seen, std::string_view table) {
        for (auto it = seen.tables.rbegin(); it != seen.tables.rend(); ++it)
            if (it->table == table) return &*it;
        return nullptr;
    }
};

// The first load has no fingerprint and goes in full. The changes then touch a handful of keys,
// one NULL-to-empty, two deletions, a new key near the end, one far away at 5000, and product 405,
// which enters the selection.
TEST_F(DeltaLoadTest, AFewChangedProductsSendTheirRangesAndTheTillEqualsAFullLoad) {
    EXPECT_EQ(load().wayOf("cadprod"), "staging+rename");
    Sql central(centralHost());
    central.run("update cadprod set punit = punit + 1 where codprod in (7, 150, 151)");
    central.run("update cadprod set ean13 = '' where codprod = 40");  // NULL becomes ''
    central.run("delete from cadprod where codprod in (90, 300)");
    central.run("insert into cadprod (codprod, descricao, revenda) values (411, 'NOVO', 'S'), (5000, 'LONGE', 'S')");
    central.run("update cadprod set revenda = 'S' where codprod = 405");  // comes into the selection
    // Clearing sent leaves only the delta load's statements to inspect.
    sent.clear();

    const RecordingObserver delta = load();

    const TableReport* products = reportOf(delta, "cadprod");
    ASSERT_NE(products, nullptr);
    EXPECT_EQ(products->way, "delta");
    EXPECT_GT(products->rows, 0u);
    // Fewer than 80 rows means only the ranges holding changed keys were resent, not all 400
    // products.
    EXPECT_LT(products->rows, 80u) << "the unchanged ranges were sent too";
    EXPECT_TRUE(sentStartingWith("create table orvante_carga_cadprod").empty());
    EXPECT_EQ(delta.wayOf("cadcliente"), kUnchanged);

    Sql t(till(0));
    const auto checksum = t.rows("checksum table cadprod");
    const auto rows = t.rows("select * from cadprod order by codprod");
    // A load with false must go in full and leave exactly the checksum and rows the delta
    // produced.
    EXPECT_EQ(load(false).wayOf("cadprod"), "staging+rename");
    EXPECT_EQ(t.rows("checksum table cadprod"), checksum);
    EXPECT_EQ(t.rows("select * from cadprod order by codprod"), rows);

    // The delta kept the fingerprint of what it wrote: nothing to do next time.
    EXPECT_EQ(load().wayOf("cadprod"), kUnchanged);
}

// Product 405 is outside the resale selection and limitecredito is not a sent column. Neither
// change reaches the till's data, so nothing is deleted or inserted.
TEST_F(DeltaLoadTest, ACentralChangeOutsideTheSentRowsAndColumnsWritesNothing) {
    load();
    Sql central(centralHost());
    central.run("update cadprod set punit = 99 where codprod = 405");  // not for resale
    central.run("update cadcliente set limitecredito = limitecredito + 1 where codcli = 3");  // a column not sent
    sent.clear();

    const RecordingObserver second = load();

    EXPECT_EQ(second.wayOf("cadprod"), kUnchanged);
    EXPECT_EQ(second.wayOf("cadcliente"), kUnchanged);
    EXPECT_TRUE(sentStartingWith("delete").empty());
    EXPECT_TRUE(sentStartingWith("insert into cadprod").empty());
}

// What must load in full rather than send a delta, and the way the products then go.
struct FullCase {
    std::string name;
    std::function<void(Sql& central, Sql& till)> change;
    std::string productsWay = "staging+rename";
    std::string customersWay = kUnchanged.data();
};

class DeltaFallbackTest : public DeltaLoadTest, public ::testing::WithParamInterface<FullCase> {};

// Before each case's change, a price is changed on product 10, so the products would go as a delta
// if the case did not force a full load. The final load with false must then reproduce the same
// checksum.
TEST_P(DeltaFallbackTest, TheTableIsLoadedInFull) {
    const FullCase& c = GetParam();
    load();
    Sql central(centralHost());
    Sql t(till(0));
    // schemaChanged_ is set only for the trigger case, the one case that changes the till's
    // schema.
    schemaChanged_ = c.name.find("trigger") != std::string::npos;
    central.run("update cadprod set punit = punit + 1 where codprod = 10");
    c.change(central, t);

    const RecordingObserver second = load();

    EXPECT_EQ(second.wayOf("cadprod"), c.productsWay);
    EXPECT_EQ(second.wayOf("cadcliente"), c.customersWay);
    const auto afterSecond = t.rows("checksum table cadprod, cadcliente");
    load(false);
    EXPECT_EQ(t.rows("checksum table cadprod, cadcliente"), afterSecond);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeltaFallbackTest,
    ::testing::Values(
        FullCase{"a_stock_count_changed_on_the_till", [](Sql&, Sql& till) {
                     // A change made on the till itself means its table no longer matches the kept
                     // fingerprint.
                     till.run("update cadprod set qtestoque = qtestoque + 1 where codprod = 300");
                 }},
        FullCase{"most_prices_changed", [](Sql& central, Sql&) {
                     // Every key not divisible by 4 changes, about three quarters of the products,
                     // which must send the table in full rather than as ranges.
                     central.run("update cadprod set punit = punit + 2 where codprod % 4 <> 0");
                 }},
        FullCase{"the_kept_ranges_damaged", [](Sql&, Sql& till) {
                     // Garbled kept ranges cannot be read back, so the products cannot be compared
                     // by range.
                     till.run("update orvante_impressao set faixas = 'x' where tabela = 'cadprod'");
                 }},
        FullCase{"a_customer_without_a_key", [](Sql& central, Sql&) {
                     // A NULL key cannot be placed in any range, so customers go in full while the
                     // products still go as a delta.
                     central.run("insert into cadcliente (codcli, cliente) values (NULL, 'SEM CODIGO')");
                 }, "delta", "staging+rename"},
        FullCase{"a_till_table_with_a_trigger", [](Sql&, Sql& till) {
                     till.run("create table produto_log (codprod int)");
                     // A delete trigger on the till table makes the products go by the transaction
                     // way.
                     till.run("create trigger produto_apagado after delete on cadprod for each row"
                              " insert into produto_log values (old.codprod)");
                 }, "transaction"}),
    [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace orv::load::testing
