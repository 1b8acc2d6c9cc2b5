// Runs a load from the real window and prints the longest gap between two ticks of a probe
// timer while the run was in progress: how long the window's event loop was held up.
//
//   orvante_stall_probe CENTRAL_HOST [TILL_IP] [--database NAME] [--interval-ms N]
//                       [--screenshot FILE.png]
//
// With TILL_IP, the single-terminal load ("Atualizar esse Caixa") of the grid row holding that
// address; without it, the all-terminals run ("ENVIAR CARGA PARA TODOS OS CAIXAS"). The central
// database's PDV table must list the till. The passwords come from ORVANTE_PASSWORD and
// ORVANTE_FALLBACK_PASSWORD as for the program. Runs on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise. Exit status 0 when the run showed no error. --screenshot saves a
// picture of the window in the middle of the run: a record being copied and, in the all-terminals
// run, the terminal bar past the first till.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/Gauge.h"
#include "app/MainWindow.h"
#include "app/Messages.h"

namespace {

using orv::app::MainWindow;

// Boxes are printed, never shown, so the run ends without anyone there.
class PrintedMessages final : public orv::app::Messages {
public:
    void error(const QString& text, const QString& caption) override { print("error", text, caption, true); }
    void warning(const QString& text, const QString& caption) override { print("warning", text, caption, true); }
    void info(const QString& text, const QString& caption) override { print("info", text, caption, false); }
    void plain(const QString& text, const QString& caption) override { print("plain", text, caption, false); }
    bool confirm(const QString&) override { return false; }

    bool failed = false;

private:
    void print(const char* kind, const QString& text, const QString& caption, bool failure)
    {
        std::printf("box (%s) %s: %s\n", kind, qUtf8Printable(caption), qUtf8Printable(text));
        failed = failed || failure;
    }
};

int usage()
{
    std::fprintf(stderr, "usage: orvante_stall_probe CENTRAL_HOST [TILL_IP] [--database NAME] [--interval-ms N] "
                         "[--screenshot FILE.png]\n");
    return 2;
}

bool writeLine(const QString& path, const QString& line)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(line.toUtf8() + '\n');
    return true;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(orv::app::kApplicationTitle);

    QString central, till, screenshot, database = QStringLiteral("varzelo");
    int intervalMs = 5;
    const QStringList args = QApplication::arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--database") && i + 1 < args.size())
            database = args[++i];
        else if (args[i] == QLatin1String("--screenshot") && i + 1 < args.size())
            screenshot = args[++i];
        else if (args[i] == QLatin1String("--interval-ms") && i + 1 < args.size())
            intervalMs = std::max(1, args[++i].toInt());
        else if (args[i].startsWith(QLatin1String("--")))
            return usage();
        else if (central.isEmpty())
            central = args[i];
        else if (till.isEmpty())
            till = args[i];
        else
            return usage();
    }
    if (central.isEmpty())
        return usage();

    QTemporaryDir folder;
    if (!folder.isValid() || !writeLine(folder.filePath(QStringLiteral("sys.txt")), central) ||
        !writeLine(folder.filePath(QStringLiteral("banco.txt")), database)) {
        std::fprintf(stderr, "cannot write the configuration files\n");
        return 2;
    }

    PrintedMessages messages;
    orv::app::StartupOptions options;
    options.places = {folder.path(), folder.path()};
    MainWindow window(messages, options);
    window.show();
    QCoreApplication::processEvents();

    if (!till.isEmpty()) {
        int row = -1;
        for (const MainWindow::TerminalRow& terminal : window.terminalRows()) {
            if (terminal.ip == till)
                row = terminal.row;
        }
        if (row < 0) {
            std::fprintf(stderr, "the terminal table has no row for %s\n", qUtf8Printable(till));
            return 2;
        }
        window.selectTerminalRow(row);
    }

    QElapsedTimer clock;
    qint64 last = -1;
    qint64 longest = 0;
    qint64 ticks = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(intervalMs);
    bool shot = false;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (last >= 0)
            longest = std::max(longest, now - last);
        last = now;
        ++ticks;
        if (!screenshot.isEmpty() && !shot && window.isRunning() && !window.recordLabel->text().isEmpty() &&
            (!till.isEmpty() || window.terminalGauge->progress() > 0)) {
            shot = window.grab().save(screenshot);
            last = clock.elapsed();  // the picture's own time is not the run's
        }
    });

    QEventLoop untilEnded;
    QObject::connect(&window, &MainWindow::loadRunEnded, &untilEnded, &QEventLoop::quit);
    clock.start();
    probe.start();
    if (till.isEmpty())
        window.onSendAllClicked();
    else
        window.onLoadThisTerminal();
    if (window.isRunning())
        untilEnded.exec();
    const qint64 took = clock.elapsed();
    probe.stop();

    std::printf("run: %lld ms; probe every %d ms fired %lld times; longest event-loop gap: %lld ms\n",
                static_cast<long long>(took), intervalMs, static_cast<long long>(ticks),
                static_cast<long long>(longest));
    if (!screenshot.isEmpty()) {
        if (!shot) {
            std::fprintf(stderr, "no picture taken: the run passed the moment too quickly\n");
            return 1;
        }
        std::printf("screenshot: %s\n", qUtf8Printable(screenshot));
        return 0;
    }
    return messages.failed ? 1 : 0;
}
