// The central server fails: down when the program starts, killed in the middle of a run. The run
// ends with the standard error report, the tills keep whole tables, the window comes back idle and
// usable, and once the server is back the grid and the loads work again. (A refresh failing while
// the server is down is reported once: the schedule's tests tell that story.)
#include <QAction>
#include <QLabel>
#include "app/TerminalTable.h"
#include <QTimer>

#include <atomic>

#include "app/CentralConnection.h"
#include "app/GlossyButton.h"
#include "app/Messages.h"
#include "app/TerminalGrid.h"
#include "tests/app/RunSupport.h"
#include "tests/app/WindowFixture.h"
#include "tests/faults/FaultFixture.h"

namespace orv::test {
namespace {

// --- the load engine on its own ---

class CentralKilledTest : public FaultTest {
protected:
    void SetUp() override {
        FaultTest::SetUp();
        if (IsSkipped()) return;
        arrangeShop();
        snapshot();
    }
};

struct CentralKill {
    std::string name;
    std::string statement;  // killed as the first till receives this statement
    int occurrence = 1;
};

void PrintTo(const CentralKill& c, std::ostream* os) { *os << c.name; }

class CentralKilledDuringARun : public CentralKilledTest, public ::testing::WithParamInterface<CentralKill> {};

TEST_P(CentralKilledDuringARun, TheRunEndsWithTheReportAndNoTillIsLeftHalfLoaded) {
    const CentralKill& c = GetParam();
    disturbCentral();
    load::LoadRequest r = request(tillHosts);
    int seen = 0;
    bool killed = false;
    r.tillStatementHook = [&](std::string_view sql, std::size_t) {
        if (!killed && sql.starts_with(c.statement) && ++seen == c.occurrence) {
            killServer(centralHost);
            killed = true;
        }
    };

    const load::LoadResult result = runAll(r);

    ASSERT_TRUE(killed) << "the central server was never killed";
    expectErrorReport(result);
    EXPECT_EQ(result.stoppedAt, std::optional<std::size_t>(0));
    EXPECT_EQ(observer.startedIndexes, (std::vector<std::size_t>{0}));
    for (std::size_t i = 1; i < tillHosts.size(); ++i)
        EXPECT_EQ(tillContent(tillHosts[i]), tillsBefore.at(tillHosts[i])) << tillHosts[i];
    startServer(centralHost);
    EXPECT_EQ(centralChecksum(), centralBefore);
    expectOldOrNew(tillHosts[0], tillsBefore.at(tillHosts[0]));
}

INSTANTIATE_TEST_SUITE_P(
    Moments, CentralKilledDuringARun,
    ::testing::Values(CentralKill{"before_the_tax_table_is_read", "create table orvante_carga_u_cadmercosul"},
                      CentralKill{"before_the_customers_are_read", "create table orvante_carga_cadcliente"},
                      CentralKill{"while_users_are_written_in_place", "insert into cadusuario", 2}),
    [](const auto& param) { return param.param.name; });

// --- the window ---

class CentralDownWindowTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        if (IsSkipped()) return;
        if (!rigControls()) GTEST_SKIP() << "needs the rig's server controls (ORVANTE_TEST_RIG)";
        if (tills().size() < 2) GTEST_SKIP() << "needs two tills";
        configureCentral();
        loadFixture(central(), "sample_shop");
        setTerminals({tills()[0], tills()[1]});
        emptyTills();
        for (const std::string& till : tills())
            exec(till, "insert into cadprod (codprod, descricao) values (900001, 'VELHO')");
        before = centralChecksum();
    }

    void TearDown() override {
        WindowFixture::TearDown();
        EXPECT_EQ(centralChecksum(), before);
    }

    app::MainWindow& openWindow() {
        app::MainWindow& w = createWindow();
        w.localIpLabel->setText(QStringLiteral("10.0.0.250"));
        showWindow();
        return w;
    }

    // Idle and usable: refresh on, buttons and the context menu's item enabled, labels clear;
    // after a run the blink is off (it blinks from start-up until the first run ends).
    void expectIdle(bool afterARun = true) {
        app::MainWindow& w = window();
        EXPECT_FALSE(w.isRunning());
        EXPECT_FALSE(w.loadWorker().isBusy());
        EXPECT_TRUE(w.refreshTimer->isActive());
        if (afterARun) {
            EXPECT_FALSE(w.blinkTimer->isActive());
        }
        EXPECT_TRUE(w.refreshButton->isEnabled());
        EXPECT_TRUE(w.sendAllButton->isEnabled());
        EXPECT_TRUE(w.loadThisTerminalAction->isEnabled());
        EXPECT_TRUE(w.terminalLabel->text().isEmpty());
        EXPECT_TRUE(w.recordLabel->text().isEmpty());
    }

    void expectNoPasswordShown() {
        for (const RecordingMessages::Box& box : messages.boxes) {
            EXPECT_FALSE(box.text.contains(qs(password())));
            EXPECT_FALSE(box.text.contains(qs(fallbackPassword())));
        }
    }

    std::string before;
};

// Start-up leaves the session with the fallback password after both were refused; when the
// server comes back with the primary one, the next refresh must still find it.
TEST_F(CentralDownWindowTest, DownAtStartUpTheWindowOpensEmptyAndARunIsReportedOnce) {
    stopServer(central());
    app::MainWindow& w = openWindow();
    ASSERT_EQ(messages.count("warning"), 1u);
    ASSERT_EQ(messages.count("error"), 1u);  // the grid could not be opened
    EXPECT_EQ(w.terminalTable->rowCount(), 0);
    expectIdle(false);

    // The operator tries a load anyway: the terminal table cannot be read, which is reported once,
    // and nothing reaches a till.
    w.onSendAllClicked();
    ASSERT_TRUE(waitForRunEnd(w));
    EXPECT_EQ(messages.count("error"), 2u);
    EXPECT_EQ(messages.boxes.back().caption, app::kApplicationTitle);
    EXPECT_EQ(messages.count("info"), 0u);
    expectIdle();
    for (const std::string& till : tills()) EXPECT_EQ(count(till, "cadprod"), 1) << till;
    // The countdown's refresh ticks stay quiet about the same failure.
    for (int tick = 0; tick < 3; ++tick)
        refreshTick(w);
    EXPECT_EQ(messages.count("error"), 2u);
    expectNoPasswordShown();

    startServer(central());
    refreshTick(w);
    EXPECT_EQ(w.terminalTable->rowCount(), 2);
    EXPECT_EQ(messages.count("error"), 2u);
    EXPECT_EQ(w.centralSettings().password, qs(password()));
}

TEST_F(CentralDownWindowTest, KilledDuringARunTheReportComesOnceAndTheWindowRecovers) {
    app::MainWindow& w = openWindow();
    ASSERT_TRUE(messages.boxes.empty());
    std::atomic<bool> killed{false};
    w.setTillStatementHook([&](std::string_view sql, std::size_t) {
        if (!killed && sql.starts_with("create table orvante_carga_cadcliente")) {
            killServer(central());
            killed = true;
        }
    });

    w.onSendAllClicked();
    ASSERT_TRUE(waitForRunEnd(w));

    ASSERT_TRUE(killed);
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].icon, "error");
    EXPECT_EQ(messages.boxes[0].caption, app::kApplicationTitle);
    EXPECT_FALSE(messages.boxes[0].text.isEmpty());
    expectIdle();
    // The first till has its products and its old customers; the second was not reached.
    EXPECT_GT(count(tills()[0], "cadprod"), 1);
    EXPECT_EQ(count(tills()[0], "cadcliente"), 0);
    EXPECT_EQ(count(tills()[1], "cadprod"), 1);

    // The refresh ticks while the server is down: one report, not one per tick.
    for (int tick = 0; tick < 3; ++tick)
        refreshTick(w);
    EXPECT_EQ(messages.count("error"), 2u);
    startServer(central());
    refreshTick(w);
    EXPECT_EQ(w.terminalTable->rowCount(), 2);
    EXPECT_EQ(messages.count("error"), 2u);
    expectIdle();
    expectNoPasswordShown();
}

}  // namespace
}  // namespace orv::test
