#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "app/Settings.h"
#include "app/StartupConfig.h"

class QAction;
class QCheckBox;
class QFrame;
class QKeyEvent;
class QLabel;
class QMenu;
class QSqlTableModel;
class QTimer;

namespace orv::app {

class CentralConnection;
class Gauge;
class GlossyButton;
class LoadWorker;
class Messages;
class NumericEdit;
class RadioGroup;
class SharedLoadOptions;
class TerminalDataSource;
class TerminalGridView;

// Where start-up looks for its files and which passwords it tries.
struct StartupOptions {
    Passwords passwords = Passwords::fromEnvironment();
    ConfigPlaces places = ConfigPlaces::standard();
};

// The program's one window: the terminals of the central table PDV in an editable grid coloured
// by status, with the controls and progress displays of the loads and the schedule. Creating it
// runs FormCreate (configuration files, central connection); showing it runs FormShow (opens the
// grid); closing it runs FormClose (disconnects).
class TfrmControlePDV : public QWidget {
    Q_OBJECT
public:
    explicit TfrmControlePDV(Messages& messages, StartupOptions options = {}, QWidget* parent = nullptr);
    ~TfrmControlePDV() override;

    // The central connection's settings in force: host and database from the configuration
    // files, and the password that connected (the fallback one after a double failure).
    CentralSettings centralSettings() const;
    CentralConnection& centralConnection() const { return *UniConnection; }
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

    // Where Label2 takes the time of a refresh from (the system clock unless a test sets one).
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

    // Seconds left until the countdown's next all-terminals run; may go below zero.
    int SegundosRestantes = 0;

    // True while the current row of the grid is being edited or inserted.
    bool isEditingRow() const;

    // Posts the row being edited (with the text of the open cell editor) and writes every cached
    // insertion, change and deletion to PDV in one transaction. On failure nothing is written,
    // the grid shows PDV as it is, and the standard error report is shown.
    bool applyPendingChanges();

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

    // The row count as Label9 shows it: at least two digits, no grouping.
    static QString recordCountText(long long count);

    // Components, named as the rest of the program knows them.
    QFrame* Panel1 = nullptr;
    GlossyButton* btnAtualizar = nullptr;
    GlossyButton* btnEnvio = nullptr;
    QCheckBox* CheckBox1 = nullptr;  // "Carga Completa"
    QCheckBox* CheckBox2 = nullptr;  // "Produtos e Preços"
    QCheckBox* CheckBox3 = nullptr;  // "Clientes"
    QCheckBox* CheckBox4 = nullptr;  // "Usuários"
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;   // time of the last refresh
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;   // terminal being loaded
    QLabel* Label5 = nullptr;   // record being transferred
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;   // countdown
    QLabel* Label8 = nullptr;
    QLabel* Label9 = nullptr;   // rows of the transfer's source
    QLabel* Label10 = nullptr;
    QLabel* lblIp = nullptr;
    RadioGroup* RadioGroup1 = nullptr;
    NumericEdit* edtMinutos = nullptr;
    TerminalGridView* DBGrid1 = nullptr;
    QFrame* Panel2 = nullptr;
    Gauge* Gauge1 = nullptr;    // records of a transfer
    Gauge* Gauge2 = nullptr;    // terminals of a run
    QTimer* Timer1 = nullptr;   // refresh, 5 s
    QTimer* Timer2 = nullptr;   // blink of Label4, 1 s
    QTimer* Timer3 = nullptr;   // countdown, 1 s, off at start
    QMenu* PopupMenu1 = nullptr;
    QAction* AtualizaresseCaixa1 = nullptr;
    QSqlTableModel* qryCaixas = nullptr;
    TerminalDataSource* DataSource1 = nullptr;

public slots:
    void FormCreate();
    void FormShow();
    void FormClose();
    void DataSource1DataChange();
    void DBGrid1KeyDown(QKeyEvent* event);
    void DBGrid1KeyPress(QChar key);
    void DBGrid1Exit();
    void qryCaixasAfterOpen();
    void FormataNumeroQuery();
    void qryListaAfterOpen(long long recordCount);

    // The refresh and the schedule.
    void btnAtualizarClick();
    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();
    void RadioGroup1Click();

    // The load runs: every terminal of the grid, or the terminal of its current row. Each puts
    // the window in its running state and returns; the run goes on on the worker thread, and
    // loadRunEnded follows once the window is idle again and the run's messages are closed.
    void btnEnvioClick();
    void AtualizaresseCaixa1Click();

signals:
    // A load run has ended, the window is idle again and the run's messages have been closed.
    void loadRunEnded();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildPanel1();
    void buildGrid();
    void buildPanel2();
    void setTabOrders();
    void centreOnScreen();
    bool readConfigLine(const QString& fileName, QString& line);
    void insertRowInGrid();
    void deleteCurrentRow();
    void loadTextLengths();
    void layoutColumns();
    int defaultColumnWidth(int column) const;

    QString openTerminalTable();
    bool connectCentral();
    QString rereadTerminalTable();
    bool refreshTerminalTable(bool fromTimer);
    void reloadCountdown();

    enum class RunOrigin { Operator, Countdown };
    void startAllTerminals(RunOrigin origin);
    void startLoad(std::optional<TerminalRow> single);
    void enterRunningState();
    void leaveRunningState();
    void finishRun();
    void paintRecordDisplay();
    void selectRunRow(int index);
    void connectLoadRuns();
    void waitForRunToStop();
    void stopRunAndWait();

    Messages& messages_;
    StartupOptions options_;
    std::unique_ptr<CentralConnection> UniConnection;
    bool running_ = false;
    bool layingOutColumns_ = false;
    QHash<QString, int> columnWidths_;  // by column name, kept across re-reads of the table
    QHash<QString, int> textLengths_;   // characters of PDV's text columns, by column name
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
};

}  // namespace orv::app
