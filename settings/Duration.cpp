#include "settings/Duration.h"

#include <cctype>
#include <limits>

namespace orv::settings {

std::optional<std::chrono::seconds> parseDuration(std::string_view text)
{
    if (text == "0")
        return std::chrono::seconds{0};
    if (text.empty())
        return std::nullopt;

    // A week in seconds fits many times over; the cap only keeps the sum from overflowing.
    constexpr long long kLimit = std::numeric_limits<int>::max();
    long long total = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        long long number = 0;
        const std::size_t digitsStart = i;
        for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
            number = number * 10 + (text[i] - '0');
            if (number > kLimit)
                return std::nullopt;
        }
        if (i == digitsStart || i == text.size())
            return std::nullopt;  // a unit without a number, or a number without a unit
        switch (text[i++]) {
        case 's': total += number; break;
        case 'm': total += number * 60; break;
        case 'h': total += number * 3600; break;
        default: return std::nullopt;
        }
        if (total > kLimit)
            return std::nullopt;
    }
    return std::chrono::seconds{total};
}

}  // namespace orv::settings
