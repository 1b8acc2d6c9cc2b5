// A till whose disk was cloned from the central server's image reports the central server's
// identity, yet it is another server: the run loads it like any till, and only a way back to the
// central server itself is refused.
#include <string>

#include "db/Connection.h"
#include "tests/faults/FaultFixture.h"

namespace orv::test {
namespace {

db::ServerIdentity identityOf(const std::string& host) {
    db::Connection session;
    session.connect(params(host));
    return session.identity();
}

class CentralCloneTest : public FaultTest {
protected:
    void SetUp() override {
        FaultTest::SetUp();
        if (IsSkipped()) return;
        arrangeShop();
        snapshot();
    }

    void TearDown() override {
        // The clone runs as itself again before the fixture puts its schema back.
        if (cloneStarted_) {
            stopServer(clone());
            startServer(clone());
        }
        FaultTest::TearDown();
    }

    void startClone() {
        disturb(clone());
        stopServer(clone());
        cloneStarted_ = true;
        startServerWithIdentityOf(clone(), centralHost);
    }

    const std::string& clone() const { return tillHosts.at(1); }

private:
    bool cloneStarted_ = false;
};

TEST_F(CentralCloneTest, ATillReportingTheCentralServersIdentityIsLoaded) {
    startClone();
    ASSERT_EQ(identityOf(clone()), identityOf(centralHost)) << "the rig did not give the till the central's identity";

    const load::LoadResult result = runAll(request({tillHosts.at(0), clone(), tillHosts.at(2)}));

    EXPECT_EQ(result.outcome, load::LoadOutcome::Success) << describe(result.messages);
    expectNew(clone());
    expectNew(tillHosts.at(2));
}

}  // namespace
}  // namespace orv::test
