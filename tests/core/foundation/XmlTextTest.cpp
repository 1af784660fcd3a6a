// The checks that keep the XML parser inside outside text: well-formed
// UTF-8 and a bounded nesting depth.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>

#include "core/foundation/XmlText.h"

namespace VO50 {
namespace {

struct Utf8Case {
    const char* name;
    std::string bytes;
    bool wellFormed;
};

class Utf8Check : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Check, AcceptsWhatTheParserCanStepThrough) {
    const Utf8Case& c = GetParam();
    EXPECT_EQ(IsWellFormedUtf8(c.bytes.data(), c.bytes.size()), c.wellFormed);
}

INSTANTIATE_TEST_SUITE_P(
    XmlText, Utf8Check,
    ::testing::Values(Utf8Case{"Empty", "", true}, Utf8Case{"Ascii", "<a x=\"1\"/>", true},
                      Utf8Case{"TwoThreeFourBytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", true},
                      Utf8Case{"ByteOrderMark", "\xef\xbb\xbf<a/>", true},
                      Utf8Case{"EmbeddedZero", std::string("<a/>\0<b/>", 9), true},
                      Utf8Case{"LeadCutAtTheEnd", "<a>\"\xdc", false},
                      Utf8Case{"ThreeByteLeadCutShort", "<a>\xe6\xe6", false},
                      Utf8Case{"LeadBeforeAZero", std::string("<a>\xdc\0more", 9), false},
                      Utf8Case{"LeadBeforeAscii", "\xdc\"\xdc\" ", false},
                      Utf8Case{"LoneContinuation", "a\x80", false},
                      Utf8Case{"ByteF8", "\xf8\x80\x80\x80\x80", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XmlText, ParsesOnlyCheckedText) {
    TiXmlDocument good;
    const std::string text = "<settings><gamename>Velmora \xc3\xa9</gamename></settings>";
    ASSERT_EQ(ParseXmlText(good, text.data(), text.size()), TXmlTextCheck::kParsed);
    ASSERT_NE(good.RootElement(), nullptr);
    EXPECT_STREQ(good.RootElement()->FirstChildElement("gamename")->GetText(), "Velmora \xc3\xa9");

    // The shape the fuzzer found: an attribute value ending in a cut lead byte.
    TiXmlDocument cut;
    const std::string hostile = "<a b=\"\xdc\" \xdc";
    EXPECT_EQ(ParseXmlText(cut, hostile.data(), hostile.size()), TXmlTextCheck::kNotUtf8);
    EXPECT_EQ(cut.RootElement(), nullptr);

    TiXmlDocument deep;
    std::string nested;
    for (int i = 0; i < kMaxXmlDepth + 1; ++i) nested += "<a>";
    EXPECT_EQ(ParseXmlText(deep, nested.data(), nested.size()), TXmlTextCheck::kTooDeep);

    TiXmlDocument none;
    EXPECT_EQ(ParseXmlText(none, nullptr, 0), TXmlTextCheck::kParsed);
    EXPECT_EQ(none.RootElement(), nullptr);
}

}  // namespace
}  // namespace VO50
