// The program as a player starts it: the real executable on our content, in
// a child process with a fresh home. The harness library (loaded by the
// program itself) reports the menu's windows, leaves the first full frame
// in "frame.ppm" and then clicks "Quit" or presses Escape. The sound goes
// to SDL's disk driver, so the samples that reached the output are read back.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

struct RunResult {
    int status = -1;  // the child's wait status
    std::vector<std::string> report;
    std::map<std::string, Rect> rects;
    fs::path userFolder;
};

struct Frame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    bool Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::string magic;
        int max = 0;
        if (!(in >> magic >> width >> height >> max) || magic != "P6" || max != 255) return false;
        in.get();
        rgb.resize(size_t(width) * size_t(height) * 3);
        return bool(in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size())));
    }
    const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
    // Pixels of the rectangle within tol of the colour in each channel.
    int Count(const Rect& r, int red, int green, int blue, int tol) const {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const uint8_t* p = At(x, y);
                if (std::abs(p[0] - red) <= tol && std::abs(p[1] - green) <= tol &&
                    std::abs(p[2] - blue) <= tol)
                    ++n;
            }
        return n;
    }
};

class MenuEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zv_e2e_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        if (!root.empty()) fs::remove_all(root, ignored);
    }

    // Starts the program with the harness and waits for it to end (killed
    // after two minutes, which only a hung run reaches).
    RunResult Start(const std::string& action) {
        RunResult run;
        const fs::path home = root / "home", data = root / "data", runtime = root / "run";
        for (const fs::path& p : {home, data, runtime}) fs::create_directories(p);
        fs::permissions(runtime, fs::perms::owner_all);
        const fs::path report = root / "report.txt";
        const pid_t child = fork();
        if (child == 0) {
            setenv("HOME", home.c_str(), 1);
            setenv("XDG_DATA_HOME", data.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            setenv("SDL_AUDIODRIVER", "disk", 1);
            setenv("SDL_DISKAUDIOFILE", (root / "audio.raw").c_str(), 1);
            setenv("ZV_HARNESS", ZV_MENU_HARNESS, 1);
            setenv("ZV_HARNESS_REPORT", report.c_str(), 1);
            setenv("ZV_HARNESS_ACTION", action.c_str(), 1);
            execl(ZV_VELMORA, ZV_VELMORA, "--multiple", static_cast<char*>(nullptr));
            _exit(127);
        }
        if (child < 0) return run;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (waitpid(child, &run.status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(child, SIGKILL);
                waitpid(child, &run.status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::ifstream in(report);
        for (std::string line; std::getline(in, line);) {
            run.report.push_back(line);
            std::istringstream words(line);
            std::string kind, name;
            Rect r;
            if (words >> kind >> name >> r.left >> r.top >> r.right >> r.bottom && kind == "rect")
                run.rects[name] = r;
        }
        run.userFolder = data / "Farrowmint" / "Velmora";
        return run;
    }

    static std::string Joined(const std::vector<std::string>& lines) {
        std::string all;
        for (const std::string& line : lines) all += line + "\n";
        return all;
    }

    fs::path root;
};

struct Case {
    const char* action;
    const char* input;  // the report line of the input sent
    bool clicks;        // the button's click sound plays
};

// Largest absolute sample of the 16-bit output the disk driver wrote.
int AudioPeak(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    int peak = 0;
    int16_t sample = 0;
    while (in.read(reinterpret_cast<char*>(&sample), sizeof sample))
        peak = std::max(peak, std::abs(int(sample)));
    return peak;
}

TEST_F(MenuEndToEndTest, TheMenuShowsAndQuitEndsTheProgramCleanly) {
    for (const Case& c : {Case{"click", "click 512 632", true}, Case{"escape", "escape", false}}) {
        SCOPED_TRACE(c.action);
        const RunResult run = Start(c.action);
        const std::string report = Joined(run.report);
        ASSERT_TRUE(WIFEXITED(run.status)) << report;
        EXPECT_EQ(WEXITSTATUS(run.status), 0) << report;

        // The menu at its place on a 1024 x 768 windowed screen: the
        // backdrop fills it, title above, button centred near the foot.
        EXPECT_NE(report.find("\nframe 1024 768\n"), std::string::npos) << report;
        ASSERT_EQ(run.rects.size(), 3u) << report;
        const Rect backdrop = run.rects.at("backdrop"), title = run.rects.at("title"),
                   quit = run.rects.at("quit");
        EXPECT_EQ(std::vector<int>({backdrop.left, backdrop.top, backdrop.right, backdrop.bottom}),
                  std::vector<int>({0, 0, 1024, 768}));
        EXPECT_EQ(std::vector<int>({quit.left, quit.top, quit.right, quit.bottom}),
                  std::vector<int>({392, 600, 632, 664}));
        // The input went in after the menu was seen, and the engine was
        // gone when the process ended: facade and window manager deleted.
        EXPECT_NE(report.find(std::string(c.input) + "\n"), std::string::npos) << report;
        EXPECT_EQ(run.report.back(), "ended gone gone") << report;

        Frame frame;
        ASSERT_TRUE(frame.Read(root / "frame.ppm"));
        ASSERT_EQ(frame.width, 1024);
        ASSERT_EQ(frame.height, 768);
        // Nowhere on a grid over the screen is the black the back buffer
        // starts with: the backdrop covers it all.
        for (int y = 4; y < 768; y += 32)
            for (int x = 4; x < 1024; x += 32) {
                const uint8_t* p = frame.At(x, y);
                ASSERT_FALSE(p[0] == 0 && p[1] == 0 && p[2] == 0) << "black at " << x << "," << y;
            }
        // The title's letters in their cream colour, the button's face in
        // its purple, and its light label on it.
        EXPECT_GT(frame.Count(title, 255, 236, 200, 24), 1500);
        EXPECT_GT(
            frame.Count(Rect{quit.left + 8, quit.top + 24, quit.left + 40, quit.top + 40}, 72, 45, 115, 12),
            400);
        EXPECT_GT(frame.Count(quit, 255, 240, 214, 40), 60);

        // The log in the fresh user folder: the start-up line, and no error
        // from start to the end of the shutdown.
        std::ifstream log(run.userFolder / "logfile.txt");
        ASSERT_TRUE(log.is_open());
        const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(
            std::regex_search(text, std::regex(": Velmora, version [0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+\\.\n")))
            << text;
        for (const char* bad : {"ERROR", "rror:", "refused", "not loaded"})
            EXPECT_EQ(text.find(bad), std::string::npos) << bad << "\n" << text;
        // The press played the button's click through the sound engine to
        // the device; Escape plays nothing.
        ASSERT_TRUE(fs::exists(root / "audio.raw"));
        if (c.clicks)
            EXPECT_GT(AudioPeak(root / "audio.raw"), 3000);
        else
            EXPECT_EQ(AudioPeak(root / "audio.raw"), 0);

        std::error_code ignored;
        fs::remove(root / "audio.raw", ignored);
        fs::remove(root / "frame.ppm", ignored);
        fs::remove(root / "report.txt", ignored);
    }
}

}  // namespace
