// Load runs started from the window against the rig's tills: what the window shows during and
// after a run, the idle and running states, and the requests that come while a run is going.
#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include "app/TerminalTable.h"
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "app/CentralConnection.h"
#include "app/Gauge.h"
#include "app/GlossyButton.h"
#include "app/NumericEdit.h"
#include "app/Schedule.h"
#include "app/TerminalGrid.h"
#include "tests/app/RunSupport.h"
#include "tests/app/WindowFixture.h"

namespace orv::test {
namespace {

// The local server's socket, for sessions that name no server, is the rig's central one. Set
// before the client library first starts, which is when it reads it.
const bool kCentralIsTheLocalServer = [] {
    const char* rig = std::getenv("ORVANTE_TEST_RIG");
    const char* central = std::getenv("ORVANTE_TEST_CENTRAL");
    if (rig && central)
        setenv("MYSQL_UNIX_PORT", (std::string(rig) + "/servers/" + central + "/mariadbd.sock").c_str(), 0);
    return true;
}();

class LoadRunWindowTest : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        if (tills().size() < 3)
            GTEST_SKIP() << "these tests need three tills";
        configureCentral();
        loadFixture(central(), "sample_shop");
        emptyTills();
        resaleProducts = std::stoi(scalar(central(), "select count(*) from cadprod where revenda = 'S'"));
        ASSERT_GT(resaleProducts, 0);
    }

    app::MainWindow& openWindow(const std::vector<std::string>& terminals)
    {
        setTerminals(terminals);
        app::MainWindow& w = createWindow();
        w.localIpLabel->setText(QStringLiteral("10.0.0.250"));
        showWindow();
        return w;
    }

    int gridRowOf(const std::string& ip)
    {
        for (const auto& row : window().terminalRows()) {
            if (row.ip == qs(ip))
                return row.row;
        }
        ADD_FAILURE() << "no grid row for " << ip;
        return -1;
    }

    // Idle: refresh on, blink off, both buttons and the context menu's item enabled, labels clear.
    void expectIdleAfterRun()
    {
        app::MainWindow& w = window();
        EXPECT_FALSE(w.isRunning());
        EXPECT_TRUE(w.refreshTimer->isActive());
        EXPECT_FALSE(w.blinkTimer->isActive());
        EXPECT_TRUE(w.refreshButton->isEnabled());
        EXPECT_TRUE(w.sendAllButton->isEnabled());
        EXPECT_TRUE(w.loadThisTerminalAction->isEnabled());
        EXPECT_TRUE(w.terminalLabel->text().isEmpty());
        EXPECT_TRUE(w.recordLabel->text().isEmpty());
    }

    void expectRunning()
    {
        app::MainWindow& w = window();
        EXPECT_TRUE(w.isRunning());
        EXPECT_FALSE(w.refreshTimer->isActive());
        EXPECT_TRUE(w.blinkTimer->isActive());
        EXPECT_FALSE(w.refreshButton->isEnabled());
        EXPECT_FALSE(w.sendAllButton->isEnabled());
        EXPECT_FALSE(w.loadThisTerminalAction->isEnabled());
    }

    int resaleProducts = 0;
};

TEST_F(LoadRunWindowTest, RunStopsAtADownTillAndTheWindowComesBackToIdle)
{
    const std::vector<std::string> t = tills();
    app::MainWindow& w = openWindow({t[0], kDownTill, t[1]});
    w.customersBox->setChecked(false);  // no customers this time
    // While the till's box is open the window still shows the run: nothing refreshes the grid,
    // and the countdown reaching zero behind the box starts no second run.
    bool runningWhileOpen = false;
    messages.onBox = [&](const RecordingMessages::Box&) {
        runningWhileOpen = w.isRunning() && !w.refreshTimer->isActive() && w.blinkTimer->isActive() &&
                           !w.sendAllButton->isEnabled() && !w.refreshButton->isEnabled() &&
                           w.terminalLabel->text() == qs(" ATUALIZANDO CAIXA: " + kDownTill + " - PC-2");
        w.secondsLeft = 1;
        w.onCountdownTick();
    };

    w.onSendAllClicked();
    expectRunning();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.terminalGauge->maxValue() == 3; }));
    ASSERT_TRUE(waitForRunEnd(w));

    EXPECT_EQ(count(t[0], "cadprod"), resaleProducts);
    EXPECT_EQ(count(t[0], "cadcliente"), 0);
    EXPECT_GT(count(t[0], "cadusuario"), 0);
    EXPECT_EQ(count(t[1], "cadprod"), 0);
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].icon, "error");
    EXPECT_EQ(messages.boxes[0].text, qs("Não foi possível atualizar esse caixa " + kDownTill));
    EXPECT_EQ(messages.boxes[0].caption, QStringLiteral("Atenção"));
    EXPECT_EQ(w.terminalGauge->minValue(), 0);
    EXPECT_EQ(w.terminalGauge->maxValue(), 3);
    EXPECT_EQ(w.terminalGauge->progress(), 2);
    EXPECT_EQ(w.terminalGrid->currentIndex().row(), gridRowOf(kDownTill));  // the grid followed the run
    EXPECT_TRUE(runningWhileOpen);
    expectIdleAfterRun();
    // The operator's choice holds after a run that failed.
    EXPECT_TRUE(w.productsBox->isChecked());
    EXPECT_FALSE(w.customersBox->isChecked());
    EXPECT_TRUE(w.usersBox->isChecked());
}

TEST_F(LoadRunWindowTest, SuccessfulRunTicksTheOptionsAgainAndClearsTheLabels)
{
    const std::vector<std::string> t = tills();
    app::MainWindow& w = openWindow({t[0], t[1], t[2]});
    w.usersBox->setChecked(false);

    w.onSendAllClicked();
    ASSERT_TRUE(waitForRunEnd(w));

    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].icon, "info");
    EXPECT_EQ(messages.boxes[0].text, QStringLiteral("Caixas atualizados com sucesso"));
    EXPECT_EQ(messages.boxes[0].caption, QStringLiteral("Atenção"));
    for (const std::string& till : t) {
        EXPECT_EQ(count(till, "cadprod"), resaleProducts) << till;
        EXPECT_GT(count(till, "cadcliente"), 0) << till;
        EXPECT_EQ(count(till, "cadfunc"), 0) << till;
    }
    EXPECT_EQ(w.terminalGauge->progress(), 3);
    EXPECT_EQ(w.terminalGauge->maxValue(), 3);
    // The record bar stands where the last transfer left it: at its end.
    EXPECT_GT(w.recordGauge->maxValue(), 0);
    EXPECT_EQ(w.recordGauge->progress(), w.recordGauge->maxValue());
    EXPECT_EQ(w.sourceCountLabel->text(), app::MainWindow::recordCountText(count(central(), "cadcliente")));
    expectIdleAfterRun();
    EXPECT_TRUE(w.productsBox->isChecked());
    EXPECT_TRUE(w.customersBox->isChecked());
    EXPECT_TRUE(w.usersBox->isChecked());
}

TEST_F(LoadRunWindowTest, DuringARunStartRequestsAreIgnoredAndTheRunWalksItsOwnCopyOfTheRows)
{
    const std::vector<std::string> t = tills();
    app::MainWindow& w = openWindow({t[0], t[1]});
    Gate gate;
    w.setTillStatementHook(gate.hook());
    w.minutesEdit->setValue(30);
    w.secondsLeft = 1;

    w.onSendAllClicked();
    ASSERT_TRUE(waitAtGate(w, gate));
    EXPECT_EQ(w.terminalLabel->text(), qs(" ATUALIZANDO CAIXA: " + t[0] + " - PC-1"));
    EXPECT_EQ(w.terminalGrid->currentIndex().row(), gridRowOf(t[0]));
    expectRunning();

    // The operator moves the grid and asks again; the countdown reaches zero.
    w.selectTerminalRow(gridRowOf(t[1]));
    expectRunning();  // moving the grid does not enable the buttons
    w.onSendAllClicked();
    w.onLoadThisTerminal();
    w.onCountdownTick();
    EXPECT_EQ(w.countdownLabel->text(), app::countdownText(0));
    EXPECT_EQ(w.secondsLeft, 1800);  // counted from the minutes again, nothing started

    gate.open();
    ASSERT_TRUE(waitForRunEnd(w));
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].text, QStringLiteral("Caixas atualizados com sucesso"));
    EXPECT_EQ(count(t[0], "cadprod"), resaleProducts);
    EXPECT_EQ(count(t[1], "cadprod"), resaleProducts);
    EXPECT_EQ(w.terminalGauge->progress(), 2);
    expectIdleAfterRun();
}

// Each option box counts when its transfer is due: "Clientes" cleared while the till's products
// load means no customers for that till.
TEST_F(LoadRunWindowTest, OptionClearedDuringAnEarlierTransferCountsForThisTill)
{
    const std::vector<std::string> t = tills();
    app::MainWindow& w = openWindow({t[0]});
    Gate gate;
    std::atomic<bool> held{false};
    w.setTillStatementHook([&](std::string_view sql, std::size_t) {
        if (sql.find("cadprod") != std::string_view::npos && !held.exchange(true))
            gate.pass();
    });
    w.onSendAllClicked();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.arrivals > 0; }, 30000));
    w.customersBox->setChecked(false);
    gate.open();
    ASSERT_TRUE(waitForRunEnd(w));
    EXPECT_EQ(count(t[0], "cadprod"), resaleProducts);
    EXPECT_EQ(count(t[0], "cadcliente"), 0);
    EXPECT_GT(count(t[0], "cadusuario"), 0);
}

// An empty sys.txt: the grid reads the local server through its socket, and the loads read the
// same server the same way.
TEST_F(LoadRunWindowTest, EmptyServerNameLoadsFromTheServerTheGridShows)
{
    if (!rigControls())
        GTEST_SKIP() << "needs the rig's central socket (ORVANTE_TEST_RIG)";
    const std::vector<std::string> t = tills();
    writeConfig("exe", "sys.txt", "\n");
    app::MainWindow& w = openWindow({t[0]});
    ASSERT_EQ(w.terminalRows().size(), 1);
    w.onSendAllClicked();
    ASSERT_TRUE(waitForRunEnd(w));
    ASSERT_EQ(messages.boxes.size(), 1u) << messages.boxes[0].text.toStdString();
    EXPECT_EQ(messages.boxes[0].text, QStringLiteral("Caixas atualizados com sucesso"));
    EXPECT_EQ(count(t[0], "cadprod"), resaleProducts);
}

TEST_F(LoadRunWindowTest, SingleTerminalLoadOfTheCurrentRow)
{
    const std::vector<std::string> t = tills();
    app::MainWindow& w = openWindow({t[0], t[1], kDownTill});
    w.terminalGauge->setMaxValue(7);
    w.terminalGauge->setProgress(5);

    const int row = gridRowOf(t[1]);
    w.selectTerminalRow(row);
    w.loadThisTerminalAction->trigger();
    expectRunning();
    ASSERT_TRUE(waitForRunEnd(w));
    EXPECT_EQ(count(t[1], "cadprod"), resaleProducts);
    EXPECT_EQ(count(t[0], "cadprod"), 0);
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].icon, "info");
    EXPECT_EQ(messages.boxes[0].text, QStringLiteral("Caixa atualizado com sucesso"));
    EXPECT_EQ(w.terminalGrid->currentIndex().row(), row);
    EXPECT_EQ(w.terminalGauge->progress(), 5);  // terminal progress is the all-terminals run's
    EXPECT_EQ(w.terminalGauge->maxValue(), 7);
    expectIdleAfterRun();

    // A down till: the driver's words first, then the message without an address.
    messages.boxes.clear();
    w.productsBox->setChecked(false);
    w.selectTerminalRow(gridRowOf(kDownTill));
    w.onLoadThisTerminal();
    ASSERT_TRUE(waitForRunEnd(w));
    ASSERT_EQ(messages.boxes.size(), 2u);
    EXPECT_EQ(messages.boxes[0].icon, "plain");
    EXPECT_EQ(messages.boxes[0].caption, QStringLiteral("ORVANTE"));
    EXPECT_FALSE(messages.boxes[0].text.isEmpty());
    EXPECT_EQ(messages.boxes[1].icon, "error");
    EXPECT_EQ(messages.boxes[1].text, QStringLiteral("Não foi possível atualizar esse caixa"));
    EXPECT_FALSE(w.productsBox->isChecked());
    expectIdleAfterRun();
}

// The till's customer table is taken away, so the customer transfer fails; put back afterwards.
class MissingTillTable {
public:
    explicit MissingTillTable(std::string host) : host_(std::move(host))
    {
        exec(host_, "rename table cadcliente to cadcliente_away");
    }
    ~MissingTillTable() { exec(host_, "rename table cadcliente_away to cadcliente"); }

private:
    std::string host_;
};

TEST_F(LoadRunWindowTest, FailedTransferEndsIdleThenShowsTheErrorReport)
{
    const std::vector<std::string> t = tills();
    app::MainWindow& w = openWindow({t[0], t[1]});
    const MissingTillTable missing(t[0]);
    bool idleWhenReported = false;
    messages.onBox = [&](const RecordingMessages::Box&) {
        idleWhenReported = !w.isRunning() && w.refreshTimer->isActive() && !w.blinkTimer->isActive() &&
                           w.sendAllButton->isEnabled() && w.terminalLabel->text().isEmpty();
    };

    w.onSendAllClicked();
    ASSERT_TRUE(waitForRunEnd(w));
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].icon, "error");
    EXPECT_EQ(messages.boxes[0].caption, QStringLiteral("ORVANTE"));
    EXPECT_TRUE(messages.boxes[0].text.contains(QStringLiteral("cadcliente"))) << messages.boxes[0].text.toStdString();
    EXPECT_TRUE(idleWhenReported);
    EXPECT_EQ(count(t[1], "cadprod"), 0);
    expectIdleAfterRun();
}

TEST_F(LoadRunWindowTest, ClosingTheWindowDuringARunStopsItAndCloses)
{
    const std::vector<std::string> t = tills();
    app::MainWindow& w = openWindow({t[0], t[1]});
    Gate gate;
    w.setTillStatementHook(gate.hook());
    w.onSendAllClicked();
    ASSERT_TRUE(waitAtGate(w, gate));

    // The close waits for the run, which waits at the gate: open it from elsewhere a little later.
    std::jthread opener = gate.openAfter(std::chrono::milliseconds(200));
    EXPECT_TRUE(w.close());
    opener.join();

    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.isRunning());
    EXPECT_FALSE(w.loadWorker().isBusy());
    EXPECT_FALSE(w.centralConnection().isConnected());
    EXPECT_TRUE(messages.boxes.empty());  // a run cut short by closing says nothing
    EXPECT_EQ(count(t[1], "cadprod"), 0);
    QCoreApplication::processEvents();  // progress still queued must find nothing to do harm to
    EXPECT_TRUE(w.terminalLabel->text().isEmpty());
}

TEST_F(LoadRunWindowTest, DestroyingTheWindowDuringARunStopsIt)
{
    const std::vector<std::string> t = tills();
    app::MainWindow& w = openWindow({t[0], t[1]});
    Gate gate;
    w.setTillStatementHook(gate.hook());
    w.onSendAllClicked();
    ASSERT_TRUE(waitAtGate(w, gate));
    std::jthread opener = gate.openAfter(std::chrono::milliseconds(200));
    TearDown();  // destroys the window
    opener.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(count(t[1], "cadprod"), 0);
}

// The run works on its own thread: the window's timers keep firing while a big load goes on.
TEST_F(LoadRunWindowTest, EventLoopKeepsRunningDuringABigLoad)
{
    const std::vector<std::string> t = tills();
    exec(central(), "insert into cadprod (codprod, descricao, revenda, punit) "
                    "select 100000 + seq, concat('PRODUTO ', seq), 'S', 1.5 from seq_1_to_30000");
    const int products = std::stoi(scalar(central(), "select count(*) from cadprod where revenda = 'S'"));
    app::MainWindow& w = openWindow({t[0]});

    QElapsedTimer clock;
    qint64 last = -1;
    qint64 longestGap = 0;
    int ticksWhileRunning = 0;
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (w.isRunning()) {
            ++ticksWhileRunning;
            if (last >= 0)
                longestGap = std::max(longestGap, now - last);
        }
        last = now;
    });
    clock.start();
    probe.start();
    w.onSendAllClicked();
    const qint64 started = clock.elapsed();
    ASSERT_TRUE(waitForRunEnd(w, 120000));
    const qint64 took = clock.elapsed() - started;

    EXPECT_EQ(count(t[0], "cadprod"), products);
    EXPECT_GT(ticksWhileRunning, 0);
    std::printf("run over %d products took %lld ms; probe timer (10 ms) fired %d times during it, "
                "longest gap %lld ms\n",
                products, static_cast<long long>(took), ticksWhileRunning, static_cast<long long>(longestGap));
}

}  // namespace
}  // namespace orv::test
