/*
 * Checks the log on real files in a folder of its own: the form of an entry, what choosing a
 * folder does, and what happens once the file has passed 102400 bytes. Each entry is 24 bytes of
 * time stamp, a colon and a space, the message and a newline, so the tests can work out where it
 * must lie. Past the limit, writing goes on from byte 51200 behind a banner, over older text. Two
 * tests add company: processes made by fork, which must get another file, and threads, whose
 * entries must stay whole.
 */
#include "core/foundation/Log.h"
#include "tests/core/foundation/support/LogFolderTest.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace VO50;
namespace fs = std::filesystem;

namespace {

const char kBanner[] = "\n\n\n\n ****************** LOG WRAP AROUND ******************\n\n\n\n";
// The form ctime gives: a day below 10 is padded with a space, and the seconds may reach 60 for a
// leap second.
const std::regex kStamp(
    "(Mon|Tue|Wed|Thu|Fri|Sat|Sun) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
    "[ 123][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}");

std::string ReadLogFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Now() {
    char text[64] = {0};
    std::time_t t = std::time(nullptr);
    ctime_r(&t, text);
    // ctime_r ends its text with a newline; the first 24 characters are the stamp alone.
    return std::string(text, 24);
}

using LogTest = test::LogFolderTest;

}  // namespace

TEST_F(LogTest, EachEntryIsStampColonMessageNewline) {
    EXPECT_EQ(std::string(GetLogPath().CStr()), LogFile().string());
    // The percent signs must come out as they are, so a message is never used as a format; an
    // empty one still makes a full entry.
    const std::vector<std::string> messages = {"hello", "100% done %s %d %n", "",
                                               "h\xC3\xA9llo w\xC3\xB6rld"};
    std::string expectedTail;
    for (const std::string& m : messages) {
        // The clock may move on to the next second during the call, so the stamp may match the
        // time before or after it.
        const std::string before = Now();
        WriteLog(str(m.c_str()));
        const std::string after = Now();
        const std::string text = ReadLogFile(LogFile());
        // The text read last time ends where the new entry begins.
        const std::string line = text.substr(expectedTail.size());
        ASSERT_EQ(line.size(), 24 + 2 + m.size() + 1) << m;
        const std::string stamp = line.substr(0, 24);
        EXPECT_TRUE(std::regex_match(stamp, kStamp)) << stamp;
        EXPECT_TRUE(stamp == before || stamp == after) << stamp;
        EXPECT_EQ(line.substr(24), ": " + m + "\n");
        expectedTail = text;
    }
}

TEST_F(LogTest, SettingTheFolderRecreatesTheFileAndMakesTheFolder) {
    WriteLog("old run");
    ASSERT_FALSE(ReadLogFile(LogFile()).empty());
    // Choosing the same folder again starts the file anew, so the entry above is gone.
    SetLogFolder(mDir.c_str());
    EXPECT_EQ(ReadLogFile(LogFile()), "");
    WriteLog("new run");
    EXPECT_EQ(ReadLogFile(LogFile()).substr(24), ": new run\n");

    const fs::path sub = mDir / "sub";
    SetLogFolder(sub.c_str());
    WriteLog("in sub");
    EXPECT_EQ(std::string(GetLogPath().CStr()), (sub / "logfile.txt").string());
    EXPECT_EQ(ReadLogFile(sub / "logfile.txt").substr(24), ": in sub\n");
}

// A second copy of the program (another process) logging into the same
// folder while this one runs gets a file of its own and says so; neither
// file has the other's lines, gaps of NUL bytes or a cut line. Once that
// copy has ended, its file is free for the next one.
TEST_F(LogTest, ACopyRunningBesideWritesItsOwnLog) {
    WriteLog("first copy starts");
    auto runCopy = [&](const char* line) {
        const pid_t child = fork();
        if (child == 0) {
            // The child inherits the parent's log state through fork; choosing the folder again is
            // what makes it act as a newly started copy.
            SetLogFolder(mDir.c_str());
            for (int i = 0; i < 50; ++i) WriteLog(line);
            // Leaves at once, without the exit handlers and the fixture's clean-up, which belong
            // to the parent.
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    ASSERT_TRUE(runCopy("second copy"));
    WriteLog("first copy goes on");
    ASSERT_TRUE(runCopy("third copy"));

    const std::string first = ReadLogFile(LogFile());
    const std::string second = ReadLogFile(mDir / "logfile2.txt");
    EXPECT_EQ(first.find('\0'), std::string::npos);
    EXPECT_EQ(second.find('\0'), std::string::npos);
    EXPECT_EQ(first.find("second copy"), std::string::npos);
    EXPECT_EQ(first.find("third copy"), std::string::npos);
    EXPECT_EQ(first.find("Another copy"), std::string::npos);
    EXPECT_NE(first.find(": first copy starts\n"), std::string::npos);
    EXPECT_NE(first.find(": first copy goes on\n"), std::string::npos);
    // The third copy ran after the second had ended: the same file, anew,
    // its first line saying whose it is, then its own lines, all whole.
    std::vector<std::string> lines;
    for (size_t at = 0, end; at < second.size(); at = end + 1) {
        end = second.find('\n', at);
        if (end == std::string::npos) end = second.size();
        lines.push_back(second.substr(at, end - at));
    }
    // One notice and the 50 lines of the third copy. Had the file been added to instead of started
    // anew, the second copy's lines would be here too.
    ASSERT_EQ(lines.size(), 51u) << second;
    EXPECT_EQ(lines[0].substr(24),
              ": Another copy of the program writes logfile.txt; this copy writes logfile2.txt.");
    for (size_t i = 1; i < lines.size(); ++i) {
        EXPECT_TRUE(std::regex_match(lines[i].substr(0, 24), kStamp)) << lines[i];
        EXPECT_EQ(lines[i].substr(24), ": third copy");
    }
    EXPECT_FALSE(fs::exists(mDir / "logfile3.txt"));
}

TEST_F(LogTest, MemoryMaxLeavesTheLogAlone) {
    WriteLog("first");
    const str before = GetLogPath();
    // A text of this form is not taken as a folder: the path stays, and the file is neither
    // emptied nor moved.
    SetLogFolder("__MEMORYMAX__=64");
    EXPECT_EQ(GetLogPath(), before);
    WriteLog("second");
    const std::string text = ReadLogFile(LogFile());
    // Stamp, colon, space and newline make 27 bytes an entry, so the two messages give 54 + 5 + 6
    // = 65 and the second entry starts at 32.
    ASSERT_EQ(text.size(), 2u * 27 + 5 + 6);
    EXPECT_EQ(text.substr(24, 8), ": first\n");
    EXPECT_EQ(text.substr(32 + 24), ": second\n");
}

TEST_F(LogTest, NullFolderStopsWriting) {
    WriteLog("kept");
    const std::string before = ReadLogFile(LogFile());
    SetLogFolder(nullptr);
    EXPECT_TRUE(GetLogPath().IsEmpty());
    WriteLog("dropped");
    EXPECT_EQ(ReadLogFile(LogFile()), before);
    // Still just the one file: the dropped line did not start another in this folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(mDir), fs::directory_iterator()), 1);
}

TEST_F(LogTest, WrapKeepsTheFirstHalfAndWritesTheBanner) {
    const std::string filler(1000, 'x');
    int entries = 0;
    // Stops at the first entry that takes the file past the limit, so the very next write is the
    // one that wraps.
    while (fs::exists(LogFile()) ? fs::file_size(LogFile()) <= 102400 : true) {
        WriteLog(str(("#" + std::to_string(entries++) + filler).c_str()));
    }
    const std::string full = ReadLogFile(LogFile());
    ASSERT_GT(full.size(), 102400u);
    EXPECT_EQ(full.substr(24, 4), ": #0");

    WriteLog("after the wrap");
    WriteLog("next one");
    const std::string text = ReadLogFile(LogFile());
    EXPECT_EQ(text.size(), full.size());  // never truncated
    EXPECT_EQ(text.substr(0, 51200), full.substr(0, 51200));
    // sizeof counts the closing NUL, which is not written to the log.
    const size_t bannerLen = sizeof(kBanner) - 1;
    EXPECT_EQ(text.substr(51200, bannerLen), kBanner);
    const size_t entry = 51200 + bannerLen;
    EXPECT_EQ(text.substr(entry + 24, 17), ": after the wrap\n");
    const size_t next = entry + 24 + 17;
    EXPECT_TRUE(std::regex_match(text.substr(next, 24), kStamp));
    EXPECT_EQ(text.substr(next + 24, 11), ": next one\n");
    // The text past the write position is the older tail, left as it was.
    const size_t end = next + 24 + 11;
    EXPECT_EQ(text.substr(end), full.substr(end));
}

// Every entry has the same length, so where each one lands is known: the
// slots that no later entry overwrote must each hold one whole entry, and
// every message must appear at most once, in its thread's order.
TEST_F(LogTest, ConcurrentEntriesNeverInterleave) {
    constexpr int kThreads = 4, kPerThread = 1000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            char m[16];
            for (int i = 0; i < kPerThread; ++i) {
                std::snprintf(m, sizeof m, "t%d-%04d", t, i);
                WriteLog(m);
            }
        });
    for (auto& th : threads) th.join();

    // Stamp, colon and space, a message such as t0-0000, and the newline: 34 bytes.
    const size_t L = 24 + 2 + 7 + 1;
    const size_t bannerLen = sizeof(kBanner) - 1;
    std::vector<size_t> slots;  // start of each entry still whole in the file
    size_t offset = 0, fileEnd = 0;
    int wraps = 0;
    for (int i = 0; i < kThreads * kPerThread; ++i) {
        // Replays the writer's rule: the check comes before an entry, so the one that crosses the
        // limit is still written whole. Here 3012 entries reach byte 102408 and the next one
        // wraps. Slots that end beyond 51200 are then dropped, as the banner and later entries may
        // cover them; 1505 remain from the first half.
        if (offset > 102400) {
            offset = 51200 + bannerLen;
            ++wraps;
            while (!slots.empty() && slots.back() + L > 51200) slots.pop_back();
        }
        slots.push_back(offset);
        offset += L;
        // The file keeps the length it had before the wrap, while the write position falls back
        // and ends lower.
        fileEnd = std::max(fileEnd, offset);
    }
    ASSERT_EQ(wraps, 1);  // the layout below assumes one wrap

    const std::string text = ReadLogFile(LogFile());
    ASSERT_EQ(text.size(), fileEnd);
    EXPECT_EQ(text.substr(51200, bannerLen), kBanner);
    const std::regex entry("(.{24}): t([0-3])-([0-9]{4})\n");
    std::map<int, int> last;
    std::set<std::string> seen;
    for (size_t start : slots) {
        const std::string line = text.substr(start, L);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, entry)) << "at " << start << ": " << line;
        EXPECT_TRUE(std::regex_match(m[1].str(), kStamp));
        // From byte 26 on there is only the message, so the same message at two different times
        // still counts as a repeat.
        EXPECT_TRUE(seen.insert(line.substr(26)).second) << line;
        const int thread = std::stoi(m[2]), index = std::stoi(m[3]);
        // Overwritten entries leave gaps in a thread's numbers, so each must be greater than the
        // last one seen, not the next in line.
        if (last.count(thread)) {
            EXPECT_GT(index, last[thread]) << line;
        }
        last[thread] = index;
    }
}
