/*
 * Builds small pack files in memory, places them in a test tree and checks what name lookup and
 * reading make of them. The usual path is to Put the packs, call ScanFileSystem so that their
 * entries join the shared name map, and then open names through TFile; one test registers packs
 * directly and another opens raw references. Packs are sound, cut short or forged, and a bad one
 * must be refused or reduced to its usable entries without harming the others.
 */
#include "core/foundation/TFileMapHandler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/foundation/TFile.h"
#include "tests/core/foundation/support/FileTree.h"

namespace VO50 {
namespace {

using test::FileTree;

void PutLe32(std::string& out, int32_t v) {
    // The cast to unsigned comes first so that a negative value shifts as plain bits: -5 is
    // written as FB FF FF FF.
    for (int i = 0; i < 4; ++i) out += char((uint32_t(v) >> (8 * i)) & 0xFF);
}

// Writes packs the way the pack tool lays them out: header, directory, then
// the data areas back to back. Entries can be given a forged offset or
// length, and the count can be forged too.
struct PackWriter {
    // One directory record and its data. In the pack the record is a length byte, the name, a
    // 4-byte offset and a 4-byte length, so a name must stay within 255 bytes.
    struct Item {
        std::string name, data;
        std::optional<int32_t> offset;  // none: where the data really lands
        std::optional<int32_t> length;  // none: the data's size
    };
    std::vector<Item> items;
    int32_t count = -1;  // -1: the real number

    PackWriter& Add(std::string name, std::string data) {
        items.push_back({std::move(name), std::move(data), std::nullopt, std::nullopt});
        return *this;
    }
    std::string Bytes() const {
        // Offsets count from the start of the pack, so the directory's full size is needed before
        // the first record is written. The 8 is the magic plus the count; a lone entry a.txt adds
        // 1 + 5 + 8, which puts its data at 22.
        size_t directory = 8;
        for (const Item& i : items) directory += 1 + i.name.size() + 8;
        std::string out = "ZVPK";
        PutLe32(out, count >= 0 ? count : int32_t(items.size()));
        size_t at = directory;
        std::string body;
        for (const Item& i : items) {
            out += char(i.name.size());
            out += i.name;
            PutLe32(out, i.offset.value_or(int32_t(at)));
            PutLe32(out, i.length.value_or(int32_t(i.data.size())));
            // The real size advances the position even when the length is forged, so one false
            // entry leaves the offsets after it correct.
            at += i.data.size();
            body += i.data;
        }
        return out + body;
    }
};

std::string ReadAll(const char* name, size_t ask = 4096) {
    TFile file;
    if (!file.Open(str(name), kFileRead)) return "<closed>";
    std::string bytes(ask, 0);
    bytes.resize(file.Read(bytes.data(), ask));
    return bytes;
}

class PackTest : public FileTree {};

TEST_F(PackTest, EntriesJoinTheMapAndALaterPackWins) {
    Put("assets/a.zvp", PackWriter().Add("Data/Shared.txt", "from a").Add("only_a.txt", "A").Bytes());
    Put("assets/b.zvp", PackWriter().Add("data/shared.TXT", "from b").Bytes());
    ScanFileSystem();
    EXPECT_EQ(ReadAll("data/shared.txt"), "from b");
    EXPECT_EQ(ReadAll("assets/DATA/Shared.txt"), "from b");
    EXPECT_EQ(ReadAll("only_a.txt"), "A");
    EXPECT_TRUE(FileExists(str("Only_A.txt")));
    FilePathKind kind = FilePathKind::kDisk;
    // Only the first character is compared, since the rest of the reference holds a pack index
    // that depends on registration.
    EXPECT_EQ(std::string(ResolveFileEntry(str("only_a.txt"), true, &kind).CStr()).substr(0, 1), "@");
    EXPECT_EQ(kind, FilePathKind::kPack);
}

TEST_F(PackTest, LooseFileBeatsPackEntry) {
    Put("assets/a.zvp", PackWriter().Add("scripts/x.lua", "packed").Add("y.txt", "packed y").Bytes());
    Put("assets/scripts/x.lua", "loose");
    Put("assets/y.txt", "loose y");
    ScanFileSystem();
    EXPECT_EQ(ReadAll("scripts/x.lua"), "loose");
    EXPECT_EQ(ReadAll("y.txt"), "loose y");
}

TEST_F(PackTest, NameThatMerelyContainsZvpIsAPackAndCountZeroAddsNothing) {
    Put("assets/music.zvp.part2", PackWriter().Add("tune.txt", "la").Bytes());
    Put("assets/empty.zvp", PackWriter().Bytes());
    ScanFileSystem();
    EXPECT_EQ(ReadAll("tune.txt"), "la");
    std::vector<std::string> keys;
    for (const auto& [key, entry] : FileNameMap()) keys.push_back(key.CStr());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"__systemcursor__.png", "empty.zvp", "music.zvp.part2", "tune.txt"}));
}

// Each pack that cannot be used says why, once, and the others still load.
TEST_F(PackTest, PackWithoutItsMagicOrAsAFolderIsLoggedAndSkipped) {
    std::string noMagic = PackWriter().Add("lost.txt", "lost").Bytes();
    noMagic[0] = 'Q';
    Put("assets/nomagic.zvp", noMagic);
    Put("assets/folder.zvp/inside.txt", "x");
    Put("assets/good.zvp", PackWriter().Add("kept.txt", "kept").Bytes());
    ScanFileSystem();
    EXPECT_EQ(ReadAll("kept.txt"), "kept");
    EXPECT_FALSE(FileExists(str("lost.txt")));
    const std::string log = Log();
    for (const char* line : {"nomagic.zvp is not a pack (no ZVPK header), not used",
                             "folder.zvp is a folder, not a pack; not used"}) {
        const size_t at = log.find(line);
        EXPECT_NE(at, std::string::npos) << line << "\n" << log;
        // A second hit after the first would mean a repeated line. If the first search failed,
        // npos + 1 wraps to 0 and this one simply searches the whole log.
        EXPECT_EQ(log.find(line, at + 1), std::string::npos) << line << "\n" << log;
    }
}

TEST_F(PackTest, ReadsStopAtTheEntryEnd) {
    std::string sixty(60, 'e');
    // next.bin is laid directly behind, so a read of 100 that ran past the 60 bytes would return
    // NEXT as well.
    Put("assets/p.zvp", PackWriter().Add("sixty.bin", sixty).Add("next.bin", "NEXT").Bytes());
    ScanFileSystem();
    TFile file;
    ASSERT_TRUE(file.Open(str("sixty.bin")));
    EXPECT_EQ(file.GetSize(), 60);
    char buffer[100];
    EXPECT_EQ(file.Read(buffer, 100), 60u);
    EXPECT_EQ(std::string(buffer, 60), sixty);
    EXPECT_TRUE(file.Eof());
    file.Seek(0, kSeekStart);
    EXPECT_FALSE(file.Eof());
    file.Seek(500, kSeekStart);
    EXPECT_EQ(file.Tell(), 60);
    file.Seek(-1, kSeekEnd);
    EXPECT_EQ(file.Read(buffer, 10), 1u);
    EXPECT_EQ(file.Write("x", 1), 0u) << "pack entries are read only";
}

TEST_F(PackTest, TruncatedPackLoadsTheEntriesThatFit) {
    PackWriter writer;
    writer.Add("one.txt", "1111").Add("two.txt", "2222").Add("three.txt", "3333");
    std::string bytes = writer.Bytes();
    // Cut inside the third entry's record: the data of all three is gone, so
    // cut.zvp keeps nothing; cut2.zvp points its first two inside what is left.
    const size_t cut = 8 + (1 + 7 + 8) + (1 + 7 + 8) + 5;
    // The cut falls at byte 8 + 16 + 16 + 5 = 45, while the full directory takes 58, so data
    // placed from 58 on lies beyond it.
    Put("assets/cut.zvp", bytes.substr(0, cut));
    writer.items[0].offset = 0;
    writer.items[1].offset = 4;
    Put("assets/cut2.zvp", writer.Bytes().substr(0, cut));
    ScanFileSystem();
    EXPECT_FALSE(FileExists(str("three.txt")));
    EXPECT_EQ(ReadAll("one.txt"), "ZVPK") << "offset 0 of cut2.zvp";
    // Offset 4 is the count field, the bytes 03 00 00 00, so the length is checked instead of
    // text.
    EXPECT_EQ(ReadAll("two.txt").size(), 4u);
    const std::string log = Log();
    EXPECT_NE(log.find("directory cut short after 2 entries"), std::string::npos) << log;
    EXPECT_NE(log.find("lies outside the file"), std::string::npos) << log;
}

TEST_F(PackTest, LyingDirectoryNeverReadsOutsideTheFile) {
    PackWriter writer;
    writer.Add("good.txt", "good").Add("past_end.txt", "xx").Add("negative.txt", "yy").Add("huge.txt", "zz");
    writer.items[1].offset = 1000;
    writer.items[2].offset = -5;
    // This entry's data starts at 92, and 92 + 0x7FFFFFFF does not fit a signed 32-bit sum: a
    // range test adding in 32 bits could wrap negative and accept it.
    writer.items[3].length = 0x7FFFFFFF;
    Put("assets/liar.zvp", writer.Bytes());
    PackWriter counted;
    counted.Add("counted.txt", "cc");
    counted.count = 1000000;
    Put("assets/lies_about_count.zvp", counted.Bytes());
    ScanFileSystem();
    EXPECT_EQ(ReadAll("good.txt"), "good");
    EXPECT_EQ(ReadAll("counted.txt"), "cc");
    for (const char* name : {"past_end.txt", "negative.txt", "huge.txt"}) {
        EXPECT_FALSE(FileExists(str(name))) << name;
    }
    const std::string log = Log();
    EXPECT_NE(log.find("entry 'past_end.txt' lies outside the file"), std::string::npos) << log;
    EXPECT_NE(log.find("entry 'huge.txt' lies outside the file"), std::string::npos) << log;
    EXPECT_NE(log.find("directory claims 1000000 entries"), std::string::npos) << log;
}

TEST_F(PackTest, ForgedReferencesOpenNothing) {
    Put("assets/p.zvp", PackWriter().Add("a.txt", "aaaa").Bytes());
    ScanFileSystem();
    TFlatFileMap entry;
    EXPECT_FALSE(entry.Open(str("@9999:0,4"), 0));
    EXPECT_FALSE(entry.Open(str("@-1:0,4"), 0));
    EXPECT_FALSE(entry.Open(str("@0"), 0));
    EXPECT_FALSE(entry.Open(str("@0:0"), 0));
    EXPECT_FALSE(entry.Open(str("x"), 0));
    FilePathKind kind;
    const str reference = ResolveFileEntry(str("a.txt"), true, &kind);
    // Skips the @, and atoi stops at the colon, leaving the pack index. With a real index the next
    // two references can fail only on their range.
    const int index = std::atoi(reference.CStr() + 1);
    EXPECT_FALSE(entry.Open(str::Format("@%d:0,99999999", index), 0));
    EXPECT_FALSE(entry.Open(str::Format("@%d:-4,4", index), 0));
    EXPECT_TRUE(entry.Open(reference, 0));
}

TEST_F(PackTest, ReRegisteringAPackKeepsItsIndexAndOpenEntriesStayReadable) {
    Put("assets/p.zvp", PackWriter().Add("a.txt", "first").Bytes());
    const int index = RegisterPack(FileNameMap(), str("::assets/p.zvp"));
    ASSERT_GE(index, 0);
    TFile open;
    ASSERT_TRUE(open.Open(str("a.txt")));
    // A new file replaces the old one, as an update would.
    Put("p.new", PackWriter().Add("a.txt", "second!").Bytes());
    // Renaming swaps in a different file under the same name; writing over the old one could
    // change the bytes that the open entry still has mapped.
    std::filesystem::rename(Root() + "/p.new", Root() + "/assets/p.zvp");
    EXPECT_EQ(RegisterPack(FileNameMap(), str("::assets/p.zvp")), index);
    char buffer[16] = {};
    EXPECT_EQ(open.Read(buffer, 16), 5u);
    EXPECT_EQ(std::string(buffer, 5), "first") << "the old view stays mapped while the entry is open";
    EXPECT_EQ(ReadAll("a.txt"), "second!");
    EXPECT_EQ(RegisterPack(FileNameMap(), str("::assets/missing.zvp")), -1);
    // Eight bytes are long enough for the magic and the count, so the wrong magic is what refuses
    // it.
    Put("assets/bad.zvp", "ZVPQ....");
    EXPECT_EQ(RegisterPack(FileNameMap(), str("::assets/bad.zvp")), -1);
}

}  // namespace
}  // namespace VO50
