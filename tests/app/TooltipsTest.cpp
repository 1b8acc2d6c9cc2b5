// The window's help texts: what a newcomer sees when the mouse rests on a control or on a
// terminal's status.
#include <QApplication>
#include <QCheckBox>
#include <QHelpEvent>
#include <QRadioButton>
#include <QToolTip>

#include "app/RadioGroup.h"
#include "app/TerminalGrid.h"
#include "tests/app/WindowFixture.h"

namespace orv::test {
namespace {

using app::TerminalDataSource;

class TooltipsTest : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        configureCentral();
        exec(central(),
             "insert into PDV (id, IP, Status, Numero, Computador) values "
             "(1, '10.0.0.1', 'OFF-LINE', 1, 'CAIXA01'),"
             "(2, '10.0.0.2', ' VENDA\t', 2, 'CAIXA02'),"
             "(3, '10.0.0.3', 'CAIXA LIVRE', 3, 'CAIXA03'),"
             "(4, '10.0.0.4', 'FORA DE ALCANCE', 4, 'CAIXA04'),"
             "(5, '10.0.0.5', 'CAIXA LIVRE ', 5, 'CAIXA05'),"
             "(6, '10.0.0.6', 'venda', 6, 'CAIXA06'),"
             "(7, '10.0.0.7', NULL, 7, 'CAIXA07')");
        createWindow();
        showWindow();
    }

    // The tooltip Qt shows when the mouse rests at `pos` of `widget`.
    static QString hover(QWidget* widget, QPoint pos)
    {
        QToolTip::hideText();
        QHelpEvent event(QEvent::ToolTip, pos, widget->mapToGlobal(pos));
        QApplication::sendEvent(widget, &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }

    QString hoverStatusOf(const char* ip)
    {
        TerminalDataSource* source = window().terminalSource;
        const int ipColumn = source->columnNamed(QStringLiteral("IP"));
        const int statusColumn = source->columnNamed(QStringLiteral("Status"));
        for (int row = 0; row < source->rowCount(); ++row) {
            if (source->index(row, ipColumn).data().toString() == QLatin1String(ip)) {
                app::TerminalGridView* grid = window().terminalGrid;
                const QModelIndex cell = source->index(row, statusColumn);
                grid->scrollTo(cell);
                return hover(grid->viewport(), grid->visualRect(cell).center());
            }
        }
        ADD_FAILURE() << "no row for " << ip;
        return {};
    }
};

TEST_F(TooltipsTest, ButtonsOptionsAndCountdownExplainThemselves)
{
    for (const char* name : {"btnAtualizar", "btnEnvio", "CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4",
                             "RadioGroup1", "edtMinutos", "Gauge1", "Gauge2"}) {
        auto* control = window().findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(control, nullptr) << name;
        EXPECT_FALSE(control->toolTip().trimmed().isEmpty()) << name;
        EXPECT_EQ(hover(control, control->rect().center()), control->toolTip()) << name;
    }
    // The radio buttons carry no text of their own: resting on "Sim" shows the switch's.
    QRadioButton* sim = window().countdownSwitch->button(0);
    EXPECT_EQ(hover(sim, sim->rect().center()), window().countdownSwitch->toolTip());
    // Captions stay as they were.
    EXPECT_EQ(window().fullLoadBox->text(), QStringLiteral("Carga Completa"));
}

TEST_F(TooltipsTest, StatusCellSaysWhatItsColourMeans)
{
    const struct {
        const char* ip;
        const char* meaning;
    } cases[] = {
        {"10.0.0.1", "Fundo preto, letras brancas: caixa fora do ar (OFF-LINE)."},
        // Blanks and control characters around VENDA still colour the row.
        {"10.0.0.2", "Fundo azul-marinho, letras brancas: caixa em venda (VENDA)."},
        {"10.0.0.3", "Fundo verde, letras brancas: caixa livre (CAIXA LIVRE)."},
        {"10.0.0.4", "Fundo verde, letras vermelhas: caixa fora de alcance (FORA DE ALCANCE)."},
        // These keep the grid's normal colours, and the tooltip says why.
        {"10.0.0.5", "Cores normais"},
        {"10.0.0.6", "Cores normais"},
        {"10.0.0.7", "Cores normais"},
    };
    for (const auto& c : cases) {
        const QString tip = hoverStatusOf(c.ip);
        EXPECT_TRUE(tip.startsWith(QString::fromUtf8(c.meaning))) << c.ip << ": " << tip.toStdString();
        EXPECT_TRUE(tip.contains(QStringLiteral("Atualizar esse Caixa"))) << c.ip;
    }

    // Other columns have none; the status column's title lists every colour.
    TerminalDataSource* source = window().terminalSource;
    EXPECT_FALSE(source->index(0, source->columnNamed(QStringLiteral("IP"))).data(Qt::ToolTipRole).isValid());
    const QString legend =
        source->headerData(source->columnNamed(QStringLiteral("Status")), Qt::Horizontal, Qt::ToolTipRole).toString();
    for (const char* word : {"(OFF-LINE)", "(VENDA)", "(CAIXA LIVRE)", "(FORA DE ALCANCE)", "Cores normais"})
        EXPECT_TRUE(legend.contains(QString::fromLatin1(word))) << word;
}

}  // namespace
}  // namespace orv::test
