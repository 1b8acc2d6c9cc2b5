/*
 * Runs `orvante history`. It parses the options, reporting bad ones as a UsageError with exit 1.
 * It then takes run summaries from the history file through history::Reader, fetches each run in
 * full and prints it as text or JSON. A history file that cannot be found is not an error: it
 * prints an empty history and exits 0. The till filter works at two levels: runs without any
 * listed till are dropped, and within the shown runs only the listed tills are printed. Any
 * std::exception while reading gives exit 2.
 */
#include "cli/HistoryCommand.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <exception>
#include <iomanip>
#include <optional>
#include <ostream>
#include <sstream>
#include <string_view>

#include "history/Reader.h"

namespace orv::cli {

namespace {

// These exit statuses are the ones listed at the end of kHelp. They belong to this command and are
// kept apart from ExitStatus.
constexpr int kShown = 0;
constexpr int kBadUsage = 1;
constexpr int kUnreadable = 2;
// Used only when neither --limit nor --since is given. With --since the limit becomes 0, which
// means no limit.
constexpr std::size_t kDefaultLimit = 20;

constexpr std::string_view kHelp = R"(Uso: orvante history [opções]

Mostra o histórico de cargas, a mais recente primeiro, com os caixas de cada uma e as suas tabelas.

  --till ENDEREÇO   só as cargas que incluíram esse caixa (pode repetir); os caixas mostrados
                    também se limitam a eles
  --since QUANDO    só as cargas iniciadas a partir de QUANDO: uma data (2026-12-01), data e
                    hora (2026-12-01 06:00) ou um tempo para trás (90m, 12h, 7d)
  --limit N         no máximo N cargas (padrão 20 sem --since; com --since, todas)
  --json            uma lista JSON de cargas, para scripts; horários em UTC (ISO 8601)
  --help            mostra esta ajuda

O arquivo do histórico é o da configuração (historyPath; variável ORVANTE_HISTORY).

Saída: 0 histórico mostrado (também vazio), 1 uso errado, 2 o arquivo não pôde ser lido.
)";

struct Arguments {
    std::vector<std::string> tills;
    std::optional<history::TimePoint> since;
    std::optional<std::size_t> limit;
    bool json = false;
    bool help = false;
};

struct UsageError {
    std::string text;
};

// Only a whole string of decimal digits passes. "", "12x", "+5" and "-3" give nullopt, and so does
// a value too large for long long, because from_chars then reports an error.
std::optional<long long> wholeNumber(std::string_view text)
{
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0)
        return std::nullopt;
    return value;
}

// A local date, optionally with a time ("2026-12-01", "2026-12-01 06:00", "2026-12-01T06:00:30").
std::optional<history::TimePoint> localDate(std::string_view text)
{
    std::tm parts{};
    // A tm_isdst of -1 lets mktime decide whether daylight saving applies at that local time.
    parts.tm_isdst = -1;
    std::string s(text);
    // Turning 'T' into a space lets the ISO form parse with the same formats.
    std::replace(s.begin(), s.end(), 'T', ' ');
    // Formats are tried longest first, each from fresh parts. "2026-12-01 06:00" fails the seconds
    // format at the end of the text and matches the second format.
    for (const char* format : {"%Y-%m-%d %H:%M:%S", "%Y-%m-%d %H:%M", "%Y-%m-%d"}) {
        std::tm attempt = parts;
        std::istringstream in(s);
        in >> std::get_time(&attempt, format);
        // The peek at end of file refuses trailing text, so "2026-12-01x" matches no format.
        if (!in.fail() && in.peek() == std::char_traits<char>::eof()) {
            const std::time_t t = std::mktime(&attempt);
            // mktime returns -1 when the local time cannot be represented as a time_t.
            if (t == -1)
                return std::nullopt;
            return std::chrono::time_point_cast<std::chrono::milliseconds>(history::Clock::from_time_t(t));
        }
    }
    return std::nullopt;
}

std::optional<history::TimePoint> sinceFrom(std::string_view text, history::TimePoint now)
{
    // A relative time is a whole number followed by one unit letter, so "90m" is now minus 90
    // minutes. "m" alone, "5s" or a date ending in a digit all fall through to localDate.
    if (text.size() >= 2) {
        const auto amount = wholeNumber(text.substr(0, text.size() - 1));
        if (amount) {
            switch (text.back()) {
            case 'm':
                return now - std::chrono::minutes(*amount);
            case 'h':
                return now - std::chrono::hours(*amount);
            case 'd':
                return now - std::chrono::days(*amount);
            default:
                break;
            }
        }
    }
    return localDate(text);
}

Arguments parse(const std::vector<std::string>& args, history::TimePoint now)
{
    Arguments result;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        std::string value;
        const bool takesValue = arg == "--till" || arg == "--since" || arg == "--limit";
        // Any --option splits at its first '=', even a flag such as --json=x, whose value is then
        // ignored. A value-taking option without '=' takes the next argument whatever it is, so
        // "--till --json" uses "--json" as the address.
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            value = std::string(arg.substr(eq + 1));
            arg = arg.substr(0, eq);
        } else if (takesValue) {
            if (i + 1 >= args.size())
                throw UsageError{std::string(arg) + " precisa de um valor"};
            value = args[++i];
        }
        if (arg == "--help" || arg == "-h") {
            result.help = true;
        } else if (arg == "--json") {
            result.json = true;
        } else if (arg == "--till") {
            // "--till=" arrives here with an empty value and is refused.
            if (value.empty())
                throw UsageError{"--till precisa do endereço de um caixa"};
            // Repeated addresses are kept. Two equal --till values make a count of 2 and take the
            // run-by-run path in runHistory.
            result.tills.push_back(value);
        } else if (arg == "--since") {
            // A later --since or --limit replaces an earlier one.
            result.since = sinceFrom(value, now);
            if (!result.since)
                throw UsageError{"--since \"" + value + "\": use uma data (2026-12-01), data e hora (2026-12-01 06:00) "
                                                        "ou um tempo para trás (90m, 12h, 7d)"};
        } else if (arg == "--limit") {
            const auto n = wholeNumber(value);
            if (!n || *n == 0)
                throw UsageError{"--limit \"" + value + "\": use um número inteiro maior que zero"};
            result.limit = static_cast<std::size_t>(*n);
        } else {
            // Quotes the argument whole, including any "=value".
            throw UsageError{"opção desconhecida: \"" + std::string(args[i]) + "\""};
        }
    }
    return result;
}

// `t` to the second in `format`, broken down by `breakDown` (localtime_r or gmtime_r).
std::string formattedTime(history::TimePoint t, std::tm* (*breakDown)(const std::time_t*, std::tm*), const char* format)
{
    const std::time_t seconds = history::Clock::to_time_t(t);
    std::tm parts{};
    breakDown(&seconds, &parts);
    char text[32];
    // Both formats give 19 characters, which fit the 32-byte buffer with room to spare.
    std::strftime(text, sizeof text, format, &parts);
    return text;
}

std::string localTime(history::TimePoint t) { return formattedTime(t, localtime_r, "%Y-%m-%d %H:%M:%S"); }

std::string utcTime(history::TimePoint t)
{
    const std::string text = formattedTime(t, gmtime_r, "%Y-%m-%dT%H:%M:%S");
    char millis[8];
    // The count is read as milliseconds, as localDate's cast produces. A count of 1733036400045
    // gives ".045Z".
    std::snprintf(millis, sizeof millis, ".%03dZ", static_cast<int>(t.time_since_epoch().count() % 1000));
    return text + millis;
}

double secondsBetween(history::TimePoint from, history::TimePoint to)
{
    return std::chrono::duration<double>(to - from).count();
}

std::string secondsText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

std::string jsonString(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

// A missing time is written as JSON null.
std::string jsonTime(const std::optional<history::TimePoint>& t) { return t ? jsonString(utcTime(*t)) : "null"; }

// Three decimals, so 1.23456 is written as 1.235.
std::string jsonNumber(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// With no --till every till is shown; otherwise only tills whose address matches exactly.
bool shown(const history::TillRecord& till, const Arguments& arguments)
{
    return arguments.tills.empty() ||
           std::find(arguments.tills.begin(), arguments.tills.end(), till.address) != arguments.tills.end();
}

void printJson(std::ostream& out, const std::vector<history::RunRecord>& runs, const Arguments& arguments)
{
    out << "[";
    // Each run starts its own line after "[", with ",\n " between runs. firstTill tracks the first
    // till actually printed, so filtered-out tills leave no stray comma.
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const history::RunRecord& run = runs[r];
        out << (r ? ",\n " : "\n ") << "{\"id\": " << run.id << ", \"started_at\": " << jsonTime(run.startedAt)
            << ", \"ended_at\": " << jsonTime(run.endedAt) << ", \"origin\": " << jsonString(history::code(run.origin))
            << ", \"machine\": " << jsonString(run.machine) << ", \"status\": " << jsonString(history::code(run.status))
            << ", \"tills\": [";
        bool firstTill = true;
        for (const history::TillRecord& till : run.tills) {
            if (!shown(till, arguments))
                continue;
            out << (firstTill ? "" : ", ") << "{\"address\": " << jsonString(till.address)
                << ", \"name\": " << jsonString(till.name) << ", \"started_at\": " << jsonTime(till.startedAt)
                << ", \"ended_at\": " << jsonTime(till.endedAt) << ", \"outcome\": " << jsonString(history::code(till.outcome))
                << ", \"message\": " << jsonString(till.message) << ", \"tables\": [";
            firstTill = false;
            for (std::size_t t = 0; t < till.tables.size(); ++t) {
                const history::TableRecord& table = till.tables[t];
                out << (t ? ", " : "") << "{\"table\": " << jsonString(table.table) << ", \"rows\": " << table.rows
                    << ", \"bytes\": " << table.bytes << ", \"seconds\": " << jsonNumber(table.seconds)
                    << ", \"way\": " << jsonString(table.way) << ", \"done_at\": " << jsonTime(table.doneAt) << "}";
            }
            out << "]}";
        }
        out << "]}";
    }
    // An empty list prints "[]"; otherwise the closing bracket goes on its own line.
    out << (runs.empty() ? "]\n" : "\n]\n");
}

void printText(std::ostream& out, const std::vector<history::RunRecord>& runs, const Arguments& arguments)
{
    if (runs.empty()) {
        // Only --since or --till count as filters in this message; --limit does not.
        out << "Nenhuma carga registrada" << (arguments.since || !arguments.tills.empty() ? " com esses filtros" : "")
            << ".\n";
        return;
    }
    for (const history::RunRecord& run : runs) {
        out << localTime(run.startedAt) << "  " << history::label(run.origin) << "  " << run.machine << "  "
            << history::label(run.status);
        if (run.endedAt)
            out << "  " << secondsText(secondsBetween(run.startedAt, *run.endedAt));
        // These counts are the run's own totals and are not reduced by --till.
        out << "  " << run.tillsLoaded << " de " << run.tillCount << " caixas carregados\n";
        for (const history::TillRecord& till : run.tills) {
            if (!shown(till, arguments))
                continue;
            // std::left stays set on the stream. Table lines switch to std::right for the numbers
            // and back to std::left before the way, so the table name and the next till line are
            // left-aligned.
            out << "    " << std::left << std::setw(15) << till.address << " " << std::setw(12) << till.name << " "
                << history::label(till.outcome);
            if (till.endedAt)
                out << "  " << secondsText(secondsBetween(till.startedAt, *till.endedAt));
            if (!till.message.empty())
                out << "  " << till.message;
            out << "\n";
            for (const history::TableRecord& table : till.tables)
                out << "        " << std::setw(14) << table.table << std::right << std::setw(10) << table.rows
                    << " linhas  " << std::setw(12) << table.bytes << " bytes  " << std::setw(8)
                    << secondsText(table.seconds) << "  " << std::left << table.way << "\n";
        }
    }
}

}  // namespace

int runHistory(const std::vector<std::string>& args, const HistoryEnvironment& environment)
{
    std::ostream& out = *environment.out;
    std::ostream& err = *environment.err;
    Arguments arguments;
    try {
        arguments = parse(args, environment.now);
    } catch (const UsageError& error) {
        err << "orvante history: " << error.text << "\n(orvante history --help mostra as opções)\n";
        return kBadUsage;
    }
    if (arguments.help) {
        out << kHelp;
        return kShown;
    }

    // If stat fails for any reason, the history counts as empty with exit 0: "[]" for JSON, or a
    // note naming the path.
    struct stat info {};
    if (::stat(environment.path.c_str(), &info) != 0) {
        if (arguments.json)
            out << "[]\n";
        else
            out << "Nenhuma carga registrada ainda (" << environment.path << ").\n";
        return kShown;
    }
    try {
        history::Reader reader(environment.path);
        history::RunFilter filter;
        filter.since = arguments.since;
        // Either --limit as given, or 20, or 0 with --since, which lists every run since then.
        const std::size_t limit = arguments.limit.value_or(arguments.since ? 0 : kDefaultLimit);
        // One till is filtered by the reader; several, run by run here, the limit counting what is shown.
        if (arguments.tills.size() <= 1)
            filter.limit = limit;
        // With exactly one till the reader applies both the till and the limit. With several, the
        // reader gets neither, so every run since the cutoff is read and the loop below applies
        // the limit.
        if (arguments.tills.size() == 1)
            filter.till = arguments.tills.front();
        std::vector<history::RunRecord> runs;
        for (const history::RunRecord& summary : reader.runs(filter)) {
            // Stops once limit runs are kept; a limit of 0 never stops.
            if (limit > 0 && runs.size() == limit)
                break;
            // Each summary is fetched in full, and a nullopt skips that summary.
            std::optional<history::RunRecord> run = reader.run(summary.id);
            if (!run)
                continue;
            // With several tills, runs that contain none of them are dropped and do not count
            // toward the limit.
            if (arguments.tills.size() > 1 &&
                std::none_of(run->tills.begin(), run->tills.end(), [&](const auto& t) { return shown(t, arguments); }))
                continue;
            runs.push_back(std::move(*run));
        }
        if (arguments.json)
            printJson(out, runs, arguments);
        else
            printText(out, runs, arguments);
    } catch (const std::exception& error) {
        // Any std::exception, from opening the reader to printing, gives exit 2.
        err << "orvante history: o histórico de cargas (" << environment.path << ") não pode ser lido: " << error.what()
            << "\n";
        return kUnreadable;
    }
    return kShown;
}

}  // namespace orv::cli
