/*
 * Checks the users-and-profiles load into one till. The central holds users 5 and 6 and profiles 1
 * and 2, and the till holds users 5 and 7 and profiles 1 and 3 with other values. Without
 * cargaCompleta each row is inserted, and updated by key when the insert is refused, so rows only
 * the till has stay. With it both tables are truncated and refilled. Other tests check that values
 * are cleaned and bound rather than spliced into the SQL, that a null key becomes 0, and that a
 * row the till refuses on insert and on update is skipped without failing the load.
 */
#include "tests/load/LoadFixture.h"

namespace orv::load::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;
using C = RecordingObserver::Caption;

LoadOptions usersOnly(bool cargaCompleta) {
    // Only the users and profiles are loaded, and cargaCompleta picks full replacement over the
    // row-by-row merge.
    return {.produtos = false, .clientes = false, .usuarios = true, .cargaCompleta = cargaCompleta};
}

class UsuarioTest : public LoadFixture {
protected:
    void SetUp() override {
        LoadFixture::SetUp();
        // When the fixture has skipped the test, no rows are written.
        if (IsSkipped()) return;
        Sql central(centralHost());
        // The central keys are text; the till stores them as numbers, as the cleaning test shows
        // with 'A-12' becoming 12.
        central.run("insert into cadusuario (codusur, login, perfil, senha, depto, status, codcaixa, codfunc, liberapreco)"
                    " values ('5', 'NOVO', 2, 's5', 'LOJA', 'A', 1, '15', 'S'),"
                    " ('6', 'OUTRO', 1, 's6', 'LOJA', 'A', 2, '16', 'N')");
        central.run("insert into cadperfil (codperfil, perfil) values (1, 'GERENTE'), (2, 'FISCAL')");
        Sql t(till(0));
        // Till user 5 differs from the central one in every column, so an update must rewrite all
        // of them. User 7 exists only on the till.
        t.run("insert into cadusuario (codusur, login, perfil, senha, depto, status, codcaixa, codfunc, liberapreco)"
              " values (5, 'ANTIGO', 9, 'velha', 'X', 'I', 9, '9', 'N'),"
              " (7, 'SO NO CAIXA', 1, 's7', 'LOJA', 'A', 3, '17', 'N')");
        t.run("insert into cadperfil (codperfil, perfil) values (1, 'CAIXA'), (3, 'VELHO')");
    }

    Rows tillUsers() {
        return Sql(till(0)).rows("select codusur, login, perfil, senha, depto, status, codcaixa, codfunc, liberapreco"
                                 " from cadusuario order by codusur");
    }
    Rows tillProfiles() { return Sql(till(0)).rows("select codperfil, perfil from cadperfil order by codperfil"); }
};

TEST_F(UsuarioTest, WithoutCargaCompletaNewRowsAreAddedAndExistingOnesUpdated) {
    const LoadResult result = loadAllTerminals(request({till(0)}, usersOnly(false)), observer);

    ASSERT_EQ(result.outcome, LoadOutcome::Success);
    // User 5 takes every central value, user 6 is added and user 7 is kept.
    EXPECT_EQ(tillUsers(), (Rows{{"5", "NOVO", "2", "s5", "LOJA", "A", "1", "15", "S"},
                                 {"6", "OUTRO", "1", "s6", "LOJA", "A", "2", "16", "N"},
                                 {"7", "SO NO CAIXA", "1", "s7", "LOJA", "A", "3", "17", "N"}}));
    EXPECT_EQ(tillProfiles(), (Rows{{"1", "GERENTE"}, {"2", "FISCAL"}, {"3", "VELHO"}}));
    // One caption per row in load order, with profiles also labelled "USUARIO". The colour
    // alternates row by row and starts again at kNavy for each table.
    EXPECT_EQ(observer.captions, (std::vector<C>{{"USUARIO: NOVO", kNavy},
                                                 {"USUARIO: OUTRO", kRed},
                                                 {"USUARIO: GERENTE", kNavy},
                                                 {"USUARIO: FISCAL", kRed}}));
    EXPECT_TRUE(sentStartingWith("truncate table cadusuario").empty());
    EXPECT_TRUE(sentStartingWith("truncate table cadperfil").empty());
    // Each statement alone, the values bound: users 5 and profile 1 exist, so their inserts are
    // refused and updated.
    EXPECT_EQ(sentStartingWith("insert into cadusuario").size(), 2u);
    const auto updates = sentStartingWith("update cadusuario");
    ASSERT_EQ(updates.size(), 1u);
    // The statement text is compared exactly, the double blanks after "set" and "where" included,
    // and it holds only placeholders.
    EXPECT_EQ(updates[0].sql,
              "update cadusuario set  login=:login,senha=:senha,depto=:depto,perfil=:perfil,status=:status,"
              "codcaixa=:codcaixa,codfunc=:codfunc,liberapreco=:liberapreco where  codusur=:codusur");
    EXPECT_EQ(sentStartingWith("insert into cadusuario").at(0).sql,
              "insert into cadusuario set  codusur=:codusur,login=:login,perfil=:perfil,senha=:senha,depto=:depto,"
              "status=:status,codcaixa=:codcaixa,codfunc=:codfunc,liberapreco=:liberapreco");
    // Only profile 1 exists on both sides, so one profile update is sent.
    EXPECT_EQ(sentStartingWith("update cadperfil").size(), 1u);
    EXPECT_EQ(observer.recordRanges, (std::vector<std::size_t>{0, 2, 2}));  // employees, users, profiles
    // The last position reported is 2, the row count of the last table loaded.
    EXPECT_EQ(observer.recordPosition, 2u);
}

TEST_F(UsuarioTest, CargaCompletaReplacesBothTables) {
    const LoadResult result = loadAllTerminals(request({till(0)}, usersOnly(true)), observer);

    ASSERT_EQ(result.outcome, LoadOutcome::Success);
    EXPECT_EQ(tillUsers(), (Rows{{"5", "NOVO", "2", "s5", "LOJA", "A", "1", "15", "S"},
                                 {"6", "OUTRO", "1", "s6", "LOJA", "A", "2", "16", "N"}}));
    EXPECT_EQ(tillProfiles(), (Rows{{"1", "GERENTE"}, {"2", "FISCAL"}}));
    // sent[0] is the employees statement, then the two truncates in the order users then profiles,
    // and then one insert per row.
    ASSERT_EQ(sent.size(), 1u + 2u + 4u);  // cadfunc, the two tables, four inserts
    EXPECT_EQ(sent[1].sql, "truncate table cadusuario");
    EXPECT_EQ(sent[2].sql, "truncate table cadperfil");
    // Nothing is updated, since the tables are empty when the inserts run.
    EXPECT_TRUE(sentStartingWith("update").empty());
}

TEST_F(UsuarioTest, ValuesArriveCleanedAndAsPlainData) {
    Sql central(centralHost());
    central.run("truncate table cadusuario");
    // 'A-12' keeps only its digits, NULL numbers become 0 and a NULL codfunc becomes "0000".
    // Accents, quotes and the characters # & < > | turn into plain letters or blanks, while
    // backslashes stay. Quoted text such as "login=''HACK" lands in depto as data and does not
    // change login.
    central.run("insert into cadusuario (codusur, login, perfil, senha, depto, status, codcaixa, codfunc, liberapreco)"
                " values ('A-12', 'D''Ávila', NULL, 'C:\\\\pasta\\\\', ''', x=''1', NULL, NULL, NULL, 'S'),"
                " ('5', 'São João', 3, '#1&2<3>|', 'x'', login=''HACK', NULL, 4, 'F-15', 'N')");
    central.run("truncate table cadperfil");
    central.run("insert into cadperfil (codperfil, perfil) values (1, 'Gerência'), (4, 'Sem código')");

    const LoadResult result = loadAllTerminals(request({till(0)}, usersOnly(false)), observer);

    ASSERT_EQ(result.outcome, LoadOutcome::Success);
    // Rows come back ordered by the numeric key: 5 updated, 7 kept, 12 added. User 6, now missing
    // from the central, is left on the till as it was.
    EXPECT_EQ(tillUsers(), (Rows{{"5", "Sao Joao", "3", " 1 2 3  ", "x , login= HACK", "", "4", "15", "N"},
                                 {"7", "SO NO CAIXA", "1", "s7", "LOJA", "A", "3", "17", "N"},
                                 {"12", "D Avila", "0", "C:\\pasta\\", " , x= 1", "", "0", "0000", "S"}}));
    EXPECT_EQ(tillProfiles(), (Rows{{"1", "Gerencia"}, {"3", "VELHO"}, {"4", "Sem codigo"}}));
    // Captions show the central text as it was read, accents and quote included. Index 3 is the
    // second profile, after the two users.
    EXPECT_EQ(observer.captions.at(0).text, "USUARIO: D'Ávila");
    EXPECT_EQ(observer.captions.at(3).text, "USUARIO: Sem código");
}

// A missing key was always written as the number 0000, so it finds the till's row 0.
TEST_F(UsuarioTest, AMissingKeyIsZero) {
    // The till already has user 0, so the central row with a NULL key updates it instead of adding
    // a row.
    Sql(till(0)).run("insert into cadusuario (codusur, login) values (0, 'ZERO')");
    Sql central(centralHost());
    central.run("insert into cadusuario (codusur, login, codcaixa) values (NULL, 'SEM CODIGO', NULL)");

    ASSERT_EQ(loadAllTerminals(request({till(0)}, usersOnly(false)), observer).outcome, LoadOutcome::Success);

    EXPECT_EQ(Sql(till(0)).rows("select login, codcaixa, codfunc from cadusuario where codusur = 0"),
              (Rows{{"SEM CODIGO", "0", "0000"}}));
}

TEST_F(UsuarioTest, ARowTheTillRefusesTwiceIsSkipped) {
    Sql t(till(0));
    t.run("truncate table cadusuario");
    // A five-character login makes 'LONGO DEMAIS' too long for both the insert and the update of
    // user 5.
    t.run("alter table cadusuario modify login varchar(5) null");
    t.run("insert into cadusuario (codusur, login) values (5, 'ANTI')");
    Sql(centralHost()).run("update cadusuario set login = 'LONGO DEMAIS' where codusur = '5'");

    const LoadResult result = loadAllTerminals(request({till(0)}, usersOnly(false)), observer);

    EXPECT_EQ(result.outcome, LoadOutcome::Success);
    // User 5 keeps its old login, and user 6's five-letter "OUTRO" still goes in.
    EXPECT_EQ(t.column("select login from cadusuario order by codusur"), (std::vector<std::string>{"ANTI", "OUTRO"}));
    EXPECT_EQ(sentStartingWith("update cadusuario").size(), 1u);
    // Restores the till's schema after the column change. It still runs when an EXPECT above
    // fails, since EXPECT does not return.
    resetTill(till(0));
}

}  // namespace
}  // namespace orv::load::testing
