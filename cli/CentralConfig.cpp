#include "cli/CentralConfig.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace orv::cli {

namespace {

namespace fs = std::filesystem;

// The path of `name` in the first place that has it as a file, or an empty text.
std::string locate(const ConfigPlaces& places, const std::string& name) {
    for (const std::string& folder : {places.executableFolder, places.fallbackFolder}) {
        if (folder.empty()) continue;
        const fs::path path = fs::path(folder) / name;
        std::error_code ignored;
        if (fs::is_regular_file(path, ignored)) return path.string();
    }
    return {};
}

// The first line as written, blanks kept, without its "\n" or "\r\n"; an empty file gives "".
std::string firstLine(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw ConfigFileError("Não foi possível abrir o arquivo " + path + ": " + std::strerror(errno));
    std::string line;
    std::getline(file, line);
    if (file.bad()) throw ConfigFileError("Não foi possível ler o arquivo " + path + ": " + std::strerror(errno));
    if (!file.eof() && !line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

ConfigPlaces ConfigPlaces::standard() {
    // A second setup (the demo's) keeps its files in a folder of its own, as the window does.
    const char* configDir = std::getenv("ORVANTE_CONFIG_DIR");
    std::error_code error;
    if (configDir && *configDir) return {fs::absolute(configDir, error).string(), "/etc/orvante"};
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    return {error ? std::string() : executable.parent_path().string(), "/etc/orvante"};
}

CentralServer readCentralServer(const ConfigPlaces& places) {
    CentralServer server;
    const std::string sys = locate(places, "sys.txt");
    if (sys.empty()) return server;
    server.host = firstLine(sys);
    const std::string banco = locate(places, "banco.txt");
    if (!banco.empty()) server.database = firstLine(banco);
    return server;
}

}  // namespace orv::cli
