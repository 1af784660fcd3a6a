/*
 * Exercises a table of label and text pairs read from spreadsheet XML, plain or zlib-packed behind
 * a ZXML header. Sheet and Zxml build the input; the fixture's Put stores it as a file for
 * LoadFile or Reload, while the tests without a fixture hand bytes straight to LoadBytes. LoadFile
 * adds to what is there or overrides it, Reload starts over. GetString expands %1%, %LABEL% and %%
 * and answers ##### on failure; Find gives the stored text unexpanded. The log is checked as well,
 * since failed look-ups and rejected files have to show there.
 */
#include "core/foundation/TStringTable.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <utility>
#include <vector>

#include "core/foundation/Settings.h"
#include "tests/core/foundation/support/FileTree.h"

namespace VO50 {
namespace {

using test::FileTree;
using Rows = std::vector<std::pair<std::string, std::string>>;

// A spreadsheet export: one row per text, label cell then text cell, each
// given as its XML content.
std::string Sheet(const Rows& rows) {
    // Label and text go in unescaped, so a caller writes &amp; for an ampersand. The third cell
    // holds a remark that must not end up in the table.
    std::string xml = "<?xml version=\"1.0\"?>\n<Workbook><Worksheet ss:Name=\"Texts\"><Table>\n";
    for (const auto& [label, text] : rows) {
        xml += "<Row ss:Height=\"12\"><Cell><Data ss:Type=\"String\">" + label +
               "</Data></Cell><Cell ss:StyleID=\"s1\"><Data ss:Type=\"String\">" + text +
               "</Data></Cell><Cell><Data ss:Type=\"String\">comment</Data></Cell></Row>\n";
    }
    return xml + "</Table></Worksheet></Workbook>\n";
}

void PutLe32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
}

// The layout is the four letters ZXML, the packed size at bytes 4 to 7, the unpacked size at 8 to
// 11, both lowest byte first, then the zlib stream from byte 12. compress() takes the room
// available in packedSize and leaves the real length there, hence the resize.
std::string Zxml(const std::string& plain) {
    uLongf packedSize = compressBound(uLong(plain.size()));
    std::string packed(packedSize, 0);
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
             reinterpret_cast<const Bytef*>(plain.data()), uLong(plain.size()));
    packed.resize(packedSize);
    std::string out = "ZXML";
    PutLe32(out, uint32_t(packed.size()));
    PutLe32(out, uint32_t(plain.size()));
    return out + packed;
}

const Rows kRows = {
    {"HELLO", "Hi %1%!"},
    {"SURE", "100%% sure"},
    {"OTHER", "x %1%"},
    {"SEE", "See %OTHER%"},
    {"ARG", "[%1%]"},
    {"SIX", "a %6% b"},
    {"ZERO", "%0%"},
    {"LONE", "100%"},
    {"BROKEN_REF", "See %NOPE%"},
    {"TWO", "%1% and %2%"},
    {"FOOD", "Fish &amp; Chips &lt;3 &#233; &#x41;"},
};

class StringTableTest : public FileTree {
protected:
    void SetUp() override {
        FileTree::SetUp();
        Put("assets/strings.xml", Sheet(kRows));
        ScanFileSystem();
        ASSERT_TRUE(table.Reload(str("strings.xml")));
    }
    std::string Get(const char* label, const char* a1 = "", const char* a2 = "") {
        return table.GetString(str(label), str(a1), str(a2)).CStr();
    }
    TStringTable table;
};

// The ARG cases show that an argument is itself expanded once: %OTHER% becomes x %1%, and %%
// becomes %. A percent sign before a space or at the end of the text stays as it is, but %x and
// %OTHER, with no closing sign, fail, as do the numbers 0 and 6 and unknown labels. A failure
// replaces the whole text, not just the part at fault.
TEST_F(StringTableTest, ExpandsArgumentsLabelsAndPercentSigns) {
    struct Case {
        const char* label;
        const char* a1;
        const char* a2;
        const char* expected;
    } cases[] = {
        {"HELLO", "Bob", "", "Hi Bob!"},
        {"SURE", "", "", "100% sure"},
        {"SEE", "", "", "See x %1%"},  // a referenced text is not expanded again
        {"ARG", "%OTHER%", "", "[x %1%]"},
        {"ARG", "%%", "", "[%]"},
        {"ARG", "", "", "[]"},
        {"ARG", "plain % text", "", "[plain % text]"},
        {"TWO", "one", "two", "one and two"},
        {"FOOD", "", "", "Fish & Chips <3 \xC3\xA9 A"},
        {"LONE", "", "", "100%"},
        {"SIX", "", "", "#####"},
        {"ZERO", "", "", "#####"},
        {"BROKEN_REF", "", "", "#####"},
        {"ARG", "%x", "", "#####"},
        {"ARG", "%NOPE%", "", "#####"},
        {"ARG", "%OTHER", "", "#####"},
        {"ABSENT", "", "", "#####"},
    };
    for (const Case& c : cases) EXPECT_EQ(Get(c.label, c.a1, c.a2), c.expected) << c.label << " / " << c.a1;
}

TEST_F(StringTableTest, FailuresAreLoggedUnlessQuiet) {
    Get("LONE");
    Get("ABSENT");
    std::string log = Log();
    EXPECT_NE(log.find("Non-matched percent (%) escape found in string LONE, '100%'"), std::string::npos)
        << log;
    EXPECT_NE(log.find(" ##### : Missing string for label 'ABSENT'"), std::string::npos) << log;
    table.SetQuiet(true);
    EXPECT_EQ(Get("QUIETLY_ABSENT"), "#####");
    EXPECT_EQ(Log().find("QUIETLY_ABSENT"), std::string::npos);
}

TEST_F(StringTableTest, AMissingLabelIsLoggedOnceHoweverOftenItIsAskedFor) {
    auto count = [](const std::string& log, const std::string& line) {
        size_t n = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
        return n;
    };
    // Quiet look-ups do not use up the one line.
    table.SetQuiet(true);
    EXPECT_EQ(Get("ABSENT"), "#####");
    table.SetQuiet(false);
    // A label drawn on every frame, and a text that refers to a missing label.
    for (int frame = 0; frame < 124; ++frame) {
        EXPECT_EQ(Get("ABSENT"), "#####");
        EXPECT_EQ(Get("BROKEN_REF"), "#####");
    }
    const std::string log = Log();
    EXPECT_EQ(count(log, " ##### : Missing string for label 'ABSENT'"), 1u) << log;
    // The line names the text that was asked for, BROKEN_REF, not the label NOPE that it refers
    // to.
    EXPECT_EQ(count(log, " ##### : Missing string for label 'BROKEN_REF'"), 1u) << log;
    // A table read again says it once more.
    ASSERT_TRUE(table.Reload(str("strings.xml")));
    Get("ABSENT");
    EXPECT_EQ(count(Log(), " ##### : Missing string for label 'ABSENT'"), 2u);
}

TEST_F(StringTableTest, StringTestModeMasksEverythingButSpaces) {
    SetSetting(str("stringtest"), str("1"));
    TStringTable masked;
    ASSERT_TRUE(masked.LoadFile(str("strings.xml")));
    // Masking comes after expansion: Hi Bob! is two characters, a space and four more, so xx xxxx.
    // In FOOD the two-byte accented e gives a single x, so masking goes by character and not by
    // byte. The failure mark is left readable.
    EXPECT_STREQ(masked.GetString(str("HELLO"), str("Bob")).CStr(), "xx xxxx");
    EXPECT_STREQ(masked.GetString(str("FOOD")).CStr(), "xxxx x xxxxx xx x x");
    EXPECT_STREQ(masked.GetString(str("ABSENT")).CStr(), "#####");
}

TEST_F(StringTableTest, LaterFilesOverrideLabelByLabel) {
    Put("user/strings_fr.xml", Sheet({{"HELLO", "Salut %1% !"}, {"NEW", "nouveau"}}));
    ASSERT_TRUE(table.LoadFile(str("user:strings_fr.xml")));
    EXPECT_EQ(Get("HELLO", "Bob"), "Salut Bob !");
    EXPECT_EQ(Get("NEW"), "nouveau");
    EXPECT_EQ(Get("SURE"), "100% sure");
    EXPECT_FALSE(table.LoadFile(str("user:absent.xml")));
    EXPECT_EQ(Get("NEW"), "nouveau");
    // Reload drops the earlier entries first, so the count is just the two rows of this file. The
    // LoadFile calls above kept SURE from the first table, and the failed one changed nothing.
    ASSERT_TRUE(table.Reload(str("user:strings_fr.xml")));
    EXPECT_EQ(table.GetCount(), 2u);
}

TEST_F(StringTableTest, CompressedTableReadsTheSameEntries) {
    Put("user/strings_z.xml", Zxml(Sheet(kRows)));
    TStringTable packed;
    ASSERT_TRUE(packed.LoadFile(str("user:strings_z.xml")));
    ASSERT_EQ(packed.GetCount(), table.GetCount());
    for (const auto& [label, text] : kRows) {
        // Compared through Find, as stored, because GetString would turn several of these texts
        // into the same ##### and hide a difference.
        const str* a = packed.Find(str(label.c_str()));
        const str* b = table.Find(str(label.c_str()));
        ASSERT_TRUE(a && b) << label;
        EXPECT_STREQ(a->CStr(), b->CStr()) << label;
    }
}

TEST_F(StringTableTest, CorruptCompressedTablesAreRejectedAndEarlierEntriesStay) {
    const std::string good = Zxml(Sheet({{"HELLO", "replaced"}}));
    std::string garbage = good;
    // Starts at 14, so the 12-byte header and the first two bytes of the zlib stream stay valid
    // and the fault is met while inflating the data.
    for (size_t i = 14; i < garbage.size(); ++i) garbage[i] = char(garbage[i] ^ 0x5A);
    std::string packedTooBig = good;
    // The two low bytes of the packed size become FF FF, which makes it at least 65535, far more
    // than this small file holds.
    packedTooBig[4] = char(0xFF);
    packedTooBig[5] = char(0xFF);
    std::string unpackedTooBig = good;
    // Byte 11 is the top byte of the unpacked size; 7F there asks for at least 0x7F000000 bytes,
    // about 2 GB.
    unpackedTooBig[11] = char(0x7F);
    std::string unpackedTooSmall = good;
    unpackedTooSmall[8] = 3;
    unpackedTooSmall[9] = unpackedTooSmall[10] = unpackedTooSmall[11] = 0;
    const std::pair<const char*, std::string> cases[] = {
        {"garbage stream", garbage},
        {"packed size past the file", packedTooBig},
        {"unpacked size too large", unpackedTooBig},
        {"unpacked size too small", unpackedTooSmall},
        {"header cut short", std::string("ZXML\x05\x00", 6)},
        {"stream cut short", good.substr(0, good.size() - 6)},
    };
    for (const auto& [what, bytes] : cases) {
        Put("user/strings_bad.xml", bytes);
        EXPECT_FALSE(table.LoadFile(str("user:strings_bad.xml"))) << what;
        EXPECT_EQ(Get("HELLO", "Bob"), "Hi Bob!") << what;
        EXPECT_EQ(table.GetCount(), kRows.size()) << what;
    }
    const std::string log = Log();
    EXPECT_NE(log.find("String table user:strings_bad.xml: inflate failed"), std::string::npos) << log;
    EXPECT_NE(log.find("exceeds the file"), std::string::npos) << log;
    EXPECT_NE(log.find("is too large"), std::string::npos) << log;
}

// A row counts once it has a complete label cell; a missing or unfinished text cell gives an empty
// text. The search for a cell stops at the next row mark, so a label cell that closes only in the
// next row drops its own row and leaves B intact. Entities that are unknown, malformed, zero or
// without their semicolon stay as written.
TEST(StringTableRowsTest, OnlyRowAndDataMarksCount) {
    struct Case {
        const char* what;
        std::string text;
        Rows expected;
    } cases[] = {
        {"row without cells", "<Row></Row><Row><Data>A</Data><Data>a</Data></Row>", {{"A", "a"}}},
        {"label only", "<Row><Data>ONLY</Data></Row>", {{"ONLY", ""}}},
        {"text cell in the next row", "<Row><Data>L</Data></Row><Row>", {{"L", ""}}},
        {"no data anywhere after a row", "<Row><Cell>", {}},
        {"unterminated cell", "<Row><Data>L</Data><Data ss:Type=", {{"L", ""}}},
        {"text to the end", "<Row><Data>L</Data><Data>tail", {{"L", "tail"}}},
        {"cell closed only in the next row", "<Row><Data<Row><Data>B</Data><Data>b</Data>", {{"B", "b"}}},
        {"unknown entity kept",
         "<Row><Data>E</Data><Data>&nbsp;&#xZZ;&#0;&amp</Data>",
         {{"E", "&nbsp;&#xZZ;&#0;&amp"}}},
    };
    for (const Case& c : cases) {
        TStringTable table;
        ASSERT_TRUE(
            table.LoadBytes(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size(), str("t")));
        EXPECT_EQ(table.GetCount(), c.expected.size()) << c.what;
        for (const auto& [label, text] : c.expected) {
            const str* found = table.Find(str(label.c_str()));
            ASSERT_NE(found, nullptr) << c.what;
            EXPECT_EQ(std::string(found->CStr()), text) << c.what;
        }
    }
}

// No bytes at all (an empty buffer has no address): an empty table, loaded.
TEST(StringTableRowsTest, NoBytesLoadAnEmptyTable) {
    TStringTable table;
    const std::vector<uint8_t> none;
    EXPECT_TRUE(table.LoadBytes(none.data(), none.size(), str("t")));
    EXPECT_TRUE(table.LoadBytes(nullptr, 0, str("t")));
    EXPECT_EQ(table.GetCount(), 0u);
}

// A table of many marks must load in time linear to its size: every search
// stays inside its own row. 4 MB of rows with no cells, then one real row,
// from a 4 kB compressed file.
TEST_F(StringTableTest, LongTableOfEmptyRowsLoadsItsLastRow) {
    std::string plain;
    // 800000 marks of 5 bytes make 4000000. A cell search that ran on to the end of the text would
    // cross up to that much for each mark.
    for (int i = 0; i < 800000; ++i) plain += "<Row>";
    plain += "<Row><Data>LAST</Data><Data>found</Data></Row>";
    Put("user/strings_long.xml", Zxml(plain));
    TStringTable long_;
    ASSERT_TRUE(long_.LoadFile(str("user:strings_long.xml")));
    EXPECT_EQ(long_.GetCount(), 1u);
    EXPECT_STREQ(long_.GetString(str("LAST")).CStr(), "found");
}

// References are inserted raw, so a text of many references to a long text
// multiplies its length: the expansion stops at a cap and the lookup fails.
TEST_F(StringTableTest, ExpansionPastTheCapFailsWithALogLine) {
    const std::string longText(64 * 1024, 'x');
    std::string bomb;
    // 64 references to 65536 bytes would make 4194304, which must pass the cap, while FINE makes
    // 131072 and must fit under it.
    for (int i = 0; i < 64; ++i) bomb += "%LONG%";
    Put("user/strings_bomb.xml", Sheet({{"LONG", longText}, {"BOMB", bomb}, {"FINE", "%LONG%%LONG%"}}));
    ASSERT_TRUE(table.LoadFile(str("user:strings_bomb.xml")));
    EXPECT_EQ(Get("BOMB"), "#####");
    EXPECT_EQ(Get("BOMB", "%LONG%"), "#####");
    EXPECT_EQ(Get("FINE").size(), 2 * longText.size());
    const std::string log = Log();
    EXPECT_NE(
        log.find("String BOMB expands past " + std::to_string(TStringTable::kMaxExpandedBytes) + " bytes"),
        std::string::npos)
        << log.substr(0, 400);
}

TEST(StringTableFlashTest, FlashLabelsPreferThePrefixedForm) {
    TStringTable table;
    const std::string a = Sheet({{"FLASH_B", "b"}, {"FLASH_A", "a"}, {"flash01_02", "x"}, {"OTHER", "o"}});
    ASSERT_TRUE(table.LoadBytes(reinterpret_cast<const uint8_t*>(a.data()), a.size(), str("a")));
    std::vector<str> labels;
    table.GetFlashLabels(labels);
    // The numbered flash01_02 is left out once a FLASH_ label exists, and the result comes sorted,
    // although the sheet has FLASH_B first.
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_STREQ(labels[0].CStr(), "FLASH_A");
    EXPECT_STREQ(labels[1].CStr(), "FLASH_B");

    TStringTable numbered;
    // With no FLASH_ label in the table the numbered form is used instead. The row with an empty
    // label must not turn up in the list.
    const std::string b = Sheet({{"flash01_02", "x"}, {"flash3_4", "y"}, {"", "empty"}, {"OTHER", "o"}});
    ASSERT_TRUE(numbered.LoadBytes(reinterpret_cast<const uint8_t*>(b.data()), b.size(), str("b")));
    labels.clear();
    numbered.GetFlashLabels(labels);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_STREQ(labels[0].CStr(), "flash01_02");
    EXPECT_STREQ(labels[1].CStr(), "flash3_4");
}

}  // namespace
}  // namespace VO50
