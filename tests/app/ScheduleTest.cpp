// The refresh and the countdown against the rig's central server: the handlers are driven
// directly, one call per tick, never by waiting for real seconds.
#include <QLabel>
#include <QRadioButton>
#include <QScrollBar>
#include "app/TerminalTable.h"
#include <QTimer>

#include "app/NumericEdit.h"
#include "app/RadioGroup.h"
#include "app/Schedule.h"
#include "app/TerminalGrid.h"
#include "tests/app/RunSupport.h"
#include "tests/app/WindowFixture.h"

namespace orv::test {
namespace {

// The moment the window's clock is pinned to, so the last-refresh label can be compared exactly
// with refreshTimeText or refreshFailedText of this same value.
const QDateTime kNow(QDate(2024, 11, 29), QTime(7, 45, 12));

class ScheduleTest : public WindowFixture {
protected:
    // configureCentral runs before any test creates its window, so every window starts from that
    // setup.
    void SetUp() override
    {
        WindowFixture::SetUp();
        configureCentral();
    }

    // The local address and the pinned clock are set before showWindow, so whatever the window
    // does as it is shown already sees them.
    app::MainWindow& openWindow()
    {
        app::MainWindow& w = createWindow();
        w.localIpLabel->setText(QStringLiteral("10.0.0.250"));
        w.setClock([] { return kNow; });
        showWindow();
        return w;
    }

    // The minutes are set before the switch's first button is clicked, and the first test shows
    // that click starting the countdown timer; 30 minutes makes a count of 1800 seconds.
    void selectSim(int minutes)
    {
        window().minutesEdit->setValue(minutes);
        window().countdownSwitch->button(0)->click();
    }

    int ipColumn() { return window().terminalSource->columnNamed(QStringLiteral("ip")); }
    // Reads the address from the ip column of the current row, whichever column the cursor is in.
    QString currentIp()
    {
        const QModelIndex current = window().terminalGrid->currentIndex();
        return window().terminalSource->index(current.row(), ipColumn()).data().toString();
    }
    // Linear scan of the source rows; ADD_FAILURE does not stop the test, so a missing address
    // leaves the cursor where it was and the later checks fail instead.
    void goToIp(const QString& ip)
    {
        for (int row = 0; row < window().terminalSource->rowCount(); ++row) {
            if (window().terminalSource->index(row, ipColumn()).data().toString() == ip) {
                window().terminalGrid->setCurrentIndex(window().terminalSource->index(row, ipColumn()));
                return;
            }
        }
        ADD_FAILURE() << "no row for " << ip.toStdString();
    }
};

// With 30 minutes the first tick shows 1799, ticks 2 to 1799 bring it down to 1, and only the
// 1800th reaches 0 and starts the run.
TEST_F(ScheduleTest, CountdownStartsTheRunAtZeroAndCountsAgainAfterItsMessage)
{
    setTerminals({});  // the run has nothing to load and succeeds at once
    app::MainWindow& w = openWindow();
    selectSim(30);
    EXPECT_TRUE(w.countdownTimer->isActive());

    w.onCountdownTick();
    EXPECT_EQ(w.countdownLabel->text(), app::countdownText(1799));
    for (int tick = 2; tick < 1800; ++tick) {
        w.onCountdownTick();
        ASSERT_FALSE(w.isRunning()) << "tick " << tick;
    }
    EXPECT_EQ(w.countdownLabel->text(), app::countdownText(1));
    w.onCountdownTick();  // the 1800th
    EXPECT_EQ(w.countdownLabel->text(), app::countdownText(0));
    EXPECT_TRUE(w.isRunning());

    // Ticks during the run count on below zero and start nothing.
    w.onCountdownTick();
    EXPECT_EQ(w.countdownLabel->text(), app::countdownText(-1));
    w.onCountdownTick();
    EXPECT_EQ(w.countdownLabel->text(), app::countdownText(-2));

    // The minutes are read when the run's message has been closed; 0 means an hour.
    w.minutesEdit->setValue(0);
    // The box handler ticks once more while the success message is open: after -1 and -2 that
    // third tick makes -3, proving the count is reset only once the box closes, and to 3600
    // because the minutes are now 0.
    int counterWhileMessageOpen = 0;
    messages.onBox = [&](const RecordingMessages::Box&) {
        w.onCountdownTick();  // the countdown goes on ticking behind the box
        counterWhileMessageOpen = w.secondsLeft;
    };
    ASSERT_TRUE(waitForRunEnd(w));
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].text, QStringLiteral("Caixas atualizados com sucesso"));
    EXPECT_EQ(counterWhileMessageOpen, -3);
    EXPECT_EQ(w.secondsLeft, 3600);
    w.onCountdownTick();
    EXPECT_EQ(w.countdownLabel->text(), app::countdownText(3599));
    EXPECT_TRUE(w.countdownTimer->isActive());
}

// The down till makes the run end with an error box; after it the count restarts from 2 minutes,
// 120 seconds.
TEST_F(ScheduleTest, CountdownRunThatEndsEarlyStillCountsAgain)
{
    setTerminals({kDownTill});
    app::MainWindow& w = openWindow();
    selectSim(2);
    // Jumping to the last second lets a single tick reach zero and start the run.
    w.secondsLeft = 1;
    w.onCountdownTick();
    EXPECT_TRUE(w.isRunning());
    ASSERT_TRUE(waitForRunEnd(w));
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].text, qs("Não foi possível atualizar esse caixa " + kDownTill));
    EXPECT_EQ(w.secondsLeft, 120);
}

// While the current row is marked modified a refresh tick leaves the grid and the last-refresh
// label alone; once the edit is cancelled the next tick reloads and shows the central change.
TEST_F(ScheduleTest, RefreshTickWhileARowIsEditedDoesNothing)
{
    setTerminals({"10.0.0.1", "10.0.0.2"});
    app::MainWindow& w = openWindow();
    EXPECT_EQ(w.lastRefreshLabel->text(), QStringLiteral("00:00:00"));
    goToIp(QStringLiteral("10.0.0.2"));
    // Row 0 is changed on the server while row 1 holds the edit, so the status read from row 0
    // tells whether a reload happened.
    exec(central(), "update PDV set Status = 'VENDA' where IP = '10.0.0.1'");
    w.terminalSource->markModified(w.terminalGrid->currentIndex().row());
    ASSERT_TRUE(w.isEditingRow());

    refreshTick(w);
    EXPECT_EQ(w.lastRefreshLabel->text(), QStringLiteral("00:00:00"));
    EXPECT_TRUE(w.isEditingRow());
    const int status = w.terminalSource->columnNamed(QStringLiteral("Status"));
    EXPECT_EQ(w.terminalTable->index(0, status).data().toString(), QStringLiteral("CAIXA LIVRE"));

    w.terminalSource->cancel();
    refreshTick(w);
    EXPECT_EQ(w.lastRefreshLabel->text(), app::refreshTimeText(kNow));
    EXPECT_EQ(w.terminalTable->index(0, status).data().toString(), QStringLiteral("VENDA"));
    EXPECT_TRUE(messages.boxes.empty());
}

// With 80 rows and the cursor on the 50th, rows added before and after the current one must move
// neither the cursor nor the scroll bar.
TEST_F(ScheduleTest, RefreshKeepsTheCurrentRowAndTheScrollPosition)
{
    std::vector<std::string> addresses;
    for (int i = 1; i <= 80; ++i)
        addresses.push_back("10.0.1." + std::to_string(i));
    setTerminals(addresses);
    app::MainWindow& w = openWindow();
    goToIp(QStringLiteral("10.0.1.50"));
    w.terminalGrid->verticalScrollBar()->setValue(30);
    const int scroll = w.terminalGrid->verticalScrollBar()->value();
    // Fails if the grid is too short to scroll, since an unchanged zero would prove nothing.
    ASSERT_GT(scroll, 0);

    // Two rows come before it, one after.
    exec(central(), "insert into PDV (id, IP, Status) values (-1, '10.0.2.1', 'VENDA'), (-2, '10.0.2.2', 'VENDA'), "
                    "(1000, '10.0.2.3', 'VENDA')");
    refreshTick(w);
    EXPECT_EQ(currentIp(), QStringLiteral("10.0.1.50"));
    EXPECT_EQ(w.terminalGrid->currentIndex().column(), ipColumn());
    EXPECT_EQ(w.terminalGrid->verticalScrollBar()->value(), scroll);
    // The 80 rows plus the three inserted give 83.
    EXPECT_EQ(w.terminalSource->rowCount(), 83);

    // The operator's click does the same.
    exec(central(), "delete from PDV where id < 0");
    refreshClick(w);
    EXPECT_EQ(currentIp(), QStringLiteral("10.0.1.50"));
    EXPECT_EQ(w.terminalGrid->verticalScrollBar()->value(), scroll);

    // The row is gone: the grid stays on a row near where it was.
    exec(central(), "delete from PDV where IP = '10.0.1.50'");
    refreshTick(w);
    EXPECT_TRUE(w.terminalGrid->currentIndex().isValid());
    EXPECT_NE(currentIp(), QStringLiteral("10.0.1.50"));
    EXPECT_TRUE(messages.boxes.empty());
}

// Four ticks with the server stopped give one error box, while a click still reports each time;
// after a successful refresh the next failure is reported again, so the count goes 1, 2, 2, 3.
TEST_F(ScheduleTest, CentralDownIsReportedOnceUntilARefreshSucceedsAgain)
{
    // Stopping and starting the central server needs the rig's controls, so without them the test
    // is skipped.
    if (!rigControls())
        GTEST_SKIP() << "needs the rig's server controls (ORVANTE_TEST_RIG)";
    setTerminals({"10.0.0.1", "10.0.0.2"});
    app::MainWindow& w = openWindow();
    goToIp(QStringLiteral("10.0.0.2"));
    refreshTick(w);
    EXPECT_EQ(w.lastRefreshLabel->text(), app::refreshTimeText(kNow));

    stopServer(central());
    for (int tick = 0; tick < 4; ++tick)
        refreshTick(w);
    ASSERT_EQ(messages.count("error"), 1u);
    EXPECT_EQ(messages.boxes[0].caption, QStringLiteral("ORVANTE"));
    EXPECT_EQ(w.lastRefreshLabel->text(), app::refreshFailedText(kNow));
    EXPECT_EQ(w.terminalSource->rowCount(), 2);  // the rows last read stay in view
    EXPECT_EQ(currentIp(), QStringLiteral("10.0.0.2"));
    refreshClick(w);  // the operator's own click is answered
    EXPECT_EQ(messages.count("error"), 2u);

    startServer(central());
    refreshTick(w);
    EXPECT_EQ(w.lastRefreshLabel->text(), app::refreshTimeText(kNow));
    EXPECT_EQ(currentIp(), QStringLiteral("10.0.0.2"));
    EXPECT_EQ(messages.count("error"), 2u);

    // A new failure after the recovery is reported again.
    stopServer(central());
    refreshTick(w);
    refreshTick(w);
    EXPECT_EQ(messages.count("error"), 3u);
    // The server is started again so later tests find it running.
    startServer(central());
}

// When the grid already failed to open at show time, the ticks that follow mark the refresh as
// failed but add no box.
TEST_F(ScheduleTest, RefreshTicksDoNotRepeatTheReportOfAGridThatCouldNotOpen)
{
    if (!rigControls())
        GTEST_SKIP() << "needs the rig's server controls (ORVANTE_TEST_RIG)";
    stopServer(central());
    app::MainWindow& w = openWindow();
    const std::size_t reported = messages.count("error");
    EXPECT_EQ(reported, 1u);  // the grid's open at show time
    for (int tick = 0; tick < 3; ++tick)
        refreshTick(w);
    EXPECT_EQ(messages.count("error"), reported);
    EXPECT_EQ(w.lastRefreshLabel->text(), app::refreshFailedText(kNow));
    startServer(central());
}

}  // namespace
}  // namespace orv::test
