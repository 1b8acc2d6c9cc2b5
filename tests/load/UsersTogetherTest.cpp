#include <chrono>
#include <future>
#include <thread>

#include "tests/load/LoadFixture.h"

namespace orv::load::testing {
namespace {

using namespace std::chrono_literals;
using Rows = std::vector<std::vector<std::string>>;

LoadOptions usersOnly(bool cargaCompleta) {
    return {.produtos = false, .clientes = false, .usuarios = true, .cargaCompleta = cargaCompleta};
}

// Users and profiles with the default replacement; the till gets its fixture schema and server
// settings back afterwards.
class UsersTogetherTest : public LoadFixture {
protected:
    void SetUp() override {
        replacement = nullptr;
        LoadFixture::SetUp();
        if (IsSkipped()) return;
        Sql central(centralHost());
        central.run("insert into cadusuario (codusur, login) values ('1', 'NOVO1'), ('2', 'NOVO2'), ('3', 'NOVO3')");
        central.run("insert into cadperfil (codperfil, perfil) values (1, 'GERENTE')");
        Sql t(till(0));
        t.run("insert into cadusuario (codusur, login) values (1, 'VELHO1'), (2, 'VELHO2')");
        t.run("insert into cadperfil (codperfil, perfil) values (9, 'VELHO')");
    }

    void TearDown() override {
        if (changed_) resetTill(till(0));
    }

    Sql tillToChange() {
        changed_ = true;
        return Sql(till(0));
    }

    Rows users() { return Sql(till(0)).rows("select codusur, login from cadusuario order by codusur"); }
    Rows profiles() { return Sql(till(0)).rows("select codperfil, perfil from cadperfil order by codperfil"); }

private:
    bool changed_ = false;
};

// Another till session locks the second user while the load writes users in place, in one
// transaction: either it also waits for the first user, which the load holds (a deadlock, whose
// victim the server chooses as the smaller transaction: the load's), or the load waits past its
// lock wait.
struct LockCase {
    std::string name;
    bool deadlock;
    std::string error;
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

class LockedUserTest : public UsersTogetherTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockedUserTest, EndsTheTransferWithTheTillsPreviousUsersAndSaysSo) {
    const LockCase& c = GetParam();
    if (!c.deadlock) tillToChange().run("set global innodb_lock_wait_timeout = 1");
    Sql other(till(0));
    std::future<void> otherWaits;
    LoadRequest r = request({till(0)}, usersOnly(false));
    r.tillStatementHook = [&, record = r.tillStatementHook, inserts = 0](std::string_view sql, std::size_t rows) mutable {
        record(sql, rows);
        if (!sql.starts_with("insert into cadusuario") || ++inserts != 2) return;
        other.run("start transaction");
        other.run("insert into cadfunc (codfunc, nome) select seq, 'PESO' from seq_1_to_500");
        other.run("update cadusuario set login = 'OUTRA' where codusur = 2");
        if (c.deadlock) {
            otherWaits = std::async(std::launch::async, [&] {
                other.run("update cadusuario set login = 'OUTRA' where codusur = 1");
                other.run("rollback");
            });
            std::this_thread::sleep_for(300ms);  // until it waits for the load's lock
        }
    };

    const LoadResult result = loadAllTerminals(r, observer);
    if (otherWaits.valid()) otherWaits.get();
    if (!c.deadlock) other.run("rollback");

    EXPECT_EQ(result.outcome, LoadOutcome::TransferFailed);
    EXPECT_EQ(result.messages, (std::vector<Message>{{Message::Kind::ErrorReport, "ORVANTE",
                                                      "A carga dos usuários e perfis parou no caixa (" + c.error +
                                                          "); o caixa mantém os usuários e perfis anteriores"}}));
    EXPECT_EQ(users(), (Rows{{"1", "VELHO1"}, {"2", "VELHO2"}}));
    EXPECT_EQ(profiles(), (Rows{{"9", "VELHO"}}));
    EXPECT_TRUE(sentStartingWith("insert into cadperfil").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Locks, LockedUserTest,
    ::testing::Values(LockCase{"deadlock", true, "erro 1213: Deadlock found when trying to get lock; try restarting transaction"},
                      LockCase{"lock_wait_timeout", false, "erro 1205: Lock wait timeout exceeded; try restarting transaction"}),
    [](const auto& param) { return param.param.name; });

// A full load of users and profiles when one of the two cannot be swapped (a trigger) while a
// till session holds the other in an open transaction, which would hold up a RENAME.
struct GroupCase {
    std::string name;
    std::string tillSetup;
    std::string heldTable;
    std::string emptying;  // how each table is emptied: "delete from" (one transaction) or "truncate table"
    std::string captionPrefix;
};

void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.name; }

class MixedGroupTest : public UsersTogetherTest, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(MixedGroupTest, BothTablesGoOneWayAndChangeTogether) {
    const GroupCase& c = GetParam();
    Sql t = tillToChange();
    for (std::size_t from = 0, to; from < c.tillSetup.size(); from = to + 1) {
        to = c.tillSetup.find(';', from);
        if (to == std::string::npos) to = c.tillSetup.size();
        t.run(c.tillSetup.substr(from, to - from));
    }
    Sql holder(till(0));
    holder.run("start transaction");
    holder.rows("select count(*) from " + c.heldTable);
    const LoadResult result = loadAllTerminals(request({till(0)}, usersOnly(true)), observer);
    holder.run("commit");

    ASSERT_EQ(result.outcome, LoadOutcome::Success) << result.messages.back().text;
    EXPECT_EQ(users(), (Rows{{"1", "NOVO1"}, {"2", "NOVO2"}, {"3", "NOVO3"}}));
    EXPECT_EQ(profiles(), (Rows{{"1", "GERENTE"}}));
    EXPECT_TRUE(sentStartingWith("rename table cadusuario").empty());
    EXPECT_EQ(sentStartingWith(c.emptying + " cadusuario").size(), 1u);
    EXPECT_EQ(sentStartingWith(c.emptying + " cadperfil").size(), 1u);
    EXPECT_EQ(observer.captions.front().text, c.captionPrefix + "USUARIO: NOVO1");
}

INSTANTIATE_TEST_SUITE_P(
    Groups, MixedGroupTest,
    ::testing::Values(
        GroupCase{"trigger_on_users", "create trigger tr_usuario after delete on cadusuario for each row set @x = 1",
                  "cadperfil", "delete from", ""},
        GroupCase{"trigger_on_profiles", "create trigger tr_perfil after delete on cadperfil for each row set @x = 1",
                  "cadusuario", "delete from", ""},
        // MyISAM cannot join the transaction: both tables go the direct way, and the label says so.
        GroupCase{"profiles_not_innodb",
                  "alter table cadperfil engine = MyISAM;"
                  "create trigger tr_usuario after delete on cadusuario for each row set @x = 1",
                  "pdv", "truncate table", "SUBSTITUIÇÃO DIRETA: "}),
    [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace orv::load::testing
