// A central server that stops answering (paused: it accepts TCP and says nothing), that drops
// every packet, or that is killed and started again: the window's event loop goes on answering, the grid keeps its rows, lastRefreshLabel
// says the connection is gone, the outage is reported once, and the first good refresh ends it.
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <thread>

#include "app/GlossyButton.h"
#include "app/Schedule.h"
#include "app/TerminalGrid.h"
#include "app/TerminalTable.h"
#include "tests/app/LoopWatch.h"
#include "tests/app/RunSupport.h"
#include "tests/app/WindowFixture.h"
#include "tests/support/DroppingServer.h"

namespace orv::test {
namespace {

const QDateTime kNow(QDate(2024, 11, 29), QTime(7, 45, 12));

// A blocked event loop shows as the read timeout (5 s) or more; a loop that answers stays far
// below this even on a busy machine. The 50 ms target itself is the benchmark's.
constexpr qint64 kAnswering = 500;

class SilentCentralTest : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        if (IsSkipped())
            return;
        if (!rigControls())
            GTEST_SKIP() << "needs the rig's server controls (ORVANTE_TEST_RIG)";
        setTerminals({"10.0.0.1", "10.0.0.2"});
    }

    app::MainWindow& openWindow()
    {
        app::MainWindow& w = createWindow();
        w.localIpLabel->setText(QStringLiteral("10.0.0.250"));
        w.setClock([] { return kNow; });
        // Ticks come quickly; each new one waits until the last read is answered.
        w.refreshTimer->setInterval(100);
        showWindow();
        return w;
    }

    QStringList shownIps()
    {
        QStringList ips;
        for (const app::MainWindow::TerminalRow& row : window().terminalRows())
            ips << row.ip;
        return ips;
    }
};

TEST_F(SilentCentralTest, WindowAnswersWhileTheCentralServerIsSilentAndRecoversAfter)
{
    configureCentral();
    app::MainWindow& w = openWindow();
    ASSERT_EQ(shownIps(), QStringList({"10.0.0.1", "10.0.0.2"}));
    w.selectTerminalRow(1);

    LoopWatch watch;
    QSignalSpy reads(&w, &app::MainWindow::terminalTableRead);
    pauseServer(central());
    // Behind the refreshes the operator asks for a run, then changes a cell and presses Enter.
    w.onSendAllClicked();
    const int usuario = w.terminalSource->columnNamed(QStringLiteral("Usuario"));
    w.terminalSource->setData(w.terminalSource->index(0, usuario), QStringLiteral("ANA"), Qt::EditRole);
    w.applyPendingChanges();

    const QString noConnection = app::refreshFailedText(kNow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.lastRefreshLabel->text() == noConnection; }, 60000));
    ASSERT_TRUE(waitForRunEnd(w, 60000));
    // The refreshes go on failing for a while: still one report of theirs.
    const auto failedReads = [&] {
        return std::count_if(reads.begin(), reads.end(), [](const QList<QVariant>& args) { return !args[0].toBool(); });
    };
    const auto failedBefore = failedReads();
    ASSERT_TRUE(QTest::qWaitFor([&] { return failedReads() >= failedBefore + 1; }, 60000));
    std::printf("central server paused: longest event-loop wait %lld ms\n", static_cast<long long>(watch.longest()));
    EXPECT_LT(watch.longest(), kAnswering);

    // The run and the apply each reported their own failure; the refreshes once.
    EXPECT_EQ(messages.count("error"), 3u);
    EXPECT_EQ(shownIps(), QStringList({"10.0.0.1", "10.0.0.2"}));
    EXPECT_EQ(w.terminalGrid->currentIndex().row(), 1);
    EXPECT_FALSE(w.isRunning());
    EXPECT_TRUE(w.sendAllButton->isEnabled());

    resumeServer(central());
    exec(central(), "update PDV set Computador = 'DE VOLTA' where IP = '10.0.0.2'");
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.lastRefreshLabel->text() == app::refreshTimeText(kNow); }, 30000));
    // A read sent while the server was paused may be answered before the update; a later tick shows it.
    const int computador = w.terminalSource->columnNamed(QStringLiteral("Computador"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return w.terminalSource->index(1, computador).data().toString() == QStringLiteral("DE VOLTA"); },
        30000));
    ASSERT_TRUE(waitForCentral(w));
    EXPECT_EQ(w.terminalGrid->currentIndex().row(), 1);
    EXPECT_EQ(messages.count("error"), 3u);
    EXPECT_EQ(scalar(central(), "select Usuario from PDV where IP = '10.0.0.1'"), "NULL");
}

TEST_F(SilentCentralTest, WindowAnswersWhileEveryPacketToTheCentralServerIsDropped)
{
    const DroppingServer dropping("127.0.0.98");
    ASSERT_TRUE(dropping.ok());
    writeConfig("exe", "sys.txt", "127.0.0.98\n");
    // Start-up's two attempts run before the window is shown, as they always did.
    app::MainWindow& w = createWindow();
    ASSERT_EQ(messages.count("warning"), 1u);

    LoopWatch watch;
    w.localIpLabel->setText(QStringLiteral("10.0.0.250"));
    w.setClock([] { return kNow; });
    w.refreshTimer->setInterval(100);
    w.show();
    const QString noConnection = app::refreshFailedText(kNow);
    // The grid's opening fails, then the refreshes: one report for both.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.lastRefreshLabel->text() == noConnection; }, 60000));
    std::printf("central server dropping packets: longest event-loop wait %lld ms\n",
                static_cast<long long>(watch.longest()));
    EXPECT_LT(watch.longest(), kAnswering);
    EXPECT_EQ(messages.count("error"), 1u);
    EXPECT_EQ(w.terminalTable->rowCount(), 0);
    EXPECT_TRUE(w.refreshButton->isEnabled());
}

TEST_F(SilentCentralTest, WindowAnswersWhileTheCentralServerIsKilledAndWhileItStartsAgain)
{
    configureCentral();
    app::MainWindow& w = openWindow();
    ASSERT_EQ(shownIps(), QStringList({"10.0.0.1", "10.0.0.2"}));

    killServer(central());  // the rig's script runs on this thread: the watch starts after it
    LoopWatch watch;
    const QString noConnection = app::refreshFailedText(kNow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.lastRefreshLabel->text() == noConnection; }, 30000));
    QTest::qWait(1000);  // refreshes go on failing
    std::printf("central server killed: longest event-loop wait %lld ms\n", static_cast<long long>(watch.longest()));
    EXPECT_LT(watch.longest(), kAnswering);
    EXPECT_EQ(shownIps(), QStringList({"10.0.0.1", "10.0.0.2"}));
    EXPECT_EQ(messages.count("error"), 1u);

    // The server starts while the refreshes go on; the window answers throughout.
    watch.restart();
    std::exception_ptr startFailure;
    {
        std::jthread start([&] {
            try {
                startServer(central());
            } catch (...) {
                startFailure = std::current_exception();
            }
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.lastRefreshLabel->text() == app::refreshTimeText(kNow); }, 60000));
    }
    ASSERT_FALSE(startFailure);
    std::printf("central server starting again: longest event-loop wait %lld ms\n",
                static_cast<long long>(watch.longest()));
    EXPECT_LT(watch.longest(), kAnswering);
    ASSERT_TRUE(waitForCentral(w));
    EXPECT_EQ(shownIps(), QStringList({"10.0.0.1", "10.0.0.2"}));
    EXPECT_EQ(messages.count("error"), 1u);
}

}  // namespace
}  // namespace orv::test
