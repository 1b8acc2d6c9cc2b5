// The window's side of the load history: each run it starts is recorded, a history that cannot be
// written is said once, and the history window opens from the grid's menu or Ctrl+H.
#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include "app/HistoryWindow.h"
#include "app/MainWindow.h"
#include "app/Messages.h"
#include "app/RunHistory.h"

namespace orv::app {

void MainWindow::connectHistory()
{
    historyAction = new QAction(QStringLiteral("Histórico de cargas"), this);
    historyAction->setObjectName(QStringLiteral("HistoricoCargas"));
    historyAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    historyAction->setShortcutContext(Qt::WindowShortcut);
    gridMenu->addSeparator();
    gridMenu->addAction(historyAction);
    addAction(historyAction);  // the key works wherever the focus is in the window
    connect(historyAction, &QAction::triggered, this, &MainWindow::openHistory);
}

void MainWindow::openHistory()
{
    if (!historyWindow_) {
        historyWindow_ = new HistoryWindow(options_.settings.historyPath, this);
        historyWindow_->setAttribute(Qt::WA_DeleteOnClose);
    } else {
        historyWindow_->reload();
    }
    historyWindow_->show();
    historyWindow_->raise();
    historyWindow_->activateWindow();
}

std::shared_ptr<RunHistory> MainWindow::recordRun(bool singleTerminal)
{
    const history::Origin origin = singleTerminal ? history::Origin::ContextMenu
                                   : countdownRun_ ? history::Origin::Countdown
                                                   : history::Origin::Button;
    runHistory_ = std::make_shared<RunHistory>(options_.settings.historyPath, options_.settings.historyKeepDays, origin);
    return runHistory_;
}

// Once per window: a history that cannot be written stays so until someone fixes it.
void MainWindow::reportHistoryWarning()
{
    const std::shared_ptr<RunHistory> run = std::exchange(runHistory_, nullptr);
    if (!run || run->warning().empty() || historyWarningShown_ || closing_)
        return;
    historyWarningShown_ = true;
    messages_.warning(QString::fromStdString(run->warning()), QStringLiteral("Histórico de cargas"));
}

}  // namespace orv::app
