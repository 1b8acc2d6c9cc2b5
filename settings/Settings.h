#pragma once

#include <string>
#include <vector>

// What the window and the command line read before they start: the passwords of the MySQL user
// "root", where the load history lives, and how runs and sessions behave. Plain C++, no Qt, so
// every front end shares one reading of the files.
namespace orv::settings {

enum class TlsMode {
    Off,        // never encrypt
    Preferred,  // encrypt where the server offers it
    Required,   // refuse a server that does not
};

struct Settings {
    // Never shown, logged or put into an error text.
    std::string password = "4061837xq";          // central server (first try) and every till
    std::string fallbackPassword = "4061837";    // central server, tried once when the first is refused

    std::string historyPath;   // the load history's SQLite file; see standardHistoryPath()
    int historyKeepDays = 365; // records older than this are removed

    std::string retryFor;      // command line's default --retry-for ("" = no retries)
    int parallel = 1;          // tills loaded at once

    bool compression = false;  // client/server protocol compression on till sessions
    TlsMode tls = TlsMode::Preferred;
    std::string tlsCaFile;     // when set, the server's certificate is verified against it
};

// Where settings come from, in the order read; a later source wins over an earlier one.
struct Sources {
    std::string systemFile;    // /etc/orvante/orvante.conf
    std::string userFile;      // ~/.config/orvante/orvante.conf ($XDG_CONFIG_HOME)
    bool environment = true;   // ORVANTE_PASSWORD, ORVANTE_FALLBACK_PASSWORD, ORVANTE_HISTORY

    static Sources standard();
};

struct Loaded {
    Settings settings;
    // One line each, for the operator: a malformed line (file and line number), a file others
    // can read while it holds a password. Never holds a password.
    std::vector<std::string> warnings;
};

// Never throws: what cannot be read keeps its default and gets a warning.
Loaded load(const Sources& sources = Sources::standard());

// $XDG_DATA_HOME/orvante/historico.sqlite, else ~/.local/share/orvante/historico.sqlite.
std::string standardHistoryPath();

}  // namespace orv::settings
