// The conversation log file: blocks made, appended and read back as bytes
// on disk; files cut or damaged anywhere; names typed by players.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/foundation/FileNames.h"
#include "game/base/ConversationLogFile.h"
#include "tests/lib/frame/LibTestSupport.h"

namespace velmora::test {
namespace {

using namespace VO50;
namespace fs = std::filesystem;

// A path that cannot be opened gives an empty vector, just as an empty file does, so a size of 0
// alone does not show that the file exists.
std::vector<uint8_t> FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stream is a temporary that closes at the end of the statement, so the bytes are on disk
// before the caller reads the file. Whatever the file held before is replaced.
void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The blocks as "value:text,value:text|..." for short comparisons.
std::string Text(const std::vector<ConversationLogBlock>& blocks) {
    std::string out;
    for (const ConversationLogBlock& block : blocks) {
        // The bar is added only once out holds something. An empty block between two others
        // therefore shows as "||", but an empty block at the very start leaves no trace.
        if (!out.empty()) out += "|";
        std::string line;
        for (const ConversationLogEntry& e : block) {
            if (!line.empty()) line += ",";
            // Built from the byte length, not up to the first NUL, so a text with a zero byte
            // inside would be compared whole.
            line += std::to_string(e.value) + ":" + std::string(e.text.CStr(), size_t(e.text.ByteLength()));
        }
        out += line;
    }
    return out;
}

class ConversationLogFileTest : public ::testing::Test {
protected:
    // Points "user:" names at the test's own folder, which is why Path("log.dat") and
    // "user:log.dat" are the same file in these tests. The folders are set by a free function and
    // outlive the fixture, so TearDown has to empty them again.
    void SetUp() override {
        SetFileFolders(str(log.Dir().c_str()), str(), str());
        ClearFileMap();
    }
    void TearDown() override {
        SetFileFolders(str(), str(), str());
        ClearFileMap();
    }
    fs::path Path(const char* name) const { return fs::path(log.Dir()) / name; }
    // Joins the captured log lines so that a test can look for a message with one find and print
    // the whole log when it is absent.
    std::string LogText() const {
        std::string all;
        for (const std::string& line : log.Lines()) all += line + "\n";
        return all;
    }

    // Serves twice: its folder holds the files under test, and its lines are the log messages that
    // the damage tests search.
    zvlib::test::LogFolder log;
};

TEST_F(ConversationLogFileTest, BlocksAreWrittenInTheFileFormatAndReadBack) {
    ASSERT_TRUE(ConversationLogFile::Create("user:log.dat"));
    EXPECT_EQ(FileBytes(Path("log.dat")).size(), 0u);
    // The value 0x01020304 has four different bytes, so the expected 4, 3, 2, 1 on disk pins the
    // low byte first; read back it prints as 16909060.
    ASSERT_TRUE(ConversationLogFile::AppendBlock("user:log.dat", {{7, "Hi"}, {0x01020304u, ""}}));
    ASSERT_TRUE(ConversationLogFile::AppendBlock("user:log.dat", {}));
    ASSERT_TRUE(ConversationLogFile::AppendBlock("user:log.dat", {{2, "\xC3\xA9t\xC3\xA9"}}));
    // A block is a 4-byte entry count, then for each entry a 4-byte value, a 4-byte text length
    // and the text with no terminator. The length counts bytes, not characters: the last text has
    // three characters but a length of 5.
    const std::vector<uint8_t> expected = {2, 0, 0, 0,                         // block 1: two entries
                                           7, 0, 0, 0, 2, 0, 0, 0, 'H',  'i',  // value 7, "Hi"
                                           4, 3, 2, 1, 0, 0, 0, 0,             // an empty text
                                           0, 0, 0, 0,                         // block 2: none
                                           1, 0, 0, 0,                         // block 3: one
                                           2, 0, 0, 0, 5, 0, 0, 0, 0xC3, 0xA9, 't', 0xC3, 0xA9};
    EXPECT_EQ(FileBytes(Path("log.dat")), expected);
    EXPECT_EQ(Text(ConversationLogFile::Read("user:log.dat")), "7:Hi,16909060:||2:\xC3\xA9t\xC3\xA9");
    // The goals tab reads the first locations' blocks only.
    EXPECT_EQ(Text(ConversationLogFile::Read("user:log.dat", 1)), "7:Hi,16909060:");
    // A limit of 0 means no blocks at all, unlike leaving the limit out, which reads them all; a
    // limit past the end gives the three there are.
    EXPECT_EQ(ConversationLogFile::Read("user:log.dat", 0).size(), 0u);
    EXPECT_EQ(ConversationLogFile::Read("user:log.dat", 9).size(), 3u);
    // Create starts over.
    ASSERT_TRUE(ConversationLogFile::Create("user:log.dat"));
    EXPECT_EQ(ConversationLogFile::Read("user:log.dat").size(), 0u);
}

// Reading a missing file gives no blocks, and appending needs no Create first. Remove tells by its
// result whether there was a file, so the second call returns false.
TEST_F(ConversationLogFileTest, AppendingMakesAMissingFile) {
    EXPECT_EQ(ConversationLogFile::Read("user:new.dat").size(), 0u);
    ASSERT_TRUE(ConversationLogFile::AppendBlock("user:new.dat", {{1, "a"}}));
    EXPECT_EQ(Text(ConversationLogFile::Read("user:new.dat")), "1:a");
    EXPECT_TRUE(ConversationLogFile::Remove("user:new.dat"));
    EXPECT_FALSE(fs::exists(Path("new.dat")));
    EXPECT_FALSE(ConversationLogFile::Remove("user:new.dat"));
}

struct DamageCase {
    const char* name;
    std::vector<uint8_t> tail;  // bytes after two whole blocks
    const char* fault;          // the log line's description of the bad block
};

class DamagedLogTest : public ConversationLogFileTest, public ::testing::WithParamInterface<DamageCase> {};

// Whatever follows the whole blocks, they are read, and the first bad block
// is said in the log; an append then follows the last whole block.
TEST_P(DamagedLogTest, TheWholeBlocksBeforeTheDamageAreKept) {
    const DamageCase& c = GetParam();
    std::vector<uint8_t> bytes = ConversationLogFile::EncodeBlock({{1, "one"}});
    const std::vector<uint8_t> second = ConversationLogFile::EncodeBlock({{2, "two"}, {3, "three"}});
    bytes.insert(bytes.end(), second.begin(), second.end());
    // The first block takes 4 + 8 + 3 = 15 bytes and the second 4 + (8 + 3) + (8 + 5) = 28, so
    // whole is 43 and the log must place the bad block 3 at byte 43.
    const size_t whole = bytes.size();
    bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
    WriteBytes(Path("cut.dat"), bytes);

    EXPECT_EQ(Text(ConversationLogFile::Read("user:cut.dat")), "1:one|2:two,3:three");
    const std::string expected = "Conversation log user:cut.dat: block 3 at byte " + std::to_string(whole) +
                                 " " + c.fault + "; the 2 blocks before it are read";
    EXPECT_NE(LogText().find(expected), std::string::npos) << LogText();

    ASSERT_TRUE(ConversationLogFile::AppendBlock("user:cut.dat", {{4, "four"}}));
    EXPECT_EQ(Text(ConversationLogFile::Read("user:cut.dat")), "1:one|2:two,3:three|4:four");
    // The size shows that the damaged tail is gone and not merely skipped: 43 whole bytes plus 4
    // for the count, 8 for the entry's value and length and 4 for "four" make 59. Were the tail
    // kept, the new block would lie behind bytes that end every read.
    EXPECT_EQ(FileBytes(Path("cut.dat")).size(), whole + 4 + 8 + 4);
}

// Each tail reaches a different check. CutInsideAnEntry has 16 bytes after its count, exactly what
// two empty entries need, so the count passes; the first entry uses 9 and the 7 left are one short
// of the second's value and length. The two text cases claim 0x7FFFFFFF bytes with 2 present, and
// 6 with 3 present.
INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedLogTest,
    ::testing::Values(DamageCase{"CutInTheCount", {1, 0}, "is cut inside its count"},
                      DamageCase{"CountBeyondTheFile",
                                 {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 1, 0, 0, 0},
                                 "counts more entries than the bytes left hold"},
                      DamageCase{"CutInsideAnEntry",
                                 {2, 0, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0, 'x', 9, 0, 0, 0, 3, 0, 0},
                                 "is cut inside an entry"},
                      DamageCase{"TextLongerThanTheFile",
                                 {1, 0, 0, 0, 9, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b'},
                                 "has a text longer than the bytes left"},
                      DamageCase{"TextCut",
                                 {1, 0, 0, 0, 9, 0, 0, 0, 6, 0, 0, 0, 'a', 'b', 'c'},
                                 "has a text longer than the bytes left"}),
    [](const auto& info) { return std::string(info.param.name); });

// Cuts the file at each possible length. The blocks hold one to four entries of 16 bytes, so they
// end at bytes 20, 56, 108 and 176; a cut at 55, for example, must give one block, good at 20 and
// a fault.
TEST(ConversationLogParseTest, EveryPrefixOfAFileParsesToItsWholeBlocks) {
    std::vector<uint8_t> bytes;
    std::vector<size_t> ends;
    for (int i = 0; i < 4; ++i) {
        ConversationLogBlock block;
        for (int j = 0; j <= i; ++j) block.push_back({uint32_t(j), str::Format("line %d.%d", i, j)});
        const std::vector<uint8_t> b = ConversationLogFile::EncodeBlock(block);
        bytes.insert(bytes.end(), b.begin(), b.end());
        ends.push_back(bytes.size());
    }
    for (size_t n = 0; n <= bytes.size(); ++n) {
        size_t good = 0;
        str fault;
        const auto blocks = ConversationLogFile::Parse(bytes.data(), n, -1, &good, &fault);
        size_t whole = 0;
        while (whole < ends.size() && ends[whole] <= n) ++whole;
        ASSERT_EQ(blocks.size(), whole) << n;
        EXPECT_EQ(good, whole ? ends[whole - 1] : 0u) << n;
        // A fault is reported exactly when bytes are left over after the last whole block. A cut
        // on a block's border, the empty file included, is no damage.
        EXPECT_EQ(fault.IsEmpty(), good == n) << n;
    }
}

struct NameCase {
    const char* typed;
    const char* part;  // the name as it goes into the file name
};

TEST(ConversationLogNameTest, TypedNamesNeverLeaveTheUserFolder) {
    // Separators, colons and control characters each become one underscore. A dot is replaced at
    // the start, at the end or right after a dot that was kept, so "a...b" turns into "a._.b" and
    // ".." can never remain. An empty name becomes "_", so the part is never blank.
    const NameCase cases[] = {
        {"Ann", "Ann"},
        {"Mr. Smith", "Mr. Smith"},
        {"\xC3\x89lodie", "\xC3\x89lodie"},  // "Élodie" stays as typed
        {"..", "__"},
        {"../x", "_._x"},
        {"a/b", "a_b"},
        {"a\\b", "a_b"},
        {"c:d", "c_d"},
        {"tab\there", "tab_here"},
        {"line\nfeed", "line_feed"},
        {"del\x7f", "del_"},
        {"a...b", "a._.b"},
        {".hidden", "_hidden"},
        {"end.", "end_"},
        {"", "_"},
    };
    for (const NameCase& c : cases)
        EXPECT_STREQ(ConversationLogFile::SanitizeUserName(c.typed).CStr(), c.part) << c.typed;
    // A NUL inside the name is no end of it for the file.
    EXPECT_STREQ(ConversationLogFile::SanitizeUserName(str::FromBytes("a\0b", 3)).CStr(), "a_b");
    // Traced through "../../x": the leading dot is replaced, the second kept, the slash replaced,
    // the third dot kept since an underscore now precedes it, then the fourth dot and the slash
    // replaced, giving "_._.__x".
    EXPECT_STREQ(ConversationLogFile::FormatFileName("user:talk_%s.log", "../../x").CStr(),
                 "user:talk__._.__x.log");
    // Every token of the label takes the name; the label's text is never a
    // printf format.
    EXPECT_STREQ(ConversationLogFile::FormatFileName("user:%s/%s%n.log", "p").CStr(), "user:p/p%n.log");
}

}  // namespace
}  // namespace velmora::test
