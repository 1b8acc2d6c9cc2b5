#pragma once

#include <string>
#include <vector>

#include "settings/Settings.h"

namespace orv::settings {

// How reading one settings file went.
struct FileReading {
    enum class State { Missing, Read, Unreadable };
    State state = State::Missing;
    bool permissionDenied = false;  // Unreadable because the file is not the reader's to read
    std::string problem;            // Unreadable: a line for the operator, naming the file
};

// Applies the "key = value" lines of one file over `settings`. A line it cannot use leaves that
// setting as it was and adds a warning naming the file and line; a file others can read while it
// sets a password adds a warning too. Never throws, and never puts a value of a password into a
// warning.
FileReading readSettingsFile(const std::string& path, Settings& settings, std::vector<std::string>& warnings);

}  // namespace orv::settings
