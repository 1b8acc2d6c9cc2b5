/*
 * Checks the products transfer: which central cadprod rows reach a till, how they are split into
 * insert batches, the order of the truncate, insert and stamp statements, how values and NULLs
 * arrive, and how u_cadmercosul is replaced alongside. Each test loads only products into till 0,
 * then reads the till, the `sent` log and the RecordingObserver. Only rows with revenda 'S' count
 * as products for resale.
 */
#include <algorithm>

#include "tests/load/LoadFixture.h"

namespace orv::load::testing {
namespace {

const LoadOptions kProductsOnly{.produtos = true, .clientes = false, .usuarios = false};

class ProdutosTest : public LoadFixture {
protected:
    // Adds products 1..count for resale, with rows drawn from the MariaDB sequence table
    // seq_1_to_<count>; a count of zero adds nothing.
    void addProductsForResale(std::size_t count) {
        if (count == 0) return;
        Sql(centralHost())
            .run("insert into cadprod (codprod, descricao, revenda) select seq, concat('PRODUTO ', seq), 'S'"
                 " from seq_1_to_" +
                 std::to_string(count));
    }

    // The row count of each logged cadprod insert, in the order sent, e.g. {4999, 5000, 2001} for
    // 12000 products.
    std::vector<std::size_t> productBatches() const {
        std::vector<std::size_t> sizes;
        for (const Sent& s : sentStartingWith("insert into cadprod")) sizes.push_back(s.rows);
        return sizes;
    }

    // Index in `sent` of the first statement starting with `sql`, or sent.size() when none does.
    std::size_t position(std::string_view sql) const {
        auto it = std::find_if(sent.begin(), sent.end(), [&](const Sent& s) { return s.sql.starts_with(sql); });
        return static_cast<std::size_t>(it - sent.begin());
    }
};

struct BatchCase {
    std::size_t products;
    std::vector<std::size_t> batches;
};

class ProductBatchTest : public ProdutosTest, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(ProductBatchTest, ProductsGoInBatchesAfterOneTruncate) {
    const BatchCase& c = GetParam();
    addProductsForResale(c.products);
    // A product with revenda 'N' must never reach the till, and the till-only product 777777 must
    // be removed by the truncate.
    Sql(centralHost()).run("insert into cadprod (codprod, descricao, revenda) values (999999, 'SO NA LOJA', 'N')");
    Sql(till(0)).run("insert into cadprod (codprod, descricao) values (777777, 'VELHO')");

    const LoadResult result = loadAllTerminals(request({till(0)}, kProductsOnly), observer);

    ASSERT_EQ(result.outcome, LoadOutcome::Success);
    EXPECT_EQ(productBatches(), c.batches);
    const auto truncates = sentStartingWith("truncate table cadprod");
    Sql t(till(0));
    // With no products for resale, cadprod is neither truncated nor written, so the till keeps
    // 777777.
    if (c.products == 0) {
        EXPECT_TRUE(truncates.empty());
        EXPECT_EQ(t.column("select codprod from cadprod"), std::vector<std::string>{"777777"});
    } else {
        ASSERT_EQ(truncates.size(), 1u);
        // The first insert comes right after the single truncate.
        EXPECT_EQ(position("insert into cadprod"), position("truncate table cadprod") + 1);
        EXPECT_EQ(t.count("cadprod"), c.products);
        EXPECT_EQ(t.value("select count(*) from cadprod where codprod in (777777, 999999)"), "0");
    }
    // The record range and the count shown equal the products for resale only; 999999 is not
    // counted.
    ASSERT_FALSE(observer.recordRanges.empty());
    EXPECT_EQ(observer.recordRanges.front(), c.products);
    EXPECT_EQ(observer.counts.front(), c.products);
}

// The first batch holds 4999 rows and later ones 5000: 5000 products give 4999 + 1, and 12000 give
// 4999 + 5000 + 2001.
INSTANTIATE_TEST_SUITE_P(Sizes, ProductBatchTest,
                         ::testing::Values(BatchCase{0, {}}, BatchCase{4999, {4999}}, BatchCase{5000, {4999, 1}},
                                           BatchCase{12000, {4999, 5000, 2001}}),
                         [](const auto& param) { return "products_" + std::to_string(param.param.products); });

// A batch is written while the next one is filled: the till's refusal of one still ends the
// transfer with the till's own words, and no batch after it is sent.
TEST_F(ProdutosTest, ARefusedBatchEndsTheTransferAndNoLaterBatchIsSent) {
    addProductsForResale(12000);
    // Refuses codprod 6000. Of the 4999/5000/2001 batches, the first two appear in the log and the
    // third never does, and u_cadmercosul is not truncated after the failure.
    Sql(till(0)).run("alter table cadprod add constraint produto_recusado check (codprod <> 6000)");

    const LoadResult result = loadAllTerminals(request({till(0)}, kProductsOnly), observer);
    // Run before the checks, so the constraint is removed even when an ASSERT below ends the test
    // early.
    resetTill(till(0));

    EXPECT_EQ(result.outcome, LoadOutcome::TransferFailed);
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_NE(result.messages[0].text.find("produto_recusado"), std::string::npos) << result.messages[0].text;
    EXPECT_EQ(productBatches(), (std::vector<std::size_t>{4999, 5000}));
    EXPECT_TRUE(sentStartingWith("truncate table u_cadmercosul").empty());
}

TEST_F(ProdutosTest, ValuesArriveInTheCentralServersTextForm) {
    Sql central(centralHost());
    central.run("insert into cadprod (codprod, descricao, punit, qtestoque, dtcadastro, revenda, ean13,"
                " NomenclaturaMercosul) values (1, 'AÇÚCAR 1kg', 12.50, 3.250, '2024-03-05', 'S', NULL, '17019900')");
    central.run("insert into cadprod (codprod, descricao, revenda) values (2, NULL, 'S')");

    const LoadResult result = loadAllTerminals(request({till(0)}, kProductsOnly), observer);

    ASSERT_EQ(result.outcome, LoadOutcome::Success);
    Sql t(till(0));
    // Decimals keep their scale and dates read as text. NULL text arrives as "" rather than NULL,
    // since Sql would read a NULL as "NULL". Product 2, given only codprod and revenda, arrives
    // with zeros, empty text and the till's current date.
    EXPECT_EQ(t.rows("select codprod, descricao, punit, qtestoque, dtcadastro, ean13, NomenclaturaMercosul"
                     " from cadprod order by codprod"),
              (std::vector<std::vector<std::string>>{
                  {"1", "AÇÚCAR 1kg", "12.50", "3.250", "2024-03-05", "", "17019900"},
                  {"2", "", "0.00", "0.000", t.value("select current_date"), "", ""}}));
    EXPECT_EQ(observer.captions.at(0).text, "PRODUTO: AÇÚCAR 1kg");
    // A NULL description still yields a caption, with empty text after the prefix.
    EXPECT_EQ(observer.captions.at(1).text, "PRODUTO: ");
    const Sent insert = sentStartingWith("insert into cadprod").at(0);
    EXPECT_EQ(insert.sql, productInsert("cadprod"));
    EXPECT_EQ(insert.rows, 2u);
}

TEST_F(ProdutosTest, TheTaxTableIsReplacedWithTheLabelBlinkingPerRow) {
    Sql central(centralHost());
    central.run("insert into cadprod (codprod, descricao, revenda) values (1, 'ARROZ', 'S'), (2, 'FEIJAO', 'S')");
    central.run("insert into u_cadmercosul (CodNCM, NomeNCM, nacionalfederal, vigenciaini, vigenciafim, chave, versao)"
                " values ('10063021', 'ARROZ', 4.20, '2024-01-01', NULL, 'A1B2', '24.1'),"
                " ('07133319', 'FEIJAO', 4.20, NULL, '2024-12-31', NULL, '24.1')");
    Sql(till(0)).run("insert into u_cadmercosul (CodNCM, NomeNCM) values ('00000000', 'VELHA')");

    const LoadResult result = loadAllTerminals(request({till(0)}, kProductsOnly), observer);

    ASSERT_EQ(result.outcome, LoadOutcome::Success);
    // NULL tax dates arrive as 1899-12-30 and a NULL chave as "".
    EXPECT_EQ(Sql(till(0)).rows("select CodNCM, NomeNCM, nacionalfederal, vigenciaini, vigenciafim, chave"
                                " from u_cadmercosul order by CodNCM"),
              (std::vector<std::vector<std::string>>{{"07133319", "FEIJAO", "4.20", "1899-12-30", "2024-12-31", ""},
                                                     {"10063021", "ARROZ", "4.20", "2024-01-01", "1899-12-30", "A1B2"}}));
    // Products keep the label's colour; the tax rows toggle it after each row's values.
    using C = RecordingObserver::Caption;
    // Each tax caption is shown in the current colour, and the colour is toggled after it: FEIJAO
    // in navy, toggle to red, ARROZ in red, toggle back. The run therefore ends on kNavy.
    EXPECT_EQ(observer.captions, (std::vector<C>{{"PRODUTO: ARROZ", kNavy},
                                                 {"PRODUTO: FEIJAO", kNavy},
                                                 {"NOMENCLATURA: FEIJAO", kNavy},
                                                 {"NOMENCLATURA: ARROZ", kRed}}));
    EXPECT_EQ(result.recordLabelColour, kNavy);
    // One range per transfer, two products and then two tax rows; the position left is the last
    // record's.
    EXPECT_EQ(observer.recordRanges, (std::vector<std::size_t>{2, 2}));
    EXPECT_EQ(observer.recordPosition, 2u);
    EXPECT_EQ(sentStartingWith("insert into u_cadmercosul").at(0).rows, 2u);
}

TEST_F(ProdutosTest, WithoutProductsForResaleTheTillKeepsItsProductsButTheTaxTableIsEmptied) {
    Sql(centralHost()).run("insert into cadprod (codprod, descricao, revenda) values (1, 'SO NA LOJA', 'N')");
    Sql t(till(0));
    t.run("insert into cadprod (codprod, descricao) values (5, 'NO CAIXA')");
    t.run("insert into u_cadmercosul (CodNCM, NomeNCM) values ('00000000', 'VELHA')");

    const LoadResult result = loadAllTerminals(request({till(0)}, kProductsOnly), observer);

    ASSERT_EQ(result.outcome, LoadOutcome::Success);
    EXPECT_EQ(t.column("select descricao from cadprod"), std::vector<std::string>{"NO CAIXA"});
    EXPECT_EQ(t.count("u_cadmercosul"), 0u);
    // Even with no products for resale, u_cadmercosul is truncated and the stamp written; each is
    // logged with rows 1.
    EXPECT_EQ(sent, (std::vector<Sent>{{"truncate table u_cadmercosul", 1},
                                       {"update pdv set dtcarga=current_date,hrcarga=current_time", 1}}));
    EXPECT_EQ(observer.recordRanges, (std::vector<std::size_t>{0, 0}));
}

}  // namespace
}  // namespace orv::load::testing
