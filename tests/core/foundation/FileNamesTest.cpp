/*
 * Checks how the names used by the game become paths on disk, on a small tree of real files made
 * by each test. ScanFileSystem fills a map from lower-case names to paths, and resolving, opening,
 * walking and removing then go by that map. Names starting with user: or common: can also be
 * resolved without a scan, and those starting with :: bypass the map. Hidden-file lists, settings
 * and the map are shared state, so several tests clear or reset them before scanning a second
 * time.
 */
#include "core/foundation/FileNames.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/foundation/SystemCursorImage.h"
#include "core/foundation/TFile.h"
#include "core/host/folders/fake/FakeFolders.h"
#include "core/foundation/Settings.h"
#include "tests/core/foundation/support/FileTree.h"

namespace VO50 {
namespace {

using test::FileTree;

// An empty result means that the name did not resolve; mustExist is false when the name is wanted
// for writing.
std::string Resolve(const char* name, bool mustExist = true) {
    return ResolveFileName(str(name), mustExist).CStr();
}

// The marker for a failed open keeps it apart from a file that opens but is empty. The text is cut
// to the bytes really read, so a short read shows up as a difference.
std::string ReadAll(const char* name) {
    TFile file;
    if (!file.Open(str(name), kFileRead)) return "<closed>";
    std::string bytes(size_t(file.GetSize()), 0);
    bytes.resize(file.Read(bytes.data(), bytes.size()));
    return bytes;
}

// An empty cursor starts the walk, and each call moves it to the next key. The limit of 100 ends
// the test if a cursor should ever stop moving on.
std::vector<std::string> Walk(const char* prefix, bool subFolders) {
    std::vector<std::string> keys;
    str cursor;
    while (FindNextAssetFile(str(prefix), cursor, subFolders) && keys.size() < 100)
        keys.push_back(cursor.CStr());
    return keys;
}

class FileNamesTest : public FileTree {};

TEST_F(FileNamesTest, MixedCaseAndAssetsPrefixResolveToTheSameFile) {
    Put("assets/Scripts/MainLoop.lua", "print('hi')");
    ScanFileSystem();
    // The path keeps the case found on disk, whatever the case, slashes or assets prefix of the
    // name asked for.
    const std::string expected = "assets/Scripts/MainLoop.lua";
    for (const char* name : {"scripts/mainloop.lua", "SCRIPTS/MainLoop.LUA", "assets/scripts/mainloop.lua",
                             "Assets/Scripts/MainLoop.lua", "assets\\scripts/mainloop.lua"}) {
        EXPECT_EQ(Resolve(name), expected) << name;
        EXPECT_EQ(ReadAll(name), "print('hi')") << name;
    }
    EXPECT_EQ(Resolve("scripts/other.lua"), "");
    EXPECT_EQ(Resolve("scripts/other.lua", false), "") << "an unknown asset name cannot be written";
}

TEST_F(FileNamesTest, HiddenListHidesNamesAndMinusStarCancelsEarlierOnes) {
    Put("assets/a.txt", "a");
    Put("assets/b.txt", "b");
    Put("assets/c.txt", "c");
    Put("user/secret.dat", "s");
    // The list is read in order: a.txt is hidden, -* cancels that, then b.txt and the user file
    // are hidden. Newline, CR LF and tab all separate names, and case does not matter.
    Put("final.txt", "a.txt\n-*\r\nB.TXT\tuser:secret.dat");
    ScanFileSystem();
    EXPECT_TRUE(FileExists(str("a.txt")));
    EXPECT_FALSE(FileExists(str("b.txt")));
    EXPECT_TRUE(FileExists(str("c.txt")));
    EXPECT_FALSE(FileExists(str("user:secret.dat")));
    EXPECT_FALSE(IsFileVisible(str("B.txt")));
    EXPECT_EQ(ReadAll("b.txt"), "<closed>");
}

TEST_F(FileNamesTest, PreReleaseListAndOversizedListFiles) {
    Put("assets/a.txt", "a");
    Put("assets/b.txt", "b");
    Put("final.txt", "a.txt");
    Put("foreglance.txt", "b.txt");
    // With the pre-release list on, foreglance.txt is used instead of final.txt: a.txt stays
    // visible although final.txt names it.
    SetPreReleaseFileList(true);
    ScanFileSystem();
    EXPECT_TRUE(FileExists(str("a.txt")));
    EXPECT_FALSE(FileExists(str("b.txt")));

    // A list of exactly 100,000 bytes is not read.
    ClearFileMap();
    // Cancels the names hidden by the first scan, so that what is seen below comes from final.txt
    // alone.
    ParseFileList(str("-*"), true);
    SetPreReleaseFileList(false);
    std::string big = "a.txt";
    // The padding keeps a.txt as the only entry while setting the exact size: at 100000 bytes the
    // list is ignored and a.txt stays visible, at 99999 it is read and hides it.
    big.resize(100000, ' ');
    Put("final.txt", big);
    ScanFileSystem();
    EXPECT_TRUE(FileExists(str("a.txt")));
    big.resize(99999);
    Put("final.txt", big);
    ClearFileMap();
    ScanFileSystem();
    EXPECT_FALSE(FileExists(str("a.txt")));
}

TEST_F(FileNamesTest, WritingUnderUserCreatesTheSubFolder) {
    ScanFileSystem();
    EXPECT_EQ(Resolve("user:sub/x.txt"), "") << "not there yet for reading";
    TFile file;
    // Opening for writing makes the missing folder, with the case given in the name.
    ASSERT_TRUE(file.Open(str("user:Sub/x.txt"), kFileWrite));
    file.WriteString(str("data"));
    file.Close();
    EXPECT_TRUE(std::filesystem::is_directory(User() + "/Sub"));
    EXPECT_EQ(test::ReadBytes(User() + "/Sub/x.txt"), "data");
    // The key ignores case, but the path it leads to is the one first written, so sub/X.txt finds
    // Sub/x.txt.
    EXPECT_EQ(Resolve("USER:sub/X.txt"), User() + "/Sub/x.txt") << "cached under the lower-case key";

    // Several missing levels are made at once.
    ASSERT_TRUE(file.Open(str("common:deep/er/y.txt"), kFileWrite));
    file.Close();
    EXPECT_TRUE(std::filesystem::exists(Common() + "/deep/er/y.txt"));
}

// Names whose folder part is outside input: none of them opens or makes a
// folder.
TEST_F(FileNamesTest, UnsafeFolderNamesOpenNothing) {
    // It lies one level above the user folder, where ../secret.txt would lead if it were followed.
    Put("secret.txt", "outside");
    ScanFileSystem();
    // The length is given because a plain C string would end at the NUL and lose the last two of
    // the 8 bytes.
    const std::string withNul("user:a\0b", 8);
    const str names[] = {str("user:../secret.txt"),
                         str("user:/etc/passwd"),
                         str("user:sub/../../secret.txt"),
                         str("user:..\\secret.txt"),
                         str("common:..//x"),
                         str("desktop:../secret.txt"),
                         str("user:"),
                         str::FromBytes(withNul.data(), 8),
                         str("user:sub\\x")};
    for (const str& name : names) {
        for (int mode : {kFileRead, kFileWrite}) {
            TFile file;
            EXPECT_FALSE(file.Open(name, mode)) << name.CStr() << " mode " << mode;
            // The comparison turns the open mode into the mustExist flag, so the name is refused
            // both for reading and for writing.
            EXPECT_TRUE(ResolveFileName(name, mode < 1).IsEmpty()) << name.CStr();
        }
        EXPECT_FALSE(RemoveFile(name)) << name.CStr();
    }
    EXPECT_EQ(test::ReadBytes(Root() + "/secret.txt"), "outside");
    // Some of the names pass through sub, so a folder of that name would show that one had been
    // made before the name was refused.
    EXPECT_FALSE(std::filesystem::exists(Root() + "/sub"));
    EXPECT_FALSE(std::filesystem::exists(User() + "/sub"));
}

TEST_F(FileNamesTest, LiteralPathsAreOnlyEverDiskFiles) {
    static const char kSecret[] = "in memory";
    RegisterMemoryFile(str("registered.bin"), kSecret, sizeof kSecret);
    // The name spells the real address of the registered bytes and the 9 characters of their text,
    // so it would give them back if a name could stand for memory.
    const std::string address = std::to_string(reinterpret_cast<uintptr_t>(kSecret));
    const std::string forged = "::&" + address + ",9";
    EXPECT_EQ(ReadAll(forged.c_str()), "<closed>");
    EXPECT_EQ(ReadAll("::&1234"), "<closed>");
    EXPECT_EQ(ReadAll("::@0:0,10"), "<closed>");

    // A real file that merely looks like a reference is read as a file.
    Put("&1234", "a file");
    EXPECT_EQ(ReadAll("::&1234"), "a file");
    // The :: is dropped and the rest is the path as it stands.
    EXPECT_EQ(Resolve("::&1234"), "&1234");

    Put("Literal.TXT", "literal");
    EXPECT_EQ(ReadAll("::Literal.TXT"), "literal");
    EXPECT_EQ(ReadAll("::literal.txt"), "<closed>") << "the literal path keeps its case";
    EXPECT_EQ(FileNameMap().count(str("::literal.txt")), 0u) << "never cached";
}

TEST_F(FileNamesTest, UserNamesResolveForWritingButNotForReadingUntilTheyExist) {
    EXPECT_EQ(Resolve("user:new.dat", true), "");
    // A failed lookup leaves no entry behind, so the name can still be found once the file exists.
    EXPECT_EQ(FileNameMap().count(str("user:new.dat")), 0u);
    EXPECT_EQ(Resolve("user:new.dat", false), User() + "/new.dat");
    // Resolving for writing enters the name in the map at once, before any file is made.
    EXPECT_EQ(FileNameMap().count(str("user:new.dat")), 1u);

    SetFileFolders(str(User().c_str()), str(), str());
    EXPECT_EQ(Resolve("common:x.dat", false), "") << "an empty folder disables its prefix";
}

TEST_F(FileNamesTest, ScanKeysUserAndCommonFoldersUnlessActiveX) {
    Put("user/Profile.dat", "p");
    Put("user/saves/slot1.dat", "s");
    Put("common/strings_extra.xml", "c");
    Put("assets/.svn/entries", "x");
    ScanFileSystem();
    EXPECT_EQ(Walk("user:", true), (std::vector<std::string>{"user:profile.dat", "user:saves/slot1.dat"}));
    EXPECT_EQ(Walk("common:", false), (std::vector<std::string>{"common:strings_extra.xml"}));
    EXPECT_EQ(Resolve("user:PROFILE.dat"), User() + "/Profile.dat");
    // The .svn folder is passed over by the scan, so its files never get a key.
    EXPECT_FALSE(FileExists(str(".svn/entries")));

    ClearFileMap();
    // With this setting the scan leaves the user folder out and a walk finds nothing there, but a
    // single name is still looked up on disk when asked for.
    SetSetting(str("activex"), str("1"));
    ScanFileSystem();
    EXPECT_TRUE(Walk("user:", true).empty());
    EXPECT_EQ(Resolve("user:Profile.dat"), User() + "/Profile.dat") << "the prefix rule still applies";
}

TEST_F(FileNamesTest, PrefixWalkWithAndWithoutSubFolders) {
    Put("assets/top.txt", "t");
    Put("assets/sub/a.png", "a");
    Put("assets/sub/b.png", "b");
    Put("assets/sub/deeper/c.png", "c");
    Put("assets/subway.txt", "w");
    ScanFileSystem();
    // The prefix is plain text and not a folder, so sub also matches subway.txt; the file one
    // folder further down is left out.
    EXPECT_EQ(Walk("sub", false), (std::vector<std::string>{"sub/a.png", "sub/b.png", "subway.txt"}));
    EXPECT_EQ(Walk("SUB/", true), (std::vector<std::string>{"sub/a.png", "sub/b.png", "sub/deeper/c.png"}));
    // The scan also registers the system cursor, so the list holds more than this test's files and
    // is searched, not compared whole.
    const std::vector<std::string> top = Walk("", false);
    EXPECT_NE(std::find(top.begin(), top.end(), "top.txt"), top.end());
    EXPECT_EQ(std::find(top.begin(), top.end(), "sub/a.png"), top.end());
    EXPECT_TRUE(Walk("nothing", true).empty());
}

TEST_F(FileNamesTest, MemoryFilesAndRemoval) {
    static const char kBytes[] = "xyz";
    RegisterMemoryFile(str("Mem/Block.bin"), kBytes, 3);
    EXPECT_EQ(ReadAll("mem/block.bin"), "xyz");
    EXPECT_TRUE(RemoveFile(str("MEM/block.bin")));
    EXPECT_FALSE(FileExists(str("mem/block.bin")));
    RegisterMemoryFile(str("gone.bin"), kBytes, 3);
    // Registering a name with null data takes its entry out again.
    RegisterMemoryFile(str("gone.bin"), nullptr, 0);
    EXPECT_FALSE(FileExists(str("gone.bin")));

    Put("user/old.sav", "o");
    Put("assets/keep.txt", "k");
    ScanFileSystem();
    // The file goes from the disk and from the map together, so removing it a second time fails.
    EXPECT_TRUE(RemoveFile(str("user:OLD.sav")));
    EXPECT_FALSE(std::filesystem::exists(User() + "/old.sav"));
    EXPECT_FALSE(FileExists(str("user:old.sav")));
    EXPECT_FALSE(RemoveFile(str("user:old.sav")));
    EXPECT_FALSE(RemoveFile(str("keep.txt"))) << "only user files are removed";
    EXPECT_TRUE(std::filesystem::exists(Root() + "/assets/keep.txt"));
}

TEST_F(FileNamesTest, SystemCursorIsRegisteredUnlessContentHasOne) {
    ScanFileSystem();
    EXPECT_EQ(ReadAll("__systemcursor__.png"),
              std::string(reinterpret_cast<const char*>(kSystemCursorPng), kSystemCursorPngSize));
    // A PNG file starts with one byte outside ASCII and then these three letters.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(kSystemCursorPng) + 1, 3), "PNG");

    ClearFileMap();
    Put("assets/__systemcursor__.png", "ours");
    // The two steps are run by hand in this order: the image is registered last and must leave the
    // entry from the assets in place.
    ScanAssetFolder(str("assets"), str());
    RegisterSystemCursorImage();
    EXPECT_EQ(ReadAll("__systemcursor__.png"), "ours");
}

TEST_F(FileNamesTest, DataFoldersTakeOneSafeNameEach) {
    host::FakeFolders folders(Root() + "/fake");
    struct Case {
        const char* publisher;  // null: setting absent
        const char* game;
        bool common;
        const char* expected;  // below <root>/fake/data/
    } cases[] = {
        {nullptr, "Quill", false, "Farrowmint/Quill"},
        {"Acme", "Quill", false, "Acme/Quill"},
        {"Acme", "Quill", true, "Acme/common/Quill"},
        {"", "Quill", false, "Quill"},
        {"../evil", "Quill", false, "Farrowmint/Quill"},
        {"a/b", "Quill", false, "Farrowmint/Quill"},
        {"Acme", "../../etc", false, "Acme/Velmora Application"},
        {"Acme", "..", false, "Acme/Velmora Application"},
        {"Acme", "x\\y", false, "Acme/Velmora Application"},
    };
    for (const Case& c : cases) {
        // Settings outlast a pass of the loop; uncleared, the publisher of one case would reach
        // the next.
        ClearSettings();
        if (c.publisher) SetSetting(str("publisher"), str(c.publisher));
        const str path = GetDataFolder(folders, str(c.game), c.common);
        EXPECT_EQ(std::string(path.CStr()), Root() + "/fake/data/" + c.expected)
            << c.publisher << " " << c.game;
        EXPECT_TRUE(std::filesystem::is_directory(path.CStr()));
    }
    EXPECT_EQ(std::string(GetDesktopFolder(folders).CStr()), Root() + "/fake/desktop");
    folders.SetUnavailable(true);
    // When the system offers no folder the result is empty, not a path made from the name alone.
    EXPECT_TRUE(GetDataFolder(folders, str("Quill"), false).IsEmpty());
}

}  // namespace
}  // namespace VO50
