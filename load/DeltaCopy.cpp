#include "load/DeltaCopy.h"

#include <algorithm>
#include <array>

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "load/AtomicReplacement.h"
#include "load/TillTableInfo.h"

namespace orv::load::detail {

namespace {

// CR_SERVER_LOST
constexpr unsigned kServerLost = 2013;
// Key intervals per statement, so that no statement text grows without bound.
constexpr std::size_t kIntervalsPerStatement = 500;

// "`codprod` between 1 and 5 or ..." for intervals [from, to) of `intervals`. The key is one of
// the load's own column names and the bounds are numbers.
std::string intervalCondition(std::string_view key, const std::vector<KeyInterval>& intervals, std::size_t from,
                              std::size_t to) {
    std::string condition;
    for (std::size_t i = from; i < to; ++i) {
        if (!condition.empty()) condition += " or ";
        condition.append("`").append(key).append("` between ").append(std::to_string(intervals[i].first));
        condition.append(" and ").append(std::to_string(intervals[i].last));
    }
    return condition;
}

}  // namespace

TillSnapshot::TillSnapshot(db::Connection& till) : till_(till) {
    till_.execute("start transaction with consistent snapshot");
    session_ = till_.sessionNumber();
}

TillSnapshot::~TillSnapshot() {
    end();
}

void TillSnapshot::commit(std::string_view table) {
    open_ = false;
    if (till_.sessionNumber() != session_ || !till_.transactionActive()) {
        throw db::Error(db::ErrorKind::Connection, kServerLost, "HY000",
                        "A transação da carga de " + std::string(table) +
                            " foi perdida no caixa; o caixa mantém o conteúdo anterior dessa tabela");
    }
    till_.execute("commit");
}

void TillSnapshot::end() noexcept {
    if (!open_) return;
    open_ = false;
    if (!till_.connected() || till_.sessionNumber() != session_) return;
    try {
        till_.execute("rollback");
    } catch (...) {
    }
}

void showUnchanged(TransferContext& context, const TableCopy& copy, std::size_t rows) {
    context.feedback.count(rows);
    context.feedback.range(rows);
    context.feedback.label(std::string(copy.captionPrefix) + std::string(kUnchanged));
    context.feedback.progress(rows);
}

bool wholeNumberColumn(db::Connection& till, std::string_view table, std::string_view column) {
    static constexpr std::array<std::string_view, 5> kWholeTypes{"tinyint", "smallint", "mediumint", "int", "bigint"};
    db::Query described(till);
    // Names of the load's own.
    described.addSql("select data_type as type from information_schema.columns where table_schema = database()"
                     " and table_name = '" + std::string(table) + "' and column_name = '" + std::string(column) + "'");
    described.open();
    return !described.eof() &&
           std::find(kWholeTypes.begin(), kWholeTypes.end(), described.fieldText("type")) != kWholeTypes.end();
}

std::optional<TableReport> copyChangedRanges(TransferContext& context, const TableCopy& copy, const Fingerprint& kept,
                                             Fingerprint& now, CentralSnapshot& snapshot, TillSnapshot& tillView) {
    const auto keptRanges = KeyRanges::fromBytes(kept.ranges);
    if (!keptRanges || (keptRanges->keyed() && copy.rangeKey.empty())) return std::nullopt;

    // The central checksum changed, perhaps only in rows or columns the transfer does not send:
    // every row it sends is read and hashed, which costs no till time.
    context.checkStop();
    db::Query& source = context.qryLista;
    source.clearSql();
    source.addSql("select * from " + std::string(copy.fromWhere));
    source.openForward();
    RangeHasher hasher(KeyRanges(keptRanges->width()), copy.rangeKey, copy.columns);
    hasher.bind(source);
    std::size_t rows = 0;
    for (; !source.eof(); source.next(), ++rows) {
        if (rows % 1024 == 0) context.checkStop();
        hasher.add(source);
    }
    source.close();
    if (rows == 0 || (keptRanges->keyed() && !hasher.keyed())) return std::nullopt;
    now.rows = rows;
    now.ranges = hasher.bytes();

    TableReport report;
    report.table = copy.table;
    const std::vector<KeyInterval> changed = hasher.ranges().differing(*keptRanges);
    if (changed.empty()) {
        // Not one row the transfer sends differs: the till holds what a full load would write.
        snapshot.commit();
        now.content = kept.content;
        context.fingerprints->keep(copy.table, now);
        tillView.commit(copy.table);
        showUnchanged(context, copy, rows);
        report.way = kUnchanged;
        return report;
    }
    if (!keptRanges->keyed()) return std::nullopt;
    const TillTables facts = TillTables::read(context.till);
    const TillTable* table = facts.find(copy.table);
    if (!table || !table->transactional() || chooseWay(*table) != ReplacementWay::Swap) return std::nullopt;
    const std::size_t sending = hasher.ranges().rowsIn(changed);
    // Past half the rows, the staging copy of a full load is the cheaper way.
    if (sending > rows / 2) return std::nullopt;

    // The old rows of the changed ranges go, inside the till's snapshot: its readers see them
    // until the commit.
    for (std::size_t i = 0; i < changed.size(); i += kIntervalsPerStatement) {
        context.checkStop();
        context.till.execute("delete from " + std::string(copy.table) + " where " +
                             intervalCondition(copy.rangeKey, changed, i, std::min(changed.size(), i + kIntervalsPerStatement)));
    }
    db::Query insert(context.till);
    prepare(insert, copy.insertLines(std::string(copy.table)));
    const auto nulls = NullValues::forTill(context.till, copy.table, copy.columns);
    insert.setArraySize(std::min(kStreamBatchRows, std::max<std::size_t>(sending, 1)));
    context.feedback.count(sending);
    context.feedback.range(sending);
    const bool filtered = copy.fromWhere.find(" where ") != std::string_view::npos;
    std::string caption;
    std::size_t filled = 0;
    for (std::size_t i = 0; i < changed.size(); i += kIntervalsPerStatement) {
        context.checkStop();
        source.clearSql();
        source.addSql("select * from " + std::string(copy.fromWhere) + (filtered ? " and (" : " where (") +
                      intervalCondition(copy.rangeKey, changed, i, std::min(changed.size(), i + kIntervalsPerStatement)) + ")");
        source.openForward();
        for (; !source.eof(); source.next()) {
            context.checkStop();
            if (filled == insert.arraySize()) {
                insert.executeArray(0, filled);
                filled = 0;
            }
            caption.assign(copy.captionPrefix);
            caption += source.fieldText(copy.captionColumn);
            context.feedback.label(caption);
            report.bytes += fillRow(insert, source, copy.columns, nulls, filled++);
            if (copy.toggleColourPerRow) context.feedback.toggleColour();
            ++report.rows;
            context.feedback.progress(report.rows);
        }
        source.close();
    }
    snapshot.commit();
    insert.executeArray(0, filled);
    now.content = tillChecksum(context.till, copy.table);
    // Kept with the rows in one commit; without a checksum the old fingerprint no longer matches
    // the table, and the next load is a full one.
    if (!now.content.empty()) context.fingerprints->keep(copy.table, now);
    tillView.commit(copy.table);
    report.way = kChangedRowsWay;
    return report;
}

}  // namespace orv::load::detail
