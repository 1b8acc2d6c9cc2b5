#include "load/StreamedCopy.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>

#include "db/Connection.h"
#include "db/Query.h"
#include "load/DeltaCopy.h"
#include "load/Fingerprint.h"
#include "load/TableReplacement.h"
#include "load/TillTableInfo.h"

namespace orv::load::detail {

CentralSnapshot::CentralSnapshot(db::Connection& central, db::Query& source) : central_(central), source_(source) {
    central_.execute("start transaction with consistent snapshot");
}

CentralSnapshot::~CentralSnapshot() {
    if (!open_) return;
    try {
        source_.close();
        // A session a failure closed is not opened again just to end the transaction.
        if (central_.connected()) central_.execute("commit");
    } catch (...) {
    }
}

void CentralSnapshot::commit() {
    open_ = false;
    source_.close();
    central_.execute("commit");
}

BatchWriter::~BatchWriter() {
    if (pending_.valid()) pending_.wait();
}

void BatchWriter::write(db::Query& insert, std::size_t rows) {
    wait();
    pending_ = std::async(std::launch::async, [&insert, rows] { insert.executeArray(0, rows); });
}

void BatchWriter::wait() {
    if (pending_.valid()) pending_.get();
}

void BatchWriter::raiseFailure() {
    if (pending_.valid() && pending_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) pending_.get();
}

namespace {

constexpr std::size_t kMissing = static_cast<std::size_t>(-1);

bool everyStreamBatch(std::size_t, std::size_t filled) {
    return filled == kStreamBatchRows;
}

}  // namespace

std::size_t openStreamed(TransferContext& context, std::string_view countSelect, std::string_view select) {
    db::Query& source = context.qryLista;
    source.clearSql();
    source.addSql(std::string(countSelect));
    source.open();
    const auto n = static_cast<std::size_t>(source.fieldInt(source.fieldNames().at(0)));
    source.close();
    openStreamed(context, n, select);
    return n;
}

void openStreamed(TransferContext& context, std::size_t rows, std::string_view select) {
    db::Query& source = context.qryLista;
    context.feedback.count(rows);
    source.clearSql();
    source.addSql(std::string(select));
    source.openForward();
    context.feedback.range(rows);
}

void RangeHasher::bind(const db::Query& source) {
    const std::vector<std::string> names = source.fieldNames();
    auto indexOf = [&](std::string_view name) {
        const auto found = std::find_if(names.begin(), names.end(), [&](const std::string& n) { return sameTableName(n, name); });
        return found == names.end() ? kMissing : static_cast<std::size_t>(found - names.begin());
    };
    indices_.clear();
    for (const Column& column : columns_) indices_.push_back(indexOf(column.name));
    if (ranges_.keyed()) keyIndex_ = indexOf(key_);
}

void RangeHasher::add(const db::Query& source) {
    RowHash row;
    for (std::size_t index : indices_) row.add(index == kMissing ? std::nullopt : source.fieldValue(index));
    const std::uint64_t hash = row.value();
    whole_.add(0, hash);
    if (!keyed_ || !ranges_.keyed()) return;
    const auto key = keyIndex_ == kMissing ? std::nullopt : keyOf(source.fieldValue(keyIndex_));
    keyed_ = key && ranges_.add(*key, hash);
}

std::string RangeHasher::bytes() const {
    return keyed() ? ranges_.bytes() : whole_.bytes();
}

TableReport copyTable(TransferContext& context, const TableCopy& copy) {
    const auto started = std::chrono::steady_clock::now();
    TableReport report;
    report.table = copy.table;
    auto done = [&] {
        report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        return report;
    };
    context.checkStop();
    db::Query& source = context.qryLista;
    source.close();
    // The fingerprint is taken in the snapshot the rows are read in, so it describes them.
    CentralSnapshot snapshot(context.central, source);
    Fingerprint now;
    std::optional<Fingerprint> kept;  // set while the till table is as kept's load left it
    std::optional<TillSnapshot> tillView;
    if (context.fingerprints) {
        // The central checksum and the till's take about as long: side by side, on their own
        // sessions.
        auto central = std::async(std::launch::async, [&] {
            return sourceFingerprint(context.central, copy.fromWhere, copy.columns);
        });
        now.definition = tillDefinition(context.till, copy.table);
        if (context.skipUnchanged && !now.definition.empty()) kept = context.fingerprints->kept(copy.table);
        if (kept && kept->definition == now.definition) {
            tillView.emplace(context.till);
            const std::string content = tillChecksum(context.till, copy.table);
            if (content.empty() || content != kept->content) kept.reset();
        } else {
            kept.reset();
        }
        now.source = central.get();
        if (kept && !now.source.empty() && kept->source == now.source) {
            tillView->end();
            snapshot.commit();
            showUnchanged(context, copy, kept->rows);
            report.way = kUnchanged;
            return done();
        }
        if (kept && sameSelection(kept->source, now.source)) {
            if (auto changed = copyChangedRanges(context, copy, *kept, now, snapshot, *tillView)) {
                report = std::move(*changed);
                return done();
            }
        }
        if (tillView) tillView->end();
    }

    auto replacement = context.replacement.replace(context.till, copy.table);
    bool cleared = false;
    auto clearOnce = [&] {
        if (cleared) return;
        replacement->clear();
        cleared = true;
    };
    if (copy.clearBeforeReading) clearOnce();
    // Two inserts in turn: one is written while the other is filled.
    std::array<db::Query, 2> inserts{db::Query(context.till), db::Query(context.till)};
    const std::vector<std::string> lines = copy.insertLines(replacement->target());
    for (db::Query& insert : inserts) prepare(insert, lines);
    const auto nulls = NullValues::forTill(context.till, copy.table, copy.columns);
    const auto endsBatch = copy.endsBatch ? copy.endsBatch : everyStreamBatch;

    context.checkStop();
    const std::string select = "select * from " + std::string(copy.fromWhere);
    std::size_t n = 0;
    // The rows are hashed as they are read, for the fingerprint a later load compares.
    std::optional<RangeHasher> hasher;
    if (!now.source.empty() && !now.definition.empty() && !copy.rangeKey.empty() &&
        wholeNumberColumn(context.till, copy.table, copy.rangeKey)) {
        const std::string key = std::string("`").append(copy.rangeKey).append("`");
        source.clearSql();
        source.addSql("select count(*), min(" + key + "), max(" + key + ") from " + std::string(copy.fromWhere));
        source.open();
        n = static_cast<std::size_t>(source.fieldInt(source.fieldNames().at(0)));
        const auto least = keyOf(source.fieldValue(1));
        const auto greatest = keyOf(source.fieldValue(2));
        source.close();
        hasher.emplace(least && greatest ? KeyRanges::forKeys(*least, *greatest, n) : KeyRanges(0), copy.rangeKey,
                       copy.columns);
        openStreamed(context, n, select);
    } else {
        if (!now.source.empty() && !now.definition.empty()) hasher.emplace(KeyRanges(0), copy.rangeKey, copy.columns);
        n = openStreamed(context, "select count(*) from " + std::string(copy.fromWhere), select);
    }
    if (hasher) hasher->bind(source);

    // Declared after the replacement and the inserts, so a batch on its way ends before they go.
    BatchWriter writer;
    std::size_t firstUnwritten = 0;  // of the whole table
    std::size_t side = 0;            // the insert being filled
    auto startFilling = [&] { inserts[side].setArraySize(std::min(kStreamBatchRows, n - firstUnwritten)); };
    auto writeThrough = [&](std::size_t lastRow) {
        context.checkStop();
        writer.wait();
        // A stop asked for while the batch before was written ends the transfer before this one.
        context.checkStop();
        clearOnce();
        writer.write(inserts[side], lastRow + 1 - firstUnwritten);
        firstUnwritten = lastRow + 1;
        side ^= 1;
        if (firstUnwritten < n) startFilling();
    };

    if (n > 0) startFilling();
    std::string caption;
    std::size_t filled = 0;
    // A table the snapshot does not cover (not InnoDB) may lose rows after the count: the rows
    // read are written all the same.
    for (; filled < n && !source.eof(); ++filled) {
        context.checkStop();
        writer.raiseFailure();
        caption.assign(copy.captionPrefix);
        caption += source.fieldText(copy.captionColumn);
        context.feedback.label(caption);
        if (hasher) hasher->add(source);
        report.bytes += fillRow(inserts[side], source, copy.columns, nulls, filled - firstUnwritten);
        if (copy.toggleColourPerRow) context.feedback.toggleColour();
        source.next();
        if (endsBatch(source.recNo(), filled + 1 - firstUnwritten)) writeThrough(filled);
        context.feedback.progress(source.recNo());
    }
    snapshot.commit();
    if (firstUnwritten < filled) writeThrough(filled - 1);
    writer.wait();
    report.rows = filled;
    // A table never cleared was not replaced: the till keeps its rows.
    report.way = cleared ? replacement->way() : "kept";
    // Only a replacement the till never sees half done is fingerprinted, on what it is about to
    // swap in or commit: a change by the till after that shows in the next load's checksum.
    const bool keep = hasher && (report.way == "staging+rename" || report.way == "transaction");
    if (keep) now.content = tillChecksum(context.till, replacement->target());
    replacement->finish();
    if (keep && !now.content.empty()) {
        now.rows = filled;
        now.ranges = hasher->bytes();
        context.fingerprints->keep(copy.table, now);
    }
    return done();
}

}  // namespace orv::load::detail
