// A till killed while a load sends it only the changed product ranges keeps its old table whole.
#include <string>

#include "tests/faults/FaultFixture.h"

namespace orv::test {
namespace {

class KilledDeltaTest : public FaultTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(KilledDeltaTest, TheTillKeepsItsTableAsTheLastLoadLeftIt) {
    arrangeShop();
    const std::string& till = tillHosts.at(0);
    load::LoadRequest r = request({till});
    ASSERT_EQ(runAll(r).outcome, load::LoadOutcome::Success);
    exec(centralHost, "update cadprod set punit = punit + 1 where revenda = 'S' and codprod % 500 = 1");
    snapshot();
    disturb(till);
    bool deleting = false;  // the changed ranges' old rows are going
    bool killed = false;
    r.tillStatementHook = [&](std::string_view sql, std::size_t) {
        deleting = deleting || sql.starts_with("delete from cadprod where");
        if (deleting && !killed && sql.starts_with(GetParam())) {
            killServer(till);
            killed = true;
        }
    };

    const load::LoadResult result = runAll(r);

    ASSERT_TRUE(killed) << "the till was never killed";
    expectErrorReport(result);
    startServer(till);
    EXPECT_EQ(tillContent(till), tillsBefore.at(till));
}

INSTANTIATE_TEST_SUITE_P(Moments, KilledDeltaTest,
                         ::testing::Values("insert into cadprod", "commit"),
                         [](const auto& param) { return param.param.substr(0, param.param.find(' ')); });

}  // namespace
}  // namespace orv::test
