/*
 * Builds and runs the main window that watches the point-of-sale terminals. It has a top panel of
 * load options and status labels, a grid over the PDV table of the central database, and a bottom
 * panel with two progress gauges. The constructor lays out the widgets, starts the 5-second and
 * 1-second timers, calls connectLoadRuns, then reads sys.txt and banco.txt and connects the
 * central session; the first show opens the table without the local address's own row. Grid edits
 * wait in a manual-submit table model and are written in one transaction on Enter or when the grid
 * loses focus; a failed write reverts and re-reads. Closing and destruction first stop any run.
 */
#include "app/UPrincipal.h"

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
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTimer>

#include <algorithm>
#include <array>

#include "app/CentralConnection.h"
#include "app/Gauge.h"
#include "app/GlossyButton.h"
#include "app/LoadWorker.h"
#include "app/LocalIp.h"
#include "app/Messages.h"
#include "app/NumericEdit.h"
#include "app/RadioGroup.h"
#include "app/SqlErrors.h"
#include "app/TerminalGrid.h"
#include "app/TextColour.h"

namespace orv::app {

namespace {

// Every control sits at absolute coordinates inside this fixed client area. The grid gets what the
// two panels leave: 487 − 104 − 39 = 344 pixels.
constexpr int kClientWidth = 1119;
constexpr int kClientHeight = 487;
constexpr int kPanel1Height = 104;
constexpr int kPanel2Height = 39;
constexpr int kGaugeHeight = 19;


const QString kConnectFailed =
    QStringLiteral("Erro ao conectar ao banco de dados! Entre em contato com o administrador do sistema!");
const QString kConnectFailedCaption = QStringLiteral("Atenção!");
const QString kTableClosed = QStringLiteral("Não é possível executar esta operação com a tabela de caixas fechada");
const QString kDeleteQuestion = QStringLiteral("Excluir registro?");

// The grid's columns, in order, with the widths that are fixed (0: derived from the field).
struct GridColumn {
    const char* name;
    int width;
};
// Only these fields are shown, in this order; any other field of PDV stays hidden. A width of 0 is
// computed by defaultColumnWidth the first time the column is laid out.
constexpr std::array<GridColumn, 10> kGridColumns{{
    {"IP", 76},
    {"Status", 0},
    {"Numero", 0},
    {"Computador", 140},
    {"Usuario", 94},
    {"DtCarga", 0},
    {"HrCarga", 0},
    {"VlVenda", 0},
    {"QtProdutos", 0},
    {"QtCupons", 0},
}};

// The window's face is Tahoma; where it is missing, the nearest sans face the system has.
QString interfaceFontFamily()
{
    // DejaVu Sans Condensed measures closest to Tahoma at these sizes, so the captions fit the
    // controls as they were drawn for it.
    for (const char* family : {"Tahoma", "DejaVu Sans Condensed", "Liberation Sans", "DejaVu Sans"}) {
        // The families are tried in order, and the first one installed is used.
        if (QFontDatabase::hasFamily(QString::fromLatin1(family)))
            return QString::fromLatin1(family);
    }
    // When none of them is installed, the application's default family is used.
    return QApplication::font().family();
}

QFont interfaceFont(int pixelSize, bool bold = false)
{
    QFont font(interfaceFontFamily());
    // The size is in pixels, not points, so the captions keep the size the fixed geometry was
    // drawn for at any screen DPI.
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

}  // namespace

TfrmControlePDV::TfrmControlePDV(Messages& messages, StartupOptions options, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      messages_(messages),
      options_(std::move(options)),
      UniConnection(std::make_unique<CentralConnection>(options_.passwords.builtIn))
{
    setObjectName(QStringLiteral("frmControlePDV"));
    setWindowTitle(kApplicationTitle);
    setFont(interfaceFont(11));
    // The window cannot be resized, because every child has a fixed position and size.
    setFixedSize(kClientWidth, kClientHeight);

    buildPanel1();
    buildGrid();
    buildPanel2();
    setTabOrders();

    // Timer1 ticks every 5 seconds, and Timer2 and Timer3 every second. Only Timer1 and Timer2
    // start here; Timer3 is left stopped.
    Timer1 = new QTimer(this);
    Timer1->setInterval(5000);
    Timer2 = new QTimer(this);
    Timer2->setInterval(1000);
    Timer3 = new QTimer(this);
    Timer3->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TfrmControlePDV::Timer1Timer);
    connect(Timer2, &QTimer::timeout, this, &TfrmControlePDV::Timer2Timer);
    connect(Timer3, &QTimer::timeout, this, &TfrmControlePDV::Timer3Timer);
    connect(RadioGroup1, &RadioGroup::itemSelected, this, &TfrmControlePDV::RadioGroup1Click);
    connect(btnAtualizar, &QPushButton::clicked, this, &TfrmControlePDV::btnAtualizarClick);
    Timer1->start();
    Timer2->start();

    connectLoadRuns();

    centreOnScreen();
    // FormCreate runs last because it writes into the labels built above. A failure inside it is
    // reported, and the window still opens.
    FormCreate();
}

TfrmControlePDV::~TfrmControlePDV()
{
    // The run's thread reads the option boxes' copy; it ends before anything else goes.
    stopRunAndWait();
    // The grid's models hold the central connection; they go before it.
    DBGrid1->setModel(nullptr);
    // DataSource1 was built over qryCaixas, so it is deleted first. Neither one has a QObject
    // parent, so both are deleted by hand.
    delete DataSource1;
    DataSource1 = nullptr;
    delete qryCaixas;
    qryCaixas = nullptr;
}

void TfrmControlePDV::buildPanel1()
{
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(1);
    Panel1->setGeometry(0, 0, kClientWidth, kPanel1Height);

    btnAtualizar = new GlossyButton(QStringLiteral("ATUALIZAR INFORMAÇÃO"), Panel1);
    btnAtualizar->setGeometry(0, 0, 123, 41);
    btnEnvio = new GlossyButton(QStringLiteral("ENVIAR CARGA PARA TODOS OS CAIXAS"), Panel1);
    btnEnvio->setGeometry(0, 42, 123, 39);

    // Each box is 17 pixels tall. The three copy options start ticked and Carga Completa starts
    // unticked.
    auto checkBox = [this](const QString& text, int x, int y, int w, bool ticked) {
        auto* box = new QCheckBox(text, Panel1);
        box->setGeometry(x, y, w, 17);
        box->setChecked(ticked);
        return box;
    };
    CheckBox3 = checkBox(QStringLiteral("Clientes"), 135, 6, 97, true);
    CheckBox4 = checkBox(QStringLiteral("Usuários"), 135, 22, 97, true);
    CheckBox2 = checkBox(QStringLiteral("Produtos e Preços"), 135, 38, 114, true);
    CheckBox1 = checkBox(QStringLiteral("Carga Completa"), 527, 19, 106, false);

    // Labels take the room they may need to the right; they let the mouse through to whatever
    // lies beneath that room.
    auto label = [this](const QString& text, int x, int y, int w, const QFont& font) {
        auto* l = new QLabel(text, Panel1);
        l->setFont(font);
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The height comes from the label's own font, so the bold 12-pixel labels are taller than
        // the 11-pixel ones.
        l->setGeometry(x, y, w, QFontMetrics(font).height());
        return l;
    };
    const QFont windowFont = font();
    const QFont navyBold = interfaceFont(12, true);
    Label10 = label(QStringLiteral("QUANTIDADE:"), 135, 55, 76, windowFont);
    Label9 = label(QStringLiteral("0"), 211, 55, 100, interfaceFont(11));
    setTextColour(Label9, kMaroon);
    Label1 = label(QStringLiteral("Última Atualização:"), 321, 4, 200, windowFont);
    Label2 = label(QStringLiteral("00:00:00"), 321, 17, 200, navyBold);
    setTextColour(Label2, kNavy);
    Label3 = label(QStringLiteral("Situação do Envio:"), 527, 4, 108, windowFont);
    // Label4 reaches the panel's right edge, leaving 2 pixels for the frame: 1119 − 637 − 2 = 480
    // pixels.
    Label4 = label(QString(), 637, 3, kClientWidth - 637 - 2, navyBold);
    setTextColour(Label4, kNavy);
    Label6 = label(QStringLiteral("IP Local:"), 527, 42, 46, windowFont);
    lblIp = label(QString(), 575, 41, 140, interfaceFont(12));
    setTextColour(lblIp, kNavy);
    Label8 = label(QStringLiteral("Minutos para Atualização"), 917, 36, 200, windowFont);
    Label7 = label(QString(), 917, 72, kClientWidth - 917 - 2, windowFont);
    // Label5 runs along the bottom inside the frame: y = 104 − 1 − 14 = 89, across the full width
    // less the two frame pixels.
    Label5 = label(QString(), 1, kPanel1Height - 1 - 14, kClientWidth - 2, navyBold);
    Label5->setFixedHeight(14);
    setTextColour(Label5, kNavy);

    RadioGroup1 = new RadioGroup(QStringLiteral("Ativa Teporizador:"),
                                 {QStringLiteral("Sim"), QStringLiteral("Não")}, 2, Panel1);
    RadioGroup1->setGeometry(717, 38, 185, 36);
    // Index 1 is "Não", so the countdown starts switched off.
    RadioGroup1->setItemIndex(1);

    edtMinutos = new NumericEdit(Panel1);
    edtMinutos->setGeometry(917, 51, 65, 21);
    edtMinutos->setDefaultValue(30);
    edtMinutos->setValue(30);
}

void TfrmControlePDV::buildGrid()
{
    // The model is given the central connection's database, which is why UniConnection must exist
    // before buildGrid runs.
    qryCaixas = new QSqlTableModel(nullptr, UniConnection->database());
    // With manual submit, every insertion, change and deletion stays cached in the model until
    // applyPendingChanges calls submitAll.
    qryCaixas->setEditStrategy(QSqlTableModel::OnManualSubmit);
    DataSource1 = new TerminalDataSource(qryCaixas);

    DBGrid1 = new TerminalGridView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setGeometry(0, kPanel1Height, kClientWidth, kClientHeight - kPanel1Height - kPanel2Height);
    DBGrid1->setModel(DataSource1);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectItems);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked);
    DBGrid1->setTabKeyNavigation(true);
    DBGrid1->setShowGrid(true);
    DBGrid1->horizontalHeader()->setFont(font());
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    DBGrid1->horizontalHeader()->setHighlightSections(false);
    // The row indicator column: '*' marks a new row, 'I' a row being edited.
    DBGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows are the font's height plus 4 pixels. The 12-pixel indicator column only needs room for
    // one character.
    DBGrid1->verticalHeader()->setDefaultSectionSize(QFontMetrics(font()).height() + 4);
    DBGrid1->verticalHeader()->setMinimumWidth(12);
    DBGrid1->verticalHeader()->setFixedWidth(12);

    // DataSource1 is told which row was left and which was entered. When an edit starts in a cell,
    // it marks that row modified.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                DataSource1->currentRowChanged(current.row(), previous.row());
            });
    connect(DBGrid1->cellDelegate(), &TerminalCellDelegate::editStarted, this,
            [this](const QModelIndex& index) { DataSource1->markModified(index.row()); });
    connect(DBGrid1, &TerminalGridView::keyDown, this, &TfrmControlePDV::DBGrid1KeyDown);
    connect(DBGrid1, &TerminalGridView::keyPress, this, &TfrmControlePDV::DBGrid1KeyPress);
    connect(DBGrid1, &TerminalGridView::exited, this, &TfrmControlePDV::DBGrid1Exit);
    connect(DataSource1, &TerminalDataSource::dataChange, this, &TfrmControlePDV::DataSource1DataChange);

    // Re-reading the table resets the grid; its columns and current cell are put back.
    connect(DataSource1, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        const QModelIndex current = DBGrid1->currentIndex();
        rowBeforeReset_ = current.row();
        columnBeforeReset_ = current.column();
    });
    connect(DataSource1, &QAbstractItemModel::modelReset, this, [this] {
        layoutColumns();
        if (rowBeforeReset_ >= 0 && DataSource1->rowCount() > 0) {
            const int row = std::min(rowBeforeReset_, DataSource1->rowCount() - 1);
            DBGrid1->setCurrentIndex(DataSource1->index(row, columnBeforeReset_));
        }
    });
    // A width the operator drags is remembered under the field's lower-case name, so it survives
    // re-reads. While layoutColumns runs, its own resizes are kept out of the map.
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int logical, int, int newSize) {
                if (!layingOutColumns_)
                    columnWidths_.insert(qryCaixas->record().fieldName(logical).toLower(), newSize);
            });

    PopupMenu1 = new QMenu(this);
    AtualizaresseCaixa1 = PopupMenu1->addAction(QStringLiteral("Atualizar esse Caixa"));
    AtualizaresseCaixa1->setObjectName(QStringLiteral("AtualizaresseCaixa1"));
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The request gives a position in the viewport's coordinates, which is mapped to the screen
    // for the popup.
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(DBGrid1->viewport()->mapToGlobal(pos)); });
}

void TfrmControlePDV::buildPanel2()
{
    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(0, kClientHeight - kPanel2Height, kClientWidth, kPanel2Height);
    Gauge2 = new Gauge(Panel2);
    Gauge2->setGeometry(0, 0, kClientWidth, kGaugeHeight);
    Gauge1 = new Gauge(Panel2);
    // Gauge1 sits at y = 39 − 19 = 20, which leaves one pixel row between it and Gauge2 above.
    Gauge1->setGeometry(0, kPanel2Height - kGaugeHeight, kClientWidth, kGaugeHeight);
}

void TfrmControlePDV::setTabOrders()
{
    const std::array<QWidget*, 10> order{CheckBox3, CheckBox4, CheckBox2, CheckBox1,
                                         RadioGroup1->button(0), RadioGroup1->button(1),
                                         edtMinutos, btnAtualizar, btnEnvio, DBGrid1};
    // Each widget's successor is the next one in the array, so the grid is last in the chain, and
    // focus starts on CheckBox3.
    for (std::size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    CheckBox3->setFocus();
}

void TfrmControlePDV::centreOnScreen()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The fixed client rectangle is centred on the primary screen's available area. With no
        // primary screen, the window stays where it was placed.
        move(area.center() - QPoint(kClientWidth / 2, kClientHeight / 2));
    }
}

CentralSettings TfrmControlePDV::centralSettings() const { return UniConnection->settings(); }

void TfrmControlePDV::setRunning(bool running)
{
    // During a run the single-terminal action is disabled. The two buttons are re-evaluated
    // through DataSource1DataChange, which also checks for editing.
    running_ = running;
    AtualizaresseCaixa1->setEnabled(!running);
    DataSource1DataChange();
}

bool TfrmControlePDV::isEditingRow() const { return DataSource1->isEditing(); }

QList<TfrmControlePDV::TerminalRow> TfrmControlePDV::terminalRows() const
{
    QList<TerminalRow> rows;
    // Returns an empty list while the table is not open.
    if (DataSource1->state() == TerminalDataSource::State::Inactive)
        return rows;
    const int ip = DataSource1->columnNamed(QStringLiteral("ip"));
    const int computador = DataSource1->columnNamed(QStringLiteral("computador"));
    for (int row = 0; row < DataSource1->rowCount(); ++row) {
        // Hidden rows are deleted rows waiting to be written, and newRow is an insertion not yet
        // posted; neither is handed to a run. A missing ip or computador field gives empty
        // strings.
        if (DBGrid1->isRowHidden(row) || row == DataSource1->newRow())
            continue;
        rows.push_back({row, ip < 0 ? QString() : qryCaixas->index(row, ip).data().toString(),
                        computador < 0 ? QString() : qryCaixas->index(row, computador).data().toString()});
    }
    return rows;
}

void TfrmControlePDV::selectTerminalRow(int row)
{
    // The current column is kept. When there is none (−1), the first visual column's logical index
    // is used instead.
    const int column = std::max(DBGrid1->currentIndex().column(), DBGrid1->horizontalHeader()->logicalIndex(0));
    DBGrid1->setCurrentIndex(DataSource1->index(row, column));
}

void TfrmControlePDV::reportError(const QString& message) { orv::app::reportError(messages_, message); }

QString TfrmControlePDV::recordCountText(long long count)
{
    // The count is padded with zeros to at least two digits: 7 gives "07", and 123 stays "123".
    return QStringLiteral("%1").arg(count, 2, 10, QLatin1Char('0'));
}

// --- start-up and shut-down ---

bool TfrmControlePDV::readConfigLine(const QString& fileName, QString& line)
{
    const QString path = locateConfigFile(options_.places, fileName);
    // An empty path means the file was not found. The function then returns false and leaves line
    // as it was.
    if (path.isEmpty())
        return false;
    line = readFirstLine(path);
    return true;
}

void TfrmControlePDV::FormCreate()
{
    try {
        Label7->clear();
        lblIp->setText(localIpAddress());
        Label4->clear();
        Label5->clear();

        QString server;
        if (!readConfigLine(QStringLiteral("sys.txt"), server))
            return;  // no sys.txt anywhere: the built-in settings wait for the grid's first open
        // The session is disconnected before the server changes, so the next connect uses the new
        // settings.
        UniConnection->disconnect();
        UniConnection->setServer(server);
        QString database;
        if (readConfigLine(QStringLiteral("banco.txt"), database))
            UniConnection->setDatabase(database);

        // The primary password is tried first, then the fallback. If both fail, the session keeps
        // the fallback password, and connectCentral can later switch back.
        UniConnection->setPassword(options_.passwords.primary);
        if (UniConnection->connect())
            return;
        UniConnection->setPassword(options_.passwords.fallback);
        if (UniConnection->connect())
            return;
        messages_.warning(kConnectFailed, kConnectFailedCaption);
    } catch (const std::exception& e) {
        // An unreadable configuration file or adapter list ends start-up here; the window opens.
        reportError(QString::fromStdString(e.what()));
    }
}

void TfrmControlePDV::FormShow()
{
    const QString error = openTerminalTable();
    if (!error.isEmpty()) {
        // The refresh ticks that follow do not report the same failure again.
        refreshFailureReported_ = true;
        reportError(error);
    }
}

// Connects the central session with the password in force and, when that is refused, once with
// the other one: after a start-up at which the server was down, the session carries the fallback
// password, and a server that comes back with the primary one would otherwise refuse the window
// until the program is restarted. The password in force stays the one that worked.
bool TfrmControlePDV::connectCentral()
{
    if (UniConnection->connect())
        return true;
    // Only a refused login is worth a second attempt; an unreachable server would just make the
    // window wait for the connect timeout twice.
    const QString inForce = UniConnection->settings().password;
    const QString other = inForce == options_.passwords.primary ? options_.passwords.fallback
                                                                : options_.passwords.primary;
    // When the primary and fallback passwords are equal, there is no other password to try.
    if (!UniConnection->loginRefused() || other == inForce)
        return false;
    UniConnection->setPassword(other);
    if (UniConnection->connect())
        return true;
    // After a failed retry the password in force is restored, so the session is left as it was
    // found.
    UniConnection->setPassword(inForce);
    return false;
}

// Opens the terminal table with the filter on the local address; the error's text on failure.
QString TfrmControlePDV::openTerminalTable()
{
    // The grid is closed and emptied first, so any failure below leaves an empty, inactive table
    // rather than stale rows.
    DataSource1->setActive(false);
    qryCaixas->clear();
    if (!connectCentral())
        return UniConnection->lastError();
    // The lengths are read once. If the query fails, the map stays empty and the read is tried
    // again at the next open.
    if (textLengths_.isEmpty())
        loadTextLengths();
    qryCaixas->setTable(QStringLiteral("PDV"));
    // The local address goes into the statement escaped by the driver, never as raw text.
    QSqlField ip(QStringLiteral("ip"), QMetaType(QMetaType::QString));
    // A null text becomes an empty string, so the driver formats a quoted empty literal and not
    // NULL. "ip<>NULL" would match no row at all.
    ip.setValue(lblIp->text().isNull() ? QStringLiteral("") : lblIp->text());
    qryCaixas->setFilter(QStringLiteral("ip<>") + UniConnection->database().driver()->formatValue(ip));
    if (!qryCaixas->select()) {
        const QString message = sqlErrorMessage(qryCaixas->lastError());
        qryCaixas->clear();
        return message;
    }
    // The source is made active before formatting, because FormataNumeroQuery does nothing while
    // the table is inactive.
    DataSource1->setActive(true);
    qryCaixasAfterOpen();
    return {};
}

// The driver reports a text column's length in bytes; the grid sizes it by characters.
void TfrmControlePDV::loadTextLengths()
{
    QSqlQuery query(UniConnection->database());
    // CHARACTER_MAXIMUM_LENGTH counts characters, and DATABASE() limits the query to the schema
    // this session uses.
    query.prepare(QStringLiteral("SELECT COLUMN_NAME, CHARACTER_MAXIMUM_LENGTH FROM information_schema.COLUMNS "
                                 "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ?"));
    query.addBindValue(QStringLiteral("PDV"));
    if (!query.exec())
        return;  // the widths then come from the byte lengths, a little wide
    while (query.next()) {
        // Rows with a null length are skipped. Names are stored in lower case to match the lookups
        // in defaultColumnWidth.
        if (!query.value(1).isNull())
            textLengths_.insert(query.value(0).toString().toLower(), query.value(1).toInt());
    }
}

void TfrmControlePDV::FormClose()
{
    // A run in progress holds a till session and a central session of its own; it stops at its
    // next statement and closes both.
    stopRunAndWait();
    UniConnection->disconnect();
}

void TfrmControlePDV::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, for example when the window is restored.
    // Only a show the program asks for reopens the table.
    if (!event->spontaneous())
        FormShow();
}

void TfrmControlePDV::closeEvent(QCloseEvent* event)
{
    // closing_ guards against a second close that arrives while waitForRunToStop keeps events
    // flowing.
    if (closing_) {
        event->ignore();  // already waiting for the run to stop
        return;
    }
    closing_ = true;
    // The window keeps painting while the run comes to its next statement boundary.
    waitForRunToStop();
    FormClose();
    Timer1->stop();
    Timer2->stop();
    Timer3->stop();
    closing_ = false;
    event->accept();
}

// --- the terminal grid ---

void TfrmControlePDV::qryCaixasAfterOpen() { FormataNumeroQuery(); }

void TfrmControlePDV::FormataNumeroQuery()
{
    if (DataSource1->state() != TerminalDataSource::State::Inactive)
        DataSource1->formatNumberFields();
}

void TfrmControlePDV::qryListaAfterOpen(long long recordCount) { Label9->setText(recordCountText(recordCount)); }

void TfrmControlePDV::DataSource1DataChange()
{
    // Both buttons are off while a run is in progress or a row is being edited.
    const bool enabled = !running_ && !DataSource1->isEditing();
    btnAtualizar->setEnabled(enabled);
    btnEnvio->setEnabled(enabled);
}

void TfrmControlePDV::DBGrid1KeyDown(QKeyEvent* event)
{
    // Insert adds a row, Ctrl+Delete deletes one, and Escape cancels only during an edit. Any
    // other key is left unaccepted for the grid to handle.
    if (event->key() == Qt::Key_Insert) {
        insertRowInGrid();
        event->accept();
    } else if (event->key() == Qt::Key_Delete && (event->modifiers() & Qt::ControlModifier)) {
        deleteCurrentRow();
        event->accept();
    } else if (event->key() == Qt::Key_Escape && DataSource1->isEditing()) {
        DataSource1->cancel();
        event->accept();
    }
}

void TfrmControlePDV::DBGrid1KeyPress(QChar key)
{
    // Character 13 is the carriage return that Enter produces, and it writes the cached changes.
    if (key.unicode() == 13)
        applyPendingChanges();
}

void TfrmControlePDV::DBGrid1Exit() { applyPendingChanges(); }

void TfrmControlePDV::insertRowInGrid()
{
    if (DataSource1->state() == TerminalDataSource::State::Inactive)
        return;
    // Any open editor is committed first, so its value lands in its row before a new row shifts
    // the rows.
    DBGrid1->commitOpenEditor();
    const QModelIndex current = DBGrid1->currentIndex();
    // The new row goes before the current row, or at the top when there is none. A negative result
    // means the insertion was refused.
    const int row = DataSource1->insertRow(current.isValid() ? current.row() : 0);
    if (row < 0)
        return;
    const int column = current.isValid() ? current.column() : DBGrid1->horizontalHeader()->logicalIndex(0);
    // std::max keeps the column at 0 when logicalIndex returns −1 because no column exists.
    DBGrid1->setCurrentIndex(DataSource1->index(row, std::max(column, 0)));
}

void TfrmControlePDV::deleteCurrentRow()
{
    const QModelIndex current = DBGrid1->currentIndex();
    if (DataSource1->state() == TerminalDataSource::State::Inactive || !current.isValid())
        return;
    DBGrid1->commitOpenEditor();
    if (!messages_.confirm(kDeleteQuestion))
        return;
    // A row still being inserted was never cached, so cancelling it is the whole deletion.
    if (DataSource1->state() == TerminalDataSource::State::Insert) {
        DataSource1->cancel();
        return;
    }
    // Pending edits to the row are posted before the row is removed from the cache.
    DataSource1->post();
    // The deletion waits in the cache like every other change; the row leaves the grid now.
    if (qryCaixas->removeRow(current.row())) {
        // With manual submit the model keeps a removed row until submitAll, so the grid hides it.
        // The current cell moves to the nearest visible row below, or above when none is below:
        // deleting the last of 5 rows moves it to row 3.
        DBGrid1->setRowHidden(current.row(), true);
        for (int row = current.row() + 1; row < DataSource1->rowCount(); ++row) {
            if (!DBGrid1->isRowHidden(row)) {
                DBGrid1->setCurrentIndex(DataSource1->index(row, current.column()));
                return;
            }
        }
        for (int row = current.row() - 1; row >= 0; --row) {
            if (!DBGrid1->isRowHidden(row)) {
                DBGrid1->setCurrentIndex(DataSource1->index(row, current.column()));
                return;
            }
        }
    }
}

bool TfrmControlePDV::applyPendingChanges()
{
    DBGrid1->commitOpenEditor();
    DataSource1->post();
    // A write is only attempted while the table is open; otherwise the operator is told the table
    // is closed.
    if (DataSource1->state() == TerminalDataSource::State::Inactive) {
        reportError(kTableClosed);
        return false;
    }
    if (!qryCaixas->isDirty())
        return true;

    QSqlDatabase db = UniConnection->database();
    // If the driver cannot start a transaction, submitAll writes without one, and commit and
    // rollback are skipped.
    const bool inTransaction = db.transaction();
    if (qryCaixas->submitAll()) {
        if (inTransaction)
            db.commit();
        return true;
    }
    // The message is taken before the rollback and revert, which could replace lastError.
    const QString message = sqlErrorMessage(qryCaixas->lastError());
    if (inTransaction)
        db.rollback();
    // The cache no longer matches what was written; show PDV as the server has it.
    qryCaixas->revertAll();
    if (qryCaixas->select())
        FormataNumeroQuery();
    else
        DataSource1->setActive(false);
    reportError(message);
    return false;
}

void TfrmControlePDV::layoutColumns()
{
    // The flag keeps the resizes made here out of columnWidths_.
    layingOutColumns_ = true;
    QHeaderView* header = DBGrid1->horizontalHeader();
    const QSqlRecord record = qryCaixas->record();
    for (int c = 0; c < record.count(); ++c)
        DBGrid1->setColumnHidden(c, true);
    int visual = 0;
    for (const GridColumn& column : kGridColumns) {
        const int logical = DataSource1->columnNamed(QString::fromLatin1(column.name));
        if (logical < 0)
            continue;
        DBGrid1->setColumnHidden(logical, false);
        header->moveSection(header->visualIndex(logical), visual++);
        const QString key = QString::fromLatin1(column.name).toLower();
        if (!columnWidths_.contains(key))
            columnWidths_.insert(key, column.width > 0 ? column.width : defaultColumnWidth(logical));
        DBGrid1->setColumnWidth(logical, columnWidths_.value(key));
    }
    layingOutColumns_ = false;
}

// What the grid derives from a field: room for its display width in digits, and for its title.
int TfrmControlePDV::defaultColumnWidth(int column) const
{
    const QSqlField field = qryCaixas->record().field(column);
    const QLocale locale;
    // Ten digits is the default for types not listed below.
    int characters = 10;
    switch (field.metaType().id()) {
    case QMetaType::QString:
        // For text, the character length from information_schema is preferred, then the driver's
        // byte length, then 20.
        characters = textLengths_.value(field.name().toLower(), field.length() > 0 ? field.length() : 20);
        break;
    case QMetaType::QDate:
        // The date column is as wide as the locale's short format for a date with a two-digit day
        // and month, and never less than 10 characters.
        characters = std::max<int>(10, locale.toString(QDate(2000, 12, 31), QLocale::ShortFormat).size());
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        characters = 11;
        break;
    default:
        break;
    }
    const QFontMetrics metrics(font());
    // The wider of the two wins. For example, 20 characters with a 7-pixel '0' gives 144, while a
    // title measuring 40 gives 48, so the width is 144.
    const int forData = characters * metrics.horizontalAdvance(QLatin1Char('0')) + 4;
    const int forTitle = metrics.horizontalAdvance(field.name()) + 8;
    return std::max(forData, forTitle);
}

}  // namespace orv::app
