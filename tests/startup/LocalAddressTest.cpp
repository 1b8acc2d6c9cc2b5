// The machine's own address: the first IPv4 address of an adapter that is up and not a loopback.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <gtest/gtest.h>

#include "startup/LocalAddress.h"

namespace orv::startup {
namespace {

// Each node owns the sockaddr its entry points at, so the whole list lives on the test's stack
// without getifaddrs. Value-initialised, ifa_next and ifa_addr start out null.
struct Adapter {
    ifaddrs entry{};
    sockaddr_in in{};
    sockaddr_in6 in6{};
};

TEST(LocalIp, FirstIpv4OfAnAdapterThatIsUpAndNotLoopback)
{
    // inet_pton writes into the adapter's own sockaddr_in, and ifa_addr is pointed at it.
    auto v4 = [](Adapter& a, const char* name, const char* address, unsigned flags) {
        a.entry.ifa_name = const_cast<char*>(name);
        a.entry.ifa_flags = flags;
        a.in.sin_family = AF_INET;
        inet_pton(AF_INET, address, &a.in.sin_addr);
        a.entry.ifa_addr = reinterpret_cast<sockaddr*>(&a.in);
    };
    // The chain runs lo (loopback), v6 (IPv6 only), down (not up), noAddress (null ifa_addr),
    // first, second. Only the last two qualify, and getting first shows the walk stops at its
    // first match.
    Adapter lo, v6, down, noAddress, first, second;
    v4(lo, "lo", "127.0.0.1", IFF_UP | IFF_LOOPBACK);
    v6.entry.ifa_name = const_cast<char*>("eth0");
    v6.entry.ifa_flags = IFF_UP;
    v6.in6.sin6_family = AF_INET6;
    v6.entry.ifa_addr = reinterpret_cast<sockaddr*>(&v6.in6);
    v4(down, "eth1", "10.0.0.1", 0);
    noAddress.entry.ifa_name = const_cast<char*>("eth2");
    noAddress.entry.ifa_flags = IFF_UP;
    v4(first, "eth3", "192.168.0.10", IFF_UP | IFF_RUNNING);
    v4(second, "eth4", "10.1.1.1", IFF_UP | IFF_RUNNING);
    lo.entry.ifa_next = &v6.entry;
    v6.entry.ifa_next = &down.entry;
    down.entry.ifa_next = &noAddress.entry;
    noAddress.entry.ifa_next = &first.entry;
    first.entry.ifa_next = &second.entry;

    EXPECT_EQ(firstUsableIpv4(&lo.entry), "192.168.0.10");
    lo.entry.ifa_next = &v6.entry;
    // With only the loopback and the IPv6 adapter left, no address qualifies.
    v6.entry.ifa_next = nullptr;
    EXPECT_EQ(firstUsableIpv4(&lo.entry), "");
    EXPECT_EQ(firstUsableIpv4(nullptr), "");
}

}  // namespace
}  // namespace orv::startup
