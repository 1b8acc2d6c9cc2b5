#include "load/Transfers.h"

#include "db/Query.h"

namespace orv::load {

std::string terminalLabel(const TerminalRow& row) {
    return " ATUALIZANDO CAIXA: " + row.ip + " - " + row.computador;
}

// The stamp is a courtesy to the till's screens: a till whose pdv table cannot take it is still
// loaded.
void HoraAtualizacao(db::Connection& till) noexcept {
    try {
        db::Query stamp(till);
        stamp.addSql("update pdv set dtcarga=current_date,hrcarga=current_time");
        stamp.execute();
    } catch (...) {
    }
}

}  // namespace orv::load
