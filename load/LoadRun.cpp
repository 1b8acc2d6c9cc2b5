#include "load/LoadRun.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <random>

#include "db/Error.h"
#include "db/Query.h"
#include "load/AtomicReplacement.h"
#include "load/TillLock.h"
#include "load/Fingerprint.h"
#include "load/Transfers.h"

namespace orv::load {

namespace {

constexpr std::string_view kAtencao = "Atenção";
constexpr std::string_view kApplicationTitle = "ORVANTE";

bool isBlank(std::string_view address) {
    return std::all_of(address.begin(), address.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

Message attention(Message::Kind kind, std::string text) {
    return {kind, std::string(kAtencao), std::move(text)};
}

std::string blankAddressText() {
    return "Não foi possível atualizar esse caixa: o endereço do caixa está em branco.";
}

// Loading the central server as if it were a till would empty the shop's own tables.
std::string centralAddressText(std::string_view ip) {
    return "Não foi possível atualizar esse caixa " + std::string(ip) +
           ": esse endereço leva ao servidor central, não a um caixa.";
}

std::string busyText(std::string_view ip) {
    return "Não foi possível atualizar esse caixa agora: o caixa " + std::string(ip) +
           " está recebendo carga de outro computador.";
}

// Why a till row ended the run before anything was written to it.
struct TillNotLoaded {
    explicit TillNotLoaded(Message m, std::string why = {}) : message(std::move(m)), reason(std::move(why)) {}
    Message message;
    std::string reason;
};

class Run {
public:
    Run(const LoadRequest& request, LoadObserver& observer)
        : request_(request),
          observer_(observer),
          feedback_(observer, request.recordLabelColour),
          defaultReplacement_(&feedback_),
          replacement_(request.replacement ? *request.replacement : defaultReplacement_) {
        if (request_.tillStatementHook) caixas_.setStatementHook(request_.tillStatementHook);
        caixas_.setBulkBindingAllowed(request_.tillBulkBinding);
    }

    LoadResult all() {
        const std::vector<TerminalRow>& terminals = request_.terminals;
        result_.terminalCount = terminals.size();
        observer_.terminalRange(terminals.size());
        return guarded([&] {
            for (std::size_t i = 0; i < terminals.size(); ++i) {
                const TerminalRow& row = terminals[i];
                result_.stoppedAt = i;
                checkStop();
                observer_.terminalStarted(i, row, terminalLabel(row));
                caixas_.disconnect();
                if (isBlank(row.ip)) throw TillNotLoaded{attention(Message::Kind::Error, blankAddressText())};
                const Message unreachable =
                    attention(Message::Kind::Error, "Não foi possível atualizar esse caixa " + row.ip);
                try {
                    caixas_.connect(withTillOptions(allTerminalsTillParams(row.ip, request_.tillPassword)),
                                    request_.timeouts);
                } catch (const db::Error& error) {
                    throw TillNotLoaded{unreachable, error.what()};
                }
                loadTill(row.ip, unreachable);
                result_.terminalPosition = std::min(i + 2, terminals.size());
                observer_.terminalProgress(result_.terminalPosition);
            }
            result_.stoppedAt.reset();
            result_.messages.push_back(attention(Message::Kind::Information, "Caixas atualizados com sucesso"));
        });
    }

    LoadResult one(const TerminalRow& row) {
        return guarded([&] {
            checkStop();
            caixas_.disconnect();
            if (isBlank(row.ip)) throw TillNotLoaded{attention(Message::Kind::Error, blankAddressText())};
            const db::ConnectionParams params = withTillOptions(singleTerminalTillParams(row.ip, request_.tillPassword));
            // Two attempts, as the load always made: the first failure's own text, then the
            // second attempt, which finds the session open when the first one worked.
            try {
                caixas_.connect(params, request_.timeouts);
            } catch (const db::Error& error) {
                result_.messages.push_back({Message::Kind::Plain, std::string(kApplicationTitle), error.what()});
            }
            checkStop();
            const Message unreachable = attention(Message::Kind::Error, "Não foi possível atualizar esse caixa");
            try {
                caixas_.connect(params, request_.timeouts);
            } catch (const db::Error& error) {
                throw TillNotLoaded{unreachable, error.what()};
            }
            loadTill(row.ip, unreachable);
            result_.messages.push_back(attention(Message::Kind::Information, "Caixa atualizado com sucesso"));
        });
    }

private:
    template <typename Body>
    LoadResult guarded(Body&& body) {
        try {
            body();
            result_.outcome = LoadOutcome::Success;
            result_.tickOptionsAgain = true;
        } catch (TillNotLoaded& notLoaded) {
            result_.outcome = LoadOutcome::TillNotLoaded;
            result_.messages.push_back(std::move(notLoaded.message));
            result_.reason = std::move(notLoaded.reason);
        } catch (const StopRequested&) {
            result_.outcome = LoadOutcome::Stopped;
            result_.messages.clear();
        } catch (const std::exception& error) {
            result_.outcome = LoadOutcome::TransferFailed;
            result_.messages.push_back({Message::Kind::ErrorReport, std::string(kApplicationTitle), error.what()});
        }
        caixas_.disconnect();
        central_.disconnect();
        result_.recordLabelColour = feedback_.colour();
        return std::move(result_);
    }

    void checkStop() const {
        if (request_.stop.stop_requested()) throw StopRequested{};
    }

    db::ConnectionParams withTillOptions(db::ConnectionParams params) const {
        if (request_.tillCompression) params.add("Compress=True");
        params.setTls(request_.central.tls());  // one TLS setting for every session
        return params;
    }

    LoadOptions currentOptions() const { return request_.readOptions ? request_.readOptions() : request_.options; }

    void openCentral() {
        if (centralIdentity_) return;
        central_.connect(request_.central, request_.timeouts);
        centralIdentity_ = central_.identity();
    }

    // "localhost", 127.0.0.1, the central host's name or any other way back to the central server
    // all end at a server that reports the central server's identity.
    void refuseCentral(std::string_view ip, const Message& unreachable) {
        bool central = false;
        try {
            central = caixas_.identity() == *centralIdentity_ && lockIsShared();
        } catch (const db::Error& error) {
            caixas_.disconnect();
            throw TillNotLoaded{unreachable, error.what()};
        }
        if (central) {
            caixas_.disconnect();
            throw TillNotLoaded{attention(Message::Kind::Error, centralAddressText(ip))};
        }
    }

    // Two machines cloned from one image can report the same identity. A named lock taken by the
    // central session shows as used on the till session only when both are the same server.
    bool lockIsShared() {
        std::random_device random;
        const std::string mark = "orvante-load-" + std::to_string(random()) + "-" + std::to_string(random());
        setMark(central_, mark);
        setMark(caixas_, mark);
        db::Query lock(central_);
        lock.addSql("select get_lock(@orvante_mark, 0) as taken");
        lock.open();
        db::Query seen(caixas_);
        seen.addSql("select is_used_lock(@orvante_mark) is not null as used");
        seen.open();
        const bool shared = lock.fieldInt("taken") == 1 && seen.fieldInt("used") == 1;
        central_.execute("do release_lock(@orvante_mark)");
        return shared;
    }

    static void setMark(db::Connection& connection, const std::string& mark) {
        db::Query set(connection);
        set.addSql("set @orvante_mark = :mark");
        set.setArraySize(1);
        set.setText("mark", 0, mark);
        set.execute();
    }

    // Each option box is read when its transfers are due, so a box changed while a till loads
    // counts from its next transfer on. The central session opens when the first transfer needs
    // it, after the till has answered; before anything is written, the till must prove not to be
    // the central server itself.
    void loadTill(std::string_view ip, const Message& unreachable) {
        bool centralChecked = false;
        const auto due = [&](bool LoadOptions::*option) {
            if (!(currentOptions().*option)) return false;
            if (!centralChecked) {
                openCentral();
                refuseCentral(ip, unreachable);
                centralChecked = true;
            }
            return true;
        };
        TillLock lock(caixas_);
        // Before every transfer: a session lost on the way (the data layer connects again by
        // itself) lost the lock with it, and nothing is written without it.
        const auto keepLock = [&] {
            if (!lock.acquire(lockWait())) throw TillNotLoaded{attention(Message::Kind::Error, busyText(ip))};
        };
        keepLock();
        TransferContext context{caixas_, central_, qryLista_, feedback_, replacement_, request_.stop};
        FingerprintStore fingerprints(caixas_);
        if (request_.skipUnchanged || request_.keepFingerprints) context.fingerprints = &fingerprints;
        context.skipUnchanged = request_.skipUnchanged;
        if (due(&LoadOptions::produtos)) {
            Produtos(context);
            checkStop();
            HoraAtualizacao(caixas_);
        }
        if (due(&LoadOptions::clientes)) {
            keepLock();
            Clientes(context);
        }
        if (due(&LoadOptions::usuarios)) {
            keepLock();
            Funcionario(context);
            keepLock();
            Usuario(context, currentOptions().cargaCompleta);
        }
    }

    // The wait must end before the session's read timeout would.
    std::chrono::seconds lockWait() const {
        const auto limit = request_.timeouts.read - std::chrono::seconds(1);
        return request_.timeouts.read.count() > 0 ? std::clamp(request_.tillLockWait, std::chrono::seconds(0), limit)
                                                  : request_.tillLockWait;
    }

    const LoadRequest& request_;
    LoadObserver& observer_;
    RecordFeedback feedback_;
    AtomicReplacement defaultReplacement_;
    ReplacementStrategy& replacement_;
    db::Connection central_;
    db::Query qryLista_{central_};
    std::optional<db::ServerIdentity> centralIdentity_;
    db::Connection caixas_;
    LoadResult result_;
};

}  // namespace

LoadResult loadAllTerminals(const LoadRequest& request, LoadObserver& observer) {
    return Run(request, observer).all();
}

LoadResult loadOneTerminal(const TerminalRow& terminal, const LoadRequest& request, LoadObserver& observer) {
    return Run(request, observer).one(terminal);
}

db::ConnectionParams allTerminalsTillParams(std::string_view ip, std::string_view password) {
    const std::string pw(password);
    return {"Database=varzelo", "User_Name=root",          "Password=" + pw,  "DriverID=MySQL",
            "server=" + std::string(ip), "user_name=root", "password=" + pw, "port=3306"};
}

db::ConnectionParams singleTerminalTillParams(std::string_view ip, std::string_view password) {
    return {"DriverID=MySQL", "server=" + std::string(ip), "Port=3306",          "Database=varzelo",
            "CharacterSet=utf8", "User_Name=root",         "Password=" + std::string(password)};
}

}  // namespace orv::load
