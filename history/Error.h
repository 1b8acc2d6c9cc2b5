#pragma once

#include <stdexcept>
#include <string>

namespace orv::history {

// A failure of the history file, with SQLite's own result code and text (or the system's, for the
// file's folder).
class Error : public std::runtime_error {
public:
    Error(int code, const std::string& text);

    int code() const noexcept { return code_; }  // SQLite's extended result code
    // The file is not a database or is damaged: it is moved aside and a new one started.
    bool corrupt() const noexcept;

private:
    int code_;
};

}  // namespace orv::history
