#pragma once

#include <QString>

struct ifaddrs;

namespace orv::app {

// The machine's own address in dotted-decimal form: the first IPv4 address of an adapter that is
// up and not a loopback, in the order the system lists them; empty when there is none. Throws
// std::runtime_error when the system cannot list its adapters.
QString localIpAddress();

// The same choice over a given adapter list.
QString firstUsableIpv4(const ifaddrs* adapters);

}  // namespace orv::app
