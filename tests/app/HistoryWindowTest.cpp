// The history window over a history file written here: what its models show, the filter by
// till, a run opened, the chart, and a file that is missing.
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QLabel>
#include <QLineSeries>
#include <QTableView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app/HistoryModels.h"
#include "app/HistoryWindow.h"
#include "history/Store.h"
#include "history/Writer.h"

namespace orv::app {
namespace {

using namespace std::chrono_literals;
using history::TillOutcome;

// Each test gets a fresh temporary folder, so the history file starts missing until addLoad writes
// it; members initialise in declaration order, so the folder exists before path is built from it.
class HistoryWindowTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    std::string path = folder.filePath(QStringLiteral("historico.sqlite")).toStdString();
    // Taken once, so every load's age and every expected "há …" text are measured from the same
    // instant.
    const history::TimePoint now = history::now();

    // A till's load that ended `ago` after `seconds`, in a run of its own.
    void addLoad(std::chrono::minutes ago, const std::string& address, TillOutcome outcome, double seconds,
                 const std::vector<std::string>& tables)
    {
        // The store is opened for writing anew on each call, so every load lands in the file
        // before openWindow reads it.
        history::WritableStore store = history::openForWriting(path);
        history::Writer writer(store.db);
        const history::TimePoint end = now - ago;
        // The start lies `seconds` before the end: 40 seconds gives 40000 ms earlier, which the
        // runs model shows as "40.0 s"; the cast drops fractions of a millisecond.
        const history::TimePoint start = end - std::chrono::milliseconds(static_cast<long>(seconds * 1000));
        // Origin::Countdown is the origin the runs model names "Temporizador".
        const auto run = writer.insertRun(start, history::Origin::Countdown, "balcao", history::ProcessStamp::current());
        const auto till = writer.insertTill(run, address, "PC-" + address, start);
        for (const std::string& table : tables)
            writer.insertTable(till, {table, 10, 1000, seconds / 2, "staging+rename", end});
        // Only a till that did not load carries the failure message; a loaded one gets an empty
        // text.
        writer.endTill(till, end, outcome, outcome == TillOutcome::Loaded ? "" : "Não foi possível atualizar esse caixa");
        writer.endRun(run, end);
    }

    // The spy is attached right after construction and waits up to 10 s for loaded; EXPECT rather
    // than ASSERT, so the window is still returned when the wait fails.
    std::unique_ptr<HistoryWindow> openWindow()
    {
        auto window = std::make_unique<HistoryWindow>(path);
        QSignalSpy loaded(window.get(), &HistoryWindow::loaded);
        EXPECT_TRUE(loaded.wait(10000));
        return window;
    }

    // Reads the display text of a cell, under `parent` for the nested rows of the run detail.
    static QString text(const QAbstractItemModel& model, int row, int column, const QModelIndex& parent = {})
    {
        return model.data(model.index(row, column, parent)).toString();
    }
};

TEST_F(HistoryWindowTest, LastLoadsAreHighlightedWhenOlderThanADayOrMissing)
{
    addLoad(3 * 24h, "10.0.0.2", TillOutcome::Loaded, 40, {"cadprod", "cadcliente"});
    addLoad(30min, "10.0.0.2", TillOutcome::Loaded, 20, {"cadprod"});
    addLoad(10min, "10.0.0.3", TillOutcome::NotLoaded, 5, {});

    const auto window = openWindow();
    const LastLoadsModel& model = *window->lastLoadsModel;

    // One row per till address, not per load.
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(text(model, 0, 0), QStringLiteral("10.0.0.2"));
    EXPECT_EQ(text(model, 0, 1), QStringLiteral("PC-10.0.0.2"));
    const int cadprod = LastLoadsModel::kFirstTableColumn;
    EXPECT_EQ(model.headerData(cadprod, Qt::Horizontal).toString(), QStringLiteral("cadprod"));
    const int cadcliente = LastLoadsModel::kFirstTableColumn + 2;
    EXPECT_EQ(model.headerData(cadcliente, Qt::Horizontal).toString(), QStringLiteral("cadcliente"));

    EXPECT_TRUE(text(model, 0, cadprod).endsWith(QStringLiteral("(há 30 min)"))) << text(model, 0, cadprod).toStdString();
    EXPECT_FALSE(model.isStale(model.index(0, cadprod)));
    EXPECT_FALSE(model.data(model.index(0, cadprod), Qt::BackgroundRole).isValid());
    // Three days is older than a day, so this cell is stale and gets a background colour, unlike
    // the 30-minute one.
    EXPECT_TRUE(text(model, 0, cadcliente).endsWith(QStringLiteral("(há 3 dias)")));
    EXPECT_TRUE(model.isStale(model.index(0, cadcliente)));
    EXPECT_TRUE(model.data(model.index(0, cadcliente), Qt::BackgroundRole).isValid());
    // A table never loaded on a till reads "nunca" and also counts as stale.
    EXPECT_EQ(text(model, 1, cadprod), QStringLiteral("nunca"));
    EXPECT_TRUE(model.isStale(model.index(1, cadprod)));
}

TEST_F(HistoryWindowTest, RunsAreNewestFirstAndFilterByTill)
{
    addLoad(3 * 24h, "10.0.0.2", TillOutcome::Loaded, 40, {"cadprod"});
    addLoad(30min, "10.0.0.2", TillOutcome::Loaded, 20, {"cadprod"});
    addLoad(10min, "10.0.0.3", TillOutcome::NotLoaded, 5, {});

    const auto window = openWindow();
    const RunsModel& runs = *window->runsModel;
    // Newest first: row 0 is the 10-minute run whose till did not load ("0 de 1"), row 2 the
    // three-day-old 40-second one.
    ASSERT_EQ(runs.rowCount(), 3);
    EXPECT_EQ(text(runs, 0, RunsModel::Tills), QStringLiteral("0 de 1"));
    EXPECT_EQ(text(runs, 1, RunsModel::Tills), QStringLiteral("1 de 1"));
    EXPECT_EQ(text(runs, 0, RunsModel::Origin), QStringLiteral("Temporizador"));
    EXPECT_EQ(text(runs, 0, RunsModel::Status), QStringLiteral("Concluída"));
    EXPECT_EQ(text(runs, 2, RunsModel::Duration), QStringLiteral("40.0 s"));
    EXPECT_TRUE(runs.data(runs.index(0, 0), Qt::ForegroundRole).isValid());  // a till not loaded

    ASSERT_EQ(window->tillFilter->count(), 3);  // every till, then each one
    QSignalSpy loaded(window.get(), &HistoryWindow::loaded);
    window->tillFilter->setCurrentIndex(window->tillFilter->findData(QStringLiteral("10.0.0.2")));
    ASSERT_TRUE(loaded.wait(10000));
    ASSERT_EQ(runs.rowCount(), 2);
    EXPECT_EQ(text(runs, 0, RunsModel::Tills), QStringLiteral("1 de 1"));
}

TEST_F(HistoryWindowTest, ARunOpensToItsTillsAndTables)
{
    addLoad(10min, "10.0.0.3", TillOutcome::Failed, 5, {"cadprod", "u_cadmercosul"});
    const auto window = openWindow();

    QSignalSpy loaded(window.get(), &HistoryWindow::loaded);
    // Selecting a run loads its detail, signalled by loaded again.
    window->runsView->setCurrentIndex(window->runsModel->index(0, 0));
    ASSERT_TRUE(loaded.wait(10000));

    const RunDetailModel& detail = *window->runDetailModel;
    ASSERT_EQ(detail.rowCount(), 1);
    EXPECT_EQ(text(detail, 0, RunDetailModel::Till), QStringLiteral("10.0.0.3"));
    EXPECT_EQ(text(detail, 0, RunDetailModel::Outcome), QStringLiteral("Falhou"));
    EXPECT_EQ(text(detail, 0, RunDetailModel::Message), QStringLiteral("Não foi possível atualizar esse caixa"));
    EXPECT_EQ(text(detail, 0, RunDetailModel::Rows), QStringLiteral("20"));
    const QModelIndex till = detail.index(0, 0);
    // The till row's children are its tables in insertion order, so u_cadmercosul is the second.
    ASSERT_EQ(detail.rowCount(till), 2);
    EXPECT_EQ(text(detail, 1, RunDetailModel::Till, till), QStringLiteral("u_cadmercosul"));
    EXPECT_EQ(text(detail, 1, RunDetailModel::Rows, till), QStringLiteral("10"));
    EXPECT_EQ(text(detail, 1, RunDetailModel::Duration, till), QStringLiteral("2.5 s"));
    EXPECT_EQ(text(detail, 1, RunDetailModel::Way, till), QStringLiteral("staging+rename"));
}

TEST_F(HistoryWindowTest, TheChartHasALinePerTillOverTheLastMonth)
{
    addLoad(40 * 24h, "10.0.0.2", TillOutcome::Loaded, 40, {"cadprod"});
    addLoad(2 * 24h, "10.0.0.2", TillOutcome::Loaded, 30, {"cadprod"});
    addLoad(30min, "10.0.0.2", TillOutcome::Loaded, 20, {"cadprod"});
    addLoad(10min, "10.0.0.3", TillOutcome::Loaded, 5, {"cadprod"});

    const auto window = openWindow();
    const QList<QAbstractSeries*> series = window->durationChart->chart()->series();
    ASSERT_EQ(series.size(), 2);
    EXPECT_EQ(series[0]->name(), QStringLiteral("10.0.0.2"));
    EXPECT_EQ(static_cast<QLineSeries*>(series[0])->count(), 2);  // the 40-day-old load is left out
    EXPECT_EQ(static_cast<QLineSeries*>(series[1])->count(), 1);
}

TEST_F(HistoryWindowTest, AMissingFileSaysNothingIsRecordedYet)
{
    // Nothing was added, so the history file was never created.
    const auto window = openWindow();
    EXPECT_EQ(window->runsModel->rowCount(), 0);
    EXPECT_TRUE(window->statusLabel->text().startsWith(QStringLiteral("Nenhuma carga registrada ainda")));
}

TEST(HistoryTexts, AgoAndDurations)
{
    const history::TimePoint now = history::now();
    // Each case sits just inside a unit: 20 s is "agora", 59 min stays in minutes, 47 h in hours,
    // 72 h becomes days; durations keep one decimal below a minute and pad seconds to two digits
    // above it.
    EXPECT_EQ(agoText(now - 20s, now), QStringLiteral("agora"));
    EXPECT_EQ(agoText(now - 59min, now), QStringLiteral("há 59 min"));
    EXPECT_EQ(agoText(now - 47h, now), QStringLiteral("há 47 h"));
    EXPECT_EQ(agoText(now - 72h, now), QStringLiteral("há 3 dias"));
    EXPECT_EQ(durationText(0.34), QStringLiteral("0.3 s"));
    EXPECT_EQ(durationText(125), QStringLiteral("2 min 05 s"));
}

}  // namespace
}  // namespace orv::app
