/*
 * Looks up a setting by scanning the lines in order, skipping lines without '=' and returning the
 * value of the first match.
 */
#include "db/ConnectionParams.h"

#include "db/Ascii.h"

namespace orv::db {

std::optional<std::string> ConnectionParams::value(std::string_view name) const {
    for (const auto& line : lines_) {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        // Only the name is trimmed and compared; the value after '=' is returned exactly as
        // written.
        if (equalsNoCase(trimBlanks(std::string_view(line).substr(0, eq)), name))
            return line.substr(eq + 1);
    }
    return std::nullopt;
}

}  // namespace orv::db
