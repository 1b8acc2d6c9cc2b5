#pragma once

#include <QString>

#include <stdexcept>

namespace orv::app {

// Where sys.txt and banco.txt are looked for, in this order.
struct ConfigPlaces {
    QString executableFolder;
    QString fallbackFolder;

    // Beside the running executable, then "c:\bkp" on Windows or /etc/orvante elsewhere. A
    // non-empty ORVANTE_CONFIG_DIR takes the executable's place, so a second setup (the demo's)
    // never touches the files a shop keeps beside the program.
    static ConfigPlaces standard();
};

// A configuration file that exists but cannot be read.
class ConfigFileError : public std::runtime_error {
public:
    explicit ConfigFileError(const QString& message);
    QString message() const { return QString::fromStdString(what()); }
};

// The path of `fileName` in the first place that has it as a file, or an empty text.
QString locateConfigFile(const ConfigPlaces& places, const QString& fileName);

// The file's first line exactly as written (leading and trailing blanks kept), without its line
// end "\n" or "\r\n"; an empty file gives the empty text. Throws ConfigFileError.
QString readFirstLine(const QString& path);

}  // namespace orv::app
