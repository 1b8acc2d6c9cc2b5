/*
 * Keeps the kind, error number and SQLSTATE beside the message held by std::runtime_error.
 */
#include "db/Error.h"

#include <utility>

namespace orv::db {

Error::Error(ErrorKind kind, unsigned code, std::string sqlstate, const std::string& message)
    : std::runtime_error(message), kind_(kind), code_(code), sqlstate_(std::move(sqlstate)) {}

}  // namespace orv::db
