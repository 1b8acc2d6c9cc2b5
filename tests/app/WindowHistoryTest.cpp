// The window's runs write the load history: how each was started, each till it reached with its
// tables, and a history that cannot be written said once while the loads go on.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>

#include <fstream>

#include "app/HistoryModels.h"
#include "app/HistoryWindow.h"
#include "app/TerminalGrid.h"
#include "history/Reader.h"
#include "tests/app/RunSupport.h"
#include "tests/app/WindowFixture.h"

namespace orv::test {
namespace {

using history::Origin;
using history::TillOutcome;

// These tests need at least two tills. Each test loads the sample shop onto the central server,
// empties the tills and then opens a window with its own list of terminals.
class WindowHistoryTest : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        if (tills().size() < 2)
            GTEST_SKIP() << "these tests need two tills";
        configureCentral();
        loadFixture(central(), "sample_shop");
        emptyTills();
    }

    app::MainWindow& openWindow(const std::vector<std::string>& terminals)
    {
        setTerminals(terminals);
        app::MainWindow& w = createWindow();
        showWindow();
        return w;
    }

    // Loads the one terminal at that grid row and waits for the run to end; the history records
    // such a run with the context-menu origin.
    void loadGridRow(app::MainWindow& w, int row)
    {
        w.selectTerminalRow(row);
        w.onLoadThisTerminal();
        ASSERT_TRUE(waitForRunEnd(w));
    }
};

TEST_F(WindowHistoryTest, EachRunIsRecordedWithHowItStartedAndWhatEachTillReceived)
{
    const std::vector<std::string> t = tills();
    // A down till sits between two working ones, so the send-all run reaches the down one before
    // t[1].
    app::MainWindow& w = openWindow({t[0], kDownTill, t[1]});

    w.onSendAllClicked();
    ASSERT_TRUE(waitForRunEnd(w));
    // Row 2 is t[1], the third terminal in the list, so runs[0] below names t[1].
    loadGridRow(w, 2);

    history::Reader reader(historyPath);
    const auto runs = reader.runs();
    // The reader lists the newest run first: runs[0] is the single load from the grid row and
    // runs[1] is the send-all run.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].origin, Origin::ContextMenu);
    EXPECT_EQ(runs[1].origin, Origin::Button);

    const auto all = reader.run(runs[1].id);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->status, history::RunStatus::Ended);
    ASSERT_EQ(all->tills.size(), 2u);  // the run stopped at the till that is down
    EXPECT_EQ(all->tills[0].address, t[0]);
    EXPECT_EQ(all->tills[0].name, "PC-1");
    EXPECT_EQ(all->tills[0].outcome, TillOutcome::Loaded);
    // Each loaded till records six tables, cadprod first, and the recorded row count must equal
    // the till's own count.
    ASSERT_EQ(all->tills[0].tables.size(), 6u);
    EXPECT_EQ(all->tills[0].tables[0].table, "cadprod");
    EXPECT_EQ(all->tills[0].tables[0].rows, count(t[0], "cadprod"));
    EXPECT_EQ(all->tills[1].address, kDownTill);
    EXPECT_EQ(all->tills[1].outcome, TillOutcome::NotLoaded);
    EXPECT_EQ(all->tills[1].message, "Não foi possível atualizar esse caixa " + kDownTill);

    const auto single = reader.run(runs[0].id);
    ASSERT_TRUE(single);
    ASSERT_EQ(single->tills.size(), 1u);
    EXPECT_EQ(single->tills[0].address, t[1]);
    EXPECT_EQ(single->tills[0].outcome, TillOutcome::Loaded);
    EXPECT_EQ(messages.count("warning"), 0u);
}

TEST_F(WindowHistoryTest, TheHistoryWindowOpensFromTheMenuItemAndShowsTheRuns)
{
    const std::vector<std::string> t = tills();
    app::MainWindow& w = openWindow({t[0], kDownTill});
    w.onSendAllClicked();
    ASSERT_TRUE(waitForRunEnd(w));

    EXPECT_EQ(w.historyAction->shortcut(), QKeySequence(QStringLiteral("Ctrl+H")));
    EXPECT_TRUE(w.gridMenu->actions().contains(w.historyAction));
    w.historyAction->trigger();
    auto* history = w.findChild<app::HistoryWindow*>();
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(history->isVisible());
    EXPECT_EQ(history->windowTitle(), QStringLiteral("Histórico de cargas"));
    // The runs model is filled after the window opens, so the test waits until it holds the one
    // run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return history->runsModel->rowCount() == 1; }, 10000));

    const app::LastLoadsModel& last = *history->lastLoadsModel;
    ASSERT_EQ(last.rowCount(), 2);
    const int cadprod = app::LastLoadsModel::kFirstTableColumn;
    for (int row = 0; row < 2; ++row) {
        const bool down = last.data(last.index(row, 0)).toString() == qs(kDownTill);
        // Only the down till, which received nothing, is stale in its cadprod column.
        EXPECT_EQ(last.isStale(last.index(row, cadprod)), down) << row;
    }
}

TEST_F(WindowHistoryTest, AHistoryThatCannotBeWrittenIsSaidOnceAndTheLoadsGoOn)
{
    const std::vector<std::string> t = tills();
    // A plain file named arquivo stands where the history's folder should be, so the history
    // database cannot be created at that path.
    std::ofstream(folder.filePath(QStringLiteral("arquivo")).toStdString()) << "not a folder";
    historyPath = folder.filePath(QStringLiteral("arquivo/historico.sqlite")).toStdString();
    app::MainWindow& w = openWindow({t[0]});

    // Two loads are run so the test can show that the failure is reported once, not once per load.
    loadGridRow(w, 0);
    loadGridRow(w, 0);

    EXPECT_GT(count(t[0], "cadprod"), 0);
    ASSERT_EQ(messages.count("warning"), 1u);
    for (const auto& box : messages.boxes) {
        if (box.icon != "warning")
            continue;
        EXPECT_EQ(box.caption, QStringLiteral("Histórico de cargas"));
        EXPECT_TRUE(box.text.contains(qs(historyPath))) << box.text.toStdString();
    }
    EXPECT_EQ(messages.count("info"), 2u);  // both loads said they succeeded
}

}  // namespace
}  // namespace orv::test
