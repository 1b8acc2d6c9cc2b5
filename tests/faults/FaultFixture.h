#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "load/LoadRun.h"
#include "tests/load/RecordingObserver.h"
#include "tests/support/PausedServers.h"
#include "tests/support/Rig.h"

// What every fault scenario checks afterwards: the central tables are as they were, every till
// table holds its complete old content or the complete new content, and the run ended with a
// message an operator can act on.
namespace orv::test {

using Rows = std::vector<Row>;
using TableRows = std::map<std::string, Rows>;

// The tables a load reads centrally and writes on a till.
extern const std::vector<std::string> kMasterTables;

// CHECKSUM TABLE of PDV and the master tables, plus the central database's table list.
std::string centralChecksum();
// Every master table of a till, rows sorted; NULLs kept apart from texts.
TableRows tillContent(const std::string& host);
// Every table of the till's database, by name.
std::set<std::string> tillTableNames(const std::string& host);
// A staging or displaced table a load left behind (the fingerprint table is meant to stay).
inline bool isLeftover(const std::string& table) {
    return table.starts_with("orvante_carga_") || table.starts_with("orvante_antiga_");
}

// A run's messages as one line each, for failure output.
std::string describe(const std::vector<load::Message>& messages);

class FaultTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Central: the demo shop plus `extraProducts` products for resale (so the products go in
    // several batches). Tills: a few rows of their own in every master table, none of them
    // central, so old and new content tell apart.
    void arrangeShop(int extraProducts = 6000);

    // A request for these addresses with every option ticked; the till statement hook, when
    // given, sees every statement before it is sent.
    load::LoadRequest request(const std::vector<std::string>& addresses, load::LoadOptions options = {});

    // A run over three tills takes seconds, also with the sanitizers; one that takes minutes hangs.
    static constexpr std::chrono::seconds kRunBound{180};

    // Runs and times the all-terminals run. A run that outlasts `bound` fails the test, and the
    // servers the test paused are resumed so that it can end.
    load::LoadResult runAll(const load::LoadRequest& r, std::chrono::seconds bound = kRunBound);
    // Any load under the same watch.
    load::LoadResult watched(const std::function<load::LoadResult()>& run, std::chrono::seconds bound = kRunBound);

    // The till is put right again after the test (started, primary password, fixture schema).
    void disturb(const std::string& host) { disturbed_.insert(host); }
    // The central server may be down when the test ends: it is started again with its data.
    void disturbCentral() { centralDisturbed_ = true; }
    // Takes centralBefore and tillsBefore; after the test the central tables must still match.
    void snapshot();

    // Each table of `host` equals its content in `before` or the content a clean load gives it
    // now (checked by loading the till again, which must succeed). Leftover staging tables are
    // allowed until that load, never afterwards.
    void expectOldOrNew(const std::string& host, const TableRows& before, load::LoadOptions options = {});

    // The till holds the complete new content: loading it again changes nothing.
    void expectNew(const std::string& host, load::LoadOptions options = {});

    // The ending of a failed transfer: the standard error report with the server's words.
    void expectErrorReport(const load::LoadResult& result);
    // The ending at a till that could not be loaded: the message naming it.
    void expectTillNotLoaded(const load::LoadResult& result, const std::string& text);

    std::string centralHost;
    std::vector<std::string> tillHosts;
    load::testing::RecordingObserver observer;
    std::string centralBefore;
    std::map<std::string, TableRows> tillsBefore;
    std::chrono::steady_clock::duration lastRunTime{};
    // Pause servers through this: each is resumed by the end of the test, whatever happens.
    PausedServers paused;

private:
    std::set<std::string> disturbed_;
    bool centralDisturbed_ = false;
};

}  // namespace orv::test
