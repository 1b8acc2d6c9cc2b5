/*
 * Loads the central cadcliente table into the till's cadcliente by handing a fixed column list and
 * an insert builder to detail::copyTable, then reporting the result to the feedback. codcli is
 * typed as an integer and the four dt columns as dates, while the rest keep Column's default kind.
 */
#include <array>

#include <string>
#include <vector>

#include "load/StreamedCopy.h"

namespace orv::load {

namespace {

using detail::Column;
using detail::ValueKind;

// Lists the same 34 names, in the same order, as the columns and :parameters of customerInsert.
constexpr std::array<Column, 34> kCustomerColumns{{
    {"codcli", ValueKind::Integer}, {"cliente"}, {"apelido"}, {"endereco"}, {"numero"}, {"cidade"},
    {"uf"}, {"bairro"}, {"cep"}, {"cpf"}, {"cnpj"}, {"tel1"}, {"tel2"}, {"tel3"},
    {"dtcadastro", ValueKind::Date}, {"dtnascimento", ValueKind::Date}, {"dtultvisita", ValueKind::Date},
    {"dtprimeiroservico", ValueKind::Date}, {"obs"}, {"contato"}, {"telcontato"}, {"ie"}, {"fantasia"},
    {"email"}, {"rg"}, {"estadocivil"}, {"complemento"}, {"codmunicipio"}, {"periodicidade"},
    {"codfunc"}, {"codmoeda"}, {"codforma"}, {"pontoreferencia"}, {"Ativo"},
}};

// The lines are built for the till table whose name is passed in; copyChangedRanges hands them,
// with copy.table, to prepare.
std::vector<std::string> customerInsert(const std::string& table) {
    return {
        "insert INTO " + table + " ",
        "(codcli,cliente,apelido,endereco,numero,cidade,uf,bairro,cep,cpf,cnpj,",
        "tel1,tel2,tel3,dtcadastro,dtnascimento,dtultvisita,dtprimeiroservico,",
        "obs,contato,telcontato,ie,fantasia,email,rg,estadocivil,complemento,",
        "codmunicipio,periodicidade,codfunc,codmoeda,codforma,pontoreferencia,Ativo)",
        " values ",
        "(:codcli,:cliente,:apelido,:endereco,:numero,:cidade,:uf,:bairro,:cep,:cpf,:cnpj,",
        ":tel1,:tel2,:tel3,:dtcadastro,:dtnascimento,:dtultvisita,:dtprimeiroservico,",
        ":obs,:contato,:telcontato,:ie,:fantasia,:email,:rg,:estadocivil,:complemento,",
        ":codmunicipio,:periodicidade,:codfunc,:codmoeda,:codforma,:pontoreferencia,:Ativo)",
    };
}

}  // namespace

void Clientes(TransferContext& context) {
    // fromWhere has no where clause, so copyChangedRanges starts its filter with " where (", e.g.
    // "select * from cadcliente where (`codcli` between 1 and 5)". The caption is "CLIENTE: "
    // followed by the row's cliente.
    context.feedback.tableDone(detail::copyTable(context, {.table = "cadcliente",
                                                          .fromWhere = "cadcliente",
                                                          .insertLines = customerInsert,
                                                          .columns = kCustomerColumns,
                                                          .captionPrefix = "CLIENTE: ",
                                                          .captionColumn = "cliente",
                                                          .rangeKey = "codcli"}));
}

}  // namespace orv::load
