#pragma once

#include <stdexcept>
#include <string>

namespace orv::db {

// What the caller can do about a failure: a connection error means the server could not be
// reached, refused the login or went away (reconnect or give up on that server); a statement
// error means the server is there and refused one statement; a usage error is a fault in the
// caller (unknown field or parameter name, row index out of range).
enum class ErrorKind { Connection, Statement, Usage };

// The one error type of the data layer. The message is the server's or client library's own
// text; it never contains a password.
class Error : public std::runtime_error {
public:
    Error(ErrorKind kind, unsigned code, std::string sqlstate, const std::string& message);

    ErrorKind kind() const noexcept { return kind_; }
    unsigned code() const noexcept { return code_; }          // server or client error number, 0 if none
    const std::string& sqlstate() const noexcept { return sqlstate_; }
    bool isConnectionError() const noexcept { return kind_ == ErrorKind::Connection; }

private:
    ErrorKind kind_;
    unsigned code_;
    std::string sqlstate_;
};

}  // namespace orv::db
