// A till whose user table keys on a text column. The loads bind the user key as a number, as the
// tills' software always wrote it ("codusur=0000"), so on a text key it still arrives in its
// integer form: a missing key as "0", "007" as "7". An existing row is then updated, not doubled.
#include <string>

#include "tests/faults/FaultFixture.h"

namespace orv::test {
namespace {

struct TextKeyCase {
    std::string name;
    bool cargaCompleta = false;
    Rows users;  // codusur, login on the till afterwards, ordered by codusur as text
};

void PrintTo(const TextKeyCase& c, std::ostream* os) { *os << c.name; }

class TextKeyTillTest : public FaultTest, public ::testing::WithParamInterface<TextKeyCase> {
protected:
    void SetUp() override {
        FaultTest::SetUp();
        if (IsSkipped()) return;
        arrangeShop(0);
        disturb(till());
        exec(centralHost, "delete from cadusuario");
        exec(centralHost, "insert into cadusuario (codusur, login) values (NULL, 'SEM CODIGO'), ('007', 'SETE NOVO'),"
                          " ('12', 'DOZE')");
        exec(till(), "truncate table cadusuario");
        exec(till(), "alter table cadusuario modify codusur varchar(10) not null");
        exec(till(), "insert into cadusuario (codusur, login) values ('0', 'ZERO'), ('7', 'SETE'), ('9', 'NOVE')");
    }

    const std::string& till() const { return tillHosts.at(0); }
};

TEST_P(TextKeyTillTest, KeysArriveInTheirIntegerFormAndExistingRowsAreUpdated) {
    const TextKeyCase& c = GetParam();
    const load::LoadOptions usersOnly{.produtos = false, .clientes = false, .usuarios = true,
                                      .cargaCompleta = c.cargaCompleta};

    const load::LoadResult result = runAll(request({till()}, usersOnly));

    ASSERT_EQ(result.outcome, load::LoadOutcome::Success) << describe(result.messages);
    EXPECT_EQ(rows(till(), "select codusur, login from cadusuario order by codusur"), c.users);
}

INSTANTIATE_TEST_SUITE_P(
    Loads, TextKeyTillTest,
    ::testing::Values(TextKeyCase{.name = "in_place",
                                  .users = {{"0", "SEM CODIGO"}, {"12", "DOZE"}, {"7", "SETE NOVO"}, {"9", "NOVE"}}},
                      TextKeyCase{.name = "full_load",
                                  .cargaCompleta = true,
                                  .users = {{"0", "SEM CODIGO"}, {"12", "DOZE"}, {"7", "SETE NOVO"}}}),
    [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace orv::test
