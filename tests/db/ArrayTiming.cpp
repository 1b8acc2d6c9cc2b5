// Times one array execution of 90,000 product rows (28 text columns, about 200 bytes a row) into a
// copy of cadprod on the central server, on the bulk path and on the multi-row fallback, for
// several chunk limits. Run it on the rig: db_array_timing [rows]. Prints one line per setting.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "tests/support/Rig.h"

using namespace orv;

namespace {

const char* const kColumns[] = {"codprod",   "descricao",    "codsecao",     "foradelinha", "coddepto",
                                "punit",     "pcompra",      "pcusto",       "qtestoque",   "quota",
                                "und",       "vlmenorpreco", "dtcadastro",   "revenda",     "Excluido",
                                "EnviaTablet", "ean13",      "cst",          "CEST",        "CFOPVenda",
                                "custocont", "CSTPisSai",    "CSTCofinsSai", "percdebipi",  "cstIpisai",
                                "EnviaBalanca", "TipoFracionamento", "NomenclaturaMercosul"};

std::string value(const std::string& column, std::size_t r) {
    const auto n = std::to_string(r);
    if (column == "codprod") return n;
    if (column == "descricao") return "PRODUTO DE TESTE NUMERO " + n + " COM DESCRICAO LONGA PARA O CAIXA";
    if (column == "dtcadastro") return "2024-02-29";
    if (column == "ean13") return "7891000" + std::string(7 - std::min<std::size_t>(7, n.size()), '0') + n;
    if (column == "und") return "UN";
    if (column == "NomenclaturaMercosul") return "22021000";
    if (column == "CEST") return "0300700";
    if (column == "CFOPVenda") return "5102";
    if (column.rfind("cst", 0) == 0 || column.rfind("CST", 0) == 0) return "00";
    if (column.find("Envia") == 0 || column == "revenda" || column == "Excluido" || column == "foradelinha" ||
        column == "TipoFracionamento")
        return "N";
    return std::to_string(r % 1000) + ".50";
}

}  // namespace

int main(int argc, char** argv) {
    // The row count comes from the first argument, read as base-10; text that does not parse gives
    // 0 rows, so every run then executes an empty array.
    const std::size_t rows = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 90'000;
    try {
        db::Connection connection;
        connection.connect(test::params(test::central()));
        // Dropping first means a table left behind by an aborted run cannot make the create fail;
        // `like cadprod` copies cadprod's structure without its rows.
        connection.execute("drop table if exists dbtiming_cadprod");
        connection.execute("create table dbtiming_cadprod like cadprod");

        db::Query q(connection);
        std::string names, params;
        // Builds both comma lists in step, for example "codprod,descricao,..." and
        // ":codprod,:descricao,...", so each column has a parameter of the same name.
        for (const auto* c : kColumns) {
            names += std::string(names.empty() ? "" : ",") + c;
            params += std::string(params.empty() ? ":" : ",:") + c;
        }
        q.addSql("insert into dbtiming_cadprod ");
        q.addSql("(" + names + ")");
        q.addSql(" values ");
        q.addSql("(" + params + ")");

        const auto fillStart = std::chrono::steady_clock::now();
        // The array is sized before any setText, and rows are addressed 0 through rows-1.
        q.setArraySize(rows);
        std::size_t bytes = 0;
        for (std::size_t r = 0; r < rows; ++r)
            for (const auto* c : kColumns) {
                // The bytes total counts value lengths only; it is printed in MB by dividing by
                // 1048576.
                const auto v = value(c, r);
                bytes += v.size();
                q.setText(c, r, v);
            }
        // The fill is timed on its own, so the per-setting times below cover execution alone and
        // the array is filled just once.
        const std::chrono::duration<double> fill = std::chrono::steady_clock::now() - fillStart;
        std::printf("%zu rows, %.1f MB of values, filled in %.2f s\n", rows, bytes / 1048576.0, fill.count());

        struct Setting {
            bool bulk;
            std::size_t rows;
            std::size_t bytes;
        };
        // Default-constructed limits give the first two settings, which compare the bulk and
        // multi-row paths at the defaults.
        const db::ArrayLimits defaults;
        // The row sweeps keep a 64 MB byte cap (64u << 20), so the row limit decides the chunking;
        // the last four raise the row limit to 100000, above the default 90000 rows, so the 1 to 8
        // MB byte cap decides it instead.
        const Setting settings[] = {
            {true, defaults.rows, defaults.bytes}, {false, defaults.rows, defaults.bytes},
            {true, 500, 64u << 20},  {true, 1000, 64u << 20}, {true, 2000, 64u << 20},
            {true, 5000, 64u << 20}, {true, 10000, 64u << 20}, {true, 30000, 64u << 20},
            {false, 500, 64u << 20}, {false, 1000, 64u << 20}, {false, 2000, 64u << 20},
            {false, 5000, 64u << 20}, {false, 10000, 64u << 20},
            {true, 100000, 1u << 20}, {true, 100000, 2u << 20}, {true, 100000, 4u << 20}, {true, 100000, 8u << 20},
        };
        for (const auto& s : settings) {
            // Each setting starts from an empty table, so every run inserts the same rows into the
            // same starting state.
            connection.execute("truncate table dbtiming_cadprod");
            connection.setBulkBindingAllowed(s.bulk);
            connection.setArrayLimits({s.rows, s.bytes});
            const auto start = std::chrono::steady_clock::now();
            // Every setting executes rows 0 through rows of the one array filled above.
            q.executeArray(0, rows);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            // `s.bytes >> 10` prints the byte cap in KB.
            std::printf("%-9s rows<=%-6zu bytes<=%-5zu KB  %.3f s\n", s.bulk ? "bulk" : "multi-row", s.rows,
                        s.bytes >> 10, took.count());
        }
        // The table is dropped only after a clean run; after an error it stays until the drop at
        // the start of the next run.
        connection.execute("drop table dbtiming_cadprod");
    } catch (const db::Error& e) {
        // Any db::Error ends the run with exit status 1, after printing its code, sqlstate and
        // message.
        std::fprintf(stderr, "error %u (%s): %s\n", e.code(), e.sqlstate().c_str(), e.what());
        return 1;
    }
}
