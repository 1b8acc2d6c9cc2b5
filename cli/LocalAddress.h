#pragma once

#include <string>

namespace orv::cli {

// The machine's own address as the window finds it: the first IPv4 address of an adapter that
// is up and not a loopback, in dotted-decimal form; empty when there is none or the adapters
// cannot be listed.
std::string localAddress();

}  // namespace orv::cli
