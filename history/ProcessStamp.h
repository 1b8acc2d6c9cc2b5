#pragma once

#include <cstdint>
#include <string>

namespace orv::history {

// Which process wrote a run, so that a run nobody ended can be told apart from one still going:
// the process id alone is reused, so the boot and the process's start time go with it.
struct ProcessStamp {
    std::int64_t pid = 0;
    std::string bootId;             // /proc/sys/kernel/random/boot_id
    std::int64_t startTicks = 0;    // the process's start, in clock ticks after boot

    static ProcessStamp current();
    // True while that very process still runs on this boot of this machine.
    bool alive() const;
};

std::string machineName();

}  // namespace orv::history
