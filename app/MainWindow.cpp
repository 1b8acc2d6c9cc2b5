/*
 * Sets up the main till-control window and drives its life cycle. The constructor places the top
 * panel, the terminal grid over TerminalTable and TerminalDataSource, and the bottom gauges at
 * fixed pixel positions. It then wires the timers, load runs, central connection and history, and
 * startUp() reads sys.txt and banco.txt and connects with the primary password, then the fallback.
 * The grid opens on the first non-spontaneous show. Closing waits for a run to reach a statement
 * boundary, then shutDown() stops it, drops pending terminal reads and disconnects.
 */
#include "app/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <array>

#include "app/CentralConnection.h"
#include "app/Gauge.h"
#include "app/GlossyButton.h"
#include "app/LoadWorker.h"
#include "app/Messages.h"
#include "app/NumericEdit.h"
#include "app/RadioGroup.h"
#include "app/SqlErrors.h"
#include "app/TerminalGrid.h"
#include "app/TerminalTable.h"
#include "app/TextColour.h"
#include "app/Tooltips.h"
#include "startup/LocalAddress.h"
#include "startup/SessionTls.h"

namespace orv::app {

namespace {

// The window is fixed at this client size, and every widget is placed by absolute geometry inside
// it. The grid gets the height the two panels leave: 487 − 104 − 39 = 344 pixels.
constexpr int kClientWidth = 1119;
constexpr int kClientHeight = 487;
constexpr int kTopPanelHeight = 104;
constexpr int kBottomPanelHeight = 39;
constexpr int kGaugeHeight = 19;


// Shown once both the primary and the fallback password have failed to connect.
const QString kConnectFailed =
    QStringLiteral("Erro ao conectar ao banco de dados! Entre em contato com o administrador do sistema!");
const QString kConnectFailedCaption = QStringLiteral("Atenção!");
// The window's face is Tahoma; where it is missing, the nearest sans face the system has.
QString interfaceFontFamily()
{
    // DejaVu Sans Condensed measures closest to Tahoma at these sizes, so the captions fit the
    // controls as they were drawn for it.
    for (const char* family : {"Tahoma", "DejaVu Sans Condensed", "Liberation Sans", "DejaVu Sans"}) {
        // The first family in the list that the font database knows wins. If it knows none of
        // them, the application font's family is used.
        if (QFontDatabase::hasFamily(QString::fromLatin1(family)))
            return QString::fromLatin1(family);
    }
    return QApplication::font().family();
}

QFont interfaceFont(int pixelSize, bool bold = false)
{
    QFont font(interfaceFontFamily());
    // Sizes are set in pixels rather than points, so the captions keep their drawn size whatever
    // the screen's DPI.
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

}  // namespace

// The window flags give a title bar with a system menu, minimise and close, but no maximise
// button, in keeping with the fixed size.
MainWindow::MainWindow(Messages& messages, StartupOptions options, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      messages_(messages),
      options_(std::move(options)),
      central_(std::make_unique<CentralConnection>(options_.passwords, startup::sessionTls(options_.settings)))
{
    setObjectName(QStringLiteral("frmControlePDV"));
    setWindowTitle(kApplicationTitle);
    setFont(interfaceFont(11));
    setFixedSize(kClientWidth, kClientHeight);

    buildTopPanel();
    buildGrid();
    buildBottomPanel();
    setTabOrders();
    // applyTooltips runs only after the three builders have created every child widget.
    applyTooltips(*this);

    refreshTimer = new QTimer(this);
    refreshTimer->setObjectName(QStringLiteral("Timer1"));
    // The refresh timer (5 s) and the blink timer (1 s) start at once; the 1 s countdown timer is
    // not started here.
    refreshTimer->setInterval(5000);
    blinkTimer = new QTimer(this);
    blinkTimer->setObjectName(QStringLiteral("Timer2"));
    blinkTimer->setInterval(1000);
    countdownTimer = new QTimer(this);
    countdownTimer->setObjectName(QStringLiteral("Timer3"));
    countdownTimer->setInterval(1000);
    connect(refreshTimer, &QTimer::timeout, this, &MainWindow::onRefreshTick);
    connect(blinkTimer, &QTimer::timeout, this, &MainWindow::onBlinkTick);
    connect(countdownTimer, &QTimer::timeout, this, &MainWindow::onCountdownTick);
    connect(countdownSwitch, &RadioGroup::itemSelected, this, &MainWindow::onCountdownSwitched);
    connect(refreshButton, &QPushButton::clicked, this, &MainWindow::onRefreshClicked);
    refreshTimer->start();
    blinkTimer->start();

    // Every connection is made before startUp(), so any answer the central connection sends during
    // start-up already reaches its slot.
    connectLoadRuns();
    connect(central_.get(), &CentralConnection::terminalsRead, this, &MainWindow::onTerminalsRead);
    connect(central_.get(), &CentralConnection::applied, this, &MainWindow::onChangesApplied);
    connectHistory();

    centreOnScreen();
    startUp();
}

MainWindow::~MainWindow()
{
    // The run's thread reads the option boxes' copy; it ends before anything else goes.
    stopRunAndWait();
    // The grid's models hold the central connection; they go before it.
    terminalGrid->setModel(nullptr);
    // terminalTable was created without a parent, so it is deleted by hand, after the data source
    // built over it.
    delete terminalSource;
    terminalSource = nullptr;
    delete terminalTable;
    terminalTable = nullptr;
}

void MainWindow::buildTopPanel()
{
    topPanel = new QFrame(this);
    topPanel->setObjectName(QStringLiteral("Panel1"));
    topPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    topPanel->setLineWidth(1);
    topPanel->setGeometry(0, 0, kClientWidth, kTopPanelHeight);

    refreshButton = new GlossyButton(QStringLiteral("ATUALIZAR INFORMAÇÃO"), topPanel);
    refreshButton->setObjectName(QStringLiteral("btnAtualizar"));
    refreshButton->setGeometry(0, 0, 123, 41);
    sendAllButton = new GlossyButton(QStringLiteral("ENVIAR CARGA PARA TODOS OS CAIXAS"), topPanel);
    sendAllButton->setObjectName(QStringLiteral("btnEnvio"));
    sendAllButton->setGeometry(0, 42, 123, 39);

    auto checkBox = [this](const char* name, const QString& text, int x, int y, int w, bool ticked) {
        auto* box = new QCheckBox(text, topPanel);
        box->setObjectName(QString::fromLatin1(name));
        box->setGeometry(x, y, w, 17);
        box->setChecked(ticked);
        return box;
    };
    customersBox = checkBox("CheckBox3", QStringLiteral("Clientes"), 135, 6, 97, true);
    usersBox = checkBox("CheckBox4", QStringLiteral("Usuários"), 135, 22, 97, true);
    productsBox = checkBox("CheckBox2", QStringLiteral("Produtos e Preços"), 135, 38, 114, true);
    fullLoadBox = checkBox("CheckBox1", QStringLiteral("Carga Completa"), 527, 19, 106, false);

    // Labels take the room they may need to the right; they let the mouse through to whatever
    // lies beneath that room.
    auto label = [this](const char* name, const QString& text, int x, int y, int w, const QFont& font) {
        auto* l = new QLabel(text, topPanel);
        l->setObjectName(QString::fromLatin1(name));
        l->setFont(font);
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Each label's height follows its font's line height.
        l->setGeometry(x, y, w, QFontMetrics(font).height());
        return l;
    };
    const QFont windowFont = font();
    const QFont navyBold = interfaceFont(12, true);
    sourceCountCaption = label("Label10", QStringLiteral("QUANTIDADE:"), 135, 55, 76, windowFont);
    sourceCountLabel = label("Label9", QStringLiteral("0"), 211, 55, 100, interfaceFont(11));
    setTextColour(sourceCountLabel, kMaroon);
    lastRefreshCaption = label("Label1", QStringLiteral("Última Atualização:"), 321, 4, 200, windowFont);
    lastRefreshLabel = label("Label2", QStringLiteral("00:00:00"), 321, 17, 200, navyBold);
    setTextColour(lastRefreshLabel, kNavy);
    sendStatusCaption = label("Label3", QStringLiteral("Situação do Envio:"), 527, 4, 108, windowFont);
    terminalLabel = label("Label4", QString(), 637, 3, kClientWidth - 637 - 2, navyBold);
    setTextColour(terminalLabel, kNavy);
    localIpCaption = label("Label6", QStringLiteral("IP Local:"), 527, 42, 46, windowFont);
    localIpLabel = label("lblIp", QString(), 575, 41, 140, interfaceFont(12));
    setTextColour(localIpLabel, kNavy);
    minutesCaption = label("Label8", QStringLiteral("Minutos para Atualização"), 917, 36, 200, windowFont);
    countdownLabel = label("Label7", QString(), 917, 72, kClientWidth - 917 - 2, windowFont);
    // recordLabel sits on the panel's last 14 pixels above its bottom border (y = 104 − 1 − 14 =
    // 89) and spans the full width.
    recordLabel = label("Label5", QString(), 1, kTopPanelHeight - 1 - 14, kClientWidth - 2, navyBold);
    recordLabel->setFixedHeight(14);
    setTextColour(recordLabel, kNavy);

    countdownSwitch = new RadioGroup(QStringLiteral("Ativa Teporizador:"),
                                     {QStringLiteral("Sim"), QStringLiteral("Não")}, 2, topPanel);
    countdownSwitch->setObjectName(QStringLiteral("RadioGroup1"));
    countdownSwitch->setGeometry(717, 38, 185, 36);
    // Item 1 is "Não", so the countdown starts switched off.
    countdownSwitch->setItemIndex(1);

    minutesEdit = new NumericEdit(topPanel);
    minutesEdit->setObjectName(QStringLiteral("edtMinutos"));
    minutesEdit->setGeometry(917, 51, 65, 21);
    // 30 minutes is both the default and the starting value.
    minutesEdit->setDefaultValue(30);
    minutesEdit->setValue(30);
}

void MainWindow::buildGrid()
{
    // The table and its data source have no widget parent; the destructor deletes them.
    terminalTable = new TerminalTable;
    terminalTable->setObjectName(QStringLiteral("qryCaixas"));
    terminalSource = new TerminalDataSource(terminalTable);
    terminalSource->setObjectName(QStringLiteral("DataSource1"));

    terminalGrid = new TerminalGridView(this);
    terminalGrid->setObjectName(QStringLiteral("DBGrid1"));
    terminalGrid->setGeometry(0, kTopPanelHeight, kClientWidth, kClientHeight - kTopPanelHeight - kBottomPanelHeight);
    terminalGrid->setModel(terminalSource);
    terminalGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    terminalGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    terminalGrid->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                                 QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked);
    terminalGrid->setTabKeyNavigation(true);
    terminalGrid->setShowGrid(true);
    terminalGrid->horizontalHeader()->setFont(font());
    terminalGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    terminalGrid->horizontalHeader()->setHighlightSections(false);
    // The row indicator column: '*' marks a new row, 'I' a row being edited.
    terminalGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows are fixed at the font's line height plus 4 pixels.
    terminalGrid->verticalHeader()->setDefaultSectionSize(QFontMetrics(font()).height() + 4);
    terminalGrid->verticalHeader()->setMinimumWidth(12);
    terminalGrid->verticalHeader()->setFixedWidth(12);

    connect(terminalGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                // The source is told both the new and the previous row; either can be -1 when no
                // row is current.
                terminalSource->currentRowChanged(current.row(), previous.row());
            });
    connect(terminalGrid->cellDelegate(), &TerminalCellDelegate::editStarted, this,
            [this](const QModelIndex& index) { terminalSource->markModified(index.row()); });
    connect(terminalGrid, &TerminalGridView::keyDown, this, &MainWindow::onGridKeyDown);
    connect(terminalGrid, &TerminalGridView::keyPress, this, &MainWindow::onGridKeyPress);
    connect(terminalGrid, &TerminalGridView::exited, this, &MainWindow::onGridExit);
    connect(terminalSource, &TerminalDataSource::dataChange, this, &MainWindow::updateButtons);

    // Re-reading the table resets the grid; its columns and current cell are put back.
    connect(terminalSource, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // The current cell is saved before the reset invalidates its index; the row is -1 when no
        // cell is current.
        const QModelIndex current = terminalGrid->currentIndex();
        rowBeforeReset_ = current.row();
        columnBeforeReset_ = current.column();
    });
    connect(terminalSource, &QAbstractItemModel::modelReset, this, [this] {
        layoutColumns();
        if (rowBeforeReset_ >= 0 && terminalSource->rowCount() > 0) {
            // The saved row is clamped to the new last row: row 7 with 5 rows left gives row 4.
            // The saved column is reused as is.
            const int row = std::min(rowBeforeReset_, terminalSource->rowCount() - 1);
            terminalGrid->setCurrentIndex(terminalSource->index(row, columnBeforeReset_));
        }
    });
    connect(terminalGrid->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int logical, int, int newSize) {
                // Widths are remembered per lower-cased field name so they survive re-reads.
                // Resizes made while layingOutColumns_ is set are not recorded.
                if (!layingOutColumns_)
                    columnWidths_.insert(terminalTable->record().fieldName(logical).toLower(), newSize);
            });

    gridMenu = new QMenu(this);
    gridMenu->setObjectName(QStringLiteral("PopupMenu1"));
    loadThisTerminalAction = gridMenu->addAction(QStringLiteral("Atualizar esse Caixa"));
    loadThisTerminalAction->setObjectName(QStringLiteral("AtualizaresseCaixa1"));
    terminalGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(terminalGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { gridMenu->popup(terminalGrid->viewport()->mapToGlobal(pos)); });
}

void MainWindow::buildBottomPanel()
{
    bottomPanel = new QFrame(this);
    bottomPanel->setObjectName(QStringLiteral("Panel2"));
    bottomPanel->setGeometry(0, kClientHeight - kBottomPanelHeight, kClientWidth, kBottomPanelHeight);
    terminalGauge = new Gauge(bottomPanel);
    terminalGauge->setObjectName(QStringLiteral("Gauge2"));
    terminalGauge->setGeometry(0, 0, kClientWidth, kGaugeHeight);
    recordGauge = new Gauge(bottomPanel);
    recordGauge->setObjectName(QStringLiteral("Gauge1"));
    recordGauge->setGeometry(0, kBottomPanelHeight - kGaugeHeight, kClientWidth, kGaugeHeight);
}

void MainWindow::setTabOrders()
{
    const std::array<QWidget*, 10> order{customersBox, usersBox, productsBox, fullLoadBox,
                                         countdownSwitch->button(0), countdownSwitch->button(1),
                                         minutesEdit, refreshButton, sendAllButton, terminalGrid};
    // Each call links one widget to the next, so Tab moves through all ten in the order listed.
    for (std::size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    customersBox->setFocus();
}

void MainWindow::centreOnScreen()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // With no primary screen, the window keeps its default position.
        move(area.center() - QPoint(kClientWidth / 2, kClientHeight / 2));
    }
}

CentralSettings MainWindow::centralSettings() const { return central_->settings(); }

void MainWindow::setRunning(bool running)
{
    running_ = running;
    // The single-till load action is disabled while a run is in progress.
    loadThisTerminalAction->setEnabled(!running);
    updateButtons();
}

void MainWindow::reportError(const QString& message) { orv::app::reportError(messages_, message); }

QString MainWindow::recordCountText(long long count)
{
    // Pads to at least two digits: 5 gives "05", and 123 stays "123".
    return QStringLiteral("%1").arg(count, 2, 10, QLatin1Char('0'));
}

// --- start-up and shut-down ---

bool MainWindow::readConfigLine(const QString& fileName, QString& line)
{
    const QString path = locateConfigFile(options_.places, fileName);
    // Only a missing file gives false; a file that is found counts even when its first line is
    // empty.
    if (path.isEmpty())
        return false;
    line = readFirstLine(path);
    return true;
}

void MainWindow::startUp()
{
    try {
        countdownLabel->clear();
        localIpLabel->setText(QString::fromStdString(startup::localIpAddress()));
        terminalLabel->clear();
        recordLabel->clear();

        QString server;
        if (!readConfigLine(QStringLiteral("sys.txt"), server))
            return;  // no sys.txt anywhere: the built-in settings wait for the grid's first open
        // The old session is closed before the server and database change, so the next connect
        // uses the new settings.
        central_->disconnect();
        central_->setServer(server);
        QString database;
        if (readConfigLine(QStringLiteral("banco.txt"), database))
            central_->setDatabase(database);

        // The primary password is tried first, then the fallback. The warning appears only when
        // both fail.
        central_->setPassword(options_.passwords.primary);
        if (central_->connect())
            return;
        central_->setPassword(options_.passwords.fallback);
        if (central_->connect())
            return;
        messages_.warning(kConnectFailed, kConnectFailedCaption);
    } catch (const std::exception& e) {
        // An unreadable configuration file or adapter list ends start-up here; the window opens.
        reportError(QString::fromStdString(e.what()));
    }
}

void MainWindow::openGrid() { requestRead(ReadPurpose::Open); }

void MainWindow::shutDown()
{
    // A run in progress holds a till session and a central session of its own; it stops at its
    // next statement and closes both.
    stopRunAndWait();
    // A run still waiting for its terminal table never starts; the answer on its way is dropped.
    if (running_ && !loadWorker_->isBusy()) {
        // With no busy worker, the run never started, so the countdown-run flag is cleared and the
        // running state is left here.
        countdownRun_ = false;
        leaveRunningState();
    }
    if (!reads_.isEmpty())
        ++staleReads_;
    // Pending terminal reads are forgotten before the central session closes.
    reads_.clear();
    central_->disconnect();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; only the program's own show opens the grid.
    if (!event->spontaneous())
        openGrid();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // waitForRunToStop keeps events flowing, so a second close can arrive while the first is still
    // waiting.
    if (closing_) {
        event->ignore();  // already waiting for the run to stop
        return;
    }
    closing_ = true;
    // The window keeps painting while the run comes to its next statement boundary.
    waitForRunToStop();
    shutDown();
    // The timers stop after shutDown so no further tick fires while the window closes.
    refreshTimer->stop();
    blinkTimer->stop();
    countdownTimer->stop();
    // The flag is cleared before accepting, so a later close event is handled in full.
    closing_ = false;
    event->accept();
}

}  // namespace orv::app
