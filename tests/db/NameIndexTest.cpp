/*
 * Tests NameIndex. A name list is assigned once, and the same list is passed again to each find,
 * which returns the position of a name compared without ASCII case, or npos. The tests cover twins
 * that differ only in case, a memo keyed on where the caller's text lives, reassignment and a long
 * list.
 */
#include "db/NameIndex.h"

#include <gtest/gtest.h>

namespace orv::db {
namespace {

// "CEST" and "cest" are twins under case folding; lookups must give the first, at position 2.
const std::vector<std::string> kNames{"codprod", "Descricao", "CEST", "cest", "x"};

TEST(NameIndex, FindsWithoutRegardToCaseAndTheFirstOfTwins) {
    NameIndex index;
    index.assign(kNames);
    EXPECT_EQ(index.find(kNames, "CODPROD"), 0u);
    EXPECT_EQ(index.find(kNames, "descricao"), 1u);
    EXPECT_EQ(index.find(kNames, "Cest"), 2u);  // "cest" at 3 is the same name
    EXPECT_EQ(index.find(kNames, "X"), 4u);
    EXPECT_EQ(index.find(kNames, "codpro"), NameIndex::npos);
    EXPECT_EQ(index.find(kNames, ""), NameIndex::npos);
    // Non-ASCII bytes are compared as they are, so this name matches nothing.
    EXPECT_EQ(index.find(kNames, "descrição"), NameIndex::npos);  // only ASCII letters fold
}

// The memo remembers where a caller's text lived; the same storage holding another name later
// must find that other name.
TEST(NameIndex, StorageReusedForAnotherNameFindsTheNewName) {
    NameIndex index;
    index.assign(kNames);
    // The second find on the same buffer goes through the memo of the first.
    char buffer[] = "codprod";
    EXPECT_EQ(index.find(kNames, buffer), 0u);
    EXPECT_EQ(index.find(kNames, buffer), 0u);
    // copy_n copies all 8 bytes, including the terminator; the view is cut to 4 characters, so the
    // trailing zero bytes are not part of the name.
    std::copy_n("CEST\0\0\0", 8, buffer);
    EXPECT_EQ(index.find(kNames, std::string_view(buffer, 4)), 2u);
    // The same storage and length as "codprod", but one character differs, so the memo must not
    // answer with 0.
    std::copy_n("codpr0d", 8, buffer);
    EXPECT_EQ(index.find(kNames, buffer), NameIndex::npos);
}

TEST(NameIndex, ReassignedListForgetsTheOldNames) {
    NameIndex index;
    index.assign(kNames);
    const std::string_view name = "codprod";
    EXPECT_EQ(index.find(kNames, name), 0u);
    const std::vector<std::string> other{"punit", "CODPROD"};
    index.assign(other);
    // In the new list "CODPROD" sits at position 1.
    EXPECT_EQ(index.find(other, name), 1u);
    const std::vector<std::string> none;
    index.assign(none);
    EXPECT_EQ(index.find(none, name), NameIndex::npos);
}

TEST(NameIndex, ManyNamesAllFound) {
    std::vector<std::string> names;
    // 300 names sharing one prefix, each of which must be found at its own position.
    for (int i = 0; i < 300; ++i) names.push_back("Column" + std::to_string(i));
    NameIndex index;
    index.assign(names);
    for (int i = 0; i < 300; ++i) EXPECT_EQ(index.find(names, "COLUMN" + std::to_string(i)), std::size_t(i));
}

}  // namespace
}  // namespace orv::db
