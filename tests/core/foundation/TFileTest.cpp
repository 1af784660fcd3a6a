/*
 * Exercises file handles over three kinds of storage: a growing buffer opened as buffer:,
 * read-only memory registered under a name, and files on disk. Seeks and line splitting are run
 * against more than one kind, so that callers need not know which they hold. The free functions
 * work on handles from FileOpen, which may be null and are given back with FileClose, while a
 * local TFile is used directly. Path checks, UTF-8 and UTF-16 conversion and directory listing
 * follow with their own edge cases.
 */
#include "core/foundation/TFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/foundation/DirectoryIterator.h"
#include "core/foundation/FileNames.h"
#include "core/foundation/WideStr.h"
#include "tests/core/foundation/support/FileTree.h"

namespace VO50 {
namespace {

using test::FileTree;

class TFileTest : public FileTree {};

TEST_F(TFileTest, BufferFileOpensInEveryModeAndReadsBackWhatWasWritten) {
    for (int mode : {0, 1, 2, 3, 42}) {
        TFile file;
        ASSERT_TRUE(file.Open(str("buffer:"), mode)) << mode;
        EXPECT_EQ(file.Write("0123456789", 10), 10u);
        file.Seek(0, kSeekStart);
        EXPECT_FALSE(file.Eof());
        char out[20] = {};
        EXPECT_EQ(file.Read(out, 20), 10u);
        EXPECT_TRUE(file.Eof());
        EXPECT_EQ(std::string(out, 10), "0123456789");
        ASSERT_NE(file.GetBuffer(), nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(file.GetBuffer()), 10), "0123456789");
        EXPECT_EQ(file.GetSize(), 10);
    }
}

TEST_F(TFileTest, BufferFileGrowsAcrossManyWritesAndOverwritesInPlace) {
    TFile file;
    ASSERT_TRUE(file.Open(str("buffer:"), kFileWrite));
    std::string expected;
    for (int i = 0; i < 300; ++i) {
        const std::string piece = std::to_string(i) + ",";
        file.WriteString(str(piece.c_str()));
        expected += piece;
    }
    // The pieces add up to 20 + 270 + 800 = 1090 bytes. The leading 0,1,2, becomes 0,XY2, so the
    // size must not change and the position must end at 4.
    file.Seek(2, kSeekStart);
    file.Write("XY", 2);
    expected.replace(2, 2, "XY");
    EXPECT_EQ(file.GetSize(), int64_t(expected.size()));
    EXPECT_EQ(file.Tell(), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(file.GetBuffer()), expected.size()), expected);
}

// Seeks on the in-memory kinds are clamped to the size, negative results too.
TEST_F(TFileTest, SeeksOnMemoryAndBufferFilesClampToTheSize) {
    static const char kBytes[] = "abcdefghij";
    RegisterMemoryFile(str("mem.bin"), kBytes, 10);
    // A position outside the file lands on its size, whichever side it missed: -20 from the end of
    // 10 bytes is -10 and gives 10, not 0, while -3 gives 7.
    struct Case {
        int64_t offset;
        int origin;
        int64_t expected;
    } cases[] = {
        {4, kSeekStart, 4}, {0, kSeekEnd, 10},    {0, kSeekStart, 0},  {25, kSeekStart, 10},
        {-3, kSeekEnd, 7},  {-1, kSeekStart, 10}, {-20, kSeekEnd, 10},
    };
    for (const char* name : {"mem.bin", "buffer:"}) {
        TFile file;
        ASSERT_TRUE(file.Open(str(name), kFileRead)) << name;
        if (std::string(name) == "buffer:") file.Write(kBytes, 10);
        for (const Case& c : cases) {
            file.Seek(c.offset, c.origin);
            EXPECT_EQ(file.Tell(), c.expected) << name << " " << c.offset << "/" << c.origin;
        }
        file.Seek(3, kSeekStart);
        file.Seek(2, kSeekCurrent);
        EXPECT_EQ(file.Tell(), 5) << name;
        char c = 0;
        file.Read(&c, 1);
        file.UngetChar();
        EXPECT_EQ(file.Tell(), 5) << name;
        EXPECT_EQ(FileGetChar(&file), 'f') << name;
    }
}

TEST_F(TFileTest, MemoryFileIsReadOnly) {
    static const char kBytes[] = "abc";
    RegisterMemoryFile(str("Mem.BIN"), kBytes, 3);
    TFile file;
    EXPECT_FALSE(file.Open(str("mem.bin"), kFileWrite));
    EXPECT_FALSE(file.IsOpen());
    // The refused open left the handle closed, so the same object can be opened again; the name is
    // matched without regard to case.
    ASSERT_TRUE(file.Open(str("MEM.bin"), kFileRead));
    EXPECT_EQ(file.Write("x", 1), 0u);
    char out[8] = {};
    EXPECT_EQ(file.Read(out, 8), 3u);
    EXPECT_EQ(std::string(out), "abc");
    EXPECT_TRUE(file.Eof());
}

TEST_F(TFileTest, ClosedHandlesAnswerNeutralValues) {
    TFile file;
    char buffer[4] = {};
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Read(buffer, 4), 0u);
    EXPECT_EQ(file.Write(buffer, 4), 0u);
    EXPECT_EQ(file.Tell(), -1);
    EXPECT_EQ(file.GetSize(), 0);
    // End of file is true on a closed handle, so a loop that reads until the end also stops when
    // the open failed.
    EXPECT_TRUE(file.Eof());
    EXPECT_EQ(file.GetBuffer(), nullptr);
    EXPECT_FALSE(file.Open(str("no/such/file.txt")));
    EXPECT_FALSE(file.IsOpen());

    // FileOpen reports failure as null, and the calls below take that null as a closed file, which
    // spares callers a test before each one.
    EXPECT_EQ(FileOpen(str("missing.txt")), nullptr);
    EXPECT_TRUE(FileIsClosed(nullptr));
    EXPECT_EQ(FileRead(nullptr, buffer, 4), 0u);
    EXPECT_EQ(FileTell(nullptr), -1);
    EXPECT_TRUE(FileEof(nullptr));
    EXPECT_EQ(FileGetChar(nullptr), -1);
    EXPECT_EQ(FileGetLine(nullptr, buffer, 4), nullptr);
    FileClose(nullptr);
}

TEST_F(TFileTest, DiskFileWritesReadsAndStepsBack) {
    TFile* out = FileOpen(str("user:notes.txt"), kFileWrite);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(FileWrite(out, "hello", 5), 5u);
    // Closing comes before the check because written bytes could still sit in an open handle.
    FileClose(out);
    EXPECT_EQ(test::ReadBytes(User() + "/notes.txt"), "hello");

    TFile* in = FileOpenChars("user:notes.txt", kFileRead);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->GetSize(), 5);
    EXPECT_EQ(FileGetChar(in), 'h');
    EXPECT_EQ(FileGetChar(in), 'e');
    FileUngetChar(in);
    EXPECT_EQ(FileGetChar(in), 'e');
    FileSeek(in, 0, kSeekEnd);
    EXPECT_EQ(FileTell(in), 5);
    EXPECT_EQ(FileGetChar(in), -1);
    EXPECT_TRUE(FileEof(in));
    FileClose(in);

    TFile* append = FileOpen(str("user:notes.txt"), kFileAppend);
    ASSERT_NE(append, nullptr);
    append->WriteString(str(" world"));
    FileClose(append);
    EXPECT_EQ(test::ReadBytes(User() + "/notes.txt"), "hello world");
}

// The lines FileGetLine gives for a text, on a memory file and a disk file.
struct LineCase {
    const char* name;
    std::string bytes;
    // Buffer size with room for the terminator: 3 holds at most two characters.
    int size;
    std::vector<std::string> lines;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class FileGetLineTest : public FileTree, public ::testing::WithParamInterface<LineCase> {};

TEST_P(FileGetLineTest, SplitsLikeTheTextFileRules) {
    const LineCase& c = GetParam();
    RegisterMemoryFile(str("lines.txt"), c.bytes.data(), c.bytes.size());
    Put("user/lines.txt", c.bytes);
    for (const char* name : {"lines.txt", "user:lines.txt"}) {
        TFile* file = FileOpen(str(name));
        ASSERT_NE(file, nullptr) << name;
        std::vector<std::string> lines;
        std::vector<char> buffer(size_t(c.size), '#');
        // The bound turns a reader that stops advancing into a failed comparison instead of an
        // endless loop.
        for (int guard = 0; guard < 100; ++guard) {
            char* end = FileGetLine(file, buffer.data(), c.size);
            if (!end) break;
            // The returned pointer marks the terminator. The buffer was filled with #, so on the
            // first pass a zero here must have been written by the call.
            ASSERT_EQ(*end, 0);
            lines.emplace_back(buffer.data(), size_t(end - buffer.data()));
        }
        EXPECT_EQ(lines, c.lines) << name;
        FileClose(file);
    }
}

// A CR followed by LF becomes a single LF, a CR alone ends its line and is kept, and a full buffer
// ends a piece anywhere. In cr_then_crlf the first CR meets another CR and closes the line, then
// the remaining pair gives a blank one. In cr_after_a_full_buffer, size 3 takes ab, and the CR is
// left to come back alone.
INSTANTIATE_TEST_SUITE_P(
    Lines, FileGetLineTest,
    ::testing::Values(LineCase{"crlf", "a\r\nb", 16, {"a\n", "b"}},
                      LineCase{"lf", "one\ntwo\n", 16, {"one\n", "two\n"}},
                      LineCase{"lone_cr_ends_the_line", "a\rb\nc", 16, {"a\r", "b\n", "c"}},
                      LineCase{"lone_cr_lines", "one\rtwo\rthree", 16, {"one\r", "two\r", "three"}},
                      LineCase{"cr_then_crlf", "a\r\r\nb", 16, {"a\r", "\n", "b"}},
                      LineCase{"cr_after_a_full_buffer", "ab\rc", 3, {"ab", "\r", "c"}},
                      LineCase{"cr_at_end", "a\r", 16, {"a\r"}},
                      LineCase{"last_line_without_end", "first\nlast", 16, {"first\n", "last"}},
                      LineCase{"empty", "", 16, {}}, LineCase{"blank_lines", "\n\r\n", 16, {"\n", "\n"}},
                      LineCase{"short_buffer", "abcd\n", 3, {"ab", "cd", "\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TFileTest, FileGetLineWithAOneByteBufferReadsNothing) {
    static const char kBytes[] = "abc\n";
    RegisterMemoryFile(str("one.txt"), kBytes, 4);
    TFile* file = FileOpen(str("one.txt"));
    ASSERT_NE(file, nullptr);
    char buffer[1] = {'#'};
    char* end = FileGetLine(file, buffer, 1);
    // The result is not null, yet nothing was consumed, so a loop reading lines with this size
    // would never end. Size 0 has no room even for the terminator and gives null.
    EXPECT_EQ(end, buffer);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(FileTell(file), 0);
    EXPECT_EQ(FileGetLine(file, buffer, 0), nullptr);
    FileClose(file);
}

TEST_F(TFileTest, AccessibleTestsTheRealPath) {
    Put("plain.txt", "x");
    EXPECT_TRUE(FileAccessible(str("plain.txt"), 4));
    EXPECT_TRUE(FileAccessible(str("plain.txt"), 6));
    EXPECT_FALSE(FileAccessible(str("absent.txt"), 4));
    EXPECT_FALSE(FileAccessible(str(), 4));
}

TEST(WideStrTest, RoundTripsAndReplacesMalformedText) {
    const char* text = "Caf\xC3\xA9 \xF0\x9F\x8E\xB2";
    const std::u16string wide = WideStr(str(text));
    EXPECT_EQ(wide, std::u16string(u"Caf\u00E9 \U0001F3B2"));
    EXPECT_STREQ(StrFromWide(wide).CStr(), text);
    // The literal is split because b is a hex digit and would otherwise join the escape before it.
    EXPECT_EQ(WideStr(str("a\xFF"
                          "b")),
              std::u16string(u"a\uFFFDb"));
    // 0xD800 is the first half of a surrogate pair and y is no second half, so it becomes U+FFFD,
    // which is EF BF BD in UTF-8.
    const char16_t lone[] = {u'x', 0xD800, u'y', 0};
    EXPECT_STREQ(StrFromWide(lone).CStr(), "x\xEF\xBF\xBDy");
    EXPECT_STREQ(StrFromWide(static_cast<const char16_t*>(nullptr)).CStr(), "");
}

TEST_F(TFileTest, FullPathIsAbsoluteAndNormalised) {
    const str full = FullPath(str("assets/../assets/x.png"));
    EXPECT_EQ(std::string(full.CStr()),
              std::filesystem::path(Root()).lexically_normal().string() + "/assets/x.png");
    EXPECT_TRUE(FullPath(str()).IsEmpty());
}

// A folder where a file is expected opens nothing and says so.
TEST_F(TFileTest, FolderInPlaceOfAFileDoesNotOpenAndIsLogged) {
    // Writing a file below it makes strings.xml a folder. On Linux, opening a folder for reading
    // can succeed and fail only at the first read, so the open has to test for it.
    Put("user/strings.xml/inner.txt", "x");
    TFile file;
    EXPECT_FALSE(file.Open(str("user:strings.xml"), kFileRead));
    EXPECT_EQ(file.GetSize(), 0);
    const std::string log = Log();
    EXPECT_NE(log.find("/user/strings.xml is a folder, not a file; not opened"), std::string::npos) << log;
}

TEST_F(TFileTest, DirectoryIteratorSkipsFoldersUnlessAskedFor) {
    Put("assets/a.txt", "1");
    Put("assets/sub/b.txt", "2");
    std::set<std::string> files, all;
    {
        DirectoryIterator it(str("assets"));
        str name;
        while (it.Next(name)) files.insert(name.CStr());
        EXPECT_FALSE(it.Next(name));
    }
    {
        DirectoryIterator it(str("assets/"));
        str name;
        bool folder = false;
        while (it.Next(name, &folder)) all.insert(std::string(name.CStr()) + (folder ? "/" : ""));
    }
    EXPECT_EQ(files, (std::set<std::string>{"a.txt"}));
    EXPECT_EQ(all, (std::set<std::string>{"a.txt", "sub/"}));
    // An empty name lists nothing, rather than the current directory.
    DirectoryIterator none(str(""));
    str name;
    EXPECT_FALSE(none.Next(name));
}

}  // namespace
}  // namespace VO50
