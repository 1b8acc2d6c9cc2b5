/*
 * Checks that the rig behaves as the other tests rely on: each server answers on its own address
 * with its own schema and data directory, a kill and start keeps committed rows, a start with the
 * fallback password locks out the primary one, a paused server turns logins into connection
 * errors, and a reset empties the schema. The last test copies the central fixture's rows into
 * till tables with the casts the loads use. TearDown resets every server after each test, so one
 * test's stops and inserts never reach the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "db/Connection.h"
#include "db/Error.h"
#include "tests/support/Rig.h"

namespace orv::test {
namespace {

// Logs in as root with `rootPassword`; returns the error the data layer raised, if any.
std::optional<db::Error> loginError(const std::string& host, const std::string& rootPassword) {
    // Two-second bounds make a killed or paused server show up as an error quickly instead of
    // holding up the test.
    db::Timeouts quick;
    quick.connect = std::chrono::seconds(2);
    quick.read = std::chrono::seconds(2);
    quick.write = std::chrono::seconds(2);
    try {
        db::Connection connection;
        connection.connect(params(host, "varzelo", rootPassword), quick);
        // "select 1" makes sure the session actually answers. A db::Error from either step is
        // returned; any other exception passes through.
        connection.execute("select 1");
    } catch (const db::Error& error) {
        return error;
    }
    return std::nullopt;
}

// Every test leaves each server running, with the primary password and an empty schema.
class RigTest : public ::testing::Test {
protected:
    // A reset also starts a stopped server and brings back the primary password, so a test that
    // stops a server or changes its password leaves nothing behind.
    void TearDown() override {
        resetCentral();
        for (const std::string& till : tills()) resetTill(till);
    }
};

TEST_F(RigTest, EveryServerAnswersOnItsOwnAddressWithItsSchema) {
    const std::string centralTables =
        "select count(*) from information_schema.tables where table_schema = 'varzelo' and "
        "table_name in ('PDV','cadprod','u_cadmercosul','cadcliente','cadfunc','cadusuario','cadperfil')";
    // The list has seven names, so "7" means each table exists. @@bind_address equal to the
    // address used shows the session reached the server bound to it.
    EXPECT_EQ(scalar(central(), centralTables), "7");
    EXPECT_EQ(scalar(central(), "select @@bind_address"), central());

    const std::string tillTables =
        "select count(*) from information_schema.tables where table_schema = 'varzelo' and "
        "table_name in ('pdv','cadprod','u_cadmercosul','cadcliente','cadfunc','cadusuario','cadperfil')";
    for (const std::string& till : tills()) {
        SCOPED_TRACE(till);
        EXPECT_EQ(scalar(till, tillTables), "7");
        EXPECT_EQ(scalar(till, "select @@bind_address"), till);
        // The tills run in strict mode, which the transfer test below depends on.
        EXPECT_NE(scalar(till, "select @@sql_mode").find("STRICT_TRANS_TABLES"), std::string::npos);
    }
}

TEST_F(RigTest, TillsAreSeparateServers) {
    // tills().size() + 1 distinct data directories means no two servers share one. Each till gets
    // a row carrying its own address, and reading back only that row shows no insert reached
    // another server.
    std::set<std::string> dataDirectories{scalar(central(), "select @@datadir")};
    for (const std::string& till : tills()) {
        exec(till, "insert into pdv (numero, ip) values (1, '" + till + "')");
        dataDirectories.insert(scalar(till, "select @@datadir"));
    }
    EXPECT_EQ(dataDirectories.size(), tills().size() + 1);
    for (const std::string& till : tills()) {
        EXPECT_EQ(rows(till, "select ip from pdv"), std::vector<Row>{Row{till}});
    }
}

TEST_F(RigTest, KilledServerRefusesLoginsAndKeepsCommittedRowsWhenStartedAgain) {
    const std::string till = tills().front();
    exec(till, "insert into pdv (numero) values (42)");

    killServer(till);
    const std::optional<db::Error> whileDown = loginError(till, password());
    ASSERT_TRUE(whileDown.has_value());
    EXPECT_TRUE(whileDown->isConnectionError());

    // Started again with the primary password, the till must still hold the row committed before
    // the kill.
    startServer(till);
    EXPECT_EQ(scalar(till, "select numero from pdv"), "42");
}

TEST_F(RigTest, ServerStartedWithTheFallbackPasswordRefusesThePrimary) {
    stopServer(central());
    startServer(central(), fallbackPassword());

    const std::optional<db::Error> primary = loginError(central(), password());
    ASSERT_TRUE(primary.has_value());
    EXPECT_TRUE(primary->isConnectionError());
    EXPECT_EQ(primary->code(), 1045u);  // access denied
    EXPECT_FALSE(loginError(central(), fallbackPassword()).has_value());

    // The reset also restarts central with the primary password, so the primary works again
    // afterwards.
    resetCentral();
    EXPECT_FALSE(loginError(central(), password()).has_value());
}

TEST_F(RigTest, PausedServerHoldsLoginsUntilTheClientGivesUp) {
    const std::string till = tills().front();
    pauseServer(till);
    const std::optional<db::Error> whilePaused = loginError(till, password());
    // The till is resumed before any assertion, because a failed ASSERT would return early and
    // leave it paused.
    resumeServer(till);

    ASSERT_TRUE(whilePaused.has_value());
    EXPECT_TRUE(whilePaused->isConnectionError());
    EXPECT_FALSE(loginError(till, password()).has_value());
}

TEST_F(RigTest, ResetEmptiesTheSchemaAndStartsAStoppedServer) {
    const std::string till = tills().front();
    exec(till, "insert into cadprod (codprod, descricao) values (1, 'AÇÚCAR')");
    exec(till, "create table leftover (a int)");
    // The server is stopped with a row and an extra table; the reset must start it and remove
    // both.
    stopServer(till);

    resetTill(till);
    EXPECT_EQ(scalar(till, "select count(*) from cadprod"), "0");
    EXPECT_EQ(scalar(till, "select count(*) from information_schema.tables where "
                           "table_schema = 'varzelo' and table_name = 'leftover'"),
              "0");
}

// The loads send every product column as text, NULL as an empty text, customer dates NULL as
// 30 Dec 1899 and the user columns cleaned. The fixtures must let the demo shop's rows and rows
// inserted with only their key reach a till in strict SQL mode that way.
struct Transfer {
    // The same table name is used in the till's database and in rig_central.
    std::string table;
    std::string source;  // select list over the central table, in the till's column order
    // The till's insert column list, in the same order as source.
    std::string columns;
    // A filter on the central rows; only cadprod uses one.
    std::string where = "";
};

// NULL becomes '' and any other value its text. asDate turns NULL into '1899-12-30'. digits strips
// every non-digit and turns an empty result into '0000', so 'A-12' gives '12' and NULL gives
// '0000'.
std::string asText(const std::string& column) { return "ifnull(cast(" + column + " as char), '')"; }
std::string asDate(const std::string& column) { return "ifnull(" + column + ", '1899-12-30')"; }
std::string digits(const std::string& column) {
    const std::string kept = "regexp_replace(ifnull(" + column + ", ''), '[^0-9]', '')";
    return "if(" + kept + " = '', '0000', " + kept + ")";
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    // Parts are joined with ", "; an empty list gives "".
    for (const std::string& part : parts) out += (out.empty() ? "" : ", ") + part;
    return out;
}

std::vector<Transfer> transfers() {
    const std::vector<std::string> products{
        "codprod", "descricao", "codsecao", "foradelinha", "coddepto", "punit", "pcompra",
        "pcusto", "qtestoque", "quota", "und", "vlmenorpreco", "dtcadastro", "revenda", "Excluido",
        "EnviaTablet", "ean13", "cst", "CEST", "CFOPVenda", "custocont", "CSTPisSai",
        "CSTCofinsSai", "percdebipi", "cstIpisai", "EnviaBalanca", "TipoFracionamento",
        "NomenclaturaMercosul"};
    const std::vector<std::string> customerDates{"dtcadastro", "dtnascimento", "dtultvisita",
                                                 "dtprimeiroservico"};
    const std::vector<std::string> customers{
        "codcli", "cliente", "apelido", "endereco", "numero", "cidade", "uf", "bairro", "cep",
        "cpf", "cnpj", "tel1", "tel2", "tel3", "dtcadastro", "dtnascimento", "dtultvisita",
        "dtprimeiroservico", "obs", "contato", "telcontato", "ie", "fantasia", "email", "rg",
        "estadocivil", "complemento", "codmunicipio", "periodicidade", "codfunc", "codmoeda",
        "codforma", "pontoreferencia", "Ativo"};
    const std::vector<std::string> employees{"codfunc", "email", "nome", "funcao",
                                             "Senhavendedor", "codtabelaprecotablet", "ativo"};

    std::vector<std::string> productValues, customerValues, employeeValues;
    for (const std::string& c : products) productValues.push_back(asText(c));
    for (const std::string& c : customers) {
        const bool isDate = std::find(customerDates.begin(), customerDates.end(), c) != customerDates.end();
        // codcli keeps its number with NULL read as 0, the four date columns go through asDate and
        // every other customer column goes through asText.
        customerValues.push_back(c == "codcli" ? "ifnull(codcli, 0)" : isDate ? asDate(c) : asText(c));
    }
    for (const std::string& c : employees) employeeValues.push_back(asText(c));

    return {
        {"cadprod", joined(productValues), joined(products), " where revenda = 'S'"},
        {"u_cadmercosul",
         joined({asText("CodNCM"), asText("NomeNCM"), asText("nacionalfederal"),
                 asText("importadosfederal"), asText("estadual"), asText("municipal"),
                 asDate("vigenciaini"), asDate("vigenciafim"), asText("chave"), asText("versao"),
                 asText("CEST")}),
         "CodNCM, NomeNCM, nacionalfederal, importadosfederal, estadual, municipal, vigenciaini, "
         "vigenciafim, chave, versao, CEST"},
        {"cadcliente", joined(customerValues), joined(customers)},
        {"cadfunc", joined(employeeValues), joined(employees)},
        {"cadusuario",
         joined({digits("codusur"), asText("login"), digits("perfil"), asText("senha"),
                 asText("depto"), asText("status"), digits("codcaixa"), digits("codfunc"),
                 asText("liberapreco")}),
         "codusur, login, perfil, senha, depto, status, codcaixa, codfunc, liberapreco"},
        {"cadperfil", joined({asText("perfil"), digits("codperfil")}), "perfil, codperfil"},
    };
}

TEST_F(RigTest, DemoShopAndKeyOnlyRowsFitTheStrictTillTables) {
    // The central schema goes into a second database on a till, so one server can copy across.
    const std::string till = tills().front();
    // Dropping first keeps a rig_central left from an earlier run from getting in the way.
    exec(till, "drop database if exists rig_central");
    exec(till, "create database rig_central character set utf8mb4");
    loadFixture(till, "central", "rig_central");
    loadFixture(till, "sample_shop", "rig_central");
    // Each insert sets only its key, or for the second customer only a name with no code, so every
    // other column takes the central table's default.
    for (const char* keyOnly : {"cadprod (codprod) values (9001)",
                                "u_cadmercosul (CodNCM) values ('99999999')",
                                "cadcliente (codcli) values (9001)",
                                "cadcliente (cliente) values ('SEM CÓDIGO')",
                                "cadfunc (codfunc) values ('99')",
                                "cadusuario (codusur) values ('99')",
                                "cadperfil (codperfil) values (99)"}) {
        exec(till, std::string("insert into rig_central.") + keyOnly);
    }

    for (const Transfer& t : transfers()) {
        SCOPED_TRACE(t.table);
        // Both databases are on the same server, so one insert ... select copies across. The count
        // on each side uses the same where, so for cadprod only rows with revenda 'S' count.
        EXPECT_NO_THROW(exec(till, "insert into " + t.table + " (" + t.columns + ") select " + t.source +
                                       " from rig_central." + t.table + t.where));
        EXPECT_EQ(scalar(till, "select count(*) from " + t.table),
                  scalar(till, "select count(*) from rig_central." + t.table + t.where));
    }
    // The accented description must survive the copy unchanged.
    EXPECT_EQ(scalar(till, "select descricao from cadprod where codprod = 1002"),
              "CAFÉ TORRADO E MOÍDO PILÃO 500G");
    // Five products with revenda 'N' exist, so the cadprod filter really left rows behind.
    EXPECT_EQ(scalar(till, "select count(*) from rig_central.cadprod where revenda = 'N'"), "5");
    exec(till, "drop database rig_central");
}

}  // namespace
}  // namespace orv::test
