#pragma once

#include <string_view>

#include "load/Transfers.h"
#include "tests/load/LoadFixture.h"

namespace orv::load::testing {

// Loads of products and customers into the first till, one after another, with the default
// replacement, which keeps the fingerprints a later load compares.
class RepeatLoads : public LoadFixture {
protected:
    static constexpr LoadOptions kProductsAndCustomers{.produtos = true, .clientes = true, .usuarios = false};

    void SetUp() override {
        replacement = nullptr;
        LoadFixture::SetUp();
    }

    void TearDown() override {
        if (schemaChanged_) resetTill(till(0));
    }

    RecordingObserver load(bool skipUnchanged = true) {
        RecordingObserver seen;
        LoadRequest r = request({till(0)}, kProductsAndCustomers);
        r.skipUnchanged = skipUnchanged;
        r.keepFingerprints = true;
        const LoadResult result = loadAllTerminals(r, seen);
        EXPECT_EQ(result.outcome, LoadOutcome::Success);
        return seen;
    }

    // Set by a test that alters the till's schema: the till is rebuilt after it.
    bool schemaChanged_ = false;
};

}  // namespace orv::load::testing
