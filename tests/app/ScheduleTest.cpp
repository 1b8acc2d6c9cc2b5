// The refresh and the countdown against the rig's central server: the handlers are driven
// directly, one call per tick, never by waiting for real seconds.
#include <QLabel>
#include <QRadioButton>
#include <QScrollBar>
#include <QSqlTableModel>
#include <QTimer>

#include "app/NumericEdit.h"
#include "app/RadioGroup.h"
#include "app/Schedule.h"
#include "app/TerminalGrid.h"
#include "tests/app/RunSupport.h"
#include "tests/app/WindowFixture.h"

namespace orv::test {
namespace {

const QDateTime kNow(QDate(2024, 11, 29), QTime(7, 45, 12));

class ScheduleTest : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        configureCentral();
    }

    app::TfrmControlePDV& openWindow()
    {
        app::TfrmControlePDV& w = createWindow();
        w.lblIp->setText(QStringLiteral("10.0.0.250"));
        w.setClock([] { return kNow; });
        showWindow();
        return w;
    }

    void selectSim(int minutes)
    {
        window().edtMinutos->setValue(minutes);
        window().RadioGroup1->button(0)->click();
    }

    int ipColumn() { return window().DataSource1->columnNamed(QStringLiteral("ip")); }
    QString currentIp()
    {
        const QModelIndex current = window().DBGrid1->currentIndex();
        return window().DataSource1->index(current.row(), ipColumn()).data().toString();
    }
    void goToIp(const QString& ip)
    {
        for (int row = 0; row < window().DataSource1->rowCount(); ++row) {
            if (window().DataSource1->index(row, ipColumn()).data().toString() == ip) {
                window().DBGrid1->setCurrentIndex(window().DataSource1->index(row, ipColumn()));
                return;
            }
        }
        ADD_FAILURE() << "no row for " << ip.toStdString();
    }
};

TEST_F(ScheduleTest, CountdownStartsTheRunAtZeroAndCountsAgainAfterItsMessage)
{
    setTerminals({});  // the run has nothing to load and succeeds at once
    app::TfrmControlePDV& w = openWindow();
    selectSim(30);
    EXPECT_TRUE(w.Timer3->isActive());

    w.Timer3Timer();
    EXPECT_EQ(w.Label7->text(), app::countdownText(1799));
    for (int tick = 2; tick < 1800; ++tick) {
        w.Timer3Timer();
        ASSERT_FALSE(w.isRunning()) << "tick " << tick;
    }
    EXPECT_EQ(w.Label7->text(), app::countdownText(1));
    w.Timer3Timer();  // the 1800th
    EXPECT_EQ(w.Label7->text(), app::countdownText(0));
    EXPECT_TRUE(w.isRunning());

    // Ticks during the run count on below zero and start nothing.
    w.Timer3Timer();
    EXPECT_EQ(w.Label7->text(), app::countdownText(-1));
    w.Timer3Timer();
    EXPECT_EQ(w.Label7->text(), app::countdownText(-2));

    // The minutes are read when the run's message has been closed; 0 means an hour.
    w.edtMinutos->setValue(0);
    int counterWhileMessageOpen = 0;
    messages.onBox = [&](const RecordingMessages::Box&) {
        w.Timer3Timer();  // the countdown goes on ticking behind the box
        counterWhileMessageOpen = w.SegundosRestantes;
    };
    ASSERT_TRUE(waitForRunEnd(w));
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].text, QStringLiteral("Caixas atualizados com sucesso"));
    EXPECT_EQ(counterWhileMessageOpen, -3);
    EXPECT_EQ(w.SegundosRestantes, 3600);
    w.Timer3Timer();
    EXPECT_EQ(w.Label7->text(), app::countdownText(3599));
    EXPECT_TRUE(w.Timer3->isActive());
}

TEST_F(ScheduleTest, CountdownRunThatEndsEarlyStillCountsAgain)
{
    setTerminals({kDownTill});
    app::TfrmControlePDV& w = openWindow();
    selectSim(2);
    w.SegundosRestantes = 1;
    w.Timer3Timer();
    EXPECT_TRUE(w.isRunning());
    ASSERT_TRUE(waitForRunEnd(w));
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].text, qs("Não foi possível atualizar esse caixa " + kDownTill));
    EXPECT_EQ(w.SegundosRestantes, 120);
}

TEST_F(ScheduleTest, RefreshTickWhileARowIsEditedDoesNothing)
{
    setTerminals({"10.0.0.1", "10.0.0.2"});
    app::TfrmControlePDV& w = openWindow();
    EXPECT_EQ(w.Label2->text(), QStringLiteral("00:00:00"));
    goToIp(QStringLiteral("10.0.0.2"));
    exec(central(), "update PDV set Status = 'VENDA' where IP = '10.0.0.1'");
    w.DataSource1->markModified(w.DBGrid1->currentIndex().row());
    ASSERT_TRUE(w.isEditingRow());

    w.Timer1Timer();
    EXPECT_EQ(w.Label2->text(), QStringLiteral("00:00:00"));
    EXPECT_TRUE(w.isEditingRow());
    const int status = w.DataSource1->columnNamed(QStringLiteral("Status"));
    EXPECT_EQ(w.qryCaixas->index(0, status).data().toString(), QStringLiteral("CAIXA LIVRE"));

    w.DataSource1->cancel();
    w.Timer1Timer();
    EXPECT_EQ(w.Label2->text(), app::refreshTimeText(kNow));
    EXPECT_EQ(w.qryCaixas->index(0, status).data().toString(), QStringLiteral("VENDA"));
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(ScheduleTest, RefreshKeepsTheCurrentRowAndTheScrollPosition)
{
    std::vector<std::string> addresses;
    for (int i = 1; i <= 80; ++i)
        addresses.push_back("10.0.1." + std::to_string(i));
    setTerminals(addresses);
    app::TfrmControlePDV& w = openWindow();
    goToIp(QStringLiteral("10.0.1.50"));
    w.DBGrid1->verticalScrollBar()->setValue(30);
    const int scroll = w.DBGrid1->verticalScrollBar()->value();
    ASSERT_GT(scroll, 0);

    // Two rows come before it, one after.
    exec(central(), "insert into PDV (id, IP, Status) values (-1, '10.0.2.1', 'VENDA'), (-2, '10.0.2.2', 'VENDA'), "
                    "(1000, '10.0.2.3', 'VENDA')");
    w.Timer1Timer();
    EXPECT_EQ(currentIp(), QStringLiteral("10.0.1.50"));
    EXPECT_EQ(w.DBGrid1->currentIndex().column(), ipColumn());
    EXPECT_EQ(w.DBGrid1->verticalScrollBar()->value(), scroll);
    EXPECT_EQ(w.DataSource1->rowCount(), 83);

    // The operator's click does the same.
    exec(central(), "delete from PDV where id < 0");
    w.btnAtualizarClick();
    EXPECT_EQ(currentIp(), QStringLiteral("10.0.1.50"));
    EXPECT_EQ(w.DBGrid1->verticalScrollBar()->value(), scroll);

    // The row is gone: the grid stays on a row near where it was.
    exec(central(), "delete from PDV where IP = '10.0.1.50'");
    w.Timer1Timer();
    EXPECT_TRUE(w.DBGrid1->currentIndex().isValid());
    EXPECT_NE(currentIp(), QStringLiteral("10.0.1.50"));
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(ScheduleTest, CentralDownIsReportedOnceUntilARefreshSucceedsAgain)
{
    if (!rigControls())
        GTEST_SKIP() << "needs the rig's server controls (ORVANTE_TEST_RIG)";
    setTerminals({"10.0.0.1", "10.0.0.2"});
    app::TfrmControlePDV& w = openWindow();
    goToIp(QStringLiteral("10.0.0.2"));
    w.Timer1Timer();
    EXPECT_EQ(w.Label2->text(), app::refreshTimeText(kNow));

    stopServer(central());
    for (int tick = 0; tick < 4; ++tick)
        w.Timer1Timer();
    ASSERT_EQ(messages.count("error"), 1u);
    EXPECT_EQ(messages.boxes[0].caption, QStringLiteral("ORVANTE"));
    EXPECT_EQ(w.Label2->text(), app::refreshFailedText(kNow));
    EXPECT_EQ(w.DataSource1->rowCount(), 2);  // the rows last read stay in view
    EXPECT_EQ(currentIp(), QStringLiteral("10.0.0.2"));
    w.btnAtualizarClick();  // the operator's own click is answered
    EXPECT_EQ(messages.count("error"), 2u);

    startServer(central());
    w.Timer1Timer();
    EXPECT_EQ(w.Label2->text(), app::refreshTimeText(kNow));
    EXPECT_EQ(currentIp(), QStringLiteral("10.0.0.2"));
    EXPECT_EQ(messages.count("error"), 2u);

    // A new failure after the recovery is reported again.
    stopServer(central());
    w.Timer1Timer();
    w.Timer1Timer();
    EXPECT_EQ(messages.count("error"), 3u);
    startServer(central());
}

TEST_F(ScheduleTest, RefreshTicksDoNotRepeatTheReportOfAGridThatCouldNotOpen)
{
    if (!rigControls())
        GTEST_SKIP() << "needs the rig's server controls (ORVANTE_TEST_RIG)";
    stopServer(central());
    app::TfrmControlePDV& w = openWindow();
    const std::size_t reported = messages.count("error");
    EXPECT_EQ(reported, 1u);  // the grid's open at show time
    for (int tick = 0; tick < 3; ++tick)
        w.Timer1Timer();
    EXPECT_EQ(messages.count("error"), reported);
    EXPECT_EQ(w.Label2->text(), app::refreshFailedText(kNow));
    startServer(central());
}

}  // namespace
}  // namespace orv::test
