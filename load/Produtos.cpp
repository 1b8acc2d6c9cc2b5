#include <algorithm>
#include <array>
#include <chrono>
#include <future>

#include "db/Connection.h"
#include "db/Query.h"
#include "load/ArrayInsert.h"
#include "load/ProductBatches.h"
#include "load/TableReplacement.h"

namespace orv::load {

namespace {

using detail::Column;
using detail::ValueKind;

// Every product column goes as the central query's text, whatever its type.
constexpr std::array<Column, 28> kProductColumns{{
    {"codprod"}, {"descricao"}, {"codsecao"}, {"foradelinha"}, {"coddepto"}, {"punit"}, {"pcompra"},
    {"pcusto"}, {"qtestoque"}, {"quota"}, {"und"}, {"vlmenorpreco"}, {"dtcadastro"}, {"revenda"},
    {"Excluido"}, {"EnviaTablet"}, {"ean13"}, {"cst"}, {"CEST"}, {"CFOPVenda"}, {"custocont"},
    {"CSTPisSai"}, {"CSTCofinsSai"}, {"percdebipi"}, {"cstIpisai"}, {"EnviaBalanca"},
    {"TipoFracionamento"}, {"NomenclaturaMercosul"},
}};

constexpr std::array<Column, 11> kTaxColumns{{
    {"CodNCM"}, {"NomeNCM"}, {"nacionalfederal"}, {"importadosfederal"}, {"estadual"}, {"municipal"},
    {"vigenciaini", ValueKind::Date}, {"vigenciafim", ValueKind::Date}, {"chave"}, {"versao"}, {"CEST"},
}};

std::array<std::string, 10> productInsert(const std::string& table) {
    return {
        "insert into " + table + " ",
        "(codprod,descricao,codsecao,foradelinha,coddepto,punit,pcompra,pcusto",
        ",qtestoque,quota,und,vlmenorpreco,dtcadastro,revenda,Excluido,EnviaTablet",
        ",ean13,cst,CEST,CFOPVenda,custocont,CSTPisSai,CSTCofinsSai,percdebipi",
        ",cstIpisai,EnviaBalanca,TipoFracionamento,NomenclaturaMercosul)",
        " values ",
        "(:codprod,:descricao,:codsecao,:foradelinha,:coddepto,:punit,:pcompra,:pcusto",
        ",:qtestoque,:quota,:und,:vlmenorpreco,:dtcadastro,:revenda,:Excluido,:EnviaTablet",
        ",:ean13,:cst,:CEST,:CFOPVenda,:custocont,:CSTPisSai,:CSTCofinsSai,:percdebipi",
        ",:cstIpisai,:EnviaBalanca,:TipoFracionamento,:NomenclaturaMercosul)",
    };
}

std::array<std::string, 6> taxInsert(const std::string& table) {
    return {
        "insert into " + table + " ",
        "(CodNCM, NomeNCM, nacionalfederal, importadosfederal, estadual,",
        "municipal, vigenciaini, vigenciafim, chave, versao, CEST)",
        " values ",
        "(:CodNCM, :NomeNCM, :nacionalfederal, :importadosfederal, :estadual,",
        ":municipal, :vigenciaini, :vigenciafim, :chave, :versao, :CEST)",
    };
}

// The count and the rows of the products come from one snapshot of the central session, so the
// record count agrees with the rows the cursor reads as it moves. Commits on every way out; on a
// failure or a stop the commit is a courtesy to the session and its own failure is dropped, the
// first error being already on its way.
class CentralSnapshot {
public:
    CentralSnapshot(db::Connection& central, db::Query& source) : central_(central), source_(source) {
        central_.execute("start transaction with consistent snapshot");
    }
    ~CentralSnapshot() {
        if (!open_) return;
        try {
            source_.close();
            // A session a failure closed is not opened again just to end the transaction.
            if (central_.connected()) central_.execute("commit");
        } catch (...) {
        }
    }
    CentralSnapshot(const CentralSnapshot&) = delete;
    CentralSnapshot& operator=(const CentralSnapshot&) = delete;

    // Drops what the cursor has not read (rows a non-transactional table gained meanwhile) and ends
    // the transaction.
    void commit() {
        open_ = false;
        source_.close();
        central_.execute("commit");
    }

private:
    db::Connection& central_;
    db::Query& source_;
    bool open_ = true;
};

// The till's insert speed bounds a serial load, so each batch is written on a second thread while
// the next one is read and filled. One batch at most is on its way; the till session is used by
// one thread at a time (filling touches only the central query and the other insert's array).
class BatchWriter {
public:
    BatchWriter() = default;
    // Reached with a batch on its way only when an error or a stop is already leaving the
    // transfer: waits for the till to be free again, and that error is the one reported.
    ~BatchWriter() {
        if (pending_.valid()) pending_.wait();
    }
    BatchWriter(const BatchWriter&) = delete;
    BatchWriter& operator=(const BatchWriter&) = delete;

    // Waits for the batch on its way, raising its error, then starts writing rows 0..rows-1.
    void write(db::Query& insert, std::size_t rows) {
        wait();
        pending_ = std::async(std::launch::async, [&insert, rows] { insert.executeArray(0, rows); });
    }
    // Waits for the batch on its way and raises its error.
    void wait() {
        if (pending_.valid()) pending_.get();
    }
    // Raises the error of a batch that has already failed, so a refused batch ends the transfer
    // at the next record rather than once the next batch is filled.
    void raiseFailure() {
        if (pending_.valid() && pending_.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            pending_.get();
    }

private:
    std::future<void> pending_;
};

// The products for resale, read as the cursor moves and written in batches (see ProductBatches.h)
// through two insert queries in turn: one is written while the other is filled.
void productsPhase(TransferContext& context, std::array<db::Query, 2>& inserts) {
    auto products = context.replacement.replace(context.till, "cadprod");
    for (db::Query& insert : inserts) detail::prepare(insert, productInsert(products->target()));
    const auto nulls = detail::NullValues::forTill(context.till, "cadprod", kProductColumns);

    context.checkStop();
    db::Query& source = context.qryLista;
    source.close();
    CentralSnapshot snapshot(context.central, source);
    source.clearSql();
    source.addSql("select count(*) from cadprod where revenda='S'");
    source.open();
    const auto n = static_cast<std::size_t>(source.fieldInt("count(*)"));
    context.feedback.count(n);
    source.close();
    source.clearSql();
    source.addSql("select * from cadprod where revenda='S'");
    source.openForward();
    context.feedback.range(n);
    source.first();

    // Declared after the replacement and the inserts, so a batch on its way ends before they go.
    BatchWriter writer;
    // The old rows go just before the first batch, so that a till whose central catalogue has no
    // product for resale keeps what it has.
    bool emptied = false;
    std::size_t firstUnwritten = 0;  // of the whole transfer
    std::size_t side = 0;            // the insert being filled
    auto startFilling = [&] { inserts[side].setArraySize(std::min(kProductBatchRows, n - firstUnwritten)); };
    auto writeThrough = [&](std::size_t lastRow) {
        context.checkStop();
        writer.wait();
        if (!emptied) {
            products->clear();
            emptied = true;
        }
        writer.write(inserts[side], lastRow + 1 - firstUnwritten);
        firstUnwritten = lastRow + 1;
        side ^= 1;
        if (firstUnwritten < n) startFilling();
    };

    if (n > 0) startFilling();
    std::size_t filled = 0;
    std::string caption;
    // A table the snapshot does not cover (not InnoDB) may lose rows after the count: the rows
    // read are written all the same.
    for (; filled < n && !source.eof(); ++filled) {
        context.checkStop();
        writer.raiseFailure();
        caption = "PRODUTO: " + source.fieldText("descricao");
        context.feedback.label(caption);
        detail::fillRow(inserts[side], source, kProductColumns, nulls, filled - firstUnwritten);
        source.next();
        if (endsProductBatch(source.recNo())) writeThrough(filled);
        context.feedback.progress(source.recNo());
    }
    snapshot.commit();
    if (firstUnwritten < filled) writeThrough(filled - 1);
    writer.wait();
    products->finish();
}

void taxPhase(TransferContext& context, db::Query& insert) {
    context.checkStop();
    auto taxTable = context.replacement.replace(context.till, "u_cadmercosul");
    taxTable->clear();
    detail::prepare(insert, taxInsert(taxTable->target()));
    const auto nulls = detail::NullValues::forTill(context.till, "u_cadmercosul", kTaxColumns);
    const std::size_t n = detail::openSource(context, "select * from u_cadmercosul");
    db::Query& source = context.qryLista;
    context.feedback.range(n);
    insert.setArraySize(n);
    source.first();
    std::string caption;
    for (std::size_t i = 0; i < n; ++i) {
        context.checkStop();
        caption = "NOMENCLATURA: " + source.fieldText("NomeNCM");
        context.feedback.label(caption);
        detail::fillRow(insert, source, kTaxColumns, nulls, i);
        context.feedback.toggleColour();
        source.next();
        context.feedback.progress(source.recNo());
    }
    context.checkStop();
    if (n > 0) insert.executeArray(0, n);
    taxTable->finish();
}

}  // namespace

void Produtos(TransferContext& context) {
    std::array<db::Query, 2> inserts{db::Query(context.till), db::Query(context.till)};
    productsPhase(context, inserts);
    taxPhase(context, inserts[0]);
}

}  // namespace orv::load
