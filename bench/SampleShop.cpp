/*
 * Generates a deterministic sample shop in the central database and measures it. Each table's rows
 * come from a row-indexed generator built on a small seeded xor-shift generator and word lists
 * with accented UTF-8 text. insertRows sends them through the data layer's array insert.
 * generateShop first empties the six fixture tables, then fills them so the keys refer to one
 * another: product NCM codes, customer and user employee codes, and user profiles. It then
 * rebuilds the dump database from only the copied columns. Last, it reads back the resale count
 * and the average text bytes that the benchmarks report.
 */
#include "bench/SampleShop.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string_view>

#include "db/Connection.h"
#include "db/Query.h"

namespace orv::bench {

namespace {

// Deterministic, so every run loads the same shop.
class Random {
public:
    // The seed is spread by a multiply and offset before use, so nearby row seeds (row + 1,
    // 1'000'000 + row, ...) start from unrelated states; each row can then be regenerated on its
    // own from its index.
    explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    // Three xor-shift steps on the 64-bit state; the result is the new state, so a given seed
    // always yields the same sequence.
    std::uint64_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    // Uniform enough for picking from short lists; the result lies in 0 .. n-1.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    template <typename T, std::size_t N>
    const T& pick(const std::array<T, N>& items) { return items[below(N)]; }

private:
    // The only state, so two generators built with the same seed produce identical rows.
    std::uint64_t state_;
};

// Each character is an ASCII digit, so the result is exactly `count` bytes long, e.g. digits(r, 4)
// gives something like "0427".
std::string digits(Random& random, std::size_t count) {
    std::string s;
    for (std::size_t i = 0; i < count; ++i) s.push_back(static_cast<char>('0' + random.below(10)));
    return s;
}

// The whole part is 0 .. maxWhole-1 and the fraction has three places when places is 3, otherwise
// two, zero-padded: decimal(r, 300, 2) could give "123.07", decimal(r, 50, 3) "7.004".
std::string decimal(Random& random, std::size_t maxWhole, int places) {
    char buffer[48];
    const auto whole = random.below(maxWhole);
    const auto fraction = random.below(places == 3 ? 1000 : 100);
    std::snprintf(buffer, sizeof buffer, places == 3 ? "%zu.%03zu" : "%zu.%02zu", whole, fraction);
    return buffer;
}

// Year is firstYear .. firstYear+years-1, month 1..12 and day 1..28, so every generated date
// exists in every month; date(r, 2012, 12) covers 2012 to 2023.
std::string date(Random& random, int firstYear, int years) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02zu-%02zu", firstYear + static_cast<int>(random.below(years)),
                  1 + random.below(12), 1 + random.below(28));
    return buffer;
}

// Words as a Brazilian shop writes them, accents included.
constexpr std::array<std::string_view, 24> kGoods{
    "AÇÚCAR CRISTAL", "CAFÉ TORRADO E MOÍDO", "FEIJÃO CARIOCA TIPO 1", "ARROZ AGULHINHA",
    "LEITE LONGA VIDA INTEGRAL", "SABÃO EM PÓ", "PÃO DE FORMA TRADICIONAL", "MAÇÃ GALA",
    "LIMÃO TAHITI", "REQUEIJÃO CREMOSO", "BISCOITO ÁGUA E SAL", "MACARRÃO ESPAGUETE",
    "ÓLEO DE SOJA", "DETERGENTE LÍQUIDO", "ÁGUA MINERAL SEM GÁS", "CHOCOLATE AO LEITE",
    "FARINHA DE MANDIOCA", "MOLHO DE TOMATE", "AMACIANTE CONCENTRADO", "PAPEL HIGIÊNICO FOLHA DUPLA",
    "IOGURTE NATURAL", "SUCO DE MARACUJÁ", "CERVEJA PILSEN LATA", "PEITO DE FRANGO CONGELADO"};
constexpr std::array<std::string_view, 16> kBrands{
    "UNIÃO", "PILÃO", "CAMIL", "TIO JOÃO", "ITALAC", "OMO", "PULLMAN", "VITARELLA",
    "CATUPIRY", "RENATA", "LIZA", "YPÊ", "CRYSTAL", "GAROTO", "SADIA", "NESTLÉ"};
constexpr std::array<std::string_view, 10> kSizes{"1KG", "500G", "5KG", "1L", "2L", "350ML",
                                                  "200G", "1,6KG", "12 UNIDADES", "400G"};
constexpr std::array<std::string_view, 6> kExtras{"PROMOÇÃO", "EMBALAGEM ECONÔMICA", "ORIGINAL",
                                                  "ZERO AÇÚCAR", "PACOTE FAMÍLIA", "NOVA FÓRMULA"};

// Goods, brand and size, then extras added until the length passes a target redrawn on each check
// (40..51 bytes), finally capped at 60 bytes. Lengths are in bytes, so accented letters count
// twice.
std::string productDescription(Random& random) {
    std::string d(random.pick(kGoods));
    d += ' ';
    d += random.pick(kBrands);
    d += ' ';
    d += random.pick(kSizes);
    // below() is called on every check, so the target can change between iterations; the loop ends
    // once the string passes whichever target was drawn last.
    while (d.size() < 40 + random.below(12)) {
        d += ' ';
        d += random.pick(kExtras);
    }
    // Cutting at 60 bytes can split a multi-byte letter; the next line drops a lead byte left
    // dangling at the end.
    if (d.size() > 60) d.resize(60);
    // A cut in the middle of a two-byte letter would leave invalid UTF-8.
    while (!d.empty() && (static_cast<unsigned char>(d.back()) & 0xC0) == 0xC0) d.pop_back();
    return d;
}

constexpr std::array<std::string_view, 14> kFirstNames{
    "JOÃO", "MARIA", "JOSÉ", "ANTÔNIO", "FRANCISCA", "ANA", "LUÍS", "CONCEIÇÃO",
    "SEBASTIÃO", "MÁRCIA", "ANDRÉ", "PATRÍCIA", "FÁBIO", "LÚCIA"};
constexpr std::array<std::string_view, 12> kSurnames{
    "DA SILVA", "DOS SANTOS", "PEREIRA", "GONÇALVES", "ARAÚJO", "RIBEIRO",
    "CONCEIÇÃO", "DE ASSUNÇÃO", "FALCÃO", "BRANDÃO", "DE MAGALHÃES", "SIMÕES"};
constexpr std::array<std::string_view, 10> kStreets{
    "RUA DAS FLORES", "AVENIDA PAULISTA", "RUA SÃO JOÃO", "TRAVESSA DO COMÉRCIO", "RUA DA CONCEIÇÃO",
    "AVENIDA GETÚLIO VARGAS", "RUA MARECHAL DEODORO", "ALAMEDA DOS IPÊS", "RUA PADRE ANCHIETA",
    "AVENIDA BRASÍLIA"};
constexpr std::array<std::string_view, 10> kCities{
    "SÃO PAULO", "BELÉM", "GOIÂNIA", "MACEIÓ", "VITÓRIA", "FLORIANÓPOLIS", "SÃO LUÍS",
    "JOÃO PESSOA", "CUIABÁ", "RIBEIRÃO PRETO"};
constexpr std::array<std::string_view, 10> kStates{"SP", "PA", "GO", "AL", "ES", "SC", "MA", "PB", "MT", "SP"};
constexpr std::array<std::string_view, 8> kDistricts{
    "CENTRO", "JARDIM AMÉRICA", "VILA SÃO JOSÉ", "BOA VISTA", "CONSOLAÇÃO", "SANTA MÔNICA",
    "PARQUE DAS NAÇÕES", "ALTO DA GLÓRIA"};

// Two first names and one or, half the time, two surnames; the first word is reused below for the
// nickname and the email.
std::string personName(Random& random) {
    std::string n(random.pick(kFirstNames));
    n += ' ';
    n += random.pick(kFirstNames);
    n += ' ';
    n += random.pick(kSurnames);
    if (random.below(2) == 0) {
        n += ' ';
        n += random.pick(kSurnames);
    }
    return n;
}

// Always of the form "(DD) 9DDDD-DDDD", drawing two, four and four digits in that order.
std::string phone(Random& random) {
    return "(" + digits(random, 2) + ") 9" + digits(random, 4) + "-" + digits(random, 4);
}

// The values of one generated row, in the order of the columns. No NULLs: a load sends an empty
// text for a NULL, which the other tools would keep as NULL, and the contents are compared.
using RowMaker = std::function<std::vector<std::string>(std::size_t row)>;

// Writes `rows` rows through the data layer's array insert, in slices so the generator's own
// memory stays small.
void insertRows(db::Connection& central, const std::string& table, const std::vector<std::string>& columns,
                std::size_t rows, const RowMaker& make) {
    // One prepared statement is reused for every slice; only the array size and the bound texts
    // change.
    db::Query insert(central);
    std::string names;
    std::string params;
    for (const auto& c : columns) {
        // Builds "a,b,c" and ":a,:b,:c" in step, so each named parameter matches its column.
        names += (names.empty() ? "" : ",") + c;
        params += (params.empty() ? ":" : ",:") + c;
    }
    insert.addSql("insert into " + table + " (" + names + ") values (" + params + ")");
    constexpr std::size_t kSlice = 20'000;
    // With 50'000 rows the slices are 20'000, 20'000 and 10'000; zero rows executes nothing.
    for (std::size_t at = 0; at < rows; at += kSlice) {
        const std::size_t n = std::min(kSlice, rows - at);
        insert.setArraySize(n);
        for (std::size_t i = 0; i < n; ++i) {
            // make gets the row's global index, not its index within the slice, so the generated
            // data does not depend on kSlice; the returned vector must hold at least one value per
            // column, in column order.
            const auto values = make(at + i);
            for (std::size_t c = 0; c < columns.size(); ++c) insert.setText(columns[c], i, values[c]);
        }
        // Sends the whole slice in one array execution before the next slice's values are bound.
        insert.executeArray(0, n);
    }
}

// Averages, over the rows matched by `where`, the sum of the columns' byte lengths (MariaDB
// length() counts bytes, not characters); `where` must begin with a space or be empty.
double averageBytes(db::Connection& central, const std::string& table, const std::vector<std::string>& columns,
                    const std::string& where) {
    std::string sum;
    for (const auto& c : columns) sum += (sum.empty() ? "" : "+") + ("length(" + c + ")");
    db::Query q(central);
    q.addSql("select avg(" + sum + ") as bytes from " + table + where);
    q.open();
    return std::stod(q.fieldText("bytes"));
}

// Creates kDumpDatabase.table with only the listed columns, filled by one create-select from
// varzelo, keyed on `key`; the database must already exist.
void copyForDump(db::Connection& central, const std::string& table, const std::vector<std::string>& columns,
                 const std::string& key) {
    std::string names;
    for (const auto& c : columns) names += (names.empty() ? "" : ",") + c;
    central.execute(std::string("create table ") + kDumpDatabase + "." + table + " (primary key (" + key +
                    ")) engine=InnoDB select " + names + " from varzelo." + table);
}

}  // namespace

// Function-local statics: each list is built on first call and shared afterwards, so callers get
// the same reference every time.
const std::vector<std::string>& productColumns() {
    static const std::vector<std::string> columns{
        "codprod", "descricao", "codsecao", "foradelinha", "coddepto", "punit", "pcompra", "pcusto",
        "qtestoque", "quota", "und", "vlmenorpreco", "dtcadastro", "revenda", "Excluido", "EnviaTablet",
        "ean13", "cst", "CEST", "CFOPVenda", "custocont", "CSTPisSai", "CSTCofinsSai", "percdebipi",
        "cstIpisai", "EnviaBalanca", "TipoFracionamento", "NomenclaturaMercosul"};
    return columns;
}

const std::vector<std::string>& taxColumns() {
    static const std::vector<std::string> columns{"CodNCM",      "NomeNCM",     "nacionalfederal", "importadosfederal",
                                                  "estadual",    "municipal",   "vigenciaini",     "vigenciafim",
                                                  "chave",       "versao",      "CEST"};
    return columns;
}

const std::vector<std::string>& customerColumns() {
    static const std::vector<std::string> columns{
        "codcli", "cliente", "apelido", "endereco", "numero", "cidade", "uf", "bairro", "cep", "cpf", "cnpj",
        "tel1", "tel2", "tel3", "dtcadastro", "dtnascimento", "dtultvisita", "dtprimeiroservico", "obs",
        "contato", "telcontato", "ie", "fantasia", "email", "rg", "estadocivil", "complemento",
        "codmunicipio", "periodicidade", "codfunc", "codmoeda", "codforma", "pontoreferencia", "Ativo"};
    return columns;
}

// Every table is truncated before inserting, so a rerun replaces the shop rather than adding to
// it.
ShopFigures generateShop(db::Connection& central, const ShopSize& size) {
    for (const char* table : {"cadprod", "u_cadmercosul", "cadcliente", "cadfunc", "cadusuario", "cadperfil"})
        central.execute(std::string("truncate table ") + table);
    // NCM codes: the tax table's keys, which the products refer to.
    auto ncm = [](std::size_t i) {
        char buffer[16];
        // Eight digits, zero-padded: i = 0 gives "01010000", i = 1 gives "01010097"; distinct i
        // always give distinct codes.
        std::snprintf(buffer, sizeof buffer, "%08zu", 1'010'000 + i * 97);
        return std::string(buffer);
    };

    std::vector<std::string> productTable = productColumns();
    // The central table has four more columns than the copy; they go after the copied ones, so the
    // values below follow the same order, 28 copied and then 4 central-only.
    productTable.insert(productTable.end(), {"codfornec", "margem", "dtalteracao", "obs"});
    insertRows(central, "cadprod", productTable, size.products, [&](std::size_t row) {
        // Product seeds are row + 1 (1 .. products), kept below the other tables' seed ranges
        // starting at 1'000'000.
        Random r(row + 1);
        // Rows 9, 19, 29 ... are not for resale, so 100'000 products give 90'000 resale ones.
        const bool resale = row % 10 != 9;
        // Among the values, ean13 is "789" plus ten digits, 13 in all, and NomenclaturaMercosul
        // draws from 0 .. taxRows-1, so every product names an existing tax row.
        std::vector<std::string> v{
            std::to_string(100'000 + row), productDescription(r), std::to_string(1 + r.below(40)),
            r.below(20) == 0 ? "S" : "N", std::to_string(1 + r.below(15)), decimal(r, 300, 2),
            decimal(r, 200, 2), decimal(r, 200, 2), decimal(r, 5000, 3), decimal(r, 50, 3),
            std::string(r.pick(std::array<std::string_view, 4>{"UN", "KG", "CX", "LT"})), decimal(r, 300, 2),
            date(r, 2012, 12), resale ? "S" : "N", "N", r.below(3) == 0 ? "S" : "N",
            "789" + digits(r, 10), r.below(2) == 0 ? "000" : "060", digits(r, 7),
            r.below(3) == 0 ? "5405" : "5102", decimal(r, 200, 2), "01", "01", decimal(r, 15, 2), "99",
            r.below(8) == 0 ? "S" : "N", r.below(8) == 0 ? "P" : "U", ncm(r.below(size.taxRows)),
            std::to_string(r.below(500)), decimal(r, 90, 2), date(r, 2020, 5) + " 10:15:00",
            r.below(3) == 0 ? "Produto conferido no recebimento; validade e lote anotados na nota." : ""};
        return v;
    });

    std::vector<std::string> taxTable = taxColumns();
    // Two central-only columns, ex and fonte, follow the eleven copied ones; their values are the
    // last two below.
    taxTable.insert(taxTable.end(), {"ex", "fonte"});
    constexpr std::array<std::string_view, 8> kTaxNames{
        "Outros animais vivos da espécie bovina, exceto reprodutores de raça pura",
        "Café não torrado, não descafeinado, em grão",
        "Açúcares de cana ou de beterraba e sacarose quimicamente pura, no estado sólido",
        "Preparações alimentícias não especificadas nem compreendidas noutras posições",
        "Águas minerais e águas gaseificadas, não adicionadas de açúcar ou de outros edulcorantes",
        "Sabões; produtos e preparações orgânicos tensoativos utilizados como sabão",
        "Leite e creme de leite, concentrados ou adicionados de açúcar",
        "Pão, produtos de pastelaria e da indústria de bolachas e biscoitos"};
    insertRows(central, "u_cadmercosul", taxTable, size.taxRows, [&](std::size_t row) {
        Random r(1'000'000 + row);
        std::string name(r.pick(kTaxNames));
        if (r.below(2) == 0) name += " - outros, de conteúdo não superior a 5 kg";
        // vigenciaini is always in 2024 and vigenciafim in 2025, since each date is drawn over a
        // single year.
        return std::vector<std::string>{
            ncm(row), name, decimal(r, 30, 2), decimal(r, 40, 2), decimal(r, 25, 2), decimal(r, 5, 2),
            date(r, 2024, 1), date(r, 2025, 1), r.below(2) == 0 ? "W7K3X9" : "A1B2C3", "24.2.A",
            digits(r, 7), "", "IBPT"};
    });

    std::vector<std::string> customerTable = customerColumns();
    // limitecredito, bloqueado and dtalteracao are central-only and come last in the values.
    customerTable.insert(customerTable.end(), {"limitecredito", "bloqueado", "dtalteracao"});
    insertRows(central, "cadcliente", customerTable, size.customers, [&](std::size_t row) {
        Random r(2'000'000 + row);
        const std::string name = personName(r);
        // One index picks both city and state, so kStates must stay parallel to kCities for each
        // address to be consistent.
        const std::size_t city = r.below(kCities.size());
        const bool company = r.below(10) == 0;
        std::string email = name.substr(0, name.find(' '));
        // Only ASCII capitals are lowered; multi-byte accented letters pass through unchanged.
        for (char& c : email)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        email += "." + std::to_string(row) + "@exemplo.com.br";
        // codfunc draws from 1 .. employees, matching the cadfunc codes inserted next.
        return std::vector<std::string>{
            std::to_string(1 + row), name, name.substr(0, name.find(' ')),
            std::string(r.pick(kStreets)) + ", QUADRA " + std::to_string(1 + r.below(40)),
            std::to_string(1 + r.below(3000)), std::string(kCities[city]), std::string(kStates[city]),
            std::string(r.pick(kDistricts)), digits(r, 5) + "-" + digits(r, 3),
            digits(r, 3) + "." + digits(r, 3) + "." + digits(r, 3) + "-" + digits(r, 2),
            company ? digits(r, 2) + "." + digits(r, 3) + "." + digits(r, 3) + "/0001-" + digits(r, 2) : "",
            phone(r), r.below(2) == 0 ? phone(r) : "", "", date(r, 2010, 14), date(r, 1950, 50),
            date(r, 2023, 2), date(r, 2010, 14),
            r.below(4) == 0 ? "Cliente prefere atendimento à tarde; não ligar aos sábados." : "",
            r.below(5) == 0 ? personName(r) : "", r.below(5) == 0 ? phone(r) : "",
            company ? digits(r, 12) : "ISENTO", company ? "MERCEARIA " + std::string(r.pick(kSurnames)) : "",
            email, digits(r, 9), r.below(2) == 0 ? "CASADO(A)" : "SOLTEIRO(A)",
            r.below(3) == 0 ? "APTO " + std::to_string(1 + r.below(300)) + " BLOCO B" : "", digits(r, 7),
            std::to_string(r.below(4) * 15), std::to_string(1 + r.below(size.employees)), "1",
            std::to_string(1 + r.below(4)), r.below(3) == 0 ? "PRÓXIMO À PADARIA DO ZÉ" : "",
            r.below(30) == 0 ? "N" : "S", decimal(r, 2000, 2), "N", date(r, 2023, 2) + " 08:30:00"};
    });

    insertRows(central, "cadfunc", {"codfunc", "email", "nome", "funcao", "Senhavendedor", "codtabelaprecotablet", "ativo"},
               size.employees, [](std::size_t row) {
                   Random r(3'000'000 + row);
                   return std::vector<std::string>{std::to_string(1 + row), "func" + std::to_string(row) + "@loja.com.br",
                                                   personName(r), r.below(3) == 0 ? "GERENTE" : "OPERADOR DE CAIXA",
                                                   digits(r, 6), "1", "S"};
               });
    // No generator is needed: every profile row depends only on its index.
    insertRows(central, "cadperfil", {"codperfil", "perfil", "nivel"}, size.profiles, [](std::size_t row) {
        return std::vector<std::string>{std::to_string(1 + row), "PERFIL DE ACESSO Nº " + std::to_string(1 + row), "1"};
    });
    insertRows(central, "cadusuario",
               {"codusur", "login", "perfil", "senha", "depto", "status", "codcaixa", "codfunc", "liberapreco"},
               size.users, [&](std::size_t row) {
                   Random r(4'000'000 + row);
                   // perfil and codfunc draw from 1 .. profiles and 1 .. employees, so each user
                   // points at existing rows.
                   return std::vector<std::string>{std::to_string(1 + row), "usuário" + std::to_string(row),
                                                   std::to_string(1 + r.below(size.profiles)), digits(r, 8),
                                                   "VENDAS E SERVIÇOS", "A", std::to_string(1 + r.below(9)),
                                                   std::to_string(1 + r.below(size.employees)), "N"};
               });

    // The dump database is dropped and recreated each time, so its copies always match the rows
    // just generated.
    central.execute(std::string("drop database if exists ") + kDumpDatabase);
    central.execute(std::string("create database ") + kDumpDatabase);
    copyForDump(central, "cadprod", productColumns(), "codprod");
    copyForDump(central, "u_cadmercosul", taxColumns(), "CodNCM");
    copyForDump(central, "cadcliente", customerColumns(), "codcli");

    ShopFigures figures;
    db::Query count(central);
    count.addSql("select count(*) as n from cadprod where revenda='S'");
    count.open();
    figures.resaleProducts = static_cast<std::size_t>(count.fieldInt("n"));
    // Restricted to resale rows so the average matches the resaleProducts count read just above.
    figures.productRowBytes = averageBytes(central, "cadprod", productColumns(), " where revenda='S'");
    figures.taxRowBytes = averageBytes(central, "u_cadmercosul", taxColumns(), "");
    figures.customerRowBytes = averageBytes(central, "cadcliente", customerColumns(), "");
    return figures;
}

}  // namespace orv::bench
