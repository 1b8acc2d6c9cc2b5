/*
 * Copies the central resale products into the till's cadprod, then the whole u_cadmercosul table,
 * each through detail::copyTable, and hands each copy's report to the record feedback's tableDone.
 * Each copy is described by a till table, the central query's from-clause, a function that builds
 * the insert for a given target table, and a column list whose names match that insert's
 * placeholders. Only the product copy sets a batching rule and names a range key (codprod).
 */
#include <array>
#include <string>
#include <vector>

#include "load/ProductBatches.h"
#include "load/StreamedCopy.h"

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

// The two validity dates are the only columns given a kind other than the default, so they go as
// ValueKind::Date.
constexpr std::array<Column, 11> kTaxColumns{{
    {"CodNCM"}, {"NomeNCM"}, {"nacionalfederal"}, {"importadosfederal"}, {"estadual"}, {"municipal"},
    {"vigenciaini", ValueKind::Date}, {"vigenciafim", ValueKind::Date}, {"chave"}, {"versao"}, {"CEST"},
}};

// The target table is a parameter, so the same statement can write into whatever table copyTable
// picks. Each :placeholder must name a column of kProductColumns.
std::vector<std::string> productInsert(const std::string& table) {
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

// CEST appears here and in the product columns; each copy binds its own.
std::vector<std::string> taxInsert(const std::string& table) {
    return {
        "insert into " + table + " ",
        "(CodNCM, NomeNCM, nacionalfederal, importadosfederal, estadual,",
        "municipal, vigenciaini, vigenciafim, chave, versao, CEST)",
        " values ",
        "(:CodNCM, :NomeNCM, :nacionalfederal, :importadosfederal, :estadual,",
        ":municipal, :vigenciaini, :vigenciafim, :chave, :versao, :CEST)",
    };
}

// Fits endsProductBatch to the two-argument shape endsBatch takes by ignoring the second argument.
// Batches depend only on the record number: records 5000 and 10000 end batches.
bool endsProductBatchAt(std::size_t recordNumber, std::size_t) {
    return endsProductBatch(recordNumber);
}

}  // namespace

// The tax copy runs only after the product copy returns; an exception from copyTable skips it.
void Produtos(TransferContext& context) {
    // The products for resale, written in batches (see ProductBatches.h); a till whose central
    // catalogue has no product for resale keeps what it has.
    context.feedback.tableDone(detail::copyTable(context, {.table = "cadprod",
                                                          .fromWhere = "cadprod where revenda='S'",
                                                          .insertLines = productInsert,
                                                          .columns = kProductColumns,
                                                          .captionPrefix = "PRODUTO: ",
                                                          .captionColumn = "descricao",
                                                          .clearBeforeReading = false,
                                                          .endsBatch = endsProductBatchAt,
                                                          .rangeKey = "codprod"}));
    // No where clause, batching rule or range key is given, so this copy takes copyTable's
    // defaults for them.
    context.feedback.tableDone(detail::copyTable(context, {.table = "u_cadmercosul",
                                                          .fromWhere = "u_cadmercosul",
                                                          .insertLines = taxInsert,
                                                          .columns = kTaxColumns,
                                                          .captionPrefix = "NOMENCLATURA: ",
                                                          .captionColumn = "NomeNCM",
                                                          .toggleColourPerRow = true}));
}

}  // namespace orv::load
