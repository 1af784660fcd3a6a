/*
 * Checks how an asset name such as bg?a,b is split into name and options and put together again.
 * Adding and removing run as tables of NameCase rows; joining, parsing, stripping and sub-asset
 * lookup are checked directly. The expected strings fix one form: options sorted and not repeated,
 * and no question mark once none is left.
 */
#include <gtest/gtest.h>

#include "core/foundation/AssetNames.h"

namespace VO50 {
namespace {

struct NameCase {
    const char* label;
    const char* name;
    const char* options;  // argument of Add/Remove; unused by the others
    const char* expected;
};

// gtest finds this through the namespace of NameCase, so it must stay there; without it a failing
// case would show as raw bytes.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name << " | " << c.options;
}

// The label becomes part of the test's name, so it must be unique within its suite and hold only
// letters, digits and underscores.
std::string CaseName(const ::testing::TestParamInfo<NameCase>& info) {
    return info.param.label;
}

class AddAssetOptionsTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(AddAssetOptionsTest, JoinsTheUnionInOrder) {
    const NameCase& c = GetParam();
    EXPECT_STREQ(AddAssetOptions(c.name, c.options).CStr(), c.expected);
}

// Old and new options end up in one sorted set: bg?c with b,a gives bg?a,b,c. A question mark
// inside the argument separates options just as a comma does.
INSTANTIATE_TEST_SUITE_P(Cases, AddAssetOptionsTest,
                         ::testing::Values(NameCase{"Union", "bg?b", "a", "bg?a,b"},            //
                                           NameCase{"FirstOption", "bg", "alpha", "bg?alpha"},  //
                                           NameCase{"NoDuplicate", "bg?a", "a", "bg?a"},
                                           NameCase{"SeveralSorted", "bg?c", "b,a", "bg?a,b,c"},  //
                                           NameCase{"QuestionMarkSeparates", "bg?c", "b?a", "bg?a,b,c"},
                                           NameCase{"SelectorKept", "s<x>?b", "a", "s<x>?a,b"}),
                         CaseName);

class RemoveAssetOptionsTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(RemoveAssetOptionsTest, KeepsTheRest) {
    const NameCase& c = GetParam();
    EXPECT_STREQ(RemoveAssetOptions(c.name, c.options).CStr(), c.expected);
}

// Taking a from bg?a leaves no option, so the mark goes too and bg remains.
INSTANTIATE_TEST_SUITE_P(Cases, RemoveAssetOptionsTest,
                         ::testing::Values(NameCase{"OneOfTwo", "bg?a,b", "a", "bg?b"},  //
                                           NameCase{"LastOneDropsMark", "bg?a", "a", "bg"},
                                           NameCase{"Several", "bg?a,b,c", "c,a", "bg?b"},  //
                                           NameCase{"AbsentUnchanged", "bg?a", "z", "bg?a"},
                                           NameCase{"NoOptions", "bg", "a", "bg"}),
                         CaseName);

TEST(AssetNames, JoinIsSortedAndEmptyForNoOptions) {
    EXPECT_STREQ(JoinAssetOptions({str("b"), str("a")}).CStr(), "?a,b");
    EXPECT_STREQ(JoinAssetOptions({}).CStr(), "");
}

TEST(AssetNames, ParseSplitsAfterTheFirstQuestionMark) {
    EXPECT_EQ(ParseAssetOptions("bg?alpha,noqueue"), (TAssetOptionSet{"alpha", "noqueue"}));
    EXPECT_EQ(ParseAssetOptions("bg?alpha?noqueue"), (TAssetOptionSet{"alpha", "noqueue"}));
    EXPECT_EQ(ParseAssetOptions("bg"), TAssetOptionSet{});
    // An empty piece is an empty option.
    EXPECT_EQ(ParseAssetOptions("bg?a,,b"), (TAssetOptionSet{"", "a", "b"}));
    // A mark with nothing after it gives one empty option, while a name without a mark gives none.
    EXPECT_EQ(ParseAssetOptions("bg?"), (TAssetOptionSet{""}));
}

TEST(AssetNames, StripCutsAtTheFirstQuestionMark) {
    EXPECT_STREQ(StripAssetOptions("bg.png?alpha?x").CStr(), "bg.png");
    EXPECT_STREQ(StripAssetOptions("bg.png").CStr(), "bg.png");
    EXPECT_STREQ(StripAssetOptions("?a").CStr(), "");
}

TEST(AssetNames, SubAssetNameIsBetweenTheLastBrackets) {
    EXPECT_STREQ(SubAssetName("scene<hero>").CStr(), "hero");
    EXPECT_STREQ(SubAssetName("scene<a><hero>?x").CStr(), "hero");
    EXPECT_STREQ(SubAssetName("scene").CStr(), "");
    EXPECT_STREQ(SubAssetName("scene<open").CStr(), "");
    // The closing bracket stands before the last opening one, so there is no pair and the result
    // is empty.
    EXPECT_STREQ(SubAssetName("sc>ene<x").CStr(), "");
}

TEST(AssetNames, MultiByteNamesCutAtCharacters) {
    // C3 A9 is one character in UTF-8; the option a sorts before it and so comes first.
    EXPECT_STREQ(AddAssetOptions("h\xC3\xA9ros?\xC3\xA9t\xC3\xA9", "a").CStr(),
                 "h\xC3\xA9ros?a,\xC3\xA9t\xC3\xA9");
    EXPECT_STREQ(SubAssetName("sc\xC3\xA8ne<h\xC3\xA9ros>").CStr(), "h\xC3\xA9ros");
}

}  // namespace
}  // namespace VO50
