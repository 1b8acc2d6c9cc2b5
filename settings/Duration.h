#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace orv::settings {

// "90s", "30m", "2h", "1h30m" or "0"; nullopt for anything else. Shared by the settings files and
// the command line's --retry-for, so both accept the same words.
std::optional<std::chrono::seconds> parseDuration(std::string_view text);

}  // namespace orv::settings
