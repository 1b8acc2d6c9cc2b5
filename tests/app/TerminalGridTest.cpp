// The terminal grid against the rig's central PDV table: which rows it shows, how it colours
// and formats them, and how edits typed into it reach PDV.
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSqlRecord>
#include "app/TerminalTable.h"
#include <QTest>

#include <functional>
#include <set>

#include "app/GlossyButton.h"
#include "app/TerminalGrid.h"
#include "tests/app/WindowFixture.h"

namespace orv::test {
namespace {

using app::TerminalDataSource;

// Each test starts from ten PDV rows on the central server. The helpers find cells by their IP
// text, send keys to whichever widget has the focus, and read PDV straight from the server, so
// that what the grid shows can be compared with what was actually written.
class GridTest : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        configureCentral();
        // The rows cover each status colour, plus variants that must be handled on their own: a
        // trailing blank ('VENDA ', 'CAIXA LIVRE '), lower case 'venda' and a NULL status. They
        // also include a NULL IP, an empty IP, a character outside Latin-1 in Computador, and sale
        // values of opposite sign for the decimal test.
        exec(central(),
             "insert into PDV (id, IP, Status, Numero, Computador, Usuario, DtCarga, HrCarga, VlVenda, "
             "QtProdutos, QtCupons) values "
             "(1, '10.0.0.1', 'OFF-LINE', 1, 'CAIXA01', 'ANA', '2024-11-29', '07:45:12', 1234.5, 47, 138),"
             "(2, '10.0.0.2', 'VENDA', 2, 'CAIXA02', 'JOAO', '2024-11-29', '07:46:03', -1234.5, 47, 212),"
             "(3, '10.0.0.3', 'CAIXA LIVRE', 3, 'CAIXA03', NULL, NULL, NULL, 0, 0, 0),"
             "(4, '10.0.0.4', 'FORA DE ALCANCE', 4, 'CAIXA04', 'RITA', NULL, NULL, NULL, NULL, NULL),"
             "(5, '10.0.0.5', 'VENDA ', 5, 'CAIXA05', NULL, NULL, NULL, NULL, NULL, NULL),"
             "(6, '10.0.0.6', 'CAIXA LIVRE ', 6, 'CAIXA06', NULL, NULL, NULL, NULL, NULL, NULL),"
             "(7, '10.0.0.7', 'venda', 7, 'CAIXA07-😀', NULL, NULL, NULL, NULL, NULL, NULL),"
             "(8, NULL, 'VENDA', 8, 'SEM IP', NULL, NULL, NULL, NULL, NULL, NULL),"
             "(9, '', 'OFF-LINE', 9, 'IP VAZIO', NULL, NULL, NULL, NULL, NULL, NULL),"
             "(10, '10.0.0.10', NULL, 10, 'SEM STATUS', NULL, NULL, NULL, NULL, NULL, NULL)");
    }

    // The local address is set after the window is created and before it is shown, so it is in
    // place when the grid's read leaves that terminal out; showWindow then waits for that read to
    // be answered.
    app::MainWindow& openGrid(const QString& localIp = QStringLiteral("10.0.0.99"))
    {
        app::MainWindow& w = createWindow();
        w.localIpLabel->setText(localIp);
        showWindow();
        return w;
    }

    // Columns are looked up by their database name, so no test depends on the grid's column order.
    int column(const char* name) { return window().terminalSource->columnNamed(QString::fromLatin1(name)); }

    // Returns the cell of the first row whose IP text equals ip. A missing row records a non-fatal
    // failure and yields an invalid index, so the test carries on and its later checks on that
    // index fail as well.
    QModelIndex cell(const QString& ip, const char* columnName)
    {
        TerminalDataSource* source = window().terminalSource;
        const int ipColumn = column("IP");
        for (int row = 0; row < source->rowCount(); ++row) {
            if (source->index(row, ipColumn).data().toString() == ip)
                return source->index(row, column(columnName));
        }
        ADD_FAILURE() << "no row for " << ip.toStdString();
        return {};
    }

    // A set ignores row order and folds duplicates. A row whose IP shows as empty text adds "" to
    // the set.
    std::set<QString> shownIps()
    {
        std::set<QString> ips;
        TerminalDataSource* source = window().terminalSource;
        for (int row = 0; row < source->rowCount(); ++row)
            ips.insert(source->index(row, column("IP")).data().toString());
        return ips;
    }

    // Keys go where the operator's would: to the widget that has the focus.
    void type(const QString& text)
    {
        // toLatin1 narrows each character to a single byte, so only Latin-1 text can be typed this
        // way; "JOSÉ" fits.
        for (QChar c : text)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }
    // Unlike type, press waits for the central server after the key. Return, Tab, Insert and
    // Ctrl+Delete may start a write or a reread, and checks made before the answer would see stale
    // PDV or grid contents.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        EXPECT_TRUE(waitForCentral(window()));
    }

    // The focus comes first, so the keys sent by type and press land on the grid at this cell.
    void goTo(const QModelIndex& index)
    {
        window().terminalGrid->setFocus();
        window().terminalGrid->setCurrentIndex(index);
    }

    // The two helpers are not each other's negation: if only one button is enabled, both return
    // false.
    bool buttonsEnabled() { return window().refreshButton->isEnabled() && window().sendAllButton->isEnabled(); }
    bool buttonsDisabled() { return !window().refreshButton->isEnabled() && !window().sendAllButton->isEnabled(); }

    // Reads PDV directly, bypassing the grid, to show what has really reached the server.
    std::string pdv(int id, const char* columnName)
    {
        return scalar(central(), std::string("select ") + columnName + " from PDV where id = " + std::to_string(id));
    }
};

TEST_F(GridTest, ShowsEveryTerminalButTheLocalOneAndThoseWithoutAddress)
{
    // Row 8 (NULL IP) and row 9 (empty IP) are left out of all. The NULL one never shows in any
    // case; the empty one shows unless the local address is empty too.
    const std::set<QString> all{"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5",
                                "10.0.0.6", "10.0.0.7", "10.0.0.10"};
    struct Case {
        QString localIp;
        std::set<QString> expected;
    };
    std::set<QString> withoutSecond = all;
    withoutSecond.erase("10.0.0.2");
    withoutSecond.insert("");
    std::set<QString> withEmpty = all;
    withEmpty.insert("");
    const Case cases[] = {
        {"10.0.0.2", withoutSecond},
        {"", all},                                // ip<>'' leaves out the empty address too
        {"10.0.0.1' or ip='10.0.0.1", withEmpty},  // a quote cannot change the statement
        {"\\' or 1=1 -- ", withEmpty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.localIp.toStdString());
        // Boxes are cleared per case, so the empty-check covers only this case's opening.
        messages.boxes.clear();
        openGrid(c.localIp);
        EXPECT_TRUE(messages.boxes.empty());
        EXPECT_EQ(shownIps(), c.expected);
    }
}

TEST_F(GridTest, ShowsTheTenColumnsTitledAsTheDatabaseReportsThem)
{
    app::MainWindow& w = openGrid();
    QStringList titles;
    const QHeaderView* header = w.terminalGrid->horizontalHeader();
    // The header is walked in visual order and hidden sections are skipped, so the titles are
    // compared as the operator sees them, whatever the logical order.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            titles << w.terminalSource->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    EXPECT_EQ(titles, QStringList({"IP", "Status", "Numero", "Computador", "Usuario", "DtCarga", "HrCarga",
                                   "VlVenda", "QtProdutos", "QtCupons"}));
    // Widths are in pixels and are set by the grid itself.
    EXPECT_EQ(w.terminalGrid->columnWidth(column("IP")), 76);
    EXPECT_EQ(w.terminalGrid->columnWidth(column("Computador")), 140);
    EXPECT_EQ(w.terminalGrid->columnWidth(column("Usuario")), 94);
    // The Computador text must come back unchanged through the database, including a character
    // outside the basic plane.
    EXPECT_EQ(cell("10.0.0.7", "Computador").data().toString(), QStringLiteral("CAIXA07-😀"));
}

// The cell's drawing options, as the grid's delegate prepares them.
struct CellOptions : app::TerminalCellDelegate {
    // Builds the option the delegate would paint from: enabled, and optionally selected with
    // focus. initStyleOption then applies the index's data, so the test can see whether the
    // delegate removes the selection state and which colours it sets.
    QStyleOptionViewItem forCell(const QModelIndex& index, bool selected) const
    {
        QStyleOptionViewItem option;
        option.state = QStyle::State_Enabled;
        if (selected)
            option.state |= QStyle::State_Selected | QStyle::State_HasFocus;
        initStyleOption(&option, index);
        return option;
    }
};

// The tolerance is 16 per channel, to absorb the style's shading and antialiasing. For example,
// navy (0,0,128) matches (10,5,140) but not (0,0,150).
bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 16 && std::abs(a.green() - b.green()) <= 16 &&
           std::abs(a.blue() - b.blue()) <= 16;
}

// The part of the cell's pixels drawn in about this colour (the style shades and frames the
// current cell a little; the text covers some more).
double share(const QImage& image, const QRect& area, const QColor& colour)
{
    // Every pixel in the inclusive rectangle is counted. For a 76×30 cell, 1500 matching pixels
    // give 1500/2280 ≈ 0.66, which passes the 0.6 threshold used below.
    int hits = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            hits += near(QColor(image.pixel(x, y)), colour) ? 1 : 0;
    }
    return double(hits) / (area.width() * area.height());
}

TEST_F(GridTest, RowsAreDrawnInTheirStatusColoursSelectedOrNot)
{
    app::MainWindow& w = openGrid();
    const QColor black(0, 0, 0), white(255, 255, 255), navy(0, 0, 128), green(0, 128, 0), red(255, 0, 0);
    struct Case {
        QString ip;
        std::optional<std::pair<QColor, QColor>> colours;  // background, text; nullopt: normal
    };
    // The four exact statuses get their pairs, and 'VENDA ' with a trailing blank is still drawn
    // as VENDA. 'CAIXA LIVRE ' with a blank, lower case 'venda' and a NULL status keep the normal
    // look.
    const Case cases[] = {
        {"10.0.0.1", {{black, white}}},  {"10.0.0.2", {{navy, white}}}, {"10.0.0.3", {{green, white}}},
        {"10.0.0.4", {{green, red}}},    {"10.0.0.5", {{navy, white}}}, {"10.0.0.6", std::nullopt},
        {"10.0.0.7", std::nullopt},      {"10.0.0.10", std::nullopt},
    };
    const CellOptions delegate;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ip.toStdString());
        for (const char* name : {"IP", "Usuario", "VlVenda"}) {
            const QModelIndex index = cell(c.ip, name);
            // Making the cell current also selects it, so a coloured row is checked while it is
            // selected.
            goTo(index);
            // Pending paint events are processed before the viewport is grabbed; otherwise the
            // image could predate the selection.
            QApplication::processEvents();
            const QImage image = w.terminalGrid->viewport()->grab().toImage();
            const QRect area = w.terminalGrid->visualRect(index);
            const QStyleOptionViewItem selected = delegate.forCell(index, true);
            // For a coloured row, the delegate drops State_Selected and sets the background and
            // text colours itself. The status colour must therefore cover most of the cell instead
            // of the highlight; both the painted pixels and the option are checked.
            if (c.colours) {
                EXPECT_GT(share(image, area, c.colours->first), 0.6) << name;
                EXPECT_FALSE(selected.state & QStyle::State_Selected);
                EXPECT_EQ(selected.backgroundBrush.color(), c.colours->first);
                EXPECT_EQ(selected.palette.color(QPalette::Text), c.colours->second);
            } else {
                // The current cell keeps the grid's highlight (the style shades it a little).
                EXPECT_GT(share(image, area, w.terminalGrid->palette().color(QPalette::Highlight)), 0.6) << name;
                EXPECT_TRUE(selected.state & QStyle::State_Selected);
            }
        }
    }
}

TEST_F(GridTest, DecimalColumnsShowTwoDecimalsInBrazilianFormat)
{
    // The default locale is set before the window opens, because the grid formats decimals with
    // it. It is put back at the end so that later tests format normally.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    app::MainWindow& w = openGrid();
    // 1234.5 shows as "1.234,50": a dot groups the thousands and a comma comes before exactly two
    // decimals. A NULL value gives empty text rather than "0,00", and the integer and time columns
    // keep their plain text.
    EXPECT_EQ(cell("10.0.0.1", "VlVenda").data().toString(), QStringLiteral("1.234,50"));
    EXPECT_EQ(cell("10.0.0.2", "VlVenda").data().toString(), QStringLiteral("-1.234,50"));
    EXPECT_EQ(cell("10.0.0.3", "VlVenda").data().toString(), QStringLiteral("0,00"));
    EXPECT_EQ(cell("10.0.0.4", "VlVenda").data().toString(), QString());
    EXPECT_EQ(cell("10.0.0.1", "QtCupons").data().toString(), QStringLiteral("138"));
    EXPECT_EQ(cell("10.0.0.1", "HrCarga").data().toString(), QStringLiteral("07:45:12"));

    // The editor starts from the text the cell shows.
    goTo(cell("10.0.0.1", "VlVenda"));
    // Opening the editor moves the focus into it, which is why the line edit is searched for from
    // the focused widget.
    w.terminalGrid->edit(w.terminalGrid->currentIndex());
    auto* editor = QApplication::focusWidget()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("1.234,50"));
    QLocale::setDefault(QLocale::system());
}

TEST_F(GridTest, TypingDisablesTheButtonsAndEnterWritesPdvAtOnce)
{
    app::MainWindow& w = openGrid();
    EXPECT_TRUE(buttonsEnabled());
    goTo(cell("10.0.0.1", "Usuario"));
    // The first key typed into a cell starts both the editor and the row edit, and at that moment
    // both buttons turn off.
    type(QStringLiteral("M"));
    EXPECT_TRUE(buttonsDisabled());
    EXPECT_TRUE(w.isEditingRow());
    type(QStringLiteral("ARIA JOSÉ"));
    // Typing alone writes nothing: PDV still holds "ANA" until Return is pressed.
    EXPECT_EQ(pdv(1, "Usuario"), "ANA");
    press(Qt::Key_Return);
    EXPECT_EQ(pdv(1, "Usuario"), "MARIA JOSÉ");
    EXPECT_TRUE(buttonsEnabled());
    EXPECT_FALSE(w.isEditingRow());
    EXPECT_TRUE(messages.boxes.empty());
    // The grid shows PDV again, on the same row.
    EXPECT_EQ(w.terminalGrid->currentIndex().data().toString(), QStringLiteral("MARIA JOSÉ"));
}

TEST_F(GridTest, LeavingTheGridWritesPdv)
{
    app::MainWindow& w = openGrid();
    goTo(cell("10.0.0.3", "Computador"));
    // The first key replaces the cell's text, so after X and Backspace the editor is empty and
    // BALCAO becomes the whole new value.
    type(QStringLiteral("X"));
    press(Qt::Key_Backspace);
    type(QStringLiteral("BALCAO"));
    press(Qt::Key_Tab);  // to the next cell: the row is still being edited
    EXPECT_TRUE(buttonsDisabled());
    EXPECT_EQ(pdv(3, "Computador"), "CAIXA03");
    // Moving the focus to a control outside the grid ends the row edit and writes it; the wait
    // covers the server's answer.
    w.fullLoadBox->setFocus();
    ASSERT_TRUE(waitForCentral(w));
    EXPECT_EQ(pdv(3, "Computador"), "BALCAO");
    EXPECT_TRUE(buttonsEnabled());
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(GridTest, EscapeThrowsTheRowsChangesAway)
{
    app::MainWindow& w = openGrid();
    goTo(cell("10.0.0.3", "Computador"));
    type(QStringLiteral("OUTRO"));
    // Escape throws away the whole row's changes, so the later loss of focus has nothing left to
    // write.
    press(Qt::Key_Escape);
    EXPECT_TRUE(buttonsEnabled());
    w.fullLoadBox->setFocus();
    ASSERT_TRUE(waitForCentral(w));
    EXPECT_EQ(pdv(3, "Computador"), "CAIXA03");
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(GridTest, InsertTwiceGivesOneNewRowWhichEnterWrites)
{
    app::MainWindow& w = openGrid();
    const int rows = w.terminalSource->rowCount();
    goTo(cell("10.0.0.2", "IP"));
    // The second Insert, on a row that is still untouched, adds nothing: the row count grows by
    // exactly one.
    press(Qt::Key_Insert);
    press(Qt::Key_Insert);
    EXPECT_EQ(w.terminalSource->rowCount(), rows + 1);
    EXPECT_EQ(w.terminalSource->state(), TerminalDataSource::State::Insert);
    EXPECT_TRUE(buttonsDisabled());
    type(QStringLiteral("10.0.0.50"));
    press(Qt::Key_Return);
    EXPECT_EQ(scalar(central(), "select count(*) from PDV where IP = '10.0.0.50'"), "1");
    EXPECT_EQ(scalar(central(), "select count(*) from PDV"), "11");
    EXPECT_EQ(w.terminalSource->rowCount(), rows + 1);
    EXPECT_TRUE(buttonsEnabled());
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(GridTest, UntouchedNewRowIsDroppedWhenTheGridIsLeft)
{
    app::MainWindow& w = openGrid();
    const int rows = w.terminalSource->rowCount();
    goTo(cell("10.0.0.2", "IP"));
    press(Qt::Key_Insert);
    EXPECT_EQ(w.terminalSource->rowCount(), rows + 1);
    w.fullLoadBox->setFocus();
    ASSERT_TRUE(waitForCentral(w));
    // The count is back to its old value and PDV still has ten rows, so the untouched new row was
    // dropped without any insert.
    EXPECT_EQ(w.terminalSource->rowCount(), rows);
    EXPECT_EQ(scalar(central(), "select count(*) from PDV"), "10");
    EXPECT_TRUE(buttonsEnabled());
    EXPECT_TRUE(messages.boxes.empty());

    // Moving to another row drops it too.
    goTo(cell("10.0.0.2", "IP"));
    press(Qt::Key_Insert);
    // Leaving the empty new row with Down drops it in the same way.
    press(Qt::Key_Down);
    EXPECT_EQ(w.terminalSource->rowCount(), rows);
}

TEST_F(GridTest, CtrlDeleteDeletesOnlyAfterTheQuestion)
{
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer ? "OK" : "Cancel");
        messages.questions.clear();
        // confirmAnswer decides how the recorded question is answered: false keeps the row, true
        // deletes it.
        messages.confirmAnswer = answer;
        openGrid();
        goTo(cell("10.0.0.6", "Status"));
        press(Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(messages.questions, QStringList{QStringLiteral("Excluir registro?")});
        // Return is pressed after the question, and press waits for the server, so an accepted
        // deletion has reached PDV and the grid has been reread before the counts.
        press(Qt::Key_Return);
        // Cancel leaves one row with id 6 and OK leaves none; the grid must agree with PDV in both
        // cases.
        EXPECT_EQ(scalar(central(), "select count(*) from PDV where id = 6"), answer ? "0" : "1");
        EXPECT_EQ(shownIps().count("10.0.0.6"), answer ? 0u : 1u);
    }
}

// A deleted row leaves the grid; no other till may leave with it, or every all-terminals run
// would skip that till and still report success.
TEST_F(GridTest, DeletingARowNeverTakesAnotherTillOutOfTheRuns)
{
    // The trigger makes the server refuse to delete id 4, which gives the case where the grid has
    // to keep the row.
    exec(central(), "create trigger pdv_keep before delete on PDV for each row begin "
                    "if old.id = 4 then signal sqlstate '45000' set message_text = 'Caixa protegido'; end if; end");
    // These are the addresses terminalRows walks with the default local address: the eight
    // non-empty ones plus the empty one, in grid order.
    const QStringList all{"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5",
                          "10.0.0.6", "10.0.0.7", "", "10.0.0.10"};
    struct Case {
        const char* name;
        std::function<void()> act;
        QStringList expected;
        std::size_t reports;
    };
    QStringList withoutThird = all;
    withoutThird.removeAll(QStringLiteral("10.0.0.3"));
    const Case cases[] = {
        {"a new row deleted before it was written",
         [&] {
             goTo(cell("10.0.0.2", "IP"));
             press(Qt::Key_Insert);
             type(QStringLiteral("10.0.0.50"));
             press(Qt::Key_Down);  // the new row is kept, not yet written
             goTo(cell("10.0.0.50", "IP"));
             // A row that was never written must go without an error box, leaving the walked list
             // as it was before Insert.
             press(Qt::Key_Delete, Qt::ControlModifier);
         },
         all, 0},
        {"a deletion the server refuses",
         [&] {
             goTo(cell("10.0.0.4", "Status"));
             press(Qt::Key_Delete, Qt::ControlModifier);
             press(Qt::Key_Return);
         },
         all, 1},
        {"a deletion written",
         [&] {
             goTo(cell("10.0.0.3", "Status"));
             press(Qt::Key_Delete, Qt::ControlModifier);
             press(Qt::Key_Return);
         },
         withoutThird, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.boxes.clear();
        app::MainWindow& w = openGrid();
        c.act();
        QStringList walked;
        // terminalRows is the list the all-terminals run walks, so comparing it shows whether a
        // deletion took any other till with it.
        for (const app::MainWindow::TerminalRow& row : w.terminalRows())
            walked << row.ip;
        EXPECT_EQ(walked, c.expected);
        EXPECT_EQ(messages.count("error"), c.reports);
    }
}

TEST_F(GridTest, RefusedApplyIsReportedAndNothingIsWritten)
{
    // The trigger refuses every update of PDV, so editing any existing row fails on the server.
    exec(central(), "create trigger pdv_locked before update on PDV for each row "
                    "signal sqlstate '45000' set message_text = 'Caixa bloqueado pelo servidor'");
    openGrid();
    // Two changes: the first would be accepted on its own, the second is refused.
    goTo(cell("10.0.0.1", "Usuario"));
    // The new row with its address stays pending while the cursor moves to 10.0.0.3. Return then
    // applies both changes together, and because the update is refused the insert is not written
    // either.
    press(Qt::Key_Insert);
    type(QStringLiteral("10.0.0.60"));
    goTo(cell("10.0.0.3", "Computador"));
    type(QStringLiteral("NOVO"));
    press(Qt::Key_Return);

    // Exactly one error box is shown, carrying the server's message followed by a full stop.
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].icon, QStringLiteral("error"));
    EXPECT_EQ(messages.boxes[0].caption, QStringLiteral("ORVANTE"));
    EXPECT_EQ(messages.boxes[0].text, QStringLiteral("Caixa bloqueado pelo servidor."));
    EXPECT_EQ(pdv(3, "Computador"), "CAIXA03");
    EXPECT_EQ(scalar(central(), "select count(*) from PDV"), "10");
    // After the refusal, the grid shows PDV's value again rather than the refused edit.
    EXPECT_EQ(cell("10.0.0.3", "Computador").data().toString(), QStringLiteral("CAIXA03"));
    EXPECT_TRUE(buttonsEnabled());
}

TEST_F(GridTest, RunningKeepsTheButtonsDisabled)
{
    app::MainWindow& w = openGrid();
    // While a run is going, the buttons stay off: ending an edit with Return must not turn them
    // back on until setRunning(false).
    w.setRunning(true);
    EXPECT_TRUE(buttonsDisabled());
    goTo(cell("10.0.0.1", "Usuario"));
    type(QStringLiteral("B"));
    press(Qt::Key_Return);
    EXPECT_TRUE(buttonsDisabled());
    w.setRunning(false);
    EXPECT_TRUE(buttonsEnabled());
}

TEST_F(GridTest, OpensAgainAfterTheCentralServerRestarted)
{
    app::MainWindow& w = openGrid();
    // Restarting the server breaks the window's connection. openGrid has to reconnect and read
    // again without any error box.
    stopServer(central());
    startServer(central());
    w.openGrid();
    ASSERT_TRUE(waitForCentral(w));
    EXPECT_TRUE(messages.boxes.empty());
    // Nine distinct values: the eight non-empty addresses and the empty one. The NULL-address row
    // never shows.
    EXPECT_EQ(shownIps().size(), 9u);
}

TEST_F(GridTest, TerminalRowsFollowTheGrid)
{
    app::MainWindow& w = openGrid(QStringLiteral("10.0.0.2"));
    QList<app::MainWindow::TerminalRow> rows = w.terminalRows();
    ASSERT_EQ(rows.size(), 8);
    for (const auto& r : rows) {
        // Each TerminalRow's row is an index into the source, and its ip and computador must match
        // that row's cells.
        EXPECT_EQ(w.terminalSource->index(r.row, column("IP")).data().toString(), r.ip);
        EXPECT_EQ(w.terminalSource->index(r.row, column("Computador")).data().toString(), r.computador);
    }
    EXPECT_EQ(rows[0].ip, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(rows[0].computador, QStringLiteral("CAIXA01"));

    // A row being inserted is no terminal yet.
    goTo(cell("10.0.0.3", "IP"));
    // The row being inserted does not count, and Escape drops it, so the row numbers in rows still
    // hold for selectTerminalRow.
    press(Qt::Key_Insert);
    EXPECT_EQ(w.terminalRows().size(), 8);
    press(Qt::Key_Escape);

    w.selectTerminalRow(rows[4].row);
    EXPECT_EQ(w.terminalGrid->currentIndex().row(), rows[4].row);
}

TEST_F(GridTest, SourceCountShowsWhenTheSourceOpens)
{
    app::MainWindow& w = openGrid();
    // The label shows "0" until a count is given. showSourceCount pads to two digits, so 5 gives
    // "05" and 0 gives "00".
    EXPECT_EQ(w.sourceCountLabel->text(), QStringLiteral("0"));
    w.showSourceCount(5);
    EXPECT_EQ(w.sourceCountLabel->text(), QStringLiteral("05"));
    w.showSourceCount(0);
    EXPECT_EQ(w.sourceCountLabel->text(), QStringLiteral("00"));
}

}  // namespace
}  // namespace orv::test
