#pragma once

#include <cstddef>
#include <ostream>
#include <stop_token>
#include <string>
#include <vector>

#include "cli/CentralConfig.h"
#include "cli/ProgressPrinter.h"
#include "load/UnattendedRun.h"
#include "settings/Settings.h"

namespace orv::cli {

// Everything `orvante load` takes from outside its arguments, so a test can give its own.
struct LoadEnvironment {
    ConfigPlaces places = ConfigPlaces::standard();
    settings::Sources settings = settings::Sources::standard();
    std::string localAddress;
    TerminalSize terminal;  // zero when standard output is not a terminal
    std::ostream* out = nullptr;
    std::ostream* err = nullptr;
    std::stop_token stop;
    // The waits between attempts; the retry time itself comes from the arguments or settings.
    load::RetryPolicy waits;
};

// `orvante load ARGS...`: the exit status (ExitStatus).
int runLoad(const std::vector<std::string>& args, const LoadEnvironment& environment);

}  // namespace orv::cli
