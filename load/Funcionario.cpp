/*
 * Loads the central cadfunc table into the till's cadfunc through detail::copyTable, using seven
 * columns of Column's default kind and an insert whose parameters name the same seven.
 */
#include <array>

#include <string>
#include <vector>

#include "load/StreamedCopy.h"

namespace orv::load {

namespace {

using detail::Column;

constexpr std::array<Column, 7> kEmployeeColumns{{
    {"codfunc"}, {"email"}, {"nome"}, {"funcao"}, {"Senhavendedor"}, {"codtabelaprecotablet"}, {"ativo"},
}};

std::vector<std::string> employeeInsert(const std::string& table) {
    return {
        "insert into " + table + " ",
        "(codfunc,email,nome,funcao,Senhavendedor,codtabelaprecotablet,ativo)",
        " values ",
        "(:codfunc,:email,:nome,:funcao,:Senhavendedor,:codtabelaprecotablet,:ativo)",
    };
}

}  // namespace

void Funcionario(TransferContext& context) {
    // No rangeKey is set. In copyChangedRanges, keyed kept ranges then force a full load, and
    // unkeyed ones only let an unchanged table be skipped. The colour toggles once per row.
    context.feedback.tableDone(detail::copyTable(context, {.table = "cadfunc",
                                                          .fromWhere = "cadfunc",
                                                          .insertLines = employeeInsert,
                                                          .columns = kEmployeeColumns,
                                                          .captionPrefix = "FUNCIONARIO: ",
                                                          .captionColumn = "nome",
                                                          .toggleColourPerRow = true}));
}

}  // namespace orv::load
