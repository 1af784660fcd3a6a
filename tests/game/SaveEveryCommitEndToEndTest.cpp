// Every moment a kill can bring back, brought back: the real program plays
// the first place by clicks as its tutorials ask (a half picked up and
// flying to the strip, the hint's lesson, "Skip tutorials" while the hint
// shows the tip, the tip, the spire on its plinth, the gift, the earth
// charged on the journal's board), and its harness copies the preferences
// database each time a commit lands, as a kill at that frame would leave
// it; the walk ends by SIGKILL. Each copy (and what the kill left) is then
// put in a fresh home and the program started on it: "Continue" brings back
// one moment, whose tutorial pop-up, strip, scene and puzzle agree, and the
// player plays on to the next step by clicks.
//
// The walk runs once (its ctest entry is the others' fixture) and leaves
// its copies in a folder of the build; the copies are brought back in
// parts, side by side. Under the sanitizers, where each frame takes longer,
// the walk ends once the spire is whole and the copies are dealt to more
// parts.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace every_commit {

namespace fs = std::filesystem;

// The restores are dealt out to this many parts (ctest's entries, one a
// part, are made from the same number).
constexpr int kParts = ZV_COMMIT_PARTS;

#ifdef ZV_SANITIZE
constexpr const char* kWalk = "shortsweep:";
// The place's first state, the first half, the skip and the tip at least.
constexpr size_t kLeastPlaces = 4;
#else
constexpr const char* kWalk = "sweep:";
// Those, the chamber, the gift and the charge at least.
constexpr size_t kLeastPlaces = 6;
#endif

class Runs : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zv_commit_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        if (!root.empty() && !HasFailure()) fs::remove_all(root, ignored);
    }
    // The program with the save harness doing action in the home at home;
    // its wait status and its report's lines.
    int Run(const fs::path& home, const std::string& action, std::vector<std::string>& report) {
        const fs::path file = home / "report.txt";
        VO50::test::HarnessedRun harnessed{home, ZV_SAVE_HARNESS, file, action};
        harnessed.appendStderr = true;
        const pid_t child = VO50::test::StartHarnessed(harnessed, ZV_VELMORA, {"--multiple"});
        if (child < 0) return -1;
        const int status = VO50::test::WaitChild(child, VO50::test::kProgramRunBound);
        report.clear();
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("step ", 0) != 0) report.push_back(line);
        return status;
    }
    static std::string Lines(const std::vector<std::string>& report) {
        std::string all;
        for (const std::string& line : report) all += line + "\n";
        return all;
    }
    fs::path root;
};

// The walk's copies, one a line of "index.txt": its number, the frame,
// the walk's step and the facts as the commit landed; the kill's own is
// "kill".
struct Copy {
    std::string name;
    std::string line;
};

fs::path Folder() {
    return fs::path(ZV_COMMITS_FOLDER);
}

std::vector<Copy> Copies() {
    std::vector<Copy> copies;
    std::ifstream in(Folder() / "index.txt");
    for (std::string line; std::getline(in, line);) {
        // Commits of the front end (a player made, a new journey) come
        // before the place: there is nothing of it to bring back.
        if (line.find(" scene= ") != std::string::npos) continue;
        copies.push_back({line.substr(0, line.find(' ')), line});
    }
    return copies;
}

class EveryCommitOfTheFirstPlace : public Runs {};

TEST_F(EveryCommitOfTheFirstPlace, IsCopiedByAWalkKilledAtItsEnd) {
    std::error_code ignored;
    fs::remove_all(Folder(), ignored);
    fs::create_directories(Folder() / "copies");
    std::vector<std::string> report;
    const int status = Run(root, kWalk + (Folder() / "copies").string(), report);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status << "\n" << Lines(report);
    ASSERT_FALSE(report.empty());
    const std::string swept = report.back();
    ASSERT_EQ(swept.rfind("swept ", 0), 0u) << Lines(report);
    // What the kill itself left (the file and the write-ahead log beside
    // it, which holds the last commits), and where the program keeps it.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.path().filename() == "prefsdb.dat") {
            fs::copy_file(entry.path(), Folder() / "copies/kill.dat");
            const fs::path log = entry.path().string() + "-wal";
            if (fs::exists(log)) fs::copy_file(log, Folder() / "copies/kill.dat-wal");
            std::ofstream(Folder() / "where.txt") << fs::relative(entry.path(), root).string();
        }
    ASSERT_TRUE(fs::exists(Folder() / "where.txt")) << "no database in " << root;
    fs::copy_file(Folder() / "copies/index.txt", Folder() / "index.txt");
    // Every step had settled when the kill came: all of it comes back.
    std::ofstream(Folder() / "index.txt", std::ios::app)
        << "kill frame=end step=end " << swept.substr(swept.find(' ', 6) + 1) << "\n";
    EXPECT_GE(Copies().size(), kLeastPlaces) << Lines(report);
}

class EveryCommitComesBack : public Runs, public ::testing::WithParamInterface<int> {};

TEST_P(EveryCommitComesBack, AsOneMomentAndPlaysOn) {
    const std::vector<Copy> copies = Copies();
    std::string where;
    std::getline(std::ifstream(Folder() / "where.txt"), where);
    ASSERT_FALSE(copies.empty() || where.empty())
        << "no walk's copies in " << Folder() << " (the walk's test makes them)";
    for (size_t i = size_t(GetParam()); i < copies.size(); i += kParts) {
        const Copy& copy = copies[i];
        SCOPED_TRACE(copy.line);
        const fs::path home = root / copy.name;
        fs::create_directories((home / where).parent_path());
        fs::copy_file(Folder() / "copies" / (copy.name + ".dat"), home / where);
        const fs::path log = Folder() / "copies" / (copy.name + ".dat-wal");
        if (fs::exists(log)) fs::copy_file(log, (home / where).string() + "-wal");
        std::vector<std::string> report;
        const int status = Run(home, "check", report);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << Lines(report);
        // The place came back, all of it from one moment, and plays on.
        std::string cameBack, agreement, next;
        for (const std::string& line : report) {
            if (line.rfind("came back ", 0) == 0) cameBack = line;
            if (line == "agree" || line.rfind("disagree", 0) == 0) agreement = line;
            if (line.rfind("next ", 0) == 0) next = line;
        }
        EXPECT_NE(cameBack, "") << Lines(report);
        if (copy.name == "kill") {
            EXPECT_EQ(cameBack, "came back " + copy.line.substr(copy.line.find("scene=")));
        }
        EXPECT_EQ(agreement, "agree") << cameBack;
        EXPECT_NE(next, "") << cameBack << "\n" << Lines(report);
        for (const std::string& line : report) EXPECT_EQ(line.find("timeout"), std::string::npos) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, EveryCommitComesBack, ::testing::Range(0, kParts));

}  // namespace every_commit
