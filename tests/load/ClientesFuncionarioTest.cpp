/*
 * Checks that loading customers (cadcliente) and employees (cadfunc) into one till replaces the
 * till's rows with the central rows rather than merging them. Each test seeds the central server
 * and till 0 through Sql, runs loadAllTerminals on a request built by LoadFixture, and then checks
 * three things: the till's rows, what the RecordingObserver saw (captions, colour changes, record
 * counts), and the till-writing statements gathered in sent. NULL central values must arrive as
 * the defaults of their column kind. A key that is not a whole number must fail the whole
 * transfer.
 */
#include "tests/load/LoadFixture.h"

namespace orv::load::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;
using C = RecordingObserver::Caption;

// Only the customer table is loaded, so sent holds just that table's statements.
const LoadOptions kCustomersOnly{.produtos = false, .clientes = true, .usuarios = false};

class ClientesFuncionarioTest : public LoadFixture {};

// The till row 99 must vanish, and the NULL row must come back with key 0, empty strings,
// 1899-12-30 dates and a zero count. The doubled quote in the SQL literal must arrive as one
// apostrophe.
TEST_F(ClientesFuncionarioTest, CustomersAreReplacedWithNullsInTheirKinds) {
    Sql central(centralHost());
    central.run("insert into cadcliente (codcli, cliente, cidade, uf, dtcadastro, dtnascimento, periodicidade)"
                " values (1, 'JOSÉ D''ÁVILA', 'SÃO PAULO', 'SP', '2023-05-06', '1980-01-02', 30)");
    central.run("insert into cadcliente (codcli, cliente) values (NULL, NULL)");
    Sql t(till(0));
    t.run("insert into cadcliente (codcli, cliente) values (99, 'APAGADO NA LOJA')");

    const LoadResult result = loadAllTerminals(request({till(0)}, kCustomersOnly), observer);

    ASSERT_EQ(result.outcome, LoadOutcome::Success);
    EXPECT_EQ(t.rows("select codcli, cliente, cidade, uf, dtcadastro, dtnascimento, dtultvisita, periodicidade, obs"
                     " from cadcliente order by codcli"),
              (Rows{{"0", "", "", "", "1899-12-30", "1899-12-30", "1899-12-30", "0", ""},
                    {"1", "JOSÉ D'ÁVILA", "SÃO PAULO", "SP", "2023-05-06", "1980-01-02", "1899-12-30", "30", ""}}));
    // Each customer row gives one caption, all navy; a NULL name leaves only the prefix.
    EXPECT_EQ(observer.captions, (std::vector<C>{{"CLIENTE: JOSÉ D'ÁVILA", kNavy}, {"CLIENTE: ", kNavy}}));
    EXPECT_TRUE(observer.colourChanges.empty());
    EXPECT_EQ(sent.at(0), (Sent{"truncate table cadcliente", 1}));
    // Only the truncate and a single insert are sent, so both customer rows travel in one
    // statement, as the next check on its row count shows.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent.at(1).rows, 2u);
    // The record position ends at the number of rows inserted.
    EXPECT_EQ(observer.recordPosition, 2u);
}

// With nothing on the central server, both loaded tables are still truncated on the till. No
// insert is sent, every reported record range is zero, and no caption appears.
TEST_F(ClientesFuncionarioTest, AnEmptyCentralTableEmptiesTheTill) {
    Sql t(till(0));
    t.run("insert into cadcliente (codcli, cliente) values (99, 'APAGADO NA LOJA')");
    t.run("insert into cadfunc (codfunc, nome) values ('9', 'APAGADO NA LOJA')");

    const LoadResult result =
        loadAllTerminals(request({till(0)}, {.produtos = false, .clientes = true, .usuarios = true}), observer);

    ASSERT_EQ(result.outcome, LoadOutcome::Success);
    EXPECT_EQ(t.count("cadcliente"), 0u);
    EXPECT_EQ(t.count("cadfunc"), 0u);
    EXPECT_TRUE(sentStartingWith("insert").empty());
    EXPECT_EQ(observer.recordRanges, (std::vector<std::size_t>{0, 0, 0, 0}));
    EXPECT_TRUE(observer.captions.empty());
}

// The central key column is made varchar so that a key like '1A' can exist at all.
TEST_F(ClientesFuncionarioTest, ACustomerCodeThatIsNotAWholeNumberFailsTheTransfer) {
    Sql central(centralHost());
    central.run("alter table cadcliente modify codcli varchar(10) null");
    central.run("insert into cadcliente (codcli, cliente) values ('12', 'BOM'), ('1A', 'RUIM')");
    Sql(till(0)).run("insert into cadcliente (codcli, cliente) values (99, 'ANTIGO')");

    const LoadResult result = loadAllTerminals(request({till(0)}, kCustomersOnly), observer);

    // The central schema is restored before any ASSERT can return early, so later tests find
    // codcli as an int again.
    central.run("truncate table cadcliente");
    central.run("alter table cadcliente modify codcli int null");
    EXPECT_EQ(result.outcome, LoadOutcome::TransferFailed);
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_EQ(result.messages[0].kind, Message::Kind::ErrorReport);
    EXPECT_FALSE(result.messages[0].text.empty());
    // The customers were emptied before the central table was read; nothing was inserted.
    EXPECT_EQ(Sql(till(0)).count("cadcliente"), 0u);
    EXPECT_TRUE(sentStartingWith("insert").empty());
}

// A backslash and a quote in a password must survive the transfer, and NULL text columns must
// arrive as empty strings.
TEST_F(ClientesFuncionarioTest, EmployeesAreReplacedAndTheLabelBlinksPerRow) {
    Sql central(centralHost());
    central.run("insert into cadfunc (codfunc, email, nome, funcao, Senhavendedor, codtabelaprecotablet, ativo)"
                " values ('1', 'ana@loja', 'ANA', 'CAIXA', '12\\\\34', 2, 'S'),"
                " ('2', NULL, 'BRUNO', NULL, NULL, 0, NULL), ('3', NULL, 'CARLA', 'GERENTE', 'x'',y', 0, 'N')");
    Sql t(till(0));
    t.run("insert into cadfunc (codfunc, nome) values ('9', 'APAGADO NA LOJA')");

    const LoadResult result =
        loadAllTerminals(request({till(0)}, {.produtos = false, .clientes = false, .usuarios = true}), observer);

    ASSERT_EQ(result.outcome, LoadOutcome::Success);
    EXPECT_EQ(t.rows("select codfunc, email, nome, funcao, Senhavendedor, codtabelaprecotablet, ativo"
                     " from cadfunc order by codfunc"),
              (Rows{{"1", "ana@loja", "ANA", "CAIXA", "12\\34", "2", "S"},
                    {"2", "", "BRUNO", "", "", "0", ""},
                    {"3", "", "CARLA", "GERENTE", "x',y", "0", "N"}}));
    // Successive rows alternate between navy and red: the first navy, the second red, the third
    // navy again.
    EXPECT_EQ(observer.captions, (std::vector<C>{{"FUNCIONARIO: ANA", kNavy},
                                                 {"FUNCIONARIO: BRUNO", kRed},
                                                 {"FUNCIONARIO: CARLA", kNavy}}));
    // All three employees go in one insert.
    EXPECT_EQ(sentStartingWith("insert into cadfunc").at(0).rows, 3u);
    // Usuario follows with no rows and leaves the colour where the employees left it.
    EXPECT_EQ(result.recordLabelColour, kRed);
}

// The colour the request carries is the starting colour; any colour other than navy causes one
// change to navy.
TEST_F(ClientesFuncionarioTest, TheLabelColourCarriesOverFromTheWindow) {
    Sql(centralHost()).run("insert into cadfunc (codfunc, nome) values ('1', 'ANA')");
    LoadRequest r = request({till(0)}, {.produtos = false, .clientes = false, .usuarios = true});
    r.recordLabelColour = Colour{0, 128, 0};  // any colour but navy turns navy

    const LoadResult result = loadAllTerminals(r, observer);

    // Exactly one colour change is reported, even though only one row is loaded.
    EXPECT_EQ(observer.colourChanges, std::vector<Colour>{kNavy});
    EXPECT_EQ(result.recordLabelColour, kNavy);
}

}  // namespace
}  // namespace orv::load::testing
