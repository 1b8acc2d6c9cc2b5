// The window's parts that need no server: configuration files, texts, colours, formats.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include "app/TerminalTable.h"
#include <QTemporaryDir>
#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <climits>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/CentralConnection.h"
#include "app/Gauge.h"
#include "app/GlossyButton.h"
#include "app/MainWindow.h"
#include "app/Messages.h"
#include "app/NumericEdit.h"
#include "app/RadioGroup.h"
#include "app/Schedule.h"
#include "app/StartupConfig.h"
#include "app/TerminalGrid.h"
#include "tests/app/RecordingMessages.h"
#include "tests/app/ScopedEnv.h"

namespace {

using namespace orv::app;
using orv::test::ScopedEnv;

// Creates the parent folders first. On a failed open, ASSERT_TRUE ends the test here, since
// gtest's fatal assertions return from a void function.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// --- configuration files ---

TEST(Startup, WithoutSysTxtNothingIsReadAndNoConnectionIsTried)
{
    QTemporaryDir dir;
    // banco.txt alone is not read.
    writeFile(dir.filePath(QStringLiteral("banco.txt")), "outro_banco\n");
    orv::test::RecordingMessages messages;
    StartupOptions options;
    // The window looks in the temporary folder first and in a folder that does not exist second,
    // so only files written here can be found.
    options.places = {dir.path(), dir.filePath(QStringLiteral("nowhere"))};
    options.passwords = {QStringLiteral("primary"), QStringLiteral("fallback"), QStringLiteral("built-in")};
    MainWindow window(messages, options);

    // No box appears and no connection is tried. The central settings keep their built-in
    // defaults, with the password taken from the third element of options.passwords.
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_FALSE(window.centralConnection().isConnected());
    const CentralSettings settings = window.centralSettings();
    EXPECT_EQ(settings.host, QStringLiteral("localhost"));
    EXPECT_EQ(settings.database, QStringLiteral("varzelo"));
    EXPECT_EQ(settings.password, QStringLiteral("built-in"));
    EXPECT_EQ(settings.port, 3306);
    EXPECT_EQ(settings.user, QStringLiteral("root"));
    // The status labels stay empty and the source count shows its initial "0".
    EXPECT_TRUE(window.terminalLabel->text().isEmpty());
    EXPECT_TRUE(window.recordLabel->text().isEmpty());
    EXPECT_TRUE(window.countdownLabel->text().isEmpty());
    EXPECT_EQ(window.sourceCountLabel->text(), QStringLiteral("0"));
}

TEST(Startup, PasswordsComeFromTheSettings)
{
    // No system or user file is read, only the environment, so the results depend only on the two
    // variables below.
    const orv::settings::Sources noFiles{.systemFile = "", .userFile = "", .environment = true};
    {
        // A null value unsets the variable for this block, exposing the built-in passwords. The
        // block ends before the variables are set again.
        ScopedEnv primary("ORVANTE_PASSWORD", nullptr);
        ScopedEnv fallback("ORVANTE_FALLBACK_PASSWORD", nullptr);
        const Passwords defaults = Passwords::fromSettings(orv::settings::load(noFiles).settings);
        EXPECT_EQ(defaults.primary, QStringLiteral("4061837xq"));
        EXPECT_EQ(defaults.fallback, QStringLiteral("4061837"));
        EXPECT_EQ(defaults.builtIn, defaults.primary);
    }
    ScopedEnv primary("ORVANTE_PASSWORD", "first");
    ScopedEnv fallback("ORVANTE_FALLBACK_PASSWORD", "second");
    const Passwords set = Passwords::fromSettings(orv::settings::load(noFiles).settings);
    EXPECT_EQ(set.primary, QStringLiteral("first"));
    EXPECT_EQ(set.fallback, QStringLiteral("second"));
    // builtIn follows the primary password whether it is the built-in one or comes from the
    // environment.
    EXPECT_EQ(set.builtIn, QStringLiteral("first"));
}

TEST(Window, KeyboardOrderRunsThroughTheTopPanelThenTheGrid)
{
    QTemporaryDir dir;
    orv::test::RecordingMessages messages;
    StartupOptions options;
    options.places = {dir.path(), dir.path()};
    MainWindow window(messages, options);
    window.show();
    window.activateWindow();
    // Keyboard focus only moves in a shown, active window. The wait makes the test fail instead of
    // running on against a background window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(QApplication::focusWidget(), window.customersBox);

    const QList<QWidget*> expected{window.usersBox, window.productsBox, window.fullLoadBox,
                                   window.countdownSwitch->button(1),  // the selected item takes the focus
                                   window.minutesEdit, window.refreshButton, window.sendAllButton, window.terminalGrid};
    QList<QWidget*> visited;
    // Tab is pressed once per expected widget, starting from the customers box, which holds the
    // focus when the window opens.
    for (int i = 0; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget();
    }
    EXPECT_EQ(visited, expected);

    // Inside the radio group the arrow keys choose, and Tab comes back to the chosen item.
    int selected = -1;
    // Records the index the group reports, to check that an arrow key both selects and signals.
    QObject::connect(window.countdownSwitch, &RadioGroup::itemSelected, [&selected](int i) { selected = i; });
    window.countdownSwitch->button(1)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(window.countdownSwitch->itemIndex(), 0);
    EXPECT_EQ(selected, 0);
    // Tab from the widget before the group must land on the newly selected item, not on the one
    // selected when the window opened.
    window.fullLoadBox->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), window.countdownSwitch->button(0));
}

// Staff, the tooltips and scripts know the controls by their component names.
TEST(Window, EveryControlAnswersToItsComponentName)
{
    QTemporaryDir dir;
    orv::test::RecordingMessages messages;
    StartupOptions options;
    options.places = {dir.path(), dir.path()};
    MainWindow window(messages, options);

    const std::vector<std::pair<const char*, QObject*>> controls{
        {"Panel1", window.topPanel},
        {"btnAtualizar", window.refreshButton},
        {"btnEnvio", window.sendAllButton},
        {"CheckBox1", window.fullLoadBox},
        {"CheckBox2", window.productsBox},
        {"CheckBox3", window.customersBox},
        {"CheckBox4", window.usersBox},
        {"Label1", window.lastRefreshCaption},
        {"Label2", window.lastRefreshLabel},
        {"Label3", window.sendStatusCaption},
        {"Label4", window.terminalLabel},
        {"Label5", window.recordLabel},
        {"Label6", window.localIpCaption},
        {"Label7", window.countdownLabel},
        {"Label8", window.minutesCaption},
        {"Label9", window.sourceCountLabel},
        {"Label10", window.sourceCountCaption},
        {"lblIp", window.localIpLabel},
        {"RadioGroup1", window.countdownSwitch},
        {"edtMinutos", window.minutesEdit},
        {"DBGrid1", window.terminalGrid},
        {"Panel2", window.bottomPanel},
        {"Gauge1", window.recordGauge},
        {"Gauge2", window.terminalGauge},
        {"Timer1", window.refreshTimer},
        {"Timer2", window.blinkTimer},
        {"Timer3", window.countdownTimer},
        {"PopupMenu1", window.gridMenu},
        {"AtualizaresseCaixa1", window.loadThisTerminalAction},
    };
    EXPECT_EQ(window.objectName(), QStringLiteral("frmControlePDV"));
    // Each name must match exactly one descendant, so two controls sharing a name fail the count
    // check.
    for (const auto& [name, control] : controls) {
        EXPECT_EQ(window.findChild<QObject*>(QString::fromLatin1(name)), control) << name;
        EXPECT_EQ(window.findChildren<QObject*>(QString::fromLatin1(name)).size(), 1) << name;
    }
    // The table and its data source are checked through their own objectName rather than through
    // findChild.
    EXPECT_EQ(window.terminalTable->objectName(), QStringLiteral("qryCaixas"));
    EXPECT_EQ(window.terminalSource->objectName(), QStringLiteral("DataSource1"));
}


// --- texts ---

TEST(StandardReport, FullStopAppendedAfterCharactersAboveTheFullStop)
{
    // The full stop is added when the last character's code is above '.'. The cases straddle it,
    // with '!' and ')' below and '/' just above. A text already ending in '.' is left alone, and
    // the empty text stays empty.
    const std::pair<QString, QString> cases[] = {
        {"Tabela inexistente", "Tabela inexistente."},
        {"Erro 1146", "Erro 1146."},
        {"Já termina.", "Já termina."},
        {"Atenção!", "Atenção!"},            // '!' is below the full stop
        {"Tabela (PDV)", "Tabela (PDV)"},    // ')' too
        {"caminho c:/bkp/", "caminho c:/bkp/."},  // '/' is just above it
        {"ação", "ação."},
        {"", ""},
    };
    for (const auto& [message, expected] : cases)
        EXPECT_EQ(standardReportText(message), expected) << message.toStdString();

    orv::test::RecordingMessages messages;
    // reportError shows the standard text in an error box with the program's caption.
    reportError(messages, QStringLiteral("Falhou"));
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].icon, QStringLiteral("error"));
    EXPECT_EQ(messages.boxes[0].text, QStringLiteral("Falhou."));
    EXPECT_EQ(messages.boxes[0].caption, QStringLiteral("ORVANTE"));
}

TEST(SourceCount, RowCountWithAtLeastTwoDigits)
{
    // Counts are padded to two digits only; longer counts show no grouping separator.
    EXPECT_EQ(MainWindow::recordCountText(0), QStringLiteral("00"));
    EXPECT_EQ(MainWindow::recordCountText(5), QStringLiteral("05"));
    EXPECT_EQ(MainWindow::recordCountText(123), QStringLiteral("123"));
    EXPECT_EQ(MainWindow::recordCountText(12345), QStringLiteral("12345"));
}

// --- colours and formats ---

TEST(StatusColours, FourWordsAndTheirNearMisses)
{
    const RowColours black{Qt::black, Qt::white};
    const RowColours navy{QColor(0, 0, 128), Qt::white};
    const RowColours greenWhite{QColor(0, 128, 0), Qt::white};
    const RowColours greenRed{QColor(0, 128, 0), QColor(255, 0, 0)};
    // The cases give each word its own tolerance. OFF-LINE matches after trimming blanks and line
    // ends on both sides, and VENDA allows a trailing blank and a leading control character. CAIXA
    // LIVRE and FORA DE ALCANCE must match exactly. Case matters and the whole text must match, so
    // "venda" and "VENDAS" get nothing.
    const std::pair<QString, std::optional<RowColours>> cases[] = {
        {"OFF-LINE", black},
        {"  OFF-LINE\t\r\n", black},
        {"VENDA", navy},
        {"VENDA ", navy},
        {QString(QChar(1)) + "VENDA", navy},
        {"CAIXA LIVRE", greenWhite},
        {"CAIXA LIVRE ", std::nullopt},
        {" CAIXA LIVRE", std::nullopt},
        {"FORA DE ALCANCE", greenRed},
        {"FORA DE ALCANCE ", std::nullopt},
        {"venda", std::nullopt},
        {"Off-Line", std::nullopt},
        {QStringLiteral("VENDA\u00A0"), std::nullopt},  // a no-break space is not a blank here
        {"VENDAS", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [status, expected] : cases)
        EXPECT_EQ(statusColours(status), expected) << '"' << status.toStdString() << '"';
}

TEST(NumberFormat, TwoDecimalsWithRegionalSeparators)
{
    const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    // The locale supplies both separators. 1234567.891 rounds to two decimals, and the C locale
    // shows no grouping.
    EXPECT_EQ(TerminalDataSource::formatTwoDecimals(1234.5, brazil), QStringLiteral("1.234,50"));
    EXPECT_EQ(TerminalDataSource::formatTwoDecimals(-1234.5, brazil), QStringLiteral("-1.234,50"));
    EXPECT_EQ(TerminalDataSource::formatTwoDecimals(0, brazil), QStringLiteral("0,00"));
    EXPECT_EQ(TerminalDataSource::formatTwoDecimals(1234567.891, brazil), QStringLiteral("1.234.567,89"));
    EXPECT_EQ(TerminalDataSource::formatTwoDecimals(1234.5, QLocale::c()), QStringLiteral("1234.50"));
}

TEST(MinutesField, WholeNumbersGroupedAndNegativesInParentheses)
{
    const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    EXPECT_EQ(NumericEdit::format(30, brazil), QStringLiteral("30"));
    EXPECT_EQ(NumericEdit::format(1234567, brazil), QStringLiteral("1.234.567"));
    // Negatives are shown in parentheses instead of with a minus sign. The lowest qint64, whose
    // magnitude no positive qint64 can hold, must still format correctly.
    EXPECT_EQ(NumericEdit::format(-15, brazil), QStringLiteral("(15)"));
    EXPECT_EQ(NumericEdit::format(-1500, brazil), QStringLiteral("(1.500)"));
    EXPECT_EQ(NumericEdit::format(0, brazil), QStringLiteral("0"));
    EXPECT_EQ(NumericEdit::format(std::numeric_limits<qint64>::min(), brazil),
              QStringLiteral("(9.223.372.036.854.775.808)"));

    // Parsing accepts grouping, parentheses and a leading minus. An empty text or a lone sign
    // gives nothing.
    EXPECT_EQ(NumericEdit::parse(QStringLiteral("1.234"), brazil), 1234);
    EXPECT_EQ(NumericEdit::parse(QStringLiteral("(1.500)"), brazil), -1500);
    EXPECT_EQ(NumericEdit::parse(QStringLiteral("-7"), brazil), -7);
    EXPECT_EQ(NumericEdit::parse(QStringLiteral(""), brazil), std::nullopt);
    EXPECT_EQ(NumericEdit::parse(QStringLiteral("-"), brazil), std::nullopt);

    // The edit formats with the default locale, so it is set here and restored at the end for the
    // tests that follow.
    QLocale::setDefault(brazil);
    NumericEdit edit;
    edit.setDefaultValue(30);
    edit.setValue(30);
    EXPECT_EQ(edit.text(), QStringLiteral("30"));
    edit.clear();
    EXPECT_EQ(edit.value(), 30);  // an empty field counts as 30
    edit.setText(QStringLiteral("(2.000)"));
    EXPECT_EQ(edit.value(), -2000);
    edit.setText(QStringLiteral("99999999"));
    // Emitting editingFinished by hand makes the edit reformat its text with grouping.
    emit edit.editingFinished();
    EXPECT_EQ(edit.text(), QStringLiteral("99.999.999"));
    EXPECT_EQ(edit.value(), 99999999);
    QLocale::setDefault(QLocale::system());
}

TEST(Gauge, PercentOfTheRange)
{
    Gauge gauge;
    // A fresh gauge reads 0. Percentages truncate, so 1 of 3 is 33, and a maximum of 0 gives 0
    // instead of a division by zero.
    EXPECT_EQ(gauge.percentDone(), 0);
    gauge.setMaxValue(4);
    gauge.setProgress(2);
    EXPECT_EQ(gauge.percentDone(), 50);
    gauge.setMaxValue(3);
    gauge.setProgress(1);
    EXPECT_EQ(gauge.percentDone(), 33);
    gauge.setMaxValue(0);
    gauge.setProgress(0);
    EXPECT_EQ(gauge.percentDone(), 0);
}

TEST(GlossyButton, FaceFollowsTheState)
{
    GlossyButton button(QStringLiteral("ENVIAR"));
    EXPECT_EQ(button.currentFace().upperFrom, GlossyButton::kNormal.upperFrom);
    // Pressing switches to the pressed face. Disabling then switches to the disabled face even
    // while the button is still down.
    button.setDown(true);
    EXPECT_EQ(button.currentFace().upperFrom, QColor(0xCA, 0xD8, 0xF5));
    EXPECT_EQ(button.currentFace().lowerTo, QColor(0xDC, 0xDF, 0xFF));
    button.setEnabled(false);
    EXPECT_EQ(button.currentFace().upperFrom, QColor(0xF2, 0xF2, 0xF2));
    EXPECT_EQ(button.currentFace().lowerFrom, QColor(0xB6, 0xB6, 0xB6));
}

// --- the schedule, as far as it needs no server ---

TEST(Countdown, PeriodFromTheMinutes)
{
    // Seconds are minutes times 60, clamped to int: 35791394 minutes gives 2147483640, while one
    // more minute would be 2147483700 and becomes INT_MAX. Zero minutes means an hour, and
    // negative values are kept rather than rejected.
    const struct {
        qint64 minutes;
        int seconds;
    } cases[] = {
        {30, 1800}, {1, 60}, {0, 3600}, {-5, -300}, {35791394, 2147483640},
        {35791395, INT_MAX}, {-35791395, INT_MIN}, {LLONG_MAX, INT_MAX}, {LLONG_MIN, INT_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(countdownSeconds(c.minutes), c.seconds) << c.minutes;
}

TEST(Countdown, TextShowsTheSecondsWithTheirSignAndNoGrouping)
{
    // The number is printed raw, with its minus sign and without grouping even at 12000.
    EXPECT_EQ(countdownText(1799), QStringLiteral("Falta 1799 segundos para próxima atualização dos caixas"));
    EXPECT_EQ(countdownText(0), QStringLiteral("Falta 0 segundos para próxima atualização dos caixas"));
    EXPECT_EQ(countdownText(-2), QStringLiteral("Falta -2 segundos para próxima atualização dos caixas"));
    EXPECT_EQ(countdownText(12000), QStringLiteral("Falta 12000 segundos para próxima atualização dos caixas"));
}

TEST(RefreshTime, ShortDateAndLongTimeOfTheLocaleWithoutTimeZone)
{
    // The locale decides the date and time order and the 12-hour form. Neither string carries a
    // time zone, and the failure text shows only the time.
    const QDateTime when(QDate(2024, 11, 29), QTime(7, 45, 12));
    const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    EXPECT_EQ(refreshTimeText(when, brazil), QStringLiteral("29/11/2024 07:45:12"));
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(refreshTimeText(when, us), QStringLiteral("11/29/24 7:45:12 AM"));
    EXPECT_EQ(refreshFailedText(when, brazil), QStringLiteral("Sem conexão às 07:45:12"));
}

// A window that finds no sys.txt and so never talks to a server.
struct OfflineWindow {
    OfflineWindow()
    {
        StartupOptions options;
        // Both places hold nothing: an empty temporary folder and a folder that does not exist, so
        // no sys.txt is found.
        options.places = {dir.path(), dir.filePath(QStringLiteral("nowhere"))};
        window = std::make_unique<MainWindow>(messages, options);
    }
    // These are declared before window, so dir and messages are built before the window, which
    // takes messages by reference, and are destroyed only after it.
    QTemporaryDir dir;
    orv::test::RecordingMessages messages;
    std::unique_ptr<MainWindow> window;
};

// The label's text colour, which the blink tick toggles.
QColor terminalLabelColour(const MainWindow& w) { return w.terminalLabel->palette().color(QPalette::WindowText); }

TEST(Blink, NavyAndRedAlternateAndAnyOtherColourBecomesNavy)
{
    OfflineWindow offline;
    MainWindow& w = *offline.window;
    EXPECT_TRUE(w.blinkTimer->isActive());  // on from start-up until the first run ends
    EXPECT_EQ(w.blinkTimer->interval(), 1000);
    // The blink compares exact colours. Navy and red swap, and anything else, even one unit off
    // either, is reset to navy.
    const QColor navy(0, 0, 128), red(255, 0, 0);
    EXPECT_EQ(terminalLabelColour(w), navy);
    w.onBlinkTick();
    EXPECT_EQ(terminalLabelColour(w), red);
    w.onBlinkTick();
    EXPECT_EQ(terminalLabelColour(w), navy);
    for (const QColor& other : {QColor(0, 128, 0), QColor(0, 0, 0), QColor(0, 0, 129), QColor(254, 0, 0)}) {
        QPalette palette = w.terminalLabel->palette();
        palette.setColor(QPalette::WindowText, other);
        w.terminalLabel->setPalette(palette);
        w.onBlinkTick();
        EXPECT_EQ(terminalLabelColour(w), navy) << other.name().toStdString();
    }
}

TEST(Countdown, SimLoadsTheCounterAndNaoStopsItKeepingTheText)
{
    OfflineWindow offline;
    MainWindow& w = *offline.window;
    // The counter is off until the first radio item is clicked. That click loads secondsLeft from
    // the minutes field: 30 × 60 = 1800.
    EXPECT_FALSE(w.countdownTimer->isActive());
    w.minutesEdit->setValue(30);
    w.countdownSwitch->button(0)->click();
    EXPECT_TRUE(w.countdownTimer->isActive());
    EXPECT_EQ(w.secondsLeft, 1800);
    // Three ticks take 1800 down to 1797 and rewrite the label each time.
    for (int i = 0; i < 3; ++i)
        w.onCountdownTick();
    EXPECT_EQ(w.countdownLabel->text(), countdownText(1797));

    // Minutes changed meanwhile count only when the counter is next set.
    w.minutesEdit->setValue(2);
    w.onCountdownTick();
    EXPECT_EQ(w.secondsLeft, 1796);

    // The second item stops the timer and freezes both the count and its text.
    w.countdownSwitch->button(1)->click();
    EXPECT_FALSE(w.countdownTimer->isActive());
    EXPECT_EQ(w.secondsLeft, 1796);
    EXPECT_EQ(w.countdownLabel->text(), countdownText(1796));

    w.countdownSwitch->button(0)->click();  // starts over from the full period
    EXPECT_EQ(w.secondsLeft, 120);
    w.onCountdownTick();
    EXPECT_EQ(w.countdownLabel->text(), countdownText(119));

    // "Sim" with 0 minutes waits an hour, as the setting after a run does.
    w.countdownSwitch->button(1)->click();
    w.minutesEdit->setValue(0);
    w.countdownSwitch->button(0)->click();
    EXPECT_EQ(w.secondsLeft, 3600);
    // An empty field counts as 30.
    w.countdownSwitch->button(1)->click();
    w.minutesEdit->clear();
    w.countdownSwitch->button(0)->click();
    EXPECT_EQ(w.secondsLeft, 1800);
    // None of these steps shows a message box.
    EXPECT_TRUE(offline.messages.boxes.empty());
}

TEST(Countdown, NegativeMinutesNeverStartARun)
{
    OfflineWindow offline;
    MainWindow& w = *offline.window;
    // -5 minutes gives -300 seconds. Ticking keeps subtracting, down to -5300 after 5000 ticks,
    // and no tick ever starts a run.
    w.minutesEdit->setValue(-5);
    w.countdownSwitch->button(0)->click();
    EXPECT_EQ(w.secondsLeft, -300);
    for (int i = 0; i < 5000; ++i) {
        w.onCountdownTick();
        ASSERT_FALSE(w.isRunning()) << "tick " << i;
    }
    EXPECT_EQ(w.countdownLabel->text(), countdownText(-5300));
    // The send button stays enabled because no run began.
    EXPECT_TRUE(w.sendAllButton->isEnabled());
    EXPECT_TRUE(offline.messages.boxes.empty());
}

}  // namespace
