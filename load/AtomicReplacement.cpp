#include "load/AtomicReplacement.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <utility>

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "load/TillLock.h"
#include "load/TillTableInfo.h"
#include "load/Transfers.h"

namespace orv::load {

namespace {

// ER_LOCK_WAIT_TIMEOUT: also what a RENAME gets when a table lock is not granted in time.
constexpr unsigned kLockWaitTimeout = 1205;
// CR_SERVER_LOST
constexpr unsigned kServerLost = 2013;

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        if (!text.empty()) text += ", ";
        text += name;
    }
    return text;
}

// The session's lock wait, short for the swap and back to the server's default after it.
class ShortLockWait {
public:
    ShortLockWait(db::Connection& till, std::chrono::seconds wait) : till_(till) {
        till_.execute("set session lock_wait_timeout = " + std::to_string(wait.count()));
    }
    ShortLockWait(const ShortLockWait&) = delete;
    ShortLockWait& operator=(const ShortLockWait&) = delete;
    ~ShortLockWait() {
        if (!till_.connected()) return;
        try {
            till_.execute("set session lock_wait_timeout = default");
        } catch (const db::Error&) {
        }
    }

private:
    db::Connection& till_;
};

// Leftovers of a load that was killed between creating a staging table and dropping the retired
// one. A retired table whose own table is missing holds the till's content and goes back. A
// leftover that a till session still holds stays for the next load, rather than hold this one.
// Only a session holding the till's lock may tell a leftover from the live staging of a load that
// another machine is running.
void removeLeftovers(db::Connection& till, const TillTables& tables, std::chrono::seconds lockWait) {
    std::vector<std::string> drop;
    std::vector<std::string> putBack;
    for (const TillTable& t : tables.all()) {
        const std::string_view name = t.name;
        if (name.starts_with(kStagingPrefix)) {
            drop.push_back(t.name);
        } else if (name.starts_with(kRetiredPrefix)) {
            const std::string_view original = name.substr(kRetiredPrefix.size());
            if (tables.find(original)) {
                drop.push_back(t.name);
            } else {
                putBack.push_back(t.name + " to " + std::string(original));
            }
        }
    }
    if (drop.empty() && putBack.empty()) return;
    if (!holdsTillLock(till)) return;
    ShortLockWait shortWait(till, lockWait);
    try {
        if (!putBack.empty()) till.execute("rename table " + joined(putBack));
        if (!drop.empty()) till.execute("drop table if exists " + joined(drop));
    } catch (const db::Error& error) {
        if (error.kind() != db::ErrorKind::Statement) throw;
    }
}

struct Member {
    std::string table;
    std::string target;
    ReplacementWay way = ReplacementWay::Swap;
    bool cleared = false;
    bool finished = false;
};

// The tables of one replaceTogether (or writeInPlace) call, which change on the till together
// once every member has finished.
class Group {
public:
    Group(db::Connection& till, std::vector<Member> members, RecordFeedback* feedback,
          const SwapWait& wait)
        : till_(till), members_(std::move(members)), feedback_(feedback), wait_(wait) {
        if (feedback_ && any(ReplacementWay::Direct)) feedback_->setCaptionPrefix(std::string(kDirectCaptionPrefix));
    }

    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;

    ~Group() {
        if (feedback_) feedback_->setCaptionPrefix({});
        if (!done_) abandon();
    }

    const std::string& target(std::size_t i) const { return members_[i].target; }
    std::string way(std::size_t i) const {
        if (writtenInPlace_) return "insert-else-update";
        switch (members_[i].way) {
        case ReplacementWay::Swap: return "staging+rename";
        case ReplacementWay::Transaction: return "transaction";
        case ReplacementWay::Direct: return "direct";
        }
        return {};
    }
    // Rows written into the tables themselves, the others kept.
    void markWrittenInPlace() { writtenInPlace_ = true; }

    // A staging is dropped and a transaction rolled back (by the server, when it ended the
    // transaction or the session); only a table replaced directly shows what was written.
    bool abandonKeepsOldRows(std::size_t i) const {
        return !done_ && members_[i].way != ReplacementWay::Direct;
    }

    void clear(std::size_t i) {
        Member& m = members_[i];
        if (m.cleared) return;
        if (!prepared_) {
            prepared_ = true;
            // Every table definition first: a CREATE TABLE would commit an open transaction.
            createStagings();
            if (any(ReplacementWay::Transaction)) beginTransaction();
        }
        if (m.way == ReplacementWay::Transaction) deleteAll(m.table);
        if (m.way == ReplacementWay::Direct) till_.execute("truncate table " + m.table);
        m.cleared = true;
    }

    void finish(std::size_t i) {
        members_[i].finished = true;
        if (std::all_of(members_.begin(), members_.end(), [](const Member& m) { return m.finished; })) {
            if (transactionSession_ != 0) commit();
            swapIn();
            dropStagings();
            done_ = true;
        }
    }

    // Rows written in place on InnoDB tables go in one transaction from the start.
    void beginTransaction() {
        till_.execute("start transaction");
        transactionSession_ = till_.sessionNumber();
    }

    bool any(ReplacementWay way) const {
        return std::any_of(members_.begin(), members_.end(), [&](const Member& m) { return m.way == way; });
    }

private:
    void createStagings() {
        for (const Member& m : members_) {
            if (m.way != ReplacementWay::Swap) continue;
            till_.execute("create table " + m.target + " like " + m.table);
            stagings_.push_back(m.target);
        }
    }

    // A truncate would refuse a table that others reference, and a delete with the checks on
    // would refuse it too or cascade into the referencing rows; like the truncate of old, the
    // delete leaves the referencing rows alone. The checks are back on for the inserts.
    void deleteAll(const std::string& table) {
        till_.execute("set @orvante_fk = @@foreign_key_checks, foreign_key_checks = 0");
        try {
            till_.execute("delete from " + table);
        } catch (const db::Error& error) {
            if (error.kind() != db::ErrorKind::Connection) till_.execute("set foreign_key_checks = @orvante_fk");
            throw;
        }
        till_.execute("set foreign_key_checks = @orvante_fk");
    }

    std::vector<std::string> tablesOf(ReplacementWay way) const {
        std::vector<std::string> names;
        for (const Member& m : members_) {
            if (m.way == way) names.push_back(m.table);
        }
        return names;
    }

    // A session lost on the way (the data layer connects again by itself) or a transaction the
    // server rolled back (a deadlock) would commit only what followed; neither may pass.
    void commit() {
        const bool open = till_.sessionNumber() == transactionSession_ && till_.transactionActive();
        if (!open) {
            throw db::Error(db::ErrorKind::Connection, kServerLost, "HY000",
                            "A transação da carga de " + joined(tablesOf(ReplacementWay::Transaction)) +
                                " foi perdida no caixa; o caixa mantém o conteúdo anterior dessas tabelas");
        }
        till_.execute("commit");
        transactionSession_ = 0;
    }

    // One RENAME TABLE swaps every cleared staging in at once. A till session that holds one of
    // the tables (a reader in a long transaction) makes the RENAME wait, and the till's other
    // readers queue behind it; so each attempt waits briefly.
    void swapIn() {
        std::vector<std::string> swapped;
        std::string renames;
        for (const Member& m : members_) {
            if (m.way != ReplacementWay::Swap || !m.cleared) continue;
            if (!renames.empty()) renames += ", ";
            renames += m.table + " to " + retiredName(m.table) + ", " + m.target + " to " + m.table;
            swapped.push_back(m.table);
        }
        if (swapped.empty()) return;

        ShortLockWait shortWait(till_, wait_.lockWait);
        for (int attempt = 1;; ++attempt) {
            try {
                till_.execute("rename table " + renames);
                break;
            } catch (const db::Error& error) {
                if (error.code() != kLockWaitTimeout) throw;
                if (attempt >= wait_.attempts)
                    throw db::Error(db::ErrorKind::Statement, kLockWaitTimeout, error.sqlstate(), busyText(swapped));
            }
            std::this_thread::sleep_for(wait_.pause);
        }
        std::erase_if(stagings_, [&](const std::string& staging) {
            return std::any_of(members_.begin(), members_.end(),
                               [&](const Member& m) { return m.cleared && m.target == staging; });
        });

        // The new content is in place whatever happens now: a retired table still held by a
        // reader stays until the next load removes it.
        std::vector<std::string> retired;
        for (const std::string& table : swapped) retired.push_back(retiredName(table));
        try {
            till_.execute("drop table " + joined(retired));
        } catch (const db::Error&) {
        }
    }

    std::string busyText(const std::vector<std::string>& tables) const {
        const bool one = tables.size() == 1;
        return std::string(one ? "A tabela " : "As tabelas ") + joined(tables) +
               (one ? " está em uso no caixa e não pôde ser substituída" : " estão em uso no caixa e não puderam ser substituídas") +
               " (" + std::to_string(wait_.attempts) + " tentativas de " + std::to_string(wait_.lockWait.count()) +
               " s); o caixa mantém o conteúdo anterior";
    }

    void dropStagings() {
        if (stagings_.empty()) return;
        till_.execute("drop table if exists " + joined(stagings_));
        stagings_.clear();
    }

    // A failure or a stop: the transaction goes back and the stagings go. A session that is gone
    // took its transaction with it, and its stagings are dropped at the next load.
    void abandon() noexcept {
        if (!till_.connected()) return;
        try {
            if (transactionSession_ != 0 && transactionSession_ == till_.sessionNumber()) till_.execute("rollback");
        } catch (...) {
        }
        try {
            dropStagings();
        } catch (...) {
        }
    }

    db::Connection& till_;
    std::vector<Member> members_;
    RecordFeedback* feedback_;
    SwapWait wait_;
    bool prepared_ = false;
    std::uint64_t transactionSession_ = 0;  // the session whose transaction is open, else 0
    std::vector<std::string> stagings_;     // created and not yet swapped in or dropped
    bool done_ = false;
    bool writtenInPlace_ = false;
};

class GroupMember final : public TableReplacement {
public:
    GroupMember(std::shared_ptr<Group> group, std::size_t index) : group_(std::move(group)), index_(index) {}
    const std::string& target() const override { return group_->target(index_); }
    void clear() override { group_->clear(index_); }
    void finish() override { group_->finish(index_); }
    bool abandonKeepsOldRows() const override { return group_->abandonKeepsOldRows(index_); }
    std::string way() const override { return group_->way(index_); }

private:
    std::shared_ptr<Group> group_;
    std::size_t index_;
};

TableReplacements membersOf(const std::shared_ptr<Group>& group, std::size_t count) {
    TableReplacements result;
    for (std::size_t i = 0; i < count; ++i) result.push_back(std::make_unique<GroupMember>(group, i));
    return result;
}

}  // namespace

ReplacementWay chooseWay(const TillTable& table) {
    if (!table.hasTriggers && !table.hasForeignKeys && !table.versioned) return ReplacementWay::Swap;
    return table.transactional() ? ReplacementWay::Transaction : ReplacementWay::Direct;
}

AtomicReplacement::AtomicReplacement(RecordFeedback* feedback, SwapWait wait) : feedback_(feedback), wait_(wait) {}

std::unique_ptr<TableReplacement> AtomicReplacement::replace(db::Connection& till, std::string_view table) {
    const std::string_view tables[] = {table};
    return std::move(replaceTogether(till, tables).front());
}

TableReplacements AtomicReplacement::replaceTogether(db::Connection& till, std::span<const std::string_view> tables) {
    const TillTables facts = TillTables::read(till);
    removeLeftovers(till, facts, wait_.lockWait);
    // One way for the whole group, so that no member changes before the others have succeeded: a
    // RENAME would commit the transaction of the others, and a commit cannot wait for a RENAME.
    // Swapped together when every member can be (a table the till lacks goes the swap's way, whose
    // CREATE TABLE ... LIKE names it); else in one transaction when every table is InnoDB; else
    // directly, the last resort, which the record label shows.
    std::vector<const TillTable*> found;
    for (std::string_view table : tables) found.push_back(facts.find(table));
    ReplacementWay way = ReplacementWay::Swap;
    for (const TillTable* t : found) {
        if (t && chooseWay(*t) != ReplacementWay::Swap) way = ReplacementWay::Transaction;
    }
    if (way == ReplacementWay::Transaction &&
        !std::all_of(found.begin(), found.end(), [](const TillTable* t) { return t && t->transactional(); }))
        way = ReplacementWay::Direct;
    std::vector<Member> members;
    for (std::string_view table : tables) {
        members.push_back({std::string(table), way == ReplacementWay::Swap ? stagingName(table) : std::string(table), way});
    }
    return membersOf(std::make_shared<Group>(till, std::move(members), feedback_, wait_), tables.size());
}

TableReplacements AtomicReplacement::writeInPlace(db::Connection& till, std::span<const std::string_view> tables) {
    const TillTables facts = TillTables::read(till);
    removeLeftovers(till, facts, wait_.lockWait);
    std::vector<Member> members;
    for (std::string_view table : tables) {
        const TillTable* t = facts.find(table);
        const bool transactional = t && t->transactional();
        members.push_back({std::string(table), std::string(table), transactional ? ReplacementWay::Transaction : ReplacementWay::Direct});
    }
    // Writing in place empties nothing, so the label has nothing to warn about.
    auto group = std::make_shared<Group>(till, std::move(members), nullptr, wait_);
    group->markWrittenInPlace();
    if (group->any(ReplacementWay::Transaction)) group->beginTransaction();
    return membersOf(group, tables.size());
}

}  // namespace orv::load
