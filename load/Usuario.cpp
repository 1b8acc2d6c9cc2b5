#include <chrono>
#include <string>

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "load/StreamedCopy.h"
#include "load/TableReplacement.h"
#include "text/TextCleaning.h"

namespace orv::load {

namespace {

using text::RetiraAcentuacao;
using text::SoNumeros;

// The keys codusur and codperfil were always written as bare numbers ("codusur=0000"), so the
// till compared and stored them as numbers. Binding the digits as an integer keeps that: "0000"
// is 0, "12" is 12, on an integer key and on a text key alike. Digits too many for an integer go
// as text, which the server converts as it did the long literal.
void bindKey(db::Query& query, std::string_view name, const std::string& digits) {
    if (digits.size() <= 18) {
        query.setInt(name, 0, std::stoll(digits));
    } else {
        query.setText(name, 0, digits);
    }
}

// The statement shapes the tills have always received, with each value bound instead of
// spliced, so that no value (a trailing backslash, "', x='1") can change the statement.
struct Statements {
    std::string insert;
    std::string update;
};

Statements userStatements(const std::string& table) {
    return {
        "insert into " + table +
            " set  codusur=:codusur,login=:login,perfil=:perfil,senha=:senha,depto=:depto,"
            "status=:status,codcaixa=:codcaixa,codfunc=:codfunc,liberapreco=:liberapreco",
        "update " + table +
            " set  login=:login,senha=:senha,depto=:depto,perfil=:perfil,status=:status,"
            "codcaixa=:codcaixa,codfunc=:codfunc,liberapreco=:liberapreco where  codusur=:codusur",
    };
}

Statements profileStatements(const std::string& table) {
    return {
        "insert into " + table + " set  perfil=:perfil,codperfil=:codperfil",
        "update " + table + " set  perfil=:perfil where  codperfil=:codperfil",
    };
}

// Returns the bytes bound (8 for a number).
std::size_t bindText(db::Query& query, std::string_view name, const std::string& value) {
    query.setText(name, 0, value);
    return value.size();
}

std::size_t bindUser(db::Query& query, const db::Query& row) {
    query.setArraySize(1);
    bindKey(query, "codusur", SoNumeros(row.fieldText("codusur")));
    std::size_t bytes = 8;
    bytes += bindText(query, "login", RetiraAcentuacao(row.fieldText("login")));
    bytes += bindText(query, "perfil", SoNumeros(row.fieldText("perfil")));
    bytes += bindText(query, "senha", RetiraAcentuacao(row.fieldText("senha")));
    bytes += bindText(query, "depto", RetiraAcentuacao(row.fieldText("depto")));
    bytes += bindText(query, "status", RetiraAcentuacao(row.fieldText("status")));
    bytes += bindText(query, "codcaixa", SoNumeros(row.fieldText("codcaixa")));
    bytes += bindText(query, "codfunc", SoNumeros(row.fieldText("codfunc")));
    bytes += bindText(query, "liberapreco", RetiraAcentuacao(row.fieldText("liberapreco")));
    return bytes;
}

std::size_t bindProfile(db::Query& query, const db::Query& row) {
    query.setArraySize(1);
    const std::size_t bytes = bindText(query, "perfil", RetiraAcentuacao(row.fieldText("perfil")));
    bindKey(query, "codperfil", SoNumeros(row.fieldText("codperfil")));
    return bytes + 8;
}

// ER_LOCK_DEADLOCK: the server rolled the whole transaction back. ER_LOCK_WAIT_TIMEOUT: another
// session holds the row; the server may have rolled back just the statement or everything.
constexpr unsigned kDeadlock = 1213;
constexpr unsigned kLockWaitTimeout = 1205;

bool isDuplicate(unsigned code) {
    return code == 1062 || code == 1586 || code == 1022;  // ER_DUP_ENTRY, ..._WITH_KEY_NAME, ER_DUP_KEY
}

// Writes the rows of users and profiles, one insert (else update) each. A refusal that ended the
// transaction the rows go in, or that may have, stops the transfer there: the rows after it would
// otherwise be committed one by one, outside the transaction that the till's previous users and
// profiles depend on.
class RowWriter {
public:
    RowWriter(db::Connection& till, const TableReplacement& users, const TableReplacement& profiles)
        : till_(till), users_(users), profiles_(profiles) {}

    // Insert, and when the till refuses it for any reason, update the row with the same key. An
    // update the till refuses skips the row; a till that is gone is not a refusal and ends the
    // load (the update would open a new session, outside the transaction).
    void insertElseUpdate(db::Query& insert, db::Query& update) {
        const bool inTransaction = till_.inTransaction();
        try {
            insert.execute();
            return;
        } catch (const db::Error& refused) {
            if (refused.kind() == db::ErrorKind::Connection) throw;
            stopIfTransactionEnded(refused, inTransaction);
        }
        try {
            update.execute();
        } catch (const db::Error& refused) {
            if (refused.kind() != db::ErrorKind::Statement) throw;
            stopIfTransactionEnded(refused, inTransaction);
        }
    }

private:
    void stopIfTransactionEnded(const db::Error& refused, bool inTransaction) {
        const unsigned code = refused.code();
        const bool ended = code == kDeadlock || code == kLockWaitTimeout ||
                           (inTransaction && !isDuplicate(code) && !till_.transactionActive());
        if (!ended) return;
        const bool kept = users_.abandonKeepsOldRows() && profiles_.abandonKeepsOldRows();
        throw db::Error(db::ErrorKind::Statement, code, refused.sqlstate(),
                        "A carga dos usuários e perfis parou no caixa (erro " + std::to_string(code) + ": " +
                            refused.what() + "); " +
                            (kept ? "o caixa mantém os usuários e perfis anteriores"
                                  : "os usuários e perfis do caixa podem ter ficado incompletos até a próxima carga"));
    }

    db::Connection& till_;
    const TableReplacement& users_;
    const TableReplacement& profiles_;
};

struct Phase {
    std::string_view table;
    std::string_view countSelect;
    std::string_view select;
    std::string_view captionColumn;
    Statements statements;
    std::size_t (*bind)(db::Query&, const db::Query&);
};

// The central rows are read as they arrive, counted in the same snapshot.
TableReport copyRows(TransferContext& context, RowWriter& writer, const Phase& phase, TableReplacement& table) {
    const auto started = std::chrono::steady_clock::now();
    context.checkStop();
    db::Query& source = context.qryLista;
    source.close();
    detail::CentralSnapshot snapshot(context.central, source);
    const std::size_t n = detail::openStreamed(context, phase.countSelect, phase.select);

    db::Query insert(context.till);
    db::Query update(context.till);
    insert.addSql(phase.statements.insert);
    update.addSql(phase.statements.update);
    TableReport report;
    report.table = phase.table;
    std::string caption;
    // A table the snapshot does not cover (not InnoDB) may lose rows after the count.
    for (; report.rows < n && !source.eof(); ++report.rows) {
        context.checkStop();
        caption = "USUARIO: " + source.fieldText(phase.captionColumn);
        context.feedback.label(caption);
        report.bytes += phase.bind(insert, source);
        phase.bind(update, source);
        writer.insertElseUpdate(insert, update);
        context.feedback.toggleColour();
        source.next();
        context.feedback.progress(source.recNo());
    }
    snapshot.commit();
    table.finish();
    report.way = table.way();
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return report;
}

}  // namespace

void Usuario(TransferContext& context, bool cargaCompleta) {
    context.checkStop();
    // With a full load both tables are replaced, else their rows are written in place; either
    // way the till sees users and profiles change together.
    constexpr std::string_view kTables[] = {"cadusuario", "cadperfil"};
    const TableReplacements tables = cargaCompleta ? context.replacement.replaceTogether(context.till, kTables)
                                                   : context.replacement.writeInPlace(context.till, kTables);
    TableReplacement& users = *tables.at(0);
    TableReplacement& profiles = *tables.at(1);
    if (cargaCompleta) {
        users.clear();
        profiles.clear();
    }

    RowWriter writer(context.till, users, profiles);
    context.feedback.tableDone(copyRows(context, writer,
                                        {"cadusuario", "select count(*) from cadusuario", "select * from cadusuario",
                                         "login", userStatements(users.target()), bindUser},
                                        users));
    context.feedback.tableDone(copyRows(context, writer,
                                        {"cadperfil", "select count(*) from cadperfil", "select * from cadperfil",
                                         "perfil", profileStatements(profiles.target()), bindProfile},
                                        profiles));
}

}  // namespace orv::load
