/*
 * Finds the machine's first usable IPv4 address. localIpAddress gets the adapter list from
 * getifaddrs and owns it until it returns. It hands the list to firstUsableIpv4, which walks the
 * linked list and formats the first match.
 */
#include "startup/LocalAddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace orv::startup {

std::string firstUsableIpv4(const ifaddrs* adapters) {
    for (const ifaddrs* a = adapters; a != nullptr; a = a->ifa_next) {
        // Entries with no address are skipped before their family is read.
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
        if ((a->ifa_flags & IFF_UP) == 0 || (a->ifa_flags & IFF_LOOPBACK) != 0) continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        char text[INET_ADDRSTRLEN] = {};
        // An address inet_ntop cannot format is passed over and the search goes on with the next
        // adapter.
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr) return text;
    }
    return {};
}

std::string localIpAddress() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        // errno is saved before the message is built, since building it could change errno.
        const int error = errno;
        throw std::runtime_error(std::string("Não foi possível obter o endereço IP local: ") + std::strerror(error));
    }
    // Frees the list on every path, after the result has been copied into a std::string.
    const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(list, &freeifaddrs);
    return firstUsableIpv4(list);
}

}  // namespace orv::startup
