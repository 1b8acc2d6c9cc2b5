#include <array>

#include "db/Query.h"
#include "load/ArrayInsert.h"
#include "load/TableReplacement.h"

namespace orv::load {

namespace {

using detail::Column;
using detail::ValueKind;

constexpr std::array<Column, 34> kCustomerColumns{{
    {"codcli", ValueKind::Integer}, {"cliente"}, {"apelido"}, {"endereco"}, {"numero"}, {"cidade"},
    {"uf"}, {"bairro"}, {"cep"}, {"cpf"}, {"cnpj"}, {"tel1"}, {"tel2"}, {"tel3"},
    {"dtcadastro", ValueKind::Date}, {"dtnascimento", ValueKind::Date}, {"dtultvisita", ValueKind::Date},
    {"dtprimeiroservico", ValueKind::Date}, {"obs"}, {"contato"}, {"telcontato"}, {"ie"}, {"fantasia"},
    {"email"}, {"rg"}, {"estadocivil"}, {"complemento"}, {"codmunicipio"}, {"periodicidade"},
    {"codfunc"}, {"codmoeda"}, {"codforma"}, {"pontoreferencia"}, {"Ativo"},
}};

std::array<std::string, 10> customerInsert(const std::string& table) {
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
    context.checkStop();
    db::Query insert(context.till);
    auto customers = context.replacement.replace(context.till, "cadcliente");
    customers->clear();
    const std::size_t n = detail::openSource(context, "select * from cadcliente");
    detail::prepare(insert, customerInsert(customers->target()));
    const auto nulls = detail::NullValues::forTill(context.till, "cadcliente", kCustomerColumns);
    detail::fillAndWriteAll(context, insert, n,
                            {.captionPrefix = "CLIENTE: ",
                             .captionColumn = "cliente",
                             .columns = kCustomerColumns,
                             .nulls = nulls});
    customers->finish();
}

}  // namespace orv::load
