#pragma once

#include <stdexcept>
#include <string>

// Where the command line finds the central server: the window's sys.txt and banco.txt, looked up
// the same way (beside the executable, then /etc/orvante), read the same way (the first line
// exactly as written).
namespace orv::cli {

struct ConfigPlaces {
    std::string executableFolder;
    std::string fallbackFolder;

    // The running executable's folder (or ORVANTE_CONFIG_DIR when set), then /etc/orvante.
    static ConfigPlaces standard();
};

// A configuration file that exists but cannot be read.
class ConfigFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CentralServer {
    std::string host = "localhost";  // sys.txt's first line
    std::string database = "varzelo";  // banco.txt's first line; read only when sys.txt was found
};

// Throws ConfigFileError.
CentralServer readCentralServer(const ConfigPlaces& places);

}  // namespace orv::cli
