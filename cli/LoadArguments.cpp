/*
 * Turns the words after "load" into a LoadArguments value, throwing UsageError with a Portuguese
 * message for the first mistake found. ArgumentReader walks the list once and hands each option to
 * parseLoadArguments, which pulls a value only for the options that take one. Value-taking options
 * go through ArgumentReader::value and flags go through noValue, so "--name value" and
 * "--name=value" behave alike. After the walk, exactly one of --all and --till must have been
 * given. The file also holds parseParallel, used for the setting as well, and the text printed by
 * --help.
 */
#include "cli/LoadArguments.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "settings/Duration.h"

namespace orv::cli {

namespace {

// Every comma-separated entry must be one of the three names, and all three flags start false, so
// only the listed tables are sent. An empty entry throws as an unknown table; it comes from an
// empty list, ",," or a trailing comma. Repeated names are accepted. For example, "products,users"
// sets produtos and usuarios and leaves clientes off.
load::LoadOptions parseTables(const std::string& list) {
    load::LoadOptions options{.produtos = false, .clientes = false, .usuarios = false};
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = list.find(',', from);
        // When no comma is left, npos makes substr take the rest of the list as the last name.
        const std::string name = list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        if (name == "products") {
            options.produtos = true;
        } else if (name == "customers") {
            options.clientes = true;
        } else if (name == "users") {
            options.usuarios = true;
        } else {
            throw UsageError("tabela desconhecida em --tables: \"" + name + "\" (use products, customers, users)");
        }
        if (comma == std::string::npos) return options;
        from = comma + 1;
    }
}

// Reads "--name value" and "--name=value" alike.
class ArgumentReader {
public:
    // Only a reference to the list is kept, so the vector must outlive the reader.
    explicit ArgumentReader(const std::vector<std::string>& args) : args_(args) {}

    bool done() const { return next_ >= args_.size(); }

    // The option's name; its value, when written "--name=value", is kept for value().
    std::string option() {
        std::string arg = args_[next_++];
        // Clearing here stops an inline value left by the previous option from being read as this
        // option's value.
        inlineValue_.reset();
        const std::size_t equals = arg.find('=');
        // The split happens only for words starting with "--" and only at the first '='. So
        // "--till=a=b" gives the name "--till" and the value "a=b", while "-p=x" stays whole.
        if (arg.starts_with("--") && equals != std::string::npos) {
            inlineValue_ = arg.substr(equals + 1);
            arg.resize(equals);
        }
        return arg;
    }

    std::string value(const std::string& name, const std::string& what) {
        // std::exchange hands the inline value over and empties it, so it is used once. Otherwise
        // the next word is taken as the value exactly as written, even one that starts with "--".
        if (inlineValue_) return *std::exchange(inlineValue_, std::nullopt);
        if (done()) throw UsageError(name + " precisa de " + what);
        return args_[next_++];
    }

    void noValue(const std::string& name) const {
        // Used by the flags, so "--all=yes" is rejected instead of silently dropping "yes".
        if (inlineValue_) throw UsageError(name + " não leva valor");
    }

private:
    const std::vector<std::string>& args_;
    std::size_t next_ = 0;
    std::optional<std::string> inlineValue_;
};

}  // namespace

std::optional<std::size_t> parseParallel(const std::string& text) {
    // Digits only, so signs and spaces are ruled out. At most three of them keeps stoul far from
    // overflow. For example, "064" gives 64, "000" gives 0 and is then rejected, and "65" passes
    // here but fails the range check.
    if (text.empty() || text.size() > 3 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
        return std::nullopt;
    const std::size_t n = std::stoul(text);
    if (n < 1 || n > kMostParallel) return std::nullopt;
    return n;
}

LoadArguments parseLoadArguments(const std::vector<std::string>& args) {
    LoadArguments parsed;
    // This is an exact match, so "--help=x" is not caught here. It goes to the reader and is
    // reported as an unknown option "--help".
    if (std::find(args.begin(), args.end(), "--help") != args.end()) {
        parsed.help = true;
        return parsed;
    }
    bool tablesGiven = false;
    ArgumentReader reader(args);
    while (!reader.done()) {
        const std::string name = reader.option();
        if (name == "--all") {
            reader.noValue(name);
            parsed.all = true;
        } else if (name == "--till") {
            std::string address = reader.value(name, "um endereço");
            if (address.empty()) throw UsageError("--till precisa de um endereço");
            parsed.tills.push_back(std::move(address));
        } else if (name == "--tables") {
            // A second --tables would replace the first list instead of adding to it, so it is
            // refused.
            if (tablesGiven) throw UsageError("--tables foi dado mais de uma vez");
            tablesGiven = true;
            const load::LoadOptions tables = parseTables(reader.value(name, "uma lista de tabelas"));
            // The fields are copied one by one so that cargaCompleta, set by --full-users,
            // survives whether that flag comes before or after --tables.
            parsed.options.produtos = tables.produtos;
            parsed.options.clientes = tables.clientes;
            parsed.options.usuarios = tables.usuarios;
        } else if (name == "--full-users") {
            reader.noValue(name);
            parsed.options.cargaCompleta = true;
        } else if (name == "--retry-for") {
            const std::string text = reader.value(name, "uma duração");
            parsed.retryFor = settings::parseDuration(text);
            if (!parsed.retryFor) throw UsageError("duração inválida em --retry-for: \"" + text + "\" (ex.: 90s, 30m, 2h)");
        } else if (name == "--wait-free") {
            reader.noValue(name);
            parsed.waitFree = true;
        } else if (name == "--parallel") {
            const std::string text = reader.value(name, "um número");
            parsed.parallel = parseParallel(text);
            if (!parsed.parallel)
                throw UsageError("--parallel precisa de um número de 1 a " + std::to_string(kMostParallel) + ": \"" +
                                 text + "\"");
        } else if (name.starts_with("--password") || name == "-p") {
            throw UsageError("a senha nunca vai na linha de comando: ela vem das configurações (orvante.conf ou "
                             "ORVANTE_PASSWORD)");
        } else {
            throw UsageError("opção desconhecida: \"" + name + "\"");
        }
    }
    // The two ways of choosing tills are exclusive, and one of them is required.
    if (parsed.all && !parsed.tills.empty()) throw UsageError("use --all ou --till, não os dois");
    if (!parsed.all && parsed.tills.empty()) throw UsageError("diga quais caixas: --all ou --till ENDEREÇO");
    return parsed;
}

std::string loadHelpText() {
    return R"(Uso: orvante load (--all | --till ENDEREÇO...) [opções]

Envia a carga do servidor central para os caixas, sem janela: a mesma carga do botão
"ENVIAR CARGA PARA TODOS OS CAIXAS", mas cada caixa por si. Um caixa que não responde ou cuja
carga falha é informado e os outros são carregados.

Caixas:
  --all                 todos os caixas da tabela PDV, como a janela os carrega (menos a linha
                        do endereço desta máquina)
  --till ENDEREÇO       só esse caixa; repita para vários

Opções:
  --tables LISTA        o que enviar, separado por vírgulas: products (produtos e preços, e a
                        data da carga), customers (clientes), users (funcionários, usuários e
                        perfis); sem a opção, os três
  --full-users          "Carga Completa": esvazia usuários e perfis do caixa antes de enviá-los
  --retry-for DURAÇÃO   tenta de novo os caixas que falharam, com espera crescente, até
                        carregarem ou o tempo acabar: 90s, 30m, 2h, 1h30m (padrão: retry_for
                        das configurações; sem ela, uma tentativa)
  --wait-free           deixa para depois o caixa cujo status em PDV é "VENDA" e o carrega
                        quando o status mudar (dentro do tempo de --retry-for)
  --parallel N          carrega até N caixas ao mesmo tempo, de 1 a 64 (padrão: parallel das
                        configurações, senão 1)
  --help                mostra esta ajuda

Configuração: a mesma da janela. sys.txt (servidor central) e banco.txt (banco central) ao lado
do programa ou em /etc/orvante; as senhas nas configurações (/etc/orvante/orvante.conf,
~/.config/orvante/orvante.conf, ORVANTE_PASSWORD e ORVANTE_FALLBACK_PASSWORD), nunca na linha
de comando.

Progresso: num terminal, uma linha viva por caixa (tabela, linhas, ritmo); fora de um terminal,
uma linha simples por evento, própria para o journal. No fim, um resumo por caixa.

Saída:
  0  todos os caixas carregados
  1  uso ou configuração inválidos
  2  não foi possível ler o servidor central
  3  algum caixa não foi carregado (o resumo lista quais)
)";
}

}  // namespace orv::cli
