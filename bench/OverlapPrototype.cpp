/*
 * Measures the wall-clock seconds of prototype loads that copy central tables into a till database
 * through a replacement strategy, with connecting included in the time. Products and customers are
 * streamed: a forward-only read of the central rows fills array inserts in batches, and each
 * filled batch is written on a second thread while the next one is filled. The tax table is read
 * whole and written as one array. Every table goes through the strategy's replace, then clear, the
 * inserts and finish.
 */
#include "bench/OverlapPrototype.h"

#include <array>
#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "bench/SampleShop.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "load/TableReplacement.h"
#if __has_include("load/AtomicReplacement.h")
#include "load/AtomicReplacement.h"
// Both prototype functions check this to use AtomicReplacement; without the header they use
// PlainReplacement.
#define ORVANTE_BENCH_ATOMIC 1
#endif

namespace orv::bench {

namespace {

constexpr std::size_t kBatchRows = 5000;

// For columns a and b this builds "insert into T (a,b) values (:a,:b)", with each parameter named
// after its column. The query is closed and its SQL cleared first, so the same query can be
// prepared again.
void prepareInsert(db::Query& insert, const std::string& table, const std::vector<std::string>& columns) {
    std::string names;
    std::string params;
    for (const auto& c : columns) {
        names += (names.empty() ? "" : ",") + c;
        params += (params.empty() ? ":" : ",:") + c;
    }
    insert.close();
    insert.clearSql();
    insert.addSql("insert into " + table + " ");
    insert.addSql("(" + names + ")");
    insert.addSql(" values ");
    insert.addSql("(" + params + ")");
}

// The engine's batches: the first ends after 4999 rows, every later one holds 5000.
std::size_t batchEnd(std::size_t first, std::size_t n) {
    // Integer division rounds down to a multiple of 5000: first 0 gives end 4999, and first 4999
    // gives 9999. The last batch is cut short at n.
    std::size_t end = (first + 1) / kBatchRows * kBatchRows + kBatchRows - 1;
    return std::min(end, n);
}

// How one column's value goes into the array, as the engine's transfers put it.
enum class Kind { Text, Integer, Date };

struct Streamed {
    std::string table;
    std::string where;      // of the central select, may be empty
    std::string caption;    // the record label's prefix
    std::string captionColumn;
    // Held by reference, so the vector it names has to outlive this value.
    const std::vector<std::string>& columns;
    Kind (*kind)(const std::string& column);
};

// The central rows of one table read as they arrive and written in the engine's batches, each
// batch on a second thread while the next one is filled.
void streamed(db::Connection& central, db::Connection& till, load::ReplacementStrategy& strategy, const Streamed& t) {
    // The count and the rows from one snapshot, so the array sizes match what is read.
    central.execute("start transaction with consistent snapshot");
    db::Query count(central);
    count.addSql("select count(*) as n from " + t.table + t.where);
    count.open();
    const auto n = static_cast<std::size_t>(count.fieldInt("n"));
    count.close();

    db::Query source(central);
    source.addSql("select * from " + t.table + t.where);
    source.openForward();

    auto replacement = strategy.replace(till, t.table);
    // Two queries, so that one can be filled while the other is being written.
    std::array<db::Query, 2> inserts{db::Query(till), db::Query(till)};
    for (auto& insert : inserts) prepareInsert(insert, replacement->target(), t.columns);

    std::future<void> writing;
    bool emptied = false;
    std::string caption;
    std::size_t side = 0;
    for (std::size_t first = 0; first < n;) {
        const std::size_t end = batchEnd(first, n);
        db::Query& insert = inserts[side];
        insert.setArraySize(end - first);
        for (std::size_t i = first; i < end; ++i) {
            caption = t.caption + source.fieldText(t.captionColumn);
            for (const auto& column : t.columns) {
                switch (t.kind(column)) {
                case Kind::Text: insert.setText(column, i - first, source.fieldText(column)); break;
                case Kind::Integer: insert.setInt(column, i - first, source.fieldInt(column)); break;
                case Kind::Date: insert.setDate(column, i - first, source.fieldDate(column)); break;
                }
            }
            source.next();
        }
        // Waits for the previous batch, and rethrows its exception, before this one starts. At
        // most one write is in flight, and the query filled next is never the one still being
        // written.
        if (writing.valid()) writing.get();
        // The till table is emptied only after the first batch has been read, just before that
        // batch is written. When n is zero no batch runs and clear is never called.
        if (!emptied) {
            replacement->clear();
            emptied = true;
        }
        // The lambda holds insert by reference; the array stays alive until the wait after the
        // loop.
        writing = std::async(std::launch::async, [&insert, rows = end - first] { insert.executeArray(0, rows); });
        side ^= 1;
        first = end;
    }
    if (writing.valid()) writing.get();
    source.close();
    // Ends the consistent snapshot that was started for the count.
    central.execute("commit");
    replacement->finish();
}

Kind productKind(const std::string&) {
    return Kind::Text;
}

Kind customerKind(const std::string& column) {
    if (column == "codcli") return Kind::Integer;
    // rfind at position 0 is a prefix test, so any column whose name starts with dt is read as a
    // date.
    if (column.rfind("dt", 0) == 0) return Kind::Date;
    return Kind::Text;
}

void tax(db::Connection& central, db::Connection& till, load::ReplacementStrategy& strategy) {
    auto replacement = strategy.replace(till, "u_cadmercosul");
    replacement->clear();
    db::Query insert(till);
    prepareInsert(insert, replacement->target(), taxColumns());
    db::Query source(central);
    source.addSql("select * from u_cadmercosul");
    source.open();
    // Taken from a query opened with open rather than openForward, it sizes one array that holds
    // every row.
    const std::size_t n = source.recordCount();
    insert.setArraySize(n);
    std::string caption;
    for (std::size_t i = 0; i < n; ++i) {
        caption = "NOMENCLATURA: " + source.fieldText("NomeNCM");
        for (const auto& column : taxColumns()) {
            if (column == "vigenciaini" || column == "vigenciafim")
                insert.setDate(column, i, source.fieldDate(column));
            else
                insert.setText(column, i, source.fieldText(column));
        }
        source.next();
    }
    // An empty table writes nothing, but the replacement is still finished after clear has emptied
    // it.
    if (n > 0) insert.executeArray(0, n);
    replacement->finish();
}

}  // namespace

// Returns the seconds from before connecting until the tax table is finished.
double prototypeProductsAndTax(const db::ConnectionParams& centralParams, const db::ConnectionParams& tillParams) {
#ifdef ORVANTE_BENCH_ATOMIC
    load::AtomicReplacement strategy;
#else
    load::PlainReplacement strategy;
#endif
    const auto start = std::chrono::steady_clock::now();
    db::Connection central;
    central.connect(centralParams);
    db::Connection till;
    till.connect(tillParams);
    streamed(central, till, strategy,
             {"cadprod", " where revenda='S'", "PRODUTO: ", "descricao", productColumns(), productKind});
    tax(central, till, strategy);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double prototypeCustomers(const db::ConnectionParams& centralParams, const db::ConnectionParams& tillParams) {
#ifdef ORVANTE_BENCH_ATOMIC
    load::AtomicReplacement strategy;
#else
    load::PlainReplacement strategy;
#endif
    const auto start = std::chrono::steady_clock::now();
    db::Connection central;
    central.connect(centralParams);
    db::Connection till;
    till.connect(tillParams);
    streamed(central, till, strategy, {"cadcliente", "", "CLIENTE: ", "cliente", customerColumns(), customerKind});
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace orv::bench
