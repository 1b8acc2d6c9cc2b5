/*
 * Reads sys.txt's first line as the central host and, only when sys.txt is found, banco.txt's
 * first line as the database; a missing file keeps the struct's defaults.
 */
#include "cli/CentralConfig.h"

namespace orv::cli {

CentralServer readCentralServer(const ConfigPlaces& places) {
    CentralServer server;
    const std::string sys = startup::locateConfigFile(places, "sys.txt");
    if (sys.empty()) return server;
    server.host = startup::readFirstLine(sys);
    const std::string banco = startup::locateConfigFile(places, "banco.txt");
    if (!banco.empty()) server.database = startup::readFirstLine(banco);
    return server;
}

}  // namespace orv::cli
