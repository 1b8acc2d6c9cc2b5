/*
 * Reads one settings file of "key = value" lines into a Settings value. readWhole opens the path
 * without blocking, refuses anything that is not a regular file or is over the size cap, and
 * collects the bytes. readSettingsFile then walks the text line by line, looks each key up in the
 * kKeys table and hands the trimmed value to that key's reader, which either stores it into
 * Settings or returns a problem text. Problems become per-line warnings, capped with one summary
 * line, and a password in a file that other users can read adds one more warning. A key given
 * twice ends with its later accepted value, since each reader simply assigns.
 */
#include "settings/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "settings/Duration.h"

namespace orv::settings {

namespace {

// A settings file is a few dozen lines; anything this large is not one.
constexpr off_t kMaxFileBytes = 1 << 20;
// Past this many bad lines the file is likely not a settings file at all (binary, wrong file),
// and one more line says so instead of a box full of them.
constexpr int kMaxLineWarnings = 10;

// Owns one descriptor and closes it when it goes out of scope, so every early return in readWhole
// releases the file. Copying is deleted so two owners can never close the same number. A negative
// value, as open gives on failure, is held but never closed.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Strips only spaces and tabs at both ends. A carriage return or other whitespace stays, which is
// why the line loop removes a trailing '\r' before calling this.
std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Lowers letters through std::tolower in the current C locale. The cast to unsigned char keeps
// bytes above 127, as in UTF-8 text, out of tolower's undefined negative range.
std::string lowerCase(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Accepts the text only if from_chars consumes all of it as a base-10 int within [lowest,
// highest]. A leading '+', a blank, empty text or a value past int's range all fail: "12 " and
// "+5" give nothing, while "007" gives 7.
std::optional<int> wholeNumber(std::string_view text, int lowest, int highest)
{
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc{} || end != text.data() + text.size() || number < lowest || number > highest)
        return std::nullopt;
    return number;
}

// Leading "~/" is the reader's home folder; anything else must be absolute, since the service
// and the window start in different folders.
std::optional<std::string> absolutePath(std::string_view text)
{
    // With HOME=/home/u, "~/docs" becomes "/home/u/docs", because substr(1) keeps the slash. A
    // bare "~" or "~name/..." does not match here and then fails the absolute check below.
    if (text.starts_with("~/")) {
        const char* home = std::getenv("HOME");
        // An unset or empty HOME gives no path rather than a relative one.
        if (!home || !*home)
            return std::nullopt;
        return std::string(home) + std::string(text.substr(1));
    }
    if (!text.starts_with('/'))
        return std::nullopt;
    return std::string(text);
}

// Each key's reader returns the problem with the value, or nothing when it took it.
using Problem = std::optional<std::string>;

// An empty value brings back the default.
Problem readPath(std::string_view key, std::string_view value, std::string whenEmpty, std::string& into)
{
    if (value.empty()) {
        into = std::move(whenEmpty);
        return {};
    }
    const auto path = absolutePath(value);
    // On failure the target is left untouched, so the earlier value (the default or a previous
    // line's) stands.
    if (!path)
        return std::string(key) + " deve ser um caminho absoluto ou começar com ~/";
    into = *path;
    return {};
}

// Stores only a value inside the range. Otherwise the target keeps its previous value and the
// caller's fixed problem text is returned.
Problem readNumber(std::string_view value, int lowest, int highest, const char* problem, int& into)
{
    const auto number = wholeNumber(value, lowest, highest);
    if (!number)
        return problem;
    into = *number;
    return {};
}

// One row of the key table. It holds the lower-case name matched against each line and whether an
// accepted line counts as setting a password for the permissions warning. It also holds a
// captureless lambda that validates and stores the value.
struct Key {
    std::string_view name;
    bool secret;
    Problem (*apply)(std::string_view value, Settings& settings);
};

// Names are compared with the line's key after it is lowered, so each name here must be lower case
// to be reachable. Readers get the value already trimmed. An empty value is valid for some keys
// and rejected by others.
const Key kKeys[] = {
    {"password", true,
     [](std::string_view v, Settings& s) -> Problem {
         // Any value, including an empty one, is taken as written and counts as setting a
         // password.
         s.password = v;
         return {};
     }},
    {"fallback_password", true,
     [](std::string_view v, Settings& s) -> Problem {
         s.fallbackPassword = v;
         return {};
     }},
    {"history_path", false,
     [](std::string_view v, Settings& s) { return readPath("history_path", v, standardHistoryPath(), s.historyPath); }},
    {"history_keep_days", false,
     [](std::string_view v, Settings& s) {
         return readNumber(v, 1, 100000, "history_keep_days deve ser um número inteiro de dias, 1 ou mais",
                           s.historyKeepDays);
     }},
    {"retry_for", false,
     [](std::string_view v, Settings& s) -> Problem {
         if (!v.empty() && !parseDuration(v))
             return "retry_for deve ser uma duração como 90s, 30m, 2h ou 1h30m (0 para não repetir)";
         s.retryFor = v == "0" ? "" : std::string(v);
         return {};
     }},
    {"parallel", false,
     [](std::string_view v, Settings& s) {
         return readNumber(v, 1, 64, "parallel deve ser um número inteiro de caixas, de 1 a 64", s.parallel);
     }},
    {"compression", false,
     [](std::string_view v, Settings& s) -> Problem {
         // Matching ignores case, so "YES", "On" and "1" all turn compression on. Anything else,
         // an empty value included, is rejected and the setting kept.
         const std::string word = lowerCase(v);
         if (word == "yes" || word == "true" || word == "on" || word == "1")
             s.compression = true;
         else if (word == "no" || word == "false" || word == "off" || word == "0")
             s.compression = false;
         else
             return "compression deve ser yes ou no";
         return {};
     }},
    {"tls", false,
     [](std::string_view v, Settings& s) -> Problem {
         // The same case-insensitive matching; each of the three words maps onto one TlsMode.
         const std::string word = lowerCase(v);
         if (word == "off")
             s.tls = TlsMode::Off;
         else if (word == "preferred")
             s.tls = TlsMode::Preferred;
         else if (word == "required")
             s.tls = TlsMode::Required;
         else
             return "tls deve ser off, preferred ou required";
         return {};
     }},
    {"tls_ca_file", false, [](std::string_view v, Settings& s) { return readPath("tls_ca_file", v, "", s.tlsCaFile); }},
};

// Linear search over the short table. The first row with exactly that name wins, and nullptr means
// the key is unknown.
const Key* findKey(std::string_view name)
{
    for (const Key& key : kKeys)
        if (key.name == name)
            return &key;
    return nullptr;
}

// Reads the whole file, or says why not. Opened without blocking, so a FIFO in the file's place
// cannot hold the program.
FileReading readWhole(const std::string& path, std::string& text, struct stat& status)
{
    // Starts as Missing, the state returned when the path does not exist.
    FileReading reading;
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        // ENOTDIR covers a path with a plain file where a folder should be. Any other open
        // failure, EACCES included, marks the file unreadable, and permissionDenied lets the
        // caller tell the permission case apart.
        if (errno == ENOENT || errno == ENOTDIR)
            return reading;  // Missing: the defaults and the other sources stand
        reading.state = FileReading::State::Unreadable;
        reading.permissionDenied = errno == EACCES;
        reading.problem = path + ": não pode ser lido (" + std::strerror(errno) + "); suas configurações não foram usadas";
        return reading;
    }
    // From here on every early return reports Unreadable; only the finished loop changes it to
    // Read.
    reading.state = FileReading::State::Unreadable;
    // fstat on the open descriptor checks the very file that will be read, not whatever the path
    // names a moment later. Directories, FIFOs and devices are refused.
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        reading.problem = path + ": não é um arquivo comum; suas configurações não foram usadas";
        return reading;
    }
    // st_size refuses an oversized file before any reading. The check inside the loop still
    // matters, because the file can grow after fstat.
    if (status.st_size > kMaxFileBytes) {
        reading.problem = path + ": tem mais de 1 MiB, grande demais para um arquivo de configurações; suas configurações não foram usadas";
        return reading;
    }
    char buffer[8192];
    for (;;) {
        // Reads until end of file; O_NONBLOCK has no effect on a regular file, so reads here
        // behave normally.
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            // A signal that interrupts read causes a retry, not a report.
            if (errno == EINTR)
                continue;
            reading.problem = path + ": não pode ser lido (" + std::strerror(errno) + "); suas configurações não foram usadas";
            return reading;
        }
        text.append(buffer, static_cast<std::size_t>(got));
        // Stops as soon as the collected text passes 1 MiB, so memory stays bounded at that cap
        // plus one buffer.
        if (text.size() > static_cast<std::size_t>(kMaxFileBytes)) {
            reading.problem = path + ": tem mais de 1 MiB, grande demais para um arquivo de configurações; suas configurações não foram usadas";
            return reading;
        }
    }
    reading.state = FileReading::State::Read;
    return reading;
}

}  // namespace

// Settings is changed in place, one key at a time, so a file with a bad line still applies its
// good lines. When the file is missing or unreadable nothing is parsed and settings is left as
// given. Warnings are only appended to, never cleared.
FileReading readSettingsFile(const std::string& path, Settings& settings, std::vector<std::string>& warnings)
{
    std::string text;
    struct stat status {};
    FileReading reading = readWhole(path, text, status);
    if (reading.state != FileReading::State::Read)
        return reading;

    std::string_view rest(text);
    if (rest.starts_with("\xEF\xBB\xBF"))
        rest.remove_prefix(3);  // a byte-order mark left by some editors

    bool setsPassword = false;
    int lineNumber = 0;
    int badLines = 0;
    // Counts every bad line but records only the first kMaxLineWarnings. It reads lineNumber by
    // reference, so it must run after the counter has advanced for the current line. With 13 bad
    // lines, 10 warnings are kept and the summary after the loop reports 3 more.
    const auto badLine = [&](const std::string& what) {
        if (++badLines <= kMaxLineWarnings)
            warnings.push_back(path + ":" + std::to_string(lineNumber) + ": " + what);
    };
    while (!rest.empty()) {
        // A last line without '\n' gives npos: substr takes the rest and the whole rest is
        // dropped. A final '\n' leaves rest empty, so no phantom empty line is counted.
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        // Blank and comment lines are counted too, so warnings carry the line number an editor
        // shows.
        ++lineNumber;
        // Removes the '\r' of a Windows line end before trimming, since trimmed does not treat
        // '\r' as blank.
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        line = trimmed(line);
        // Only a '#' at the start of the trimmed line makes a comment. A '#' after a value is part
        // of the value.
        if (line.empty() || line.starts_with('#'))
            continue;

        // The line itself is never quoted back: it may hold a password.
        const std::size_t equals = line.find('=');
        // Everything before the first '=' is the key, so a value may itself contain '='. With no
        // '=', substr takes the whole line and the npos test below rejects it.
        const std::string name = lowerCase(trimmed(line.substr(0, equals)));
        if (equals == std::string_view::npos || name.empty()) {
            badLine("linha fora do formato \"chave = valor\"; ignorada");
            continue;
        }
        const Key* key = findKey(name);
        if (!key) {
            badLine("configuração desconhecida \"" + name + "\"; linha ignorada");
            continue;
        }
        // The value is everything after the first '=', trimmed, so "key =" passes an empty value.
        if (const Problem problem = key->apply(trimmed(line.substr(equals + 1)), settings)) {
            badLine(*problem + "; linha ignorada");
            continue;
        }
        // Only a line whose value was accepted can lead to the permissions warning; a rejected
        // line never counts.
        setsPassword = setsPassword || key->secret;
    }
    if (badLines > kMaxLineWarnings)
        warnings.push_back(path + ": mais " + std::to_string(badLines - kMaxLineWarnings) +
                           " linhas que não puderam ser lidas; ignoradas");
    // Only the read bit for other users is tested; a file that only its group can read gets no
    // warning here.
    if (setsPassword && (status.st_mode & S_IROTH))
        warnings.push_back(path + ": contém senha e outros usuários podem lê-lo; deixe-o legível só pelo "
                                  "dono (chmod 600 " + path + ")");
    return reading;
}

}  // namespace orv::settings
