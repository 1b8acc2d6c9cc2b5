#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "app/Settings.h"
#include "app/StartupConfig.h"

class QAction;
class QCheckBox;
class QFrame;
class QKeyEvent;
class QLabel;
class QMenu;
class QTimer;

namespace orv::load {
struct Message;
}

namespace orv::app {

class CentralConnection;
class Gauge;
class GlossyButton;
class HistoryWindow;
class LoadWorker;
class Messages;
class NumericEdit;
class RadioGroup;
class RunHistory;
class SharedLoadOptions;
class TerminalDataSource;
class TerminalGridView;
class TerminalTable;
struct TerminalRead;

// The settings in force, where start-up looks for its files and which passwords it tries.
struct StartupOptions {
    settings::Settings settings = settings::load().settings;
    Passwords passwords = Passwords::fromSettings(settings);
    ConfigPlaces places = ConfigPlaces::standard();
};

// The program's one window: the terminals of the central table PDV in an editable grid coloured
// by status, with the controls and progress displays of the loads and the schedule. Creating it
// runs startUp, showing it runs openGrid, closing it runs shutDown. Its code is split by concern:
// MainWindow.cpp builds it and starts and ends it, MainWindowGrid.cpp edits the terminal table,
// MainWindowSchedule.cpp refreshes it and counts down, MainWindowLoads.cpp runs the loads.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(Messages& messages, StartupOptions options = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The central connection's settings in force: host and database from the configuration
    // files, and the password that connected (the fallback one after a double failure).
    CentralSettings centralSettings() const;
    CentralConnection& centralConnection() const { return *central_; }
    Messages& messages() const { return messages_; }

    // While a load run is in progress both buttons and the context menu's item stay disabled,
    // whatever the grid does, and requests to start another run are ignored.
    bool isRunning() const { return running_; }
    void setRunning(bool running);

    // The thread that runs the loads, with its progress signals.
    LoadWorker& loadWorker() const { return *loadWorker_; }
    // Installed on every till session of the runs that start afterwards (diagnostics and tests);
    // it is called on the run's thread.
    using TillStatementHook = std::function<void(std::string_view sql, std::size_t rows)>;
    void setTillStatementHook(TillStatementHook hook) { tillStatementHook_ = std::move(hook); }

    // Where lastRefreshLabel takes the time of a refresh from (the system clock unless a test
    // sets one).
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

    // Seconds left until the countdown's next all-terminals run; may go below zero.
    int secondsLeft = 0;

    // True while the current row of the grid is being edited or inserted.
    bool isEditingRow() const;

    // Posts the row being edited (with the text of the open cell editor) and sends every cached
    // insertion, change and deletion to PDV, to be written in one transaction; the grid takes no
    // edits until the answer, and changesApplied follows. On failure nothing is written, the grid
    // shows PDV as it is, and the standard error report is shown. False when the table is closed.
    bool applyPendingChanges();

    // A read or an apply has been sent to the central server and not yet answered.
    bool isWaitingForCentral() const;

    // The terminals the grid shows, in its order: what a load run walks.
    struct TerminalRow {
        int row = -1;  // the grid's row
        QString ip;
        QString computador;
    };
    QList<TerminalRow> terminalRows() const;
    // Makes a row the grid's current one, so the grid follows a run.
    void selectTerminalRow(int row);

    // The standard error report for this window.
    void reportError(const QString& message);

    // The row count as sourceCountLabel shows it: at least two digits, no grouping.
    static QString recordCountText(long long count);

    // The window's controls. Each carries the name staff and the tooltips know it by as its
    // objectName (in the comment), so findChild<QLabel*>("Label7") still finds the countdown.
    QFrame* topPanel = nullptr;                   // Panel1
    GlossyButton* refreshButton = nullptr;        // btnAtualizar "ATUALIZAR INFORMAÇÃO"
    GlossyButton* sendAllButton = nullptr;        // btnEnvio "ENVIAR CARGA PARA TODOS OS CAIXAS"
    QCheckBox* fullLoadBox = nullptr;             // CheckBox1 "Carga Completa"
    QCheckBox* productsBox = nullptr;             // CheckBox2 "Produtos e Preços"
    QCheckBox* customersBox = nullptr;            // CheckBox3 "Clientes"
    QCheckBox* usersBox = nullptr;                // CheckBox4 "Usuários"
    QLabel* lastRefreshCaption = nullptr;         // Label1
    QLabel* lastRefreshLabel = nullptr;           // Label2: time of the last refresh
    QLabel* sendStatusCaption = nullptr;          // Label3
    QLabel* terminalLabel = nullptr;              // Label4: terminal being loaded, blinks
    QLabel* recordLabel = nullptr;                // Label5: record being transferred
    QLabel* localIpCaption = nullptr;             // Label6
    QLabel* countdownLabel = nullptr;             // Label7: seconds to the next automatic load
    QLabel* minutesCaption = nullptr;             // Label8
    QLabel* sourceCountLabel = nullptr;           // Label9: rows of the transfer's source
    QLabel* sourceCountCaption = nullptr;         // Label10
    QLabel* localIpLabel = nullptr;               // lblIp
    RadioGroup* countdownSwitch = nullptr;        // RadioGroup1 "Ativa Teporizador:"
    NumericEdit* minutesEdit = nullptr;           // edtMinutos
    TerminalGridView* terminalGrid = nullptr;     // DBGrid1
    QFrame* bottomPanel = nullptr;                // Panel2
    Gauge* recordGauge = nullptr;                 // Gauge1: records of a transfer
    Gauge* terminalGauge = nullptr;               // Gauge2: terminals of a run
    QTimer* refreshTimer = nullptr;               // Timer1: re-reads PDV every 5 s
    QTimer* blinkTimer = nullptr;                 // Timer2: blinks terminalLabel every second
    QTimer* countdownTimer = nullptr;             // Timer3: the countdown, 1 s, off at start
    QMenu* gridMenu = nullptr;                    // PopupMenu1
    QAction* loadThisTerminalAction = nullptr;    // AtualizaresseCaixa1 "Atualizar esse Caixa"
    QAction* historyAction = nullptr;             // HistoricoCargas "Histórico de cargas", Ctrl+H
    TerminalTable* terminalTable = nullptr;       // qryCaixas: PDV, edits cached until applied
    TerminalDataSource* terminalSource = nullptr; // DataSource1: links terminalTable to the grid

public slots:
    // Start-up (configuration files, central connection), first showing (opens the grid) and
    // closing (disconnects).
    void startUp();
    void openGrid();
    void shutDown();

    // The terminal grid.
    void updateButtons();
    void onGridKeyDown(QKeyEvent* event);
    void onGridKeyPress(QChar key);
    void onGridExit();
    void onTerminalTableOpened();
    void formatNumberColumns();
    void showSourceCount(long long recordCount);

    // The refresh and the schedule.
    void onRefreshClicked();
    void onRefreshTick();
    void onBlinkTick();
    void onCountdownTick();
    void onCountdownSwitched();

    // The load runs: every terminal of the grid, or the terminal of its current row. Each puts
    // the window in its running state and returns; the run goes on on the worker thread, and
    // loadRunEnded follows once the window is idle again and the run's messages are closed.
    void onSendAllClicked();
    void onLoadThisTerminal();

    // The history window ("Histórico de cargas"), opened or brought to the front and read again.
    void openHistory();

signals:
    // A load run has ended, the window is idle again and the run's messages have been closed.
    void loadRunEnded();
    // The central server's answer to a read of the terminal table, or to an apply, has been
    // handled (shown, or reported).
    void terminalTableRead(bool ok);
    void changesApplied(bool ok);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildTopPanel();
    void buildGrid();
    void buildBottomPanel();
    void setTabOrders();
    void centreOnScreen();
    bool readConfigLine(const QString& fileName, QString& line);
    void insertRowInGrid();
    void deleteCurrentRow();
    void layoutColumns();
    int defaultColumnWidth(int column) const;

    // Every read of PDV goes to the central session's thread; its answer is handled by purpose.
    enum class ReadPurpose { Open, Tick, Click, RunStart, AfterApply };
    void requestRead(ReadPurpose purpose);
    void onTerminalsRead(const TerminalRead& read);
    void showOpenedTable(const TerminalRead& read);
    bool showRowsKeepingPlace(const TerminalRead& read);
    void onRefreshRead(const TerminalRead& read, bool fromTimer);
    void onChangesApplied(const QString& error);
    void reloadCountdown();

    enum class RunOrigin { Operator, Countdown };
    void startAllTerminals(RunOrigin origin);
    void onRunStartRead(const TerminalRead& read);
    void beginAllTerminals();
    void startLoad(std::optional<TerminalRow> single);
    void enterRunningState();
    void leaveRunningState();
    void finishRun();
    void showRunMessages(const std::vector<load::Message>& messages);
    void paintRecordDisplay();
    void selectRunRow(int index);
    void connectLoadRuns();
    void connectHistory();
    std::shared_ptr<RunHistory> recordRun(bool singleTerminal);
    void reportHistoryWarning();
    void waitForRunToStop();
    void stopRunAndWait();

    Messages& messages_;
    StartupOptions options_;
    std::unique_ptr<CentralConnection> central_;
    bool running_ = false;
    bool layingOutColumns_ = false;
    QHash<QString, int> columnWidths_;  // by column name, kept across re-reads of the table
    QHash<QString, int> textLengths_;   // characters of PDV's text columns, by column name
    QList<ReadPurpose> reads_;          // sent and waiting, the first one on its way
    int staleReads_ = 0;                // answers on their way that nobody waits for any more
    bool applying_ = false;
    int rowBeforeReset_ = -1;
    int columnBeforeReset_ = -1;

    std::function<QDateTime()> clock_ = [] { return QDateTime::currentDateTime(); };
    bool refreshFailureReported_ = false;  // a lasting failure of the refresh is reported once

    std::unique_ptr<SharedLoadOptions> loadOptions_;
    TillStatementHook tillStatementHook_;
    QList<TerminalRow> runRows_;   // what the all-terminals run in progress walks
    bool countdownRun_ = false;    // the run in progress was started by the countdown
    bool closing_ = false;
    LoadWorker* loadWorker_ = nullptr;

    std::shared_ptr<RunHistory> runHistory_;  // the run in progress, as the history records it
    bool historyWarningShown_ = false;
    QPointer<HistoryWindow> historyWindow_;
};

}  // namespace orv::app
