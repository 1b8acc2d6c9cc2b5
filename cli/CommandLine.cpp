/*
 * Dispatches the command line. `load` gets the local address, stdout's terminal size, the standard
 * streams and a stop token fed by blocked signals. `history` gets the configured history path, the
 * current time and the standard streams. Help prints the usage and returns kAllLoaded. Anything
 * else prints an error and the usage and returns kBadUsage.
 */
#include "cli/CommandLine.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <pthread.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/ExitStatus.h"
#include "cli/HistoryCommand.h"
#include "cli/LoadCommand.h"
#include "cli/LocalAddress.h"
#include "settings/Settings.h"

namespace orv::cli {

namespace {

constexpr std::string_view kUsage = R"(Uso: orvante                  abre a janela
     orvante load ...      envia a carga aos caixas, sem janela (orvante load --help)
     orvante history ...   mostra o histórico de cargas (orvante history --help)
     orvante --version     mostra a versão
)";

bool isHelp(std::string_view arg) { return arg == "--help" || arg == "-h" || arg == "help"; }

TerminalSize terminalSize() {
    // Output that is not a terminal yields a value-initialized size. A terminal whose size cannot
    // be read, or is under 20 columns or 3 rows, falls back to 80 by 24.
    if (!isatty(STDOUT_FILENO)) return {};
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col < 20 || size.ws_row < 3) return {80, 24};
    return {size.ws_col, size.ws_row};
}

// SIGINT, SIGTERM and SIGHUP (Ctrl+C, systemctl stop, a closed terminal) stop the run between
// two statements, so every till keeps whole tables. They are blocked here, before any thread
// starts, and taken by one thread that waits for them.
class StopOnSignals {
public:
    StopOnSignals() {
        sigemptyset(&signals_);
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals_, signal);
        // The mask is per thread, and threads created afterwards, the waiter included, inherit it.
        // So the signals stay pending until sigtimedwait takes them.
        pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
        // The wait times out every 200 ms so that the jthread's stop request, made when this
        // object is destroyed, ends the loop within that time. Each signal taken requests the stop
        // again, which does no harm.
        waiter_ = std::jthread([this](std::stop_token done) {
            const timespec tick{0, 200'000'000};
            while (!done.stop_requested()) {
                if (sigtimedwait(&signals_, nullptr, &tick) > 0) {
                    std::cerr << "orvante load: interrompendo; os caixas ficam com as tabelas inteiras\n";
                    source_.request_stop();
                }
            }
        });
    }
    std::stop_token token() const { return source_.get_token(); }

private:
    sigset_t signals_{};
    std::stop_source source_;
    std::jthread waiter_;
};

}  // namespace

bool isCommand(int argc, char* argv[]) {
    if (argc < 2) return false;
    const std::string_view first = argv[1];
    return first == "load" || first == "history" || isHelp(first);
}

int runCommand(int argc, char* argv[]) {
    const std::string_view command = argc > 1 ? argv[1] : "";
    // Drops the program name and the command. With argc of 1 the range starts and ends at argv+1,
    // so the vector is empty.
    const std::vector<std::string> args(argv + std::min(argc, 2), argv + argc);
    if (command == "load") {
        // Lives for the whole run, so the signals stay blocked until runLoad returns and the
        // waiter is joined on the way out.
        StopOnSignals stop;
        LoadEnvironment environment;
        environment.localAddress = localAddress();
        environment.terminal = terminalSize();
        environment.out = &std::cout;
        environment.err = &std::cerr;
        environment.stop = stop.token();
        return runLoad(args, environment);
    }
    if (command == "history")
        return runHistory(args, {settings::load().settings.historyPath, history::now(), &std::cout, &std::cerr});
    if (isHelp(command)) {
        std::cout << kUsage;
        return kAllLoaded;
    }
    std::cerr << "orvante: comando desconhecido: \"" << command << "\"\n" << kUsage;
    return kBadUsage;
}

}  // namespace orv::cli
