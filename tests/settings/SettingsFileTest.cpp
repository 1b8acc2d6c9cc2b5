/*
 * Tests orv::settings::load with a system file and a user file under a fresh temporary directory,
 * and the password from ORVANTE_PASSWORD taking precedence over both. Each table case writes none,
 * one or both files with given text and permissions, loads, and compares five settings and the
 * warnings. Each expected warning must be a prefix of the actual one once SYSTEM and USER are
 * replaced by the paths. Further tests read every key, keep defaults for values outside the
 * allowed words, and skip a directory, FIFO or oversized file with a warning. ScopedEnv keeps the
 * loads from seeing, or permanently clearing, the rig's own variables.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "settings/Settings.h"

namespace fs = std::filesystem;
using orv::settings::Loaded;
using orv::settings::Settings;
using orv::settings::Sources;
using orv::settings::TlsMode;

namespace {

// Sets or unsets one variable for a scope; the rig's own ORVANTE_PASSWORD comes back afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        // The old value is copied, since the pointer getenv returns may not survive the setenv
        // that follows.
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // Restores the previous value, or unsets the variable if it had none. name_ must outlive the
    // object, which the string literals used here do.
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    // Not copyable, so each variable is restored exactly once.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

struct File {
    std::string text;
    // Owner-only by default; cases that need a file others can read set 0644.
    mode_t mode = 0600;
};

struct Case {
    const char* name = "";
    std::optional<File> system{};
    std::optional<File> user{};
    std::optional<const char*> envPassword{};  // ORVANTE_PASSWORD; unset when empty
    // What the loaded settings must hold, and the texts the warnings must contain, in order. In
    // the warnings, "SYSTEM" and "USER" stand for the files' paths.
    std::string password = Settings{}.password;
    std::string fallbackPassword = Settings{}.fallbackPassword;
    int historyKeepDays = Settings{}.historyKeepDays;
    int parallel = Settings{}.parallel;
    // Empty, which the first case confirms is the default of retryFor.
    std::string retryFor{};
    std::vector<std::string> warnings{};
};

// Builds the garbage file: for example ("x\n", 15) gives fifteen lines that are not "key = value".
std::string repeated(const std::string& text, int times)
{
    std::string all;
    while (times-- > 0)
        all += text;
    return all;
}

// Every password in the cases holds "secret", so no warning may.
const Case kCases[] = {
    {.name = "missing files give the defaults"},
    {.name = "only the system file",
     .system = File{"# shop settings\npassword = secret-sys\nhistory_keep_days = 30\n"},
     .password = "secret-sys",
     .historyKeepDays = 30},
    {.name = "the user file overrides the system file key by key",
     .system = File{"password = secret-sys\nparallel = 4\nretry_for = 2h\n"},
     .user = File{"password = secret-user\nretry_for = 30m\n"},
     .password = "secret-user",
     .parallel = 4,
     .retryFor = "30m"},
    {.name = "the environment overrides both files",
     .system = File{"password = secret-sys\nfallback_password = secret-fb\n"},
     .user = File{"password = secret-user\n"},
     .envPassword = "secret-env",
     .password = "secret-env",
     .fallbackPassword = "secret-fb"},
    {.name = "a file others can read that holds a password is used, with a warning",
     .user = File{"password = secret-user\n", 0644},
     .password = "secret-user",
     .warnings = {"USER: contém senha e outros usuários podem lê-lo"}},
    {.name = "a file others can read without a password is fine",
     .system = File{"parallel = 3\n", 0644},
     .parallel = 3},
    {.name = "a malformed line is named by file and line and the rest is read",
     .system = File{"password = secret-sys\n\n[orvante]\npassword secret-typed\nparallel = 2\n"},
     .password = "secret-sys",
     .parallel = 2,
     .warnings = {"SYSTEM:3: linha fora do formato \"chave = valor\"", "SYSTEM:4: linha fora do formato"}},
    {.name = "an unknown key is named",
     .user = File{"pasword = secret-typo\n"},
     .warnings = {"USER:1: configuração desconhecida \"pasword\""}},
    {.name = "bad numbers and durations keep the earlier value",
     .system = File{"history_keep_days = 30\nparallel = 2\nretry_for = 2h\n"},
     .user = File{"history_keep_days = a month\nparallel = 0\nretry_for = 2 hours\n"},
     .historyKeepDays = 30,
     .parallel = 2,
     .retryFor = "2h",
     .warnings = {"USER:1: history_keep_days deve ser um número inteiro", "USER:2: parallel deve ser um número inteiro",
                  "USER:3: retry_for deve ser uma duração"}},
    {.name = "a file edited on Windows: byte-order mark, CRLF, blanks and upper-case keys",
     .system = File{"\xEF\xBB\xBF# comment\r\n  PASSWORD\t=  secret with blanks inside  \r\n\r\nretry_for=0\r\n"},
     .password = "secret with blanks inside"},
    {.name = "a password may be empty, and may hold '#' and '='",
     .system = File{"password = secret#1=2\nfallback_password =\n"},
     .password = "secret#1=2",
     .fallbackPassword = ""},
    {.name = "a file of garbage gives a bounded list of warnings",
     .user = File{repeated("x\n", 15)},
     .warnings = {"USER:1: linha fora", "USER:2", "USER:3", "USER:4", "USER:5", "USER:6", "USER:7", "USER:8", "USER:9",
                  "USER:10: linha fora", "USER: mais 5 linhas que não puderam ser lidas"}},
};

void writeFile(const fs::path& path, const File& file)
{
    // Writes in binary so a BOM and CRLF reach the loader unchanged, and chmod sets the mode
    // exactly whatever the umask is.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << file.text;
    ASSERT_EQ(::chmod(path.c_str(), file.mode), 0);
}

// Replaces only the first occurrence, which is enough since each warning names one file once.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    if (const auto at = text.find(from); at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

class SettingsFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp fills in the X's in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/orvante-settings.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        // Both paths sit under the temporary root, so the machine's real settings files are never
        // read.
        sources_.systemFile = root_ / "etc/orvante/orvante.conf";
        sources_.userFile = root_ / "home/.config/orvante/orvante.conf";
    }
    void TearDown() override { fs::remove_all(root_); }

    Loaded loadWith(const char* envPassword)
    {
        // A nullptr unsets ORVANTE_PASSWORD. The other two variables are always unset, so only the
        // given password comes from the environment, and all three come back when the scope ends.
        ScopedEnv password("ORVANTE_PASSWORD", envPassword);
        ScopedEnv fallback("ORVANTE_FALLBACK_PASSWORD", nullptr);
        ScopedEnv history("ORVANTE_HISTORY", nullptr);
        return orv::settings::load(sources_);
    }

    fs::path root_;
    Sources sources_;
};

TEST_F(SettingsFiles, SystemThenUserThenEnvironment)
{
    // All cases share one directory. Both trees are removed first so a case never sees files
    // written by the one before.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root_ / "etc");
        fs::remove_all(root_ / "home");
        if (c.system)
            writeFile(sources_.systemFile, *c.system);
        if (c.user)
            writeFile(sources_.userFile, *c.user);

        const Loaded loaded = loadWith(c.envPassword.value_or(nullptr));

        EXPECT_EQ(loaded.settings.password, c.password);
        EXPECT_EQ(loaded.settings.fallbackPassword, c.fallbackPassword);
        EXPECT_EQ(loaded.settings.historyKeepDays, c.historyKeepDays);
        EXPECT_EQ(loaded.settings.parallel, c.parallel);
        EXPECT_EQ(loaded.settings.retryFor, c.retryFor);
        // A wrong warning count stops the whole loop, since later cases would only repeat the
        // failure.
        ASSERT_EQ(loaded.warnings.size(), c.warnings.size());
        for (std::size_t i = 0; i < c.warnings.size(); ++i) {
            const std::string expected = replaced(replaced(c.warnings[i], "SYSTEM", sources_.systemFile),
                                                  "USER", sources_.userFile);
            // rfind at 0 tests for a prefix. With fifteen garbage lines, ten warnings name their
            // lines and an eleventh counts the other five.
            EXPECT_EQ(loaded.warnings[i].rfind(expected, 0), 0u) << loaded.warnings[i];
        }
        // Every warning is checked, including those matched only by a short prefix.
        for (const std::string& warning : loaded.warnings)
            EXPECT_EQ(warning.find("secret"), std::string::npos) << warning;
    }
}

TEST_F(SettingsFiles, EveryKeyIsRead)
{
    // HOME is fixed so "~/ca.pem" expands to the path checked below.
    ScopedEnv home("HOME", "/home/shop");
    writeFile(sources_.systemFile, {"password = a\nfallback_password = b\nhistory_path = /var/lib/orvante/h.sqlite\n"
                                    "history_keep_days = 90\nretry_for = 1h30m\nparallel = 8\ncompression = yes\n"
                                    "tls = required\ntls_ca_file = ~/ca.pem\n"});
    const Settings s = loadWith(nullptr).settings;
    EXPECT_EQ(s.password, "a");
    EXPECT_EQ(s.fallbackPassword, "b");
    EXPECT_EQ(s.historyPath, "/var/lib/orvante/h.sqlite");
    EXPECT_EQ(s.historyKeepDays, 90);
    EXPECT_EQ(s.retryFor, "1h30m");
    EXPECT_EQ(s.parallel, 8);
    EXPECT_TRUE(s.compression);
    EXPECT_EQ(s.tls, TlsMode::Required);
    EXPECT_EQ(s.tlsCaFile, "/home/shop/ca.pem");
}

TEST_F(SettingsFiles, WordsThatAreNotAllowedKeepTheDefaults)
{
    // Each line holds a word outside the allowed set or a relative path, so each is refused with a
    // warning that names its line, and the default stays.
    writeFile(sources_.userFile, {"compression = maybe\ntls = always\nhistory_path = relative/h.sqlite\n"
                                  "tls_ca_file = ca.pem\n"});
    const Loaded loaded = loadWith(nullptr);
    EXPECT_FALSE(loaded.settings.compression);
    EXPECT_EQ(loaded.settings.tls, TlsMode::Preferred);
    EXPECT_EQ(loaded.settings.historyPath, orv::settings::standardHistoryPath());
    EXPECT_EQ(loaded.settings.tlsCaFile, "");
    ASSERT_EQ(loaded.warnings.size(), 4u);
    EXPECT_NE(loaded.warnings[0].find(":1: compression deve ser yes ou no"), std::string::npos);
    EXPECT_NE(loaded.warnings[1].find(":2: tls deve ser off, preferred ou required"), std::string::npos);
    EXPECT_NE(loaded.warnings[2].find(":3: history_path deve ser um caminho absoluto"), std::string::npos);
    EXPECT_NE(loaded.warnings[3].find(":4: tls_ca_file deve ser um caminho absoluto"), std::string::npos);
}

// A folder or a FIFO where the file should be: one warning, the defaults, and no hang.
TEST_F(SettingsFiles, SomethingElseInTheFilesPlaceIsSkipped)
{
    // A directory stands at the system path and a FIFO at the user path. Opening a FIFO without a
    // writer blocks, so the loader must refuse it by file type.
    fs::create_directories(sources_.systemFile);
    fs::create_directories(fs::path(sources_.userFile).parent_path());
    ASSERT_EQ(::mkfifo(sources_.userFile.c_str(), 0600), 0);
    const Loaded loaded = loadWith(nullptr);
    EXPECT_EQ(loaded.settings.password, Settings{}.password);
    ASSERT_EQ(loaded.warnings.size(), 2u);
    EXPECT_EQ(loaded.warnings[0], sources_.systemFile + ": não é um arquivo comum; suas configurações não foram usadas");
    EXPECT_EQ(loaded.warnings[1], sources_.userFile + ": não é um arquivo comum; suas configurações não foram usadas");
}

TEST_F(SettingsFiles, AFileTooLargeIsSkipped)
{
    // The password line is followed by 2 << 20, that is 2097152, '#' characters. The file is
    // refused whole, so even its valid first line is not used.
    writeFile(sources_.userFile, {"password = secret\n" + std::string(2 << 20, '#')});
    const Loaded loaded = loadWith(nullptr);
    EXPECT_EQ(loaded.settings.password, Settings{}.password);
    ASSERT_EQ(loaded.warnings.size(), 1u);
    EXPECT_NE(loaded.warnings[0].find("grande demais para um arquivo de configurações"), std::string::npos);
}

}  // namespace
