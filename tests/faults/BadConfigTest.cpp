// Bad configuration files: a folder, a FIFO or a dangling link where sys.txt or banco.txt should
// be, binary content, a line of a megabyte, a byte-order mark. Start-up follows its rules (a
// name that is not a regular file counts as missing, the first line is taken as written), tells
// the operator when the central server cannot be reached, never hangs, never shows a password,
// and leaves a window that is idle and usable. Empty, missing, several-line and unreadable files
// are the start-up tests' own.
#include <sys/stat.h>

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include "app/TerminalTable.h"
#include <QTimer>

#include <functional>

#include "app/CentralConnection.h"
#include "app/GlossyButton.h"
#include "tests/app/RunSupport.h"
#include "tests/app/WindowFixture.h"
#include "tests/faults/FaultFixture.h"

namespace orv::test {
namespace {

// The executable's folder ("exe") and the fallback folder ("bkp") of one test.
struct Files {
    QString root;

    QString path(const char* place, const char* name) const {
        return root + u'/' + QString::fromLatin1(place) + u'/' + QString::fromLatin1(name);
    }
    void write(const char* place, const char* name, const QByteArray& content) const {
        QFile file(path(place, name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    void folder(const char* place, const char* name) const { ASSERT_TRUE(QDir().mkpath(path(place, name))); }
    void fifo(const char* place, const char* name) const {
        ASSERT_EQ(mkfifo(QFile::encodeName(path(place, name)).constData(), 0644), 0);
    }
    void danglingLink(const char* place, const char* name) const {
        ASSERT_TRUE(QFile::link(root + QStringLiteral("/nada"), path(place, name)));
    }
    void centralInSysTxt() const { write("exe", "sys.txt", QByteArray::fromStdString(central()) + "\n"); }
};

struct ConfigCase {
    const char* name;
    std::function<void(const Files&)> arrange;
    QString database;  // the database start-up ends with
    int warnings;      // the connection warning of start-up
    int reports;       // standard error reports, from start-up and the grid's opening
};

class BadConfigCases : public WindowFixture, public ::testing::WithParamInterface<ConfigCase> {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        if (IsSkipped()) return;
        setTerminals({"10.0.0.1", "10.0.0.2"});
        before = centralChecksum();
    }
    void TearDown() override {
        WindowFixture::TearDown();
        if (!before.empty()) {
            EXPECT_EQ(centralChecksum(), before);
        }
    }
    std::string before;
};

void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

TEST_P(BadConfigCases, StartUpFollowsItsRulesAndTheWindowIsUsable) {
    const ConfigCase& c = GetParam();
    c.arrange(Files{folder.path()});

    QElapsedTimer clock;
    clock.start();
    app::MainWindow& w = createWindow();
    w.localIpLabel->setText(QStringLiteral("10.0.0.250"));
    showWindow();
    // A silent or huge name is bounded by the client's connect timeout, tried with two passwords.
    EXPECT_LT(clock.elapsed(), 3 * 1000 * app::CentralConnection::kConnectTimeoutSeconds);

    EXPECT_EQ(w.centralSettings().database, c.database);
    EXPECT_EQ(messages.count("warning"), static_cast<std::size_t>(c.warnings));
    EXPECT_EQ(messages.count("error"), static_cast<std::size_t>(c.reports));
    ASSERT_EQ(messages.boxes.size(), static_cast<std::size_t>(c.warnings + c.reports));
    for (const RecordingMessages::Box& box : messages.boxes) {
        EXPECT_EQ(box.caption, box.icon == u"warning" ? QStringLiteral("Atenção!") : QStringLiteral("ORVANTE"));
        EXPECT_FALSE(box.text.isEmpty());
    }
    EXPECT_EQ(w.terminalTable->rowCount(), c.reports == 0 ? 2 : 0);
    for (const RecordingMessages::Box& box : messages.boxes) {
        EXPECT_FALSE(box.text.contains(qs(password())));
        EXPECT_FALSE(box.text.contains(qs(fallbackPassword())));
    }
    EXPECT_FALSE(w.isRunning());
    EXPECT_TRUE(w.refreshTimer->isActive());
    EXPECT_TRUE(w.refreshButton->isEnabled());
    EXPECT_TRUE(w.sendAllButton->isEnabled());
    EXPECT_TRUE(w.terminalLabel->text().isEmpty());
    EXPECT_TRUE(w.recordLabel->text().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadConfigCases,
    ::testing::Values(
        // Without a sys.txt nothing is said at start-up; the grid then opens with the built-in
        // settings, whose "localhost" means the local socket, where no server listens here.
        ConfigCase{"sys_txt_is_a_folder",
                   [](const Files& f) { f.folder("exe", "sys.txt"); }, "varzelo", 0, 1},
        ConfigCase{"sys_txt_is_a_folder_and_the_fallback_folder_has_the_file",
                   [](const Files& f) {
                       f.folder("exe", "sys.txt");
                       f.write("bkp", "sys.txt", QByteArray::fromStdString(central()) + "\n");
                       f.write("exe", "banco.txt", "varzelo\n");
                   },
                   "varzelo", 0, 0},
        ConfigCase{"sys_txt_is_a_fifo_no_writer_ever_comes",
                   [](const Files& f) { f.fifo("exe", "sys.txt"); }, "varzelo", 0, 1},
        ConfigCase{"sys_txt_is_a_dangling_link",
                   [](const Files& f) { f.danglingLink("exe", "sys.txt"); }, "varzelo", 0, 1},
        ConfigCase{"banco_txt_is_a_folder_the_default_database_stays",
                   [](const Files& f) {
                       f.centralInSysTxt();
                       f.folder("exe", "banco.txt");
                   },
                   "varzelo", 0, 0},
        ConfigCase{"banco_txt_is_a_fifo",
                   [](const Files& f) {
                       f.centralInSysTxt();
                       f.fifo("exe", "banco.txt");
                   },
                   "varzelo", 0, 0},
        ConfigCase{"sys_txt_binary",
                   [](const Files& f) { f.write("exe", "sys.txt", QByteArray("\x01\x02\xff\xfe\x7f\x80 bin", 10)); },
                   "varzelo", 1, 1},
        ConfigCase{"sys_txt_a_line_of_a_megabyte",
                   [](const Files& f) { f.write("exe", "sys.txt", QByteArray(1 << 20, 'a')); }, "varzelo", 1,
                   1},
        // A file saved by an editor that marks UTF-8: the mark is not part of the name.
        ConfigCase{"sys_txt_with_a_byte_order_mark",
                   [](const Files& f) { f.write("exe", "sys.txt", "\xEF\xBB\xBF" + QByteArray::fromStdString(central()) + "\r\n"); },
                   "varzelo", 0, 0},
        ConfigCase{"banco_txt_binary",
                   [](const Files& f) {
                       f.centralInSysTxt();
                       f.write("exe", "banco.txt", QByteArray("\xff\xfe\x01var\x80zelo", 11));
                   },
                   QString::fromLocal8Bit(QByteArray("\xff\xfe\x01var\x80zelo", 11)), 1, 1},
        ConfigCase{"banco_txt_a_line_of_a_megabyte",
                   [](const Files& f) {
                       f.centralInSysTxt();
                       f.write("exe", "banco.txt", QByteArray(1 << 20, 'b') + "\n");
                   },
                   QString(1 << 20, u'b'), 1, 1},
        ConfigCase{"banco_txt_sql_in_the_name",
                   [](const Files& f) {
                       f.centralInSysTxt();
                       f.write("exe", "banco.txt", "varzelo`; drop table PDV; --\n");
                   },
                   QStringLiteral("varzelo`; drop table PDV; --"), 1, 1}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace orv::test
