/*
 * Finds the startup configuration files and reads their first line. ConfigPlaces::standard picks
 * the folders to search. locateConfigFile tries them in order and returns the first regular file
 * found. readFirstLine reads that file's first line and throws ConfigFileError when it cannot.
 */
#include "startup/ConfigFiles.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace orv::startup {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
const char* const kFallbackFolder = "c:/bkp";
#else
const char* const kFallbackFolder = "/etc/orvante";
#endif

// An absolute folder without "." or ".." steps or a separator at its end.
std::string absoluteFolder(const fs::path& folder) {
    // A failing fs::absolute leaves an empty path and its error is dropped. lexically_normal keeps
    // a trailing slash, hence the loop, which stops at one character so "/" survives.
    std::error_code ignored;
    std::string text = fs::absolute(folder, ignored).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

ConfigPlaces ConfigPlaces::standard() {
    const char* configDir = std::getenv("ORVANTE_CONFIG_DIR");
    if (configDir && *configDir) return {absoluteFolder(configDir), kFallbackFolder};
    std::error_code error;
    // When /proc/self/exe cannot be read the executable folder stays empty, and locateConfigFile
    // skips it.
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    return {error ? std::string() : executable.parent_path().string(), kFallbackFolder};
}

std::string locateConfigFile(const ConfigPlaces& places, const std::string& fileName) {
    for (const std::string& folder : {places.executableFolder, places.fallbackFolder}) {
        if (folder.empty()) continue;
        const fs::path path = fs::path(folder) / fileName;
        std::error_code ignored;
        // Filesystem errors count as not found rather than throwing. is_regular_file follows
        // symlinks.
        if (fs::is_regular_file(path, ignored)) return path.string();
    }
    return {};
}

std::string readFirstLine(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw ConfigFileError("Não foi possível abrir o arquivo " + path + ": " + std::strerror(errno));
    std::string line;
    std::getline(file, line);
    if (file.bad()) throw ConfigFileError("Não foi possível ler o arquivo " + path + ": " + std::strerror(errno));
    // The stream is binary, so a '\r' survives getline. It is removed only when eof is not set,
    // that is, when a '\n' followed it. A last line ending in a bare '\r' keeps it.
    if (!file.eof() && !line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace orv::startup
