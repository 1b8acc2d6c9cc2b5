#include "load/StreamedCopy.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "db/Connection.h"
#include "db/Query.h"
#include "load/TableReplacement.h"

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
    context.feedback.count(n);
    source.clearSql();
    source.addSql(std::string(select));
    source.openForward();
    context.feedback.range(n);
    return n;
}

TableReport copyTable(TransferContext& context, const TableCopy& copy) {
    const auto started = std::chrono::steady_clock::now();
    context.checkStop();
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
    db::Query& source = context.qryLista;
    source.close();
    CentralSnapshot snapshot(context.central, source);
    const std::size_t n = openStreamed(context, copy.countSelect, copy.select);

    // Declared after the replacement and the inserts, so a batch on its way ends before they go.
    BatchWriter writer;
    std::size_t firstUnwritten = 0;  // of the whole table
    std::size_t side = 0;            // the insert being filled
    auto startFilling = [&] { inserts[side].setArraySize(std::min(kStreamBatchRows, n - firstUnwritten)); };
    auto writeThrough = [&](std::size_t lastRow) {
        context.checkStop();
        writer.wait();
        clearOnce();
        writer.write(inserts[side], lastRow + 1 - firstUnwritten);
        firstUnwritten = lastRow + 1;
        side ^= 1;
        if (firstUnwritten < n) startFilling();
    };

    if (n > 0) startFilling();
    TableReport report;
    report.table = copy.table;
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
        report.bytes += fillRow(inserts[side], source, copy.columns, nulls, filled - firstUnwritten);
        if (copy.toggleColourPerRow) context.feedback.toggleColour();
        source.next();
        if (endsBatch(source.recNo(), filled + 1 - firstUnwritten)) writeThrough(filled);
        context.feedback.progress(source.recNo());
    }
    snapshot.commit();
    if (firstUnwritten < filled) writeThrough(filled - 1);
    writer.wait();
    replacement->finish();
    report.rows = filled;
    // A table never cleared was not replaced: the till keeps its rows.
    report.way = cleared ? replacement->way() : "kept";
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return report;
}

}  // namespace orv::load::detail
