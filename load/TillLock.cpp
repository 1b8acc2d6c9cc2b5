#include "load/TillLock.h"

#include <string>

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"

namespace orv::load {

namespace {

// The name is built on the server from the session's own database, so it never needs quoting.
constexpr std::string_view kLockName = "concat('orvante-carga-', database())";

long long selectNumber(db::Connection& till, const std::string& expression) {
    db::Query query(till);
    query.addSql("select " + expression + " as n");
    query.open();
    return query.fieldInt("n");
}

}  // namespace

TillLock::~TillLock() {
    if (!held()) return;
    try {
        selectNumber(till_, "release_lock(" + std::string(kLockName) + ")");
    } catch (const db::Error&) {
        // A session that cannot release it is gone, and the server released it with the session.
    }
}

bool TillLock::acquire(std::chrono::seconds wait) {
    if (held()) return true;
    session_ = 0;
    // NULL (the wait was killed) counts as not taken.
    const bool taken =
        selectNumber(till_, "get_lock(" + std::string(kLockName) + ", " + std::to_string(wait.count()) + ")") == 1;
    if (taken) session_ = till_.sessionNumber();
    return taken;
}

bool TillLock::held() const noexcept {
    return session_ != 0 && till_.sessionNumber() == session_;
}

bool holdsTillLock(db::Connection& till) {
    return selectNumber(till, "is_used_lock(" + std::string(kLockName) + ") <=> connection_id()") == 1;
}

}  // namespace orv::load
