#pragma once

#include <stdexcept>
#include <string>

// sys.txt and banco.txt, which name the central server and its database: where they are looked
// for and how their first line is read, the same for the window and the command line.
namespace orv::startup {

// Where the files are looked for, in this order.
struct ConfigPlaces {
    std::string executableFolder;
    std::string fallbackFolder;

    // Beside the running executable, then "c:\bkp" on Windows or /etc/orvante elsewhere. A
    // non-empty ORVANTE_CONFIG_DIR takes the executable's place, so a second setup (the demo's)
    // never touches the files a shop keeps beside the program.
    static ConfigPlaces standard();
};

// A configuration file that exists but cannot be read.
class ConfigFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The path of `fileName` in the first place that has it as a file, or an empty text.
std::string locateConfigFile(const ConfigPlaces& places, const std::string& fileName);

// The file's first line exactly as written (leading and trailing blanks kept), without its line
// end "\n" or "\r\n"; an empty file gives the empty text. Throws ConfigFileError.
std::string readFirstLine(const std::string& path);

}  // namespace orv::startup
