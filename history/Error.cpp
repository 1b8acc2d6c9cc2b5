/*
 * Carries SQLite's result code with its message; corrupt compares only the primary byte of the
 * extended code.
 */
#include "history/Error.h"

#include <sqlite3.h>

namespace orv::history {

Error::Error(int code, const std::string& text) : std::runtime_error(text), code_(code) {}

bool Error::corrupt() const noexcept
{
    const int primary = code_ & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

}  // namespace orv::history
