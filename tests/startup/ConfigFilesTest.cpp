// sys.txt and banco.txt: where they are found and how their first line is read.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "startup/ConfigFiles.h"
#include "tests/history/TempFolder.h"

namespace orv::startup {
namespace {

using history::testing::TempFolder;
namespace fs = std::filesystem;

// Parent folders are created first, so a file can go into a folder the test has not made yet, such
// as exe/ or bkp/ below. Binary mode keeps "\r\n" exactly as written, and the temporary stream is
// flushed and closed at the end of the statement, before anything reads the file.
void writeFile(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

struct FirstLineCase {
    const char* name;
    std::string content;
    std::string expected;
};

TEST(ConfigFile, FirstLineIsTakenExactlyAsWritten)
{
    // Only "\n" ends a line; a "\r" directly before it is dropped, but a "\r" anywhere else stays.
    // So "server01\r\nserver02" gives "server01", while "server01\r" gives "server01\r".
    const FirstLineCase cases[] = {
        {"single line", "server01", "server01"},
        {"line feed", "server01\n", "server01"},
        {"several lines", "server01\nserver02\nserver03\n", "server01"},
        {"blanks kept", "  server01 \t \nx", "  server01 \t "},
        {"windows line end", "server01\r\nserver02\r\n", "server01"},
        {"empty file", "", ""},
        {"empty first line", "\nserver02", ""},
        {"carriage return alone is no line end", "server01\rx", "server01\rx"},
        {"carriage return at the end of the file is kept", "server01\r", "server01\r"},
        {"accents", "servidor-são-joão\n", "servidor-são-joão"},
    };
    const TempFolder dir;
    // Every case rewrites the same sys.txt; the ofstream truncates it, so a longer earlier content
    // cannot leak into a shorter case.
    for (const FirstLineCase& c : cases) {
        const std::string path = dir.file("sys.txt");
        writeFile(path, c.content);
        EXPECT_EQ(readFirstLine(path), c.expected) << c.name;
    }
}

TEST(ConfigFile, UnreadableFileIsAnError)
{
    const TempFolder dir;
    // Reading process memory at address 0 fails with an I/O error, even for root.
    const std::string path = dir.file("sys.txt");
    // The link is named sys.txt so that locateConfigFile finds it (checked on the next line),
    // which makes the throw come from the read and not from a missing file.
    fs::create_symlink("/proc/self/mem", path);
    ASSERT_FALSE(locateConfigFile({dir.path().string(), {}}, "sys.txt").empty());
    EXPECT_THROW(readFirstLine(path), ConfigFileError);
}

TEST(ConfigFile, ExecutableFolderComesBeforeTheFallbackFolder)
{
    const TempFolder dir;
    // Neither folder exists yet, so the first lookup finds nothing.
    const ConfigPlaces places{dir.file("exe"), dir.file("bkp")};
    EXPECT_EQ(locateConfigFile(places, "sys.txt"), "");

    writeFile(places.fallbackFolder + "/sys.txt", "b");
    EXPECT_EQ(locateConfigFile(places, "sys.txt"), places.fallbackFolder + "/sys.txt");

    writeFile(places.executableFolder + "/sys.txt", "a");
    EXPECT_EQ(locateConfigFile(places, "sys.txt"), places.executableFolder + "/sys.txt");

    // A folder of that name is not the file.
    fs::create_directories(places.executableFolder + "/banco.txt");
    // The fallback folder has no banco.txt either, so nothing is found.
    EXPECT_EQ(locateConfigFile(places, "banco.txt"), "");
}

}  // namespace
}  // namespace orv::startup
