#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "load/LoadRun.h"

namespace orv::cli {

// What `orvante load` was asked to do. Unset values take the settings' defaults.
struct LoadArguments {
    bool help = false;
    bool all = false;
    std::vector<std::string> tills;  // --till, in the order given
    load::LoadOptions options;       // --tables and --full-users
    std::optional<std::chrono::seconds> retryFor;
    bool waitFree = false;
    std::optional<std::size_t> parallel;
    bool operator==(const LoadArguments&) const = default;
};

// A mistake in the arguments; the text says which and how to put it right.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::size_t kMostParallel = 64;

// The arguments after "load". Throws UsageError. "--help" wins over everything else.
LoadArguments parseLoadArguments(const std::vector<std::string>& args);

// --parallel's value, also used for the setting: a whole number from 1 to kMostParallel.
std::optional<std::size_t> parseParallel(const std::string& text);

// `orvante load --help`.
std::string loadHelpText();

}  // namespace orv::cli
