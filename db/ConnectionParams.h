#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::db {

// A connection's settings as "Name=Value" lines. Names compare without regard to case and the
// first line that names a setting counts.
class ConnectionParams {
public:
    ConnectionParams() = default;
    ConnectionParams(std::initializer_list<std::string> lines) : lines_(lines) {}

    void clear() { lines_.clear(); }
    void add(std::string line) { lines_.push_back(std::move(line)); }
    const std::vector<std::string>& lines() const noexcept { return lines_; }

    // The value of the first line naming `name`, if any.
    std::optional<std::string> value(std::string_view name) const;

private:
    std::vector<std::string> lines_;
};

}  // namespace orv::db
