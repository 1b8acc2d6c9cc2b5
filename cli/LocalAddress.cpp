/*
 * Calls startup::localIpAddress, returning an empty string if it throws std::runtime_error.
 */
#include "cli/LocalAddress.h"

#include <stdexcept>

#include "startup/LocalAddress.h"

namespace orv::cli {

std::string localAddress() {
    try {
        return startup::localIpAddress();
    } catch (const std::runtime_error&) {
        return {};
    }
}

}  // namespace orv::cli
