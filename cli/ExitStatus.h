#pragma once

// The command line's exit statuses; each means one thing, and `orvante load --help` lists them.
namespace orv::cli {

enum ExitStatus : int {
    kAllLoaded = 0,
    kBadUsage = 1,          // bad arguments or configuration
    kCentralUnreadable = 2,
    kSomeNotLoaded = 3,     // the summary lists them
};

}  // namespace orv::cli
