/*
 * Support code for the load tests. Sql opens one connection to a test host and runs statements on
 * it, returning every result as text. LoadFixture::SetUp skips the test when no servers are
 * configured, then empties the master tables on the central server and every till, drops the
 * fingerprint store and leaves one pdv row per till. request() builds a LoadRequest for given till
 * addresses whose statement hook records each till-writing statement into sent, which
 * sentStartingWith() filters by prefix.
 */
#include "tests/load/LoadFixture.h"

#include <cstdlib>

#include "db/Query.h"
#include "tests/support/Rig.h"

namespace orv::load::testing {

// Connects when constructed, with the rig's parameters for that host.
Sql::Sql(const std::string& host) { connection_.connect(test::params(host)); }

void Sql::run(std::string_view statement) { connection_.execute(statement); }

// A NULL field comes back as the text "NULL", and every other field as its text form, in the
// select's column order.
std::vector<std::vector<std::string>> Sql::rows(std::string_view select) {
    db::Query query(connection_);
    query.addSql(std::string(select));
    query.open();
    const std::vector<std::string> names = query.fieldNames();
    std::vector<std::vector<std::string>> result;
    for (query.first(); !query.eof(); query.next()) {
        std::vector<std::string> row;
        for (const std::string& name : names) {
            row.push_back(query.fieldIsNull(name) ? "NULL" : query.fieldText(name));
        }
        result.push_back(std::move(row));
    }
    return result;
}

std::vector<std::string> Sql::column(std::string_view select) {
    std::vector<std::string> result;
    // Takes each row's first field; at() throws on a row without columns.
    for (auto& row : rows(select)) result.push_back(row.at(0));
    return result;
}

std::string Sql::value(std::string_view select) {
    auto all = rows(select);
    // Throws unless the select gives exactly one row of one column.
    if (all.size() != 1 || all[0].size() != 1) throw std::runtime_error("expected one value from " + std::string(select));
    return all[0][0];
}

std::size_t Sql::count(std::string_view table) {
    return std::stoul(value("select count(*) from " + std::string(table)));
}

std::string LoadFixture::password() { return test::password(); }

void LoadFixture::SetUp() {
    if (!std::getenv("ORVANTE_TEST_CENTRAL") || !std::getenv("ORVANTE_TEST_TILLS"))
        GTEST_SKIP() << "ORVANTE_TEST_CENTRAL / ORVANTE_TEST_TILLS are not set: no servers to load";
    central_ = test::central();
    tills_ = test::tills();
    // Stops the setup when fewer than three tills are configured.
    ASSERT_GE(tills_.size(), 3u) << "the load tests need three tills";

    Sql central(central_);
    for (const std::string& table : kMasterTables) central.run("truncate table " + table);
    for (const std::string& host : tills_) {
        Sql till(host);
        for (const std::string& table : kMasterTables) till.run("truncate table " + table);
        // Dropping the store makes each test start with no fingerprints.
        till.run("drop table if exists orvante_impressao");
        till.run("truncate table pdv");
        // Each till gets a pdv row numbered 1, with its own host as ip and an old load date and
        // time.
        till.run("insert into pdv (numero, ip, computador, dtcarga, hrcarga) values (1, '" + host +
                 "', 'CAIXA', '2000-01-01', '01:02:03')");
    }
}

LoadRequest LoadFixture::request(const std::vector<std::string>& addresses, LoadOptions options) {
    LoadRequest r;
    // Each address becomes a terminal named "PC-" followed by the address.
    for (const std::string& address : addresses) r.terminals.push_back({address, "PC-" + address});
    r.options = options;
    r.central = test::params(central_);
    r.tillPassword = password();
    r.replacement = replacement;
    // The transfers' own tests see every statement of a full load; the fingerprints have theirs.
    r.skipUnchanged = false;
    r.keepFingerprints = false;
    r.tillStatementHook = [this](std::string_view sql, std::size_t rows) {
        // Reads, and the mark that tells the central server apart, write nothing.
        if (!sql.starts_with("select") && !sql.starts_with("show ") && !sql.starts_with("checksum table") &&
            !sql.starts_with("set @orvante_mark"))
            sent.push_back({std::string(sql), rows});
    };
    return r;
}

std::vector<Sent> LoadFixture::sentStartingWith(std::string_view prefix) const {
    std::vector<Sent> result;
    for (const Sent& s : sent) {
        if (s.sql.starts_with(prefix)) result.push_back(s);
    }
    return result;
}

void LoadFixture::resetTill(const std::string& host) { test::resetTill(host); }

// Returns the products insert with 28 columns, each paired with a named parameter of the same
// name. The text keeps the exact spaces and line breaks shown.
std::string productInsert(const std::string& table) {
    return "insert into " + table +
           " \n"
           "(codprod,descricao,codsecao,foradelinha,coddepto,punit,pcompra,pcusto\n"
           ",qtestoque,quota,und,vlmenorpreco,dtcadastro,revenda,Excluido,EnviaTablet\n"
           ",ean13,cst,CEST,CFOPVenda,custocont,CSTPisSai,CSTCofinsSai,percdebipi\n"
           ",cstIpisai,EnviaBalanca,TipoFracionamento,NomenclaturaMercosul)\n"
           " values \n"
           "(:codprod,:descricao,:codsecao,:foradelinha,:coddepto,:punit,:pcompra,:pcusto\n"
           ",:qtestoque,:quota,:und,:vlmenorpreco,:dtcadastro,:revenda,:Excluido,:EnviaTablet\n"
           ",:ean13,:cst,:CEST,:CFOPVenda,:custocont,:CSTPisSai,:CSTCofinsSai,:percdebipi\n"
           ",:cstIpisai,:EnviaBalanca,:TipoFracionamento,:NomenclaturaMercosul)";
}

}  // namespace orv::load::testing
