#include "settings/Settings.h"

#include <cstdlib>

#include "settings/SettingsFile.h"

namespace orv::settings {

namespace {

const char* variable(const char* name) { return std::getenv(name); }

std::string homeFolder()
{
    const char* home = variable("HOME");
    return home && *home ? home : "/root";
}

// An unset variable keeps what the files said; a variable set to the empty text is an empty value.
void overrideFromEnvironment(const char* name, std::string& value)
{
    if (const char* set = variable(name))
        value = set;
}

}  // namespace

Sources Sources::standard()
{
    Sources s;
    s.systemFile = "/etc/orvante/orvante.conf";
    const char* xdg = variable("XDG_CONFIG_HOME");
    s.userFile = (xdg && *xdg ? std::string(xdg) : homeFolder() + "/.config") + "/orvante/orvante.conf";
    return s;
}

std::string standardHistoryPath()
{
    const char* xdg = variable("XDG_DATA_HOME");
    return (xdg && *xdg ? std::string(xdg) : homeFolder() + "/.local/share") + "/orvante/historico.sqlite";
}

Loaded load(const Sources& sources)
{
    Loaded loaded;
    loaded.settings.historyPath = standardHistoryPath();
    const FileReading system = readSettingsFile(sources.systemFile, loaded.settings, loaded.warnings);
    const FileReading user = readSettingsFile(sources.userFile, loaded.settings, loaded.warnings);
    // The system file is root's (mode 0600, for the nightly service): a user who keeps a file of
    // their own is not told at every start that they cannot read it.
    const bool userHasOwn = user.state == FileReading::State::Read;
    if (system.state == FileReading::State::Unreadable && !(system.permissionDenied && userHasOwn))
        loaded.warnings.insert(loaded.warnings.begin(), system.problem);
    if (user.state == FileReading::State::Unreadable)
        loaded.warnings.push_back(user.problem);
    if (sources.environment) {
        overrideFromEnvironment("ORVANTE_PASSWORD", loaded.settings.password);
        overrideFromEnvironment("ORVANTE_FALLBACK_PASSWORD", loaded.settings.fallbackPassword);
        overrideFromEnvironment("ORVANTE_HISTORY", loaded.settings.historyPath);
    }
    return loaded;
}

}  // namespace orv::settings
