#pragma once

#include <compare>

namespace orv::db {

// A calendar date and time as the server stores it. The default is day zero of the date-time
// type the tills' software was written for, 30 December 1899, which stands for NULL dates.
struct DateTime {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;

    auto operator<=>(const DateTime&) const = default;
};

}  // namespace orv::db
