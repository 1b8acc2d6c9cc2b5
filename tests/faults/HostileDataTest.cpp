// Hostile values in the central tables: quotes, backslashes, NUL bytes, SQL fragments, 4-byte
// and non-Latin text, maximum lengths, NULL in every column, zero and far dates, huge numbers.
// The array-inserted tables arrive exactly as the central server gives them (a NULL as the till's
// column takes it), users and profiles arrive as the cleaning rules make them, and nothing else
// changes on the till or the central server.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "db/Connection.h"
#include "db/Query.h"
#include "tests/faults/FaultFixture.h"
#include "text/TextCleaning.h"

namespace orv::test {
namespace {

using namespace std::string_literals;
using Value = std::optional<std::string>;

// Every value becomes one row per master table, keyed 1, 2, 3… in this order. The "s" literals
// keep their embedded NUL bytes, which a plain const char* would cut off. The last two entries are
// 120 characters long, 120 bytes and 480 bytes, for columns filled to their width.
const std::vector<std::string> kHostile{
    "O'Brien d'Ávila",
    "''",
    "aspas \"duplas\" e `crases`",
    "barra \\ no meio",
    "termina em barra \\",
    "\\",
    "\\'",
    "'\\",
    "nul\0no meio"s,
    "\0"s,
    "100% _desconto_",
    "%",
    "_",
    "'; drop table cadprod; --",
    "', x='1",
    "\" or \"1\"=\"1",
    "1; update pdv set ip = null",
    "/* comentário */ -- e #",
    ":codprod :descricao ?",
    "NULL",
    "\\N",
    "0x41",
    "😀 emoji 𝄞 clave",
    "AÇÚCAR ÉÈÊË ãõñ ÀÂ",
    "Привет, мир",
    "日本語のテキスト",
    "نص عربي",
    "עברית",
    "\t tab, \r\n linhas \x1a ctrl-Z",
    "  brancos nas pontas  ",
    "",
    "§ª²³´¹º#&<>|",
    "\xc2\xa0" "espaço inseparável",
    "ação\u0301 combinada",
    std::string(120, 'M'),
    [] {
        // Each emoji takes four bytes, so the result is 120 code points in 480 bytes.
        std::string s;
        for (int i = 0; i < 120; ++i) s += "😀";
        return s;
    }(),
};

// The first n characters (code points) of a UTF-8 text, so a value fits a column of n characters.
std::string leftChars(const std::string& s, std::size_t n) {
    // Each step passes one lead byte and then its continuation bytes (10xxxxxx). For "ação" with n
    // = 2: 'a' gives i = 1, then 'ç' (C3 A7) gives i = 3, and the result is "aç". With n = 0 the
    // result is "", and an n beyond the length gives the whole text.
    std::size_t i = 0;
    for (std::size_t chars = 0; i < s.size() && chars < n; ++chars) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    }
    return s.substr(0, i);
}

// Inserts rows with every value bound, so the values reach the server exactly.
class Inserter {
public:
    // The constructor connects at once, and every insert reuses this one connection.
    explicit Inserter(const std::string& host) { connection_.connect(params(host)); }
    void insert(const std::string& table, const std::vector<std::pair<std::string, Value>>& values) {
        // Each parameter is named after its column: {codprod, descricao} gives "codprod,descricao"
        // and ":codprod,:descricao", which lets setText and setNull bind by the same name.
        std::string names, marks;
        for (const auto& [name, value] : values) {
            names += (names.empty() ? "" : ",") + name;
            marks += (marks.empty() ? ":" : ",:") + name;
        }
        db::Query q(connection_);
        q.addSql("insert into " + table + " (" + names + ") values (" + marks + ")");
        // An array of one row, at index 0, so each call inserts exactly one row.
        q.setArraySize(1);
        for (const auto& [name, value] : values) {
            // A missing value is bound as SQL NULL, which keeps it distinct from the text "NULL"
            // that kHostile also holds.
            if (value) {
                q.setText(name, 0, *value);
            } else {
                q.setNull(name, 0);
            }
        }
        q.execute();
    }

private:
    db::Connection connection_;
};

// What a till column holds for a NULL central value.
enum class OnNull { Empty, Null, NullDate, Zero };

// A copied column and what the till holds for it when the central value is NULL.
struct Copied {
    std::string name;
    OnNull onNull = OnNull::Empty;
};

// The till fixture's copied columns and what a NULL in each becomes there: '' in text columns,
// SQL NULL in its nullable number and date columns, 30 Dec 1899 for the date kind and 0 for the
// integer kind.
const std::vector<Copied> kProductColumns{
    {"codprod"}, {"descricao"}, {"codsecao", OnNull::Null}, {"foradelinha"}, {"coddepto", OnNull::Null},
    {"punit", OnNull::Null}, {"pcompra", OnNull::Null}, {"pcusto", OnNull::Null}, {"qtestoque", OnNull::Null},
    {"quota", OnNull::Null}, {"und"}, {"vlmenorpreco", OnNull::Null}, {"dtcadastro", OnNull::Null}, {"revenda"},
    {"Excluido"}, {"EnviaTablet"}, {"ean13"}, {"cst"}, {"CEST"}, {"CFOPVenda"}, {"custocont", OnNull::Null},
    {"CSTPisSai"}, {"CSTCofinsSai"}, {"percdebipi", OnNull::Null}, {"cstIpisai"}, {"EnviaBalanca"},
    {"TipoFracionamento"}, {"NomenclaturaMercosul"}};
// The order of each list matters: selectOf selects the columns in this order, and expectedCopy
// pairs row[i] with columns[i].
const std::vector<Copied> kTaxColumns{
    {"CodNCM"}, {"NomeNCM"}, {"nacionalfederal", OnNull::Null}, {"importadosfederal", OnNull::Null},
    {"estadual", OnNull::Null}, {"municipal", OnNull::Null}, {"vigenciaini", OnNull::NullDate},
    {"vigenciafim", OnNull::NullDate}, {"chave"}, {"versao"}, {"CEST"}};
const std::vector<Copied> kCustomerColumns{
    {"codcli", OnNull::Zero}, {"cliente"}, {"apelido"}, {"endereco"}, {"numero"}, {"cidade"}, {"uf"}, {"bairro"},
    {"cep"}, {"cpf"}, {"cnpj"}, {"tel1"}, {"tel2"}, {"tel3"}, {"dtcadastro", OnNull::NullDate},
    {"dtnascimento", OnNull::NullDate}, {"dtultvisita", OnNull::NullDate}, {"dtprimeiroservico", OnNull::NullDate},
    {"obs"}, {"contato"}, {"telcontato"}, {"ie"}, {"fantasia"}, {"email"}, {"rg"}, {"estadocivil"},
    {"complemento"}, {"codmunicipio"}, {"periodicidade", OnNull::Null}, {"codfunc"}, {"codmoeda", OnNull::Null},
    {"codforma", OnNull::Null}, {"pontoreferencia"}, {"Ativo"}};
const std::vector<Copied> kEmployeeColumns{{"codfunc"}, {"email"}, {"nome"}, {"funcao"}, {"Senhavendedor"},
                                           {"codtabelaprecotablet", OnNull::Null}, {"ativo"}};

// `from` may carry a where clause, as it does for the products that are for resale.
std::string selectOf(const std::vector<Copied>& columns, const std::string& from) {
    std::string list;
    for (const Copied& c : columns) list += (list.empty() ? "" : ", ") + c.name;
    return "select " + list + " from " + from;
}

Rows sorted(Rows rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The central rows as the till should hold them.
Rows expectedCopy(Rows central, const std::vector<Copied>& columns) {
    // Only NULL values are replaced; every other value must arrive byte for byte. Sorting comes
    // after the replacement because the replacement can change the order.
    for (Row& row : central) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (row[i]) continue;
            switch (columns[i].onNull) {
                case OnNull::Empty: row[i] = ""; break;
                case OnNull::Null: break;
                case OnNull::NullDate: row[i] = "1899-12-30"; break;
                case OnNull::Zero: row[i] = "0"; break;
            }
        }
    }
    return sorted(std::move(central));
}

// A CHAR column gives its value back without trailing blanks.
std::string asChar(std::string value) {
    // "AB  " gives "AB"; an all-blank value gives "", since npos + 1 wraps to 0.
    value.erase(value.find_last_not_of(' ') + 1);
    return value;
}

// The till's int keys and numbers hold the digits as a number; "0000" is 0.
std::string asNumber(const std::string& digits) { return std::to_string(std::stoll(digits)); }

class HostileDataTest : public FaultTest {
protected:
    // The central server starts from resetCentral, not from arrangeShop, so every compared row
    // comes from this test. The till is marked disturbed so that TearDown restores it. canario is
    // not a master table, and it must come through the load unchanged.
    void SetUp() override {
        FaultTest::SetUp();
        if (IsSkipped()) return;
        resetCentral();
        disturb(till());
        for (const std::string& table : kMasterTables) exec(till(), "truncate table " + table);
        exec(till(), "create table canario (id int primary key, texto varchar(40))");
        exec(till(), "insert into canario values (1, 'intocado')");
    }

    // Only the first till is loaded in these tests.
    const std::string& till() const { return tillHosts.at(0); }

    // Printed at the end, as a count of how much was actually checked.
    std::size_t compared = 0;  // rows compared value by value
};

TEST_F(HostileDataTest, EveryValueArrivesAsTheCentralServerGivesItOrAsTheCleaningMakesIt) {
    // The hostile set must not shrink below thirty values unnoticed.
    ASSERT_GE(kHostile.size(), 30u);
    Inserter central(centralHost);
    int key = 1;
    for (const std::string& v : kHostile) {
        const std::string n = std::to_string(key);
        // Each column gets the value cut to the length passed for it, so one hostile text fills
        // columns of several widths.
        central.insert("cadprod", {{"codprod", n}, {"descricao", v}, {"und", leftChars(v, 6)}, {"ean13", leftChars(v, 14)},
                                   {"CEST", leftChars(v, 9)}, {"NomenclaturaMercosul", leftChars(v, 10)},
                                   {"foradelinha", leftChars(v, 1)}, {"revenda", "S"}});
        // Keys are prefixed ("N", "F", "U-") where the column takes text, so these rows differ
        // from the NULL and extreme rows inserted further down.
        central.insert("u_cadmercosul", {{"CodNCM", "N" + n}, {"NomeNCM", v}, {"chave", leftChars(v, 10)},
                                         {"versao", leftChars(v, 10)}, {"CEST", leftChars(v, 9)}});
        central.insert("cadcliente", {{"codcli", n}, {"cliente", leftChars(v, 100)}, {"obs", v},
                                      {"endereco", leftChars(v, 100)}, {"email", leftChars(v, 100)},
                                      {"uf", leftChars(v, 2)}, {"pontoreferencia", leftChars(v, 100)}});
        central.insert("cadfunc", {{"codfunc", "F" + n}, {"nome", leftChars(v, 60)}, {"email", leftChars(v, 100)},
                                   {"funcao", leftChars(v, 40)}, {"Senhavendedor", leftChars(v, 20)}});
        central.insert("cadusuario", {{"codusur", "U-" + n}, {"login", leftChars(v, 40)}, {"senha", leftChars(v, 40)},
                                      {"depto", leftChars(v, 40)}, {"status", leftChars(v, 10)},
                                      {"codfunc", leftChars(v, 10)}, {"liberapreco", leftChars(v, 1)}});
        central.insert("cadperfil", {{"codperfil", n}, {"perfil", leftChars(v, 40)}});
        ++key;
    }
    // NULL in every column that can hold one.
    central.insert("cadprod", {{"codprod", "9000"}, {"descricao", std::nullopt}, {"codsecao", std::nullopt},
                               {"foradelinha", std::nullopt}, {"coddepto", std::nullopt}, {"punit", std::nullopt},
                               {"pcompra", std::nullopt}, {"pcusto", std::nullopt}, {"qtestoque", std::nullopt},
                               {"quota", std::nullopt}, {"und", std::nullopt}, {"vlmenorpreco", std::nullopt},
                               {"dtcadastro", std::nullopt}, {"revenda", "S"}, {"Excluido", std::nullopt},
                               {"EnviaTablet", std::nullopt}, {"CFOPVenda", std::nullopt},
                               {"custocont", std::nullopt}, {"percdebipi", std::nullopt},
                               {"EnviaBalanca", std::nullopt}});
    exec(centralHost, "insert into u_cadmercosul (CodNCM, nacionalfederal, importadosfederal, estadual, municipal)"
                      " values ('NULOS', null, null, null, null)");
    exec(centralHost, "insert into cadcliente (codcli, periodicidade, codmoeda, codforma, Ativo)"
                      " values (null, null, null, null, null)");
    exec(centralHost, "insert into cadfunc (codfunc, codtabelaprecotablet, ativo) values (null, null, null)");
    exec(centralHost, "insert into cadusuario (codusur, perfil, status, codcaixa, liberapreco)"
                      " values (null, null, null, null, null)");
    // The profile key is 0 because the key gets a value here; only perfil is NULL.
    exec(centralHost, "insert into cadperfil (codperfil, perfil) values (0, null)");
    // Huge numbers and the ends of the date range.
    exec(centralHost, "insert into cadprod (codprod, descricao, codsecao, coddepto, punit, pcompra, pcusto, qtestoque,"
                      " quota, vlmenorpreco, custocont, percdebipi, dtcadastro, revenda) values"
                      " (9001, 'MAXIMOS', 2147483647, -2147483648, 9999999999999.99, -9999999999999.99, 0.01,"
                      " 999999999999.999, -999999999999.999, 0, 1e-2, 99.99, '9999-12-31', 'S'),"
                      " (9002, 'DATA ZERO', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '0000-00-00', 'S'),"
                      " (9003, 'DATA MINIMA', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '1000-01-01', 'S'),"
                      " (9004, 'FORA DE REVENDA', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '2024-02-29', 'N')");
    exec(centralHost, "insert into u_cadmercosul (CodNCM, NomeNCM, nacionalfederal, vigenciaini, vigenciafim) values"
                      " ('DATAS', 'datas extremas', 99999.99, '0000-00-00', '9999-12-31'),"
                      " ('DATAS2', 'datas extremas', -99999.99, '1000-01-01', '2024-02-29')");
    exec(centralHost, "insert into cadcliente (codcli, cliente, dtcadastro, dtnascimento, dtultvisita,"
                      " dtprimeiroservico, periodicidade, codmoeda) values"
                      " (2147483647, 'MAXIMO', '0000-00-00', '9999-12-31', '1000-01-01', '2024-02-29', 2147483647,"
                      " -2147483648), (-2147483648, 'MINIMO', null, null, null, null, 0, 0)");
    exec(centralHost, "insert into cadusuario (codusur, login, perfil, codcaixa) values"
                      " ('999999999', 'maximo', 2147483647, 2147483647)");
    // The till comparison reads every till row, while the central side keeps only revenda = 'S'.
    // The sizes therefore match only if the load removes this till row 9004.
    exec(till(), "insert into cadprod (codprod, descricao) values (9004, 'FORA DE REVENDA NO CAIXA')");
    // The snapshot is taken after the central inserts, so TearDown compares against this state.
    snapshot();
    const std::set<std::string> tillTablesBefore = tillTableNames(till());
    const Rows pdvBefore = rows(till(), "select id, numero, ip, computador, status from pdv");

    // A full load, so every master table is transferred.
    const load::LoadResult result = runAll(request({till()}, {.cargaCompleta = true}));

    ASSERT_EQ(result.outcome, load::LoadOutcome::Success) << describe(result.messages);
    // The table holds a reference to a column list; those lists are namespace-level constants.
    struct Table {
        std::string name;
        const std::vector<Copied>& columns;
        std::string where;
    };
    for (const Table& t : {Table{"cadprod", kProductColumns, " where revenda = 'S'"}, Table{"u_cadmercosul", kTaxColumns, ""},
                           Table{"cadcliente", kCustomerColumns, ""}, Table{"cadfunc", kEmployeeColumns, ""}}) {
        SCOPED_TRACE(t.name);
        // Both sides use the same column list; only the central side is filtered, and its NULLs
        // are mapped the way the till's columns take them.
        const Rows expected = expectedCopy(rows(centralHost, selectOf(t.columns, t.name + t.where)), t.columns);
        const Rows arrived = sorted(rows(till(), selectOf(t.columns, t.name)));
        // The size check stops the test before the row-by-row loop could index past the end.
        ASSERT_EQ(arrived.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(arrived[i], expected[i]) << "row " << i;
        compared += expected.size();
    }

    // Users and profiles: each value cleaned, keys and numbers stored as the till's numbers.
    Rows expectedUsers;
    // v(i) turns a NULL into "" before cleaning. codusur, perfil and codcaixa pass through
    // SoNumeros and asNumber, codfunc only through SoNumeros, and liberapreco through asChar
    // because it is read back from a CHAR column.
    for (const Row& c : rows(centralHost, "select codusur, login, perfil, senha, depto, status, codcaixa, codfunc,"
                                          " liberapreco from cadusuario")) {
        auto v = [&](std::size_t i) { return c[i].value_or(""); };
        expectedUsers.push_back({asNumber(text::SoNumeros(v(0))), text::RetiraAcentuacao(v(1)),
                                 asNumber(text::SoNumeros(v(2))), text::RetiraAcentuacao(v(3)),
                                 text::RetiraAcentuacao(v(4)), text::RetiraAcentuacao(v(5)),
                                 asNumber(text::SoNumeros(v(6))), text::SoNumeros(v(7)), asChar(text::RetiraAcentuacao(v(8)))});
    }
    EXPECT_EQ(sorted(rows(till(), "select codusur, login, perfil, senha, depto, status, codcaixa, codfunc, liberapreco"
                                  " from cadusuario")),
              sorted(expectedUsers));
    Rows expectedProfiles;
    // A profile key goes through SoNumeros and asNumber, and its name through RetiraAcentuacao.
    for (const Row& c : rows(centralHost, "select codperfil, perfil from cadperfil")) {
        expectedProfiles.push_back({asNumber(text::SoNumeros(c[0].value_or(""))), text::RetiraAcentuacao(c[1].value_or(""))});
    }
    EXPECT_EQ(sorted(rows(till(), "select codperfil, perfil from cadperfil")), sorted(expectedProfiles));
    compared += expectedUsers.size() + expectedProfiles.size();

    // Nothing else moved: the till's other tables and rows, its table list, and (after the test)
    // the central tables.
    EXPECT_EQ(rows(till(), "select * from canario"), (Rows{{"1", "intocado"}}));
    // The till's pdv rows, read before the load, must be unchanged.
    EXPECT_EQ(rows(till(), "select id, numero, ip, computador, status from pdv"), pdvBefore);
    // An equal table list means the load left no staging tables behind and created none.
    EXPECT_EQ(tillTableNames(till()), tillTablesBefore);
    std::printf("hostile values: %zu; rows compared value by value: %zu\n", kHostile.size(), compared);
}

// A NULL central value for a till column that is a number, a date or a time: a till in strict SQL
// mode refuses '' there, so the column gets SQL NULL where it takes it, else its type's zero.
struct NullCase {
    // Each case sets a column type for the till's punit and what should be read back afterwards.
    std::string definition;  // of the till's punit
    Value expected;          // what a NULL central price becomes
    // nullopt here means the type gets no priced row, as with the dates and the time.
    Value price;             // what 12.50 becomes, for a column that takes it
};

// Failure output names a case by its column definition.
void PrintTo(const NullCase& c, std::ostream* os) { *os << c.definition; }

class NullIntoTypedColumnTest : public HostileDataTest, public ::testing::WithParamInterface<NullCase> {};

TEST_P(NullIntoTypedColumnTest, OneNullPriceDoesNotFailTheLoad) {
    const NullCase& c = GetParam();
    // The cases assume a till in strict mode, where '' in a typed column is refused. The assertion
    // stops the test when the till is not in that mode.
    ASSERT_NE(rows(till(), "select @@sql_mode").at(0).at(0)->find("STRICT_TRANS_TABLES"), std::string::npos);
    // Only the till's column changes; the central price column stays as it was.
    exec(till(), "alter table cadprod modify punit " + c.definition);
    exec(centralHost, "insert into cadprod (codprod, descricao, punit, revenda) values (1, 'SEM PRECO', null, 'S')");
    // Codes 1 and 2 match the order by codprod below, so the NULL row is read first.
    if (c.price) exec(centralHost, "insert into cadprod (codprod, descricao, punit, revenda) values (2, 'COM PRECO', 12.50, 'S')");
    snapshot();

    // Only products are loaded, so nothing else on the till affects the outcome.
    const load::LoadResult result =
        runAll(request({till()}, {.produtos = true, .clientes = false, .usuarios = false}));

    ASSERT_EQ(result.outcome, load::LoadOutcome::Success) << describe(result.messages);
    Rows expected{{c.expected}};
    if (c.price) expected.push_back({c.price});
    EXPECT_EQ(rows(till(), "select punit from cadprod order by codprod"), expected);
}

// For "int not null" a NULL becomes "0" and 12.50 is read back as "13"; for "decimal(15,2) null" a
// NULL stays NULL and 12.50 stays "12.50".
INSTANTIATE_TEST_SUITE_P(
    TillColumns, NullIntoTypedColumnTest,
    ::testing::Values(NullCase{"decimal(15,2) null", std::nullopt, "12.50"},
                      NullCase{"decimal(15,2) not null default 0", "0.00", "12.50"},
                      NullCase{"int not null", "0", "13"},
                      NullCase{"double not null", "0", "12.5"},
                      NullCase{"date not null", "1899-12-30", std::nullopt},
                      NullCase{"date null", std::nullopt, std::nullopt},
                      NullCase{"datetime not null", "1899-12-30 00:00:00", std::nullopt},
                      NullCase{"time not null", "00:00:00", std::nullopt},
                      NullCase{"varchar(20) not null", "", "12.50"},
                      NullCase{"varchar(20) null", "", "12.50"}),
    [](const auto& param) {
        // Each character that is not a letter or digit becomes '_', so "decimal(15,2) null" names
        // its case "decimal_15_2__null".
        std::string name;
        for (char ch : param.param.definition) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

}  // namespace
}  // namespace orv::test
