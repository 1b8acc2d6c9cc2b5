#include <array>

#include "db/Query.h"
#include "load/ArrayInsert.h"
#include "load/TableReplacement.h"

namespace orv::load {

namespace {

using detail::Column;

constexpr std::array<Column, 7> kEmployeeColumns{{
    {"codfunc"}, {"email"}, {"nome"}, {"funcao"}, {"Senhavendedor"}, {"codtabelaprecotablet"}, {"ativo"},
}};

std::array<std::string, 4> employeeInsert(const std::string& table) {
    return {
        "insert into " + table + " ",
        "(codfunc,email,nome,funcao,Senhavendedor,codtabelaprecotablet,ativo)",
        " values ",
        "(:codfunc,:email,:nome,:funcao,:Senhavendedor,:codtabelaprecotablet,:ativo)",
    };
}

}  // namespace

void Funcionario(TransferContext& context) {
    context.checkStop();
    db::Query insert(context.till);
    auto employees = context.replacement.replace(context.till, "cadfunc");
    employees->clear();
    const std::size_t n = detail::openSource(context, "select * from cadfunc");
    detail::prepare(insert, employeeInsert(employees->target()));
    const auto nulls = detail::NullValues::forTill(context.till, "cadfunc", kEmployeeColumns);
    detail::fillAndWriteAll(context, insert, n,
                            {.captionPrefix = "FUNCIONARIO: ",
                             .captionColumn = "nome",
                             .columns = kEmployeeColumns,
                             .nulls = nulls,
                             .toggleColourPerRow = true});
    employees->finish();
}

}  // namespace orv::load
