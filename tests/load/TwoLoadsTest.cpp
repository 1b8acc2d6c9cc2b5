/*
 * Runs two loads of the same till against each other. Load A's statement hook holds it right after
 * its first insert into the staging table, and load B of that till starts while A is held. Each
 * Overlap case sets how long B may wait for the till, whether A is released only after B returns
 * or half a second into B's wait, and which entry point B uses. Afterwards A must succeed and B
 * must either be refused without touching anything or finish. The till must hold exactly the
 * central products, with no staging or old tables left.
 */
#include <chrono>
#include <future>
#include <thread>

#include "tests/load/LoadFixture.h"

namespace orv::load::testing {
namespace {

using namespace std::chrono_literals;

// Both loads carry products alone, so cadprod is the only table they replace.
const LoadOptions kProductsOnly{.produtos = true, .clientes = false, .usuarios = false};
constexpr std::size_t kProducts = 12000;  // three chunks, so A is held with its staging half full

// Load A of a till is held after its first staging chunk while load B of the same till starts.
struct Overlap {
    std::string name;
    // Copied into B's tillLockWait. A one-second wait while A is held ends in refusal, and twenty
    // seconds outlasts A's half-second hold.
    std::chrono::seconds bWaits;
    bool holdAUntilBEnds;  // else A goes on half a second after B started waiting
    // Picks loadOneTerminal for B instead of loadAllTerminals, so the refusal is checked through
    // both entry points.
    bool bLoadsOneTerminal;
    LoadOutcome bOutcome;
};

void PrintTo(const Overlap& c, std::ostream* os) { *os << c.name; }

class TwoLoadsTest : public LoadFixture, public ::testing::WithParamInterface<Overlap> {
protected:
    void SetUp() override {
        // A null replacement selects the default replacement, and it is set before
        // LoadFixture::SetUp runs.
        replacement = nullptr;
        LoadFixture::SetUp();
    }
};

TEST_P(TwoLoadsTest, TheSecondLoadOfATillWaitsOrFailsAndTheTillEndsWhole) {
    const Overlap& c = GetParam();
    Sql(centralHost())
        .run("insert into cadprod (codprod, descricao, revenda) select seq, concat('PRODUTO ', seq), 'S'"
             " from seq_1_to_" + std::to_string(kProducts));
    // A product the central lacks. The count of kProducts checked at the end only holds if the
    // loads dropped it.
    Sql(till(0)).run("insert into cadprod (codprod, descricao) values (777777, 'VELHO')");

    std::promise<void> aHeld;
    std::promise<void> aGoesOn;
    // Shared so the hook, which runs on A's thread, can wait on it while the test or the release
    // thread sets the promise.
    const std::shared_future<void> goOn = aGoesOn.get_future().share();
    LoadRequest a = request({till(0)}, kProductsOnly);
    // Keeps the fixture's recording hook so A's statements are still recorded. Only the first
    // staging insert blocks, and the 60-second bound lets A go on by itself if it is never
    // released.
    a.tillStatementHook = [&, record = a.tillStatementHook, chunks = 0](std::string_view sql, std::size_t rows) mutable {
        record(sql, rows);
        if (sql.starts_with("insert into orvante_carga_cadprod") && ++chunks == 1) {
            aHeld.set_value();
            goOn.wait_for(60s);
        }
    };
    // A runs on its own thread, and the next line fails the test unless A reaches its hold within
    // 60 seconds.
    std::future<LoadResult> aResult = std::async(std::launch::async, [&] { return loadAllTerminals(a, observer); });
    ASSERT_EQ(aHeld.get_future().wait_for(60s), std::future_status::ready);

    RecordingObserver bObserver;
    LoadRequest b = request({till(0)}, kProductsOnly);
    // B has no hook, so nothing holds it.
    b.tillStatementHook = nullptr;
    b.tillLockWait = c.bWaits;
    std::jthread release;
    if (!c.holdAUntilBEnds) {
        // The jthread joins when it leaves scope, so the release always completes before the test
        // ends.
        release = std::jthread([&] {
            std::this_thread::sleep_for(500ms);
            aGoesOn.set_value();
        });
    }
    const LoadResult bResult = c.bLoadsOneTerminal ? loadOneTerminal(b.terminals.front(), b, bObserver)
                                                   : loadAllTerminals(b, bObserver);
    // Read before A is released in the refused cases, so a staging table still present shows B
    // left A's table alone.
    const bool bSawStaging = Sql(till(0)).value("select count(*) from information_schema.tables where table_schema ="
                                                " database() and table_name = 'orvante_carga_cadprod'") == "1";
    if (c.holdAUntilBEnds) aGoesOn.set_value();
    const LoadResult aDone = aResult.get();

    EXPECT_EQ(aDone.outcome, LoadOutcome::Success);
    EXPECT_EQ(bResult.outcome, c.bOutcome);
    if (c.bOutcome == LoadOutcome::TillNotLoaded) {
        // B neither dropped nor wrote into the staging of A, which still lay on the till.
        EXPECT_TRUE(bSawStaging);
        EXPECT_TRUE(bObserver.captions.empty());
        EXPECT_EQ(bResult.messages,
                  (std::vector<Message>{{Message::Kind::Error, "Atenção",
                                         "Não foi possível atualizar esse caixa agora: o caixa " + till(0) +
                                             " está recebendo carga de outro computador."}}));
    } else {
        // A successful B wrote, and captioned, every product, here 12000.
        EXPECT_EQ(bObserver.captions.size(), kProducts);
    }
    Sql t(till(0));
    EXPECT_EQ(t.count("cadprod"), kProducts);
    EXPECT_EQ(t.value("select count(distinct codprod) from cadprod where codprod <= " + std::to_string(kProducts)),
              std::to_string(kProducts));
    // The underscores are escaped because "_" matches any character in LIKE.
    EXPECT_EQ(t.value("select count(*) from information_schema.tables where table_schema = database()"
                      " and (table_name like 'orvante\\_carga\\_%' or table_name like 'orvante\\_antiga\\_%')"),
              "0");
}

// The lambda turns each case's name into its test name, and PrintTo shows that name in failure
// output.
INSTANTIATE_TEST_SUITE_P(
    Overlaps, TwoLoadsTest,
    ::testing::Values(Overlap{"all_terminals_refused", 1s, true, false, LoadOutcome::TillNotLoaded},
                      Overlap{"one_terminal_refused", 1s, true, true, LoadOutcome::TillNotLoaded},
                      Overlap{"waits_for_the_first", 20s, false, false, LoadOutcome::Success}),
    [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace orv::load::testing
