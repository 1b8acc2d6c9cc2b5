// Start-up against the rig's central server: where the configuration files come from, which
// password connects, what the operator is told when none does, and closing.
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTest>
#include "app/TerminalTable.h"

#include "app/CentralConnection.h"
#include "app/GlossyButton.h"
#include "app/Messages.h"
#include "app/TerminalGrid.h"
#include "tests/app/WindowFixture.h"
#include "tests/support/Rig.h"

namespace orv::test {
namespace {

// The connection-failure text that both the start-up warning and the failing table cases expect,
// compared in full.
const QString kConnectFailed =
    QStringLiteral("Erro ao conectar ao banco de dados! Entre em contato com o administrador do sistema!");

class StartupTest : public WindowFixture {};

// A host where nothing listens: the attempt is refused at once.
constexpr const char* kNoServer = "127.0.0.9";

// One start-up case: the four file contents for the executable's folder and the fallback folder,
// and what the window must end up with. A null array writes no file, while "" writes an empty one,
// which the empty banco.txt case relies on.
struct PlacesCase {
    const char* name;
    QByteArray exeSys, bkpSys, exeBanco, bkpBanco;  // empty QByteArray(): no such file
    QString host;                                    // "central" stands for the rig's
    QString database;
    bool connects;
};

// From the table: sys.txt beside the executable wins, only the first line of each file counts,
// line ends are dropped but trailing blanks are kept, no banco.txt means varzelo while an empty
// one means no database, and a database the server refuses gives one failure box.
TEST_F(StartupTest, ConfigurationFilesInBothPlaces)
{
    const QByteArray c = QByteArray::fromStdString(orv::test::central());
    const PlacesCase cases[] = {
        {"both sys.txt: the executable's wins", c + "\n", QByteArray(kNoServer) + "\n", {}, {}, "central",
         "varzelo", true},
        {"only the fallback folder", {}, c + "\n", {}, "varzelo\n", "central", "varzelo", true},
        {"sys.txt beside the executable, banco.txt in the fallback folder", c + "\n", {}, {}, "varzelo\r\n",
         "central", "varzelo", true},
        {"both beside the executable", c + "\n", {}, "varzelo\n", "outro\n", "central", "varzelo", true},
        {"several lines", c + "\n" + kNoServer + "\n", {}, "varzelo\nmais\n", {}, "central", "varzelo", true},
        {"windows line ends", c + "\r\n", {}, "varzelo\r\n", {}, "central", "varzelo", true},
        {"no banco.txt anywhere", c, {}, {}, {}, "central", "varzelo", true},
        {"empty banco.txt: no default database", c, {}, "", {}, "central", "", true},
        {"trailing blanks are kept", c + "\n", {}, "varzelo  \n", {}, "central", "varzelo  ", false},
        {"banco.txt from the fallback folder names another database", c, {}, {}, "outro_banco", "central",
         "outro_banco", false},
    };
    // Both folders are wiped and recreated and the boxes cleared for each case, so no file or box
    // from the case before leaks in.
    for (const PlacesCase& k : cases) {
        SCOPED_TRACE(k.name);
        QDir(folder.filePath("exe")).removeRecursively();
        QDir(folder.filePath("bkp")).removeRecursively();
        QDir().mkpath(folder.filePath("exe"));
        QDir().mkpath(folder.filePath("bkp"));
        if (!k.exeSys.isNull()) writeConfig("exe", "sys.txt", k.exeSys);
        if (!k.bkpSys.isNull()) writeConfig("bkp", "sys.txt", k.bkpSys);
        if (!k.exeBanco.isNull()) writeConfig("exe", "banco.txt", k.exeBanco);
        if (!k.bkpBanco.isNull()) writeConfig("bkp", "banco.txt", k.bkpBanco);
        messages.boxes.clear();

        app::MainWindow& w = createWindow();
        const app::CentralSettings settings = w.centralSettings();
        EXPECT_EQ(settings.host, k.host == u"central" ? qs(orv::test::central()) : k.host);
        EXPECT_EQ(settings.database, k.database);
        EXPECT_EQ(w.centralConnection().isConnected(), k.connects);
        if (k.connects) {
            EXPECT_TRUE(messages.boxes.empty());
            // A connected window keeps the primary password in its settings.
            EXPECT_EQ(settings.password, qs(password()));
        } else {
            ASSERT_EQ(messages.boxes.size(), 1u);
            EXPECT_EQ(messages.boxes[0].text, kConnectFailed);
        }
    }
}

// An empty sys.txt gives no host; the failed connection is a warning, not an error.
TEST_F(StartupTest, EmptySysTxtGivesAnEmptyServerName)
{
    writeConfig("exe", "sys.txt", "");
    app::MainWindow& w = createWindow();
    EXPECT_EQ(w.centralSettings().host, QString());
    EXPECT_FALSE(w.centralConnection().isConnected());
    EXPECT_EQ(messages.count("warning"), 1u);
}

// The server is restarted with the fallback password, so the primary is refused and the window
// must retry with the fallback before any box is shown.
TEST_F(StartupTest, FallbackPasswordConnectsWhenThePrimaryIsRefused)
{
    stopServer(orv::test::central());
    startServer(orv::test::central(), fallbackPassword());
    configureCentral();
    app::MainWindow& w = createWindow();
    EXPECT_TRUE(w.centralConnection().isConnected());
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(w.centralSettings().password, qs(fallbackPassword()));
}

struct DownCase {
    const char* name;
    bool serverRuns;  // running with a password the program does not know, or stopped
};

// Each case ends with resetCentral so the next one, and later tests, start from a server that
// accepts the primary password.
TEST_F(StartupTest, CentralUnreachableWarnsOnceAndOpensWithAnEmptyGrid)
{
    for (const DownCase& k : {DownCase{"both passwords refused", true}, DownCase{"server stopped", false}}) {
        SCOPED_TRACE(k.name);
        stopServer(orv::test::central());
        if (k.serverRuns)
            startServer(orv::test::central(), "uma-senha-qualquer");
        configureCentral();
        messages.boxes.clear();

        app::MainWindow& w = createWindow();
        ASSERT_EQ(messages.boxes.size(), 1u);
        EXPECT_EQ(messages.boxes[0].icon, "warning");
        EXPECT_EQ(messages.boxes[0].text, kConnectFailed);
        EXPECT_EQ(messages.boxes[0].caption, QStringLiteral("Atenção!"));
        EXPECT_FALSE(w.centralConnection().isConnected());
        // After both attempts fail the settings hold the fallback, the last password tried.
        EXPECT_EQ(w.centralSettings().password, qs(fallbackPassword()));

        // Showing the window opens the grid on the closed connection: one more box, an error
        // carrying the standard report of the connection's last error, and no box may reveal
        // either password.
        showWindow();
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.terminalTable->rowCount(), 0);
        ASSERT_EQ(messages.boxes.size(), 2u);
        EXPECT_EQ(messages.count("error"), 1u);
        EXPECT_EQ(messages.boxes[1].caption, QStringLiteral("ORVANTE"));
        EXPECT_EQ(messages.boxes[1].text, app::standardReportText(w.centralConnection().lastError()));
        EXPECT_FALSE(messages.boxes[1].text.isEmpty());
        for (const RecordingMessages::Box& box : messages.boxes) {
            EXPECT_FALSE(box.text.contains(qs(password())));
            EXPECT_FALSE(box.text.contains(qs(fallbackPassword())));
        }
        EXPECT_TRUE(w.refreshButton->isEnabled());

        // Enter in the empty grid: applying changes to a closed table is reported.
        QTest::keyClick(w.terminalGrid, Qt::Key_Return);
        EXPECT_EQ(messages.count("error"), 2u);
        resetCentral();
    }
}

// banco.txt becomes a link to /proc/self/mem, whose start cannot be read on Linux, so reading it
// fails after sys.txt was read; the error box names the file.
TEST_F(StartupTest, UnreadableConfigurationFileIsReportedAndTheWindowStillOpens)
{
    configureCentral();
    QFile::remove(folder.filePath("exe/banco.txt"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), folder.filePath("exe/banco.txt")));
    app::MainWindow& w = createWindow();
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].icon, "error");
    EXPECT_EQ(messages.boxes[0].caption, QStringLiteral("ORVANTE"));
    EXPECT_TRUE(messages.boxes[0].text.contains(QStringLiteral("banco.txt")));
    EXPECT_FALSE(w.centralConnection().isConnected());
    EXPECT_EQ(w.centralSettings().host, qs(orv::test::central()));  // sys.txt was read before
}

// The check runs on the connection's own thread through runOnSessionThread, where a failed ASSERT
// returns only from the lambda. The hex of the sent text must match the expected bytes, so accents
// and the four-byte emoji cross the session unchanged.
TEST_F(StartupTest, SessionSpeaksUtf8mb4)
{
    configureCentral();
    app::MainWindow& w = createWindow();
    ASSERT_TRUE(w.centralConnection().isConnected());
    w.centralConnection().runOnSessionThread([](QSqlDatabase& db) {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral(
            "select @@character_set_client, @@character_set_connection, @@character_set_results")));
        ASSERT_TRUE(q.next());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(q.value(i).toString(), QStringLiteral("utf8mb4")) << i;
        ASSERT_TRUE(q.exec(QStringLiteral("select hex('Ação 😀')")));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("41C3A7C3A36F20F09F9880"));
    });
}

// Closing a connected window drops the connection without a box. The second window's sys.txt names
// a host that refuses at once; its creation warns, so only error boxes are counted.
TEST_F(StartupTest, ClosingDisconnects)
{
    configureCentral();
    app::MainWindow& w = createWindow();
    showWindow();
    ASSERT_TRUE(w.centralConnection().isConnected());
    w.close();
    EXPECT_FALSE(w.centralConnection().isConnected());
    EXPECT_TRUE(messages.boxes.empty());

    // A window that never connected closes quietly too.
    writeConfig("exe", "sys.txt", kNoServer);
    messages.boxes.clear();
    app::MainWindow& never = createWindow();
    never.close();
    EXPECT_EQ(messages.count("error"), 0u);
}

}  // namespace
}  // namespace orv::test
