#include <array>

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

void productsPhase(TransferContext& context, db::Query& insert) {
    auto products = context.replacement.replace(context.till, "cadprod");
    detail::prepare(insert, productInsert(products->target()));
    const auto nulls = detail::NullValues::forTill(context.till, "cadprod", kProductColumns);
    const std::size_t n = detail::openSource(context, "select * from cadprod where revenda='S'");
    db::Query& source = context.qryLista;
    context.feedback.range(n);
    insert.setArraySize(n);
    source.first();

    // The old rows go just before the first batch, so that a till whose central catalogue has no
    // product for resale keeps what it has.
    bool emptied = false;
    std::size_t firstUnwritten = 0;
    auto writeThrough = [&](std::size_t lastRow) {
        context.checkStop();
        if (!emptied) {
            products->clear();
            emptied = true;
        }
        insert.executeArray(firstUnwritten, lastRow + 1 - firstUnwritten);
        firstUnwritten = lastRow + 1;
    };

    std::string caption;
    for (std::size_t i = 0; i < n; ++i) {
        context.checkStop();
        caption = "PRODUTO: " + source.fieldText("descricao");
        context.feedback.label(caption);
        detail::fillRow(insert, source, kProductColumns, nulls, i);
        source.next();
        if (endsProductBatch(source.recNo())) writeThrough(i);
        context.feedback.progress(source.recNo());
    }
    if (firstUnwritten < n) writeThrough(n - 1);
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
    db::Query insert(context.till);
    productsPhase(context, insert);
    taxPhase(context, insert);
}

}  // namespace orv::load
