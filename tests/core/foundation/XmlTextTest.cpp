// The checks that keep the XML parser inside outside text: well-formed
// UTF-8 and a bounded nesting depth.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstring>
#include <string>

#include "core/foundation/XmlText.h"
#include "tests/core/foundation/support/FileTree.h"

namespace VO50 {
namespace {

// The bytes are a std::string, not a C string, so a case can carry a zero byte and still know its
// full length.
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

// A lead byte fixes how many continuation bytes (0x80 to 0xBF) must follow: 0xDC wants one, 0xE6
// two. So 0xDC fails before a quote, before a zero and at the end, and 0xE6 0xE6 fails at its
// second byte. 0xF8 is no lead byte in UTF-8. Strings holding a zero give their length, as in 4 +
// 1 + 4 = 9 for EmbeddedZero, since a plain literal would stop at the zero. The names become test
// names, so they must be unique and alphanumeric.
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
    // A failure here ends the test, because the lines below go through the root element and would
    // follow a null pointer.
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
    // One open tag more than the limit. The tags are never closed, yet the answer is kTooDeep, so
    // the depth refusal does not need complete text.
    for (int i = 0; i < kMaxXmlDepth + 1; ++i) nested += "<a>";
    EXPECT_EQ(ParseXmlText(deep, nested.data(), nested.size()), TXmlTextCheck::kTooDeep);

    TiXmlDocument none;
    // No bytes at all count as parsed, and a null pointer is accepted with length 0. A caller must
    // therefore test RootElement even after kParsed.
    EXPECT_EQ(ParseXmlText(none, nullptr, 0), TXmlTextCheck::kParsed);
    EXPECT_EQ(none.RootElement(), nullptr);
}

// The parser looks each attribute up among the ones before it: an element of
// tens of thousands of attributes would stall it for seconds to minutes, so
// the text is refused before it gets there. Only attributes count, wherever
// the text has "=" otherwise.
class XmlAttributeLimitTest : public test::FileTree {};

TEST_F(XmlAttributeLimitTest, AnElementOfTooManyAttributesIsRefusedWithALogLine) {
    // The names are distinct, so the count alone decides and not a repeated name: attributes(2)
    // gives a0="0" a1="1", each with a space before it that keeps it apart from what precedes.
    auto attributes = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
        return text;
    };
    const std::string equals(5000, '=');
    // Two elements with the full count each must pass, which shows that counting starts again for
    // each element. The last case puts 5000 signs in each place, far above the limit, but has just
    // two real attributes.
    const struct {
        const char* name;
        std::string text;
        TXmlTextCheck check;
    } cases[] = {
        {"at the limit", "<r><e" + attributes(kMaxXmlAttributes) + "/></r>", TXmlTextCheck::kParsed},
        {"one past the limit", "<r><e" + attributes(kMaxXmlAttributes + 1) + "/></r>",
         TXmlTextCheck::kTooManyAttributes},
        {"far past it, on the root", "<r" + attributes(100000) + "></r>", TXmlTextCheck::kTooManyAttributes},
        {"many elements, each at the limit",
         "<r><e" + attributes(kMaxXmlAttributes) + "/><e" + attributes(kMaxXmlAttributes) + "></e></r>",
         TXmlTextCheck::kParsed},
        {"signs in values, text, comments and CDATA",
         "<r v=\"" + equals + "\" w='" + equals + "'>" + equals + "<!--" + equals + "--><![CDATA[" + equals +
             "]]></r>",
         TXmlTextCheck::kParsed},
    };
    // The limit is spelled out here while the cases use kMaxXmlAttributes, so a change of the
    // constant has to be matched in this text.
    const std::string line = "XML text refused: an element has more than 1024 attributes";
    auto lines = [&] {
        const std::string log = Log();
        int count = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
        return count;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log keeps growing over the cases, so the difference is compared and not the total.
        const int before = lines();
        TiXmlDocument doc;
        ASSERT_EQ(ParseXmlText(doc, c.text.data(), c.text.size()), c.check);
        const bool refused = c.check == TXmlTextCheck::kTooManyAttributes;
        EXPECT_EQ(doc.RootElement() == nullptr, refused);
        EXPECT_EQ(lines() - before, refused ? 1 : 0) << Log();
    }
}

// A numeric reference the parser would turn into invalid UTF-8 (past
// U+10FFFF, a surrogate) or into a zero that cuts the value is kept as
// written, with a log line; every other reference still decodes.
class XmlReferenceTest : public test::FileTree {};

TEST_F(XmlReferenceTest, ReferencesThatAreNotCharactersAreKeptAsWritten) {
    // 0x110000 is one past the last code point; 0xD800 and 0xDFFF are the first and last
    // surrogates. In the CDATA section and the comment the reference is plain characters, which
    // XML does not decode.
    const std::string text =
        "<settings><a>&#x110000;</a><b>&#xD800;</b><c>x&#0;y</c><d>&#65;&#x263a;</d>"
        "<e v=\"&#xDFFF;\">&#99999999999;</e><f><![CDATA[&#0;]]></f><!-- &#0; --></settings>";
    TiXmlDocument doc;
    ASSERT_EQ(ParseXmlText(doc, text.data(), text.size()), TXmlTextCheck::kParsed);
    ASSERT_FALSE(doc.Error()) << doc.ErrorDesc();
    const TiXmlElement* root = doc.RootElement();
    ASSERT_NE(root, nullptr);
    // &#65; becomes A and &#x263a; the three bytes E2 98 BA, so valid references in the same text
    // still decode.
    const struct {
        const char* element;
        const char* expected;
    } cases[] = {
        {"a", "&#x110000;"},    {"b", "&#xD800;"},       {"c", "x&#0;y"},
        {"d", "A\xe2\x98\xba"}, {"e", "&#99999999999;"}, {"f", "&#0;"},
    };
    for (const auto& c : cases) {
        const TiXmlElement* e = root->FirstChildElement(c.element);
        ASSERT_NE(e, nullptr) << c.element;
        ASSERT_NE(e->GetText(), nullptr) << c.element;
        // Had &#0; been decoded, the C string would end after x and this comparison would fail.
        EXPECT_STREQ(e->GetText(), c.expected) << c.element;
        EXPECT_TRUE(IsWellFormedUtf8(e->GetText(), std::strlen(e->GetText()))) << c.element;
    }
    EXPECT_STREQ(root->FirstChildElement("e")->Attribute("v"), "&#xDFFF;");
    const std::string log = Log();
    for (const char* ref : {"&#x110000;", "&#xD800;", "&#0;", "&#xDFFF;", "&#99999999999;"})
        EXPECT_NE(
            log.find(std::string("XML character reference ") + ref + " is not a character; kept as written"),
            std::string::npos)
            << ref << "\n"
            << log;
    EXPECT_EQ(log.find("&#65;"), std::string::npos) << log;
}

}  // namespace
}  // namespace VO50
