#include "history/ProcessStamp.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace orv::history {

namespace {

std::string currentBootId()
{
    std::ifstream file("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(file, id);
    return id;
}

// Field 22 of /proc/PID/stat; 0 when the process is gone. The command name (field 2) is in
// parentheses and may hold blanks, so the fields are counted after its closing one.
std::int64_t startTicksOf(std::int64_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(file, stat))
        return 0;
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    for (int i = 3; i <= 22; ++i)
        if (!(fields >> field))
            return 0;
    try {
        return std::stoll(field);
    } catch (...) {
        return 0;
    }
}

}  // namespace

ProcessStamp ProcessStamp::current()
{
    const std::int64_t pid = ::getpid();
    return {pid, currentBootId(), startTicksOf(pid)};
}

bool ProcessStamp::alive() const
{
    if (pid <= 0 || bootId.empty() || bootId != currentBootId())
        return false;
    return startTicks != 0 && startTicks == startTicksOf(pid);
}

std::string machineName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

}  // namespace orv::history
