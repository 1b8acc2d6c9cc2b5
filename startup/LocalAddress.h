#pragma once

#include <string>

struct ifaddrs;

// The machine's own address, whose row the grid leaves out and the runs skip.
namespace orv::startup {

// The first IPv4 address of an adapter that is up and not a loopback, in the order the system
// lists them, in dotted-decimal form; empty when there is none. Throws std::runtime_error when
// the system cannot list its adapters.
std::string localIpAddress();

// The same choice over a given adapter list.
std::string firstUsableIpv4(const ifaddrs* adapters);

}  // namespace orv::startup
