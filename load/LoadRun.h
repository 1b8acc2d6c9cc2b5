#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "db/Connection.h"
#include "db/ConnectionParams.h"
#include "load/LoadObserver.h"

// A load run, away from any window: the caller fills a LoadRequest from the window's state (the
// terminal rows, the check boxes, Label5's colour), runs loadAllTerminals or loadOneTerminal on a
// worker thread with an observer that forwards progress to the widgets, and on return restores
// the idle state, clears Label4 and Label5 and shows the result's messages in order.
namespace orv::load {

class ReplacementStrategy;

// The option check boxes.
struct LoadOptions {
    bool produtos = true;        // CheckBox2 "Produtos e Preços": Produtos, then HoraAtualizacao
    bool clientes = true;        // CheckBox3 "Clientes": Clientes
    bool usuarios = true;        // CheckBox4 "Usuários": Funcionario, then Usuario
    bool cargaCompleta = false;  // CheckBox1 "Carga Completa": Usuario empties both tables first
    bool operator==(const LoadOptions&) const = default;
};

struct LoadRequest {
    // All-terminals run: the terminal rows as they stood when the run started; the run walks
    // this copy, never the live grid.
    std::vector<TerminalRow> terminals;

    // The check boxes as they stood when the run started. When readOptions is set, the run asks
    // it again each time a transfer is due (and Usuario for "Carga Completa"), so a box changed
    // during a run counts from its next transfer on; it is called on the run's thread.
    LoadOptions options;
    std::function<LoadOptions()> readOptions;

    // The central database (host, database, user, the password that worked); the run opens its
    // own session for reading the central tables when the first transfer needs it. Its TLS settings
    // hold for the till sessions too.
    db::ConnectionParams central;
    // The till's root password (a setting, never shown).
    std::string tillPassword;
    db::Timeouts timeouts;

    // How long a till that another load (from this or another machine) is working on is waited
    // for; after that the till fails like an unreachable one. Kept under the read timeout.
    std::chrono::seconds tillLockWait{10};

    // Label5's colour when the run starts; the transfers' toggles carry on from it.
    Colour recordLabelColour = kNavy;

    // Checked between statements and records; a stopped run disconnects and ends quietly.
    std::stop_token stop;

    // How till tables are replaced (not owned); null means AtomicReplacement, which never lets a
    // till see a table empty or partial. PlainReplacement is the truncate-then-insert of old.
    ReplacementStrategy* replacement = nullptr;

    // Installed on every till session (diagnostics and tests). Called on the thread that runs the
    // statement: product batches are written on a second thread, never two statements at once.
    db::Connection::StatementHook tillStatementHook;

    // Array inserts on the till use the server's bulk binding where it has it; false forces the
    // multi-row statements everywhere (benchmarks, tests). Kept across reconnects.
    bool tillBulkBinding = true;

    // The protocol's compression on till sessions (the setting "compression"): pays on a slow
    // link, costs processor time on a fast one.
    bool tillCompression = false;

    // A till table that already holds what the load would write is left alone (see
    // load/Fingerprint.h). keepFingerprints alone loads every table in full and keeps their
    // fingerprints for a later load; with neither, no fingerprint is read, taken or kept.
    bool skipUnchanged = true;
    bool keepFingerprints = true;
};

enum class LoadOutcome {
    Success,           // every till loaded
    TillNotLoaded,     // a till could not be reached or its row was refused; the run stopped there
    TransferFailed,    // an error ended the run (also a central server that could not be read)
    Stopped,           // the stop request ended the run
};

// A message box the window shows once the run has ended, in the order given.
struct Message {
    enum class Kind {
        Information,  // information icon, OK
        Error,        // error icon, OK
        Plain,        // no icon, OK
        ErrorReport,  // the application's standard error report of `text` (the error's own message)
    };
    Kind kind = Kind::Information;
    std::string caption;
    std::string text;
    bool operator==(const Message&) const = default;
};

struct LoadResult {
    LoadOutcome outcome = LoadOutcome::Success;
    std::vector<Message> messages;
    // Why a till was not loaded, in the driver's own words: the window's message leaves it out, a
    // log wants it. Empty when the run's own message says it all.
    std::string reason;
    // Gauge2 (all-terminals run): its range and where it stands at the end.
    std::size_t terminalCount = 0;
    std::size_t terminalPosition = 0;
    // The till at which the run stopped, as an index into the snapshot.
    std::optional<std::size_t> stoppedAt;
    // After a successful run the three option check boxes are ticked again.
    bool tickOptionsAgain = false;
    // Label5's colour at the end, for the window to keep.
    Colour recordLabelColour = kNavy;
};

// The all-terminals run ("ENVIAR CARGA PARA TODOS OS CAIXAS"): every row of the snapshot in turn.
// Whatever the outcome, the till session is closed at the end; the window then returns to idle
// and clears Label4 and Label5 (also after a failed transfer).
LoadResult loadAllTerminals(const LoadRequest& request, LoadObserver& observer);

// The single-terminal load ("Atualizar esse Caixa") of `terminal`. Reports no terminal progress.
LoadResult loadOneTerminal(const TerminalRow& terminal, const LoadRequest& request, LoadObserver& observer);

// The till session's parameter lines, in the order each run has always given them.
db::ConnectionParams allTerminalsTillParams(std::string_view ip, std::string_view password);
db::ConnectionParams singleTerminalTillParams(std::string_view ip, std::string_view password);

}  // namespace orv::load
