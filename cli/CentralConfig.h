#pragma once

#include <string>

#include "startup/ConfigFiles.h"

// Where the command line finds the central server: the window's sys.txt and banco.txt, looked up
// and read as the window does.
namespace orv::cli {

using startup::ConfigFileError;
using startup::ConfigPlaces;

struct CentralServer {
    std::string host = "localhost";  // sys.txt's first line
    std::string database = "varzelo";  // banco.txt's first line; read only when sys.txt was found
};

// Throws ConfigFileError.
CentralServer readCentralServer(const ConfigPlaces& places);

}  // namespace orv::cli
