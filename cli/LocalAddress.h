#pragma once

#include <string>

namespace orv::cli {

// The machine's own address as the window finds it (startup::localIpAddress()); empty when there
// is none or the adapters cannot be listed.
std::string localAddress();

}  // namespace orv::cli
