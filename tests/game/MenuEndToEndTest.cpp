// The program as a player starts it: the real executable on our content, in
// a child process with a fresh home. The harness library (loaded by the
// program itself) clicks the splash screen away, reports the menu's
// windows, leaves the first full frame in "frame.ppm" and the next one,
// drawn without the keepers' auras, in "bare.ppm", and then clicks "Quit"
// or presses Escape; or it walks the front end, leaving each screen's frame.
// The sound goes to SDL's disk driver, so the samples that reached the
// output are read back.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/core/host/http/LoopbackHttpServer.h"
#include "tests/support/ChildProcess.h"

namespace {

namespace test = VO50::test;

namespace fs = std::filesystem;

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

struct RunResult {
    int status = -1;  // the child's wait status
    std::vector<std::string> report;
    std::map<std::string, Rect> rects;
    int particles = -1;  // live in the particle window when the frame was taken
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
    // Black outside the frame, and in a frame that was not read: a check on
    // it fails instead of reading past its pixels.
    const uint8_t* At(int x, int y) const {
        static const uint8_t kOutside[3] = {0, 0, 0};
        if (x < 0 || y < 0 || x >= width || y >= height || rgb.empty()) return kOutside;
        return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
    }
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
    static constexpr std::chrono::minutes kRunLimit = test::kProgramRunBound;

    void SetUp() override {
        char pattern[] = "/tmp/zv_e2e_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override {
        if (HasFailure() && !root.empty()) test::PrintProgramOutputs(root);
        std::error_code ignored;
        if (!root.empty()) fs::remove_all(root, ignored);
    }

    // Starts the program with the harness and waits for it to end (killed
    // after the limit, which only a hung run reaches: the cases run beside
    // the other tests, where a walk on a busy machine takes minutes; ctest
    // ends a case at ten).
    RunResult Start(const std::string& action, std::chrono::minutes limit = kRunLimit) {
        return StartProgram(ZV_VELMORA, action, {"--multiple"}, limit);
    }

    // A copy of the program and its harness in a folder of its own (name,
    // under the test's folder), with only what assets has (nothing: no
    // assets folder at all). "*" links each entry of the built program's
    // assets but those named beside it, which are written as given, and
    // those left out (without).
    fs::path CopyProgram(const std::map<std::string, std::string>& assets,
                         const std::string& name = "program", const std::set<std::string>& without = {}) {
        const fs::path folder = root / name;
        fs::create_directories(folder);
        const fs::path built = fs::path(ZV_VELMORA).parent_path();
        // The same file in another folder: a link where the file system
        // allows one, which the program's own path names as its folder.
        std::error_code linked;
        fs::create_hard_link(ZV_VELMORA, folder / "velmora", linked);
        if (linked) fs::copy_file(ZV_VELMORA, folder / "velmora");
        fs::copy_file(built / ZV_MENU_HARNESS, folder / ZV_MENU_HARNESS);
        std::set<std::string> own = without;
        for (const auto& given : assets) own.insert(fs::path(given.first).begin()->string());
        for (const auto& [name, text] : assets) {
            if (name == "*") {
                fs::create_directories(folder / "assets");
                for (const fs::directory_entry& e : fs::directory_iterator(built / "assets"))
                    if (!own.count(e.path().filename().string()))
                        fs::create_symlink(fs::canonical(e.path()), folder / "assets" / e.path().filename());
                continue;
            }
            fs::create_directories((folder / "assets" / name).parent_path());
            std::ofstream(folder / "assets" / name, std::ios::binary) << text;
        }
        return folder / "velmora";
    }

    // Every log file the run left under the data folder, joined.
    std::string Logs() const {
        std::string all;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(root / "data"))
            if (e.path().filename() == "logfile.txt") {
                std::ifstream in(e.path());
                all += std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            }
        return all;
    }

    std::string Stderr() const {
        std::ifstream in(root / "stderr.txt");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    RunResult StartProgram(const std::string& program, const std::string& action,
                           const std::vector<std::string>& args, std::chrono::minutes limit = kRunLimit) {
        RunResult run;
        const fs::path data = root / "data", report = root / "report.txt";
        test::HarnessedRun harnessed{root, ZV_MENU_HARNESS, report, action, "disk"};
        harnessed.env.assign(extraEnv.begin(), extraEnv.end());
        const pid_t child = test::StartHarnessed(harnessed, program, args);
        if (child < 0) return run;
        run.status = test::WaitChild(child, limit);
        std::ifstream in(report);
        for (std::string line; std::getline(in, line);) {
            run.report.push_back(line);
            std::istringstream words(line);
            std::string kind, name;
            Rect r;
            if (words >> kind >> name >> r.left >> r.top >> r.right >> r.bottom && kind == "rect")
                run.rects[name] = r;
            if (line.rfind("particles ", 0) == 0) run.particles = std::stoi(line.substr(10));
        }
        run.userFolder = data / "Farrowmint" / "quillane";
        return run;
    }

    static std::string Joined(const std::vector<std::string>& lines) {
        std::string all;
        for (const std::string& line : lines) all += line + "\n";
        return all;
    }

    fs::path root;
    // Set in the program's environment after the defaults above.
    std::map<std::string, std::string> extraEnv;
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
    for (const Case& c : {Case{"click", "click 688 718", true}, Case{"escape", "escape", false}}) {
        SCOPED_TRACE(c.action);
        const RunResult run = Start(c.action);
        const std::string report = Joined(run.report);
        ASSERT_TRUE(WIFEXITED(run.status)) << report;
        EXPECT_EQ(WEXITSTATUS(run.status), 0) << report;

        // The menu at its place on a 1024 x 768 windowed screen: the
        // backdrop fills it, title above, "Quit" the last of the row of
        // three (no player yet, no other games) centred at the foot.
        EXPECT_NE(report.find("\nframe 1024 768\n"), std::string::npos) << report;
        ASSERT_EQ(run.rects.size(), 3u) << report;
        const Rect backdrop = run.rects.at("backdrop"), title = run.rects.at("title"),
                   quit = run.rects.at("exit");
        EXPECT_EQ(std::vector<int>({backdrop.left, backdrop.top, backdrop.right, backdrop.bottom}),
                  std::vector<int>({0, 0, 1024, 768}));
        EXPECT_EQ(std::vector<int>({quit.left, quit.top, quit.right, quit.bottom}),
                  std::vector<int>({600, 692, 776, 744}));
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
        // its dark violet, and its light label on it.
        EXPECT_GT(frame.Count(title, 255, 236, 200, 24), 1500);
        EXPECT_GT(
            frame.Count(Rect{quit.left + 16, quit.top + 20, quit.left + 48, quit.top + 36}, 40, 30, 72, 12),
            400);
        EXPECT_GT(frame.Count(quit, 255, 240, 214, 40), 60);

        // The auras: the same menu drawn without them (and with nothing
        // else moving) differs where they glow, and only by light added.
        EXPECT_GT(run.particles, 50) << report;
        Frame bare;
        ASSERT_TRUE(bare.Read(root / "bare.ppm"));
        ASSERT_EQ(bare.rgb.size(), frame.rgb.size());
        int brighter = 0, darker = 0;
        for (size_t i = 0; i < frame.rgb.size(); i += 3) {
            const int lit = frame.rgb[i] + frame.rgb[i + 1] + frame.rgb[i + 2];
            const int plain = bare.rgb[i] + bare.rgb[i + 1] + bare.rgb[i + 2];
            if (lit > plain + 24) ++brighter;
            if (lit + 24 < plain) ++darker;
        }
        EXPECT_GT(brighter, 400);
        EXPECT_EQ(darker, 0);

        // The log in the fresh user folder: the start-up line, and no error
        // from start to the end of the shutdown.
        std::ifstream log(run.userFolder / "logfile.txt");
        ASSERT_TRUE(log.is_open());
        const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(
            std::regex_search(text, std::regex(": quillane, version [0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+\\.\n")))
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
        fs::remove(root / "bare.ppm", ignored);
        fs::remove(root / "report.txt", ignored);
    }
}

// Brightness summed over a rectangle's pixels.
int64_t Light(const Frame& frame, const Rect& r) {
    int64_t sum = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const uint8_t* p = frame.At(x, y);
            sum += p[0] + p[1] + p[2];
        }
    return sum;
}

// Pixels of the rectangle whose colour leans to one channel: green over red
// and blue, or red over green and blue, by at least margin.
int Leaning(const Frame& frame, const Rect& r, int channel, int margin) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const uint8_t* p = frame.At(x, y);
            bool leans = true;
            for (int c = 0; c < 3; ++c)
                if (c != channel && p[channel] < p[c] + margin) leans = false;
            if (leans) ++n;
        }
    return n;
}

// Pixels of the rectangle in a strong colour: their brightest and darkest
// channels apart by more than spread.
int Vivid(const Frame& frame, const Rect& r, int spread) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const uint8_t* p = frame.At(x, y);
            if (std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > spread) ++n;
        }
    return n;
}

// The summed difference of two frames over a rectangle.
int64_t Difference(const Frame& a, const Frame& b, const Rect& r) {
    int64_t sum = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            for (int c = 0; c < 3; ++c) sum += std::abs(int(a.At(x, y)[c]) - int(b.At(x, y)[c]));
    return sum;
}

// What a walk reported: the screens in order ("<file> <top modal>"), and
// each screen's window rectangles and labels by "<file> <window>".
struct WalkFacts {
    std::vector<std::string> screens;
    std::map<std::string, Rect> rects;
    std::map<std::string, std::string> labels;
};

WalkFacts Facts(const RunResult& run) {
    WalkFacts facts;
    std::string screen;
    for (const std::string& line : run.report) {
        std::istringstream words(line);
        std::string kind, name;
        words >> kind >> name;
        if (kind == "screen") {
            std::string modal;
            words >> modal;
            screen = name;
            facts.screens.push_back(name + " " + modal);
        } else if (kind == "rect") {
            Rect r;
            words >> r.left >> r.top >> r.right >> r.bottom;
            facts.rects[screen + " " + name] = r;
        } else if (kind == "label") {
            std::string text;
            std::getline(words, text);
            facts.labels[screen + " " + name] = text.empty() ? text : text.substr(1);
        }
    }
    return facts;
}

// The front end walked with clicks: the splash, skipped once the emblem has
// formed; the menu with the keepers on their ring; "Options" and its screen
// over the darkened menu; "Back"; "Help" and a page turned; "Back";
// "Credits" rolling and "Back"; "Play", which without a player opens the
// player screen, where a name is typed, added, chosen and played; the
// parchment asking to set out; the first place on the play screen, its
// story ended; the map at the end of the journey to the second place,
// clicked; the second place on the play screen, its story ended too; the
// map again, on to the third place; its stand-in and "Main menu"; the menu
// greeting the player by the name as typed. Each screen is checked on the frame the harness left
// once the screen's modal window was on top and its window had opened (a
// dialog unrolled, a help page in, the map's journey over).
// On a loaded machine a frame can outlast the formed emblem, and the harness
// goes on without it ("screen splash missed"): the walk is then made again
// from a fresh home, so that the emblem is always checked.
TEST_F(MenuEndToEndTest, TheFrontEndIsWalkedWithClicks) {
    RunResult run;
    for (int attempt = 1;; ++attempt) {
        run = Start("walk");
        const bool missed =
            std::find(run.report.begin(), run.report.end(), "screen splash missed") != run.report.end();
        if (!missed || attempt == 3) break;
        std::printf("the formed emblem passed between two frames: the walk is made again\n");
        std::error_code ignored;
        for (const char* folder : {"home", "data", "run"}) fs::remove_all(root / folder, ignored);
        fs::remove(root / "report.txt", ignored);
    }
    const std::string report = Joined(run.report);
    ASSERT_TRUE(WIFEXITED(run.status)) << report;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << report;
    EXPECT_EQ(run.report.back(), "ended gone gone") << report;

    const WalkFacts facts = Facts(run);
    const std::vector<std::string>& screens = facts.screens;
    std::map<std::string, Rect> rects = facts.rects;
    std::map<std::string, std::string> labels = facts.labels;
    EXPECT_EQ(screens, std::vector<std::string>(
                           {"splash splash", "menu mainmenu", "options options", "menu2 mainmenu",
                            "help help", "help2 help", "credits credits", "players players", "added players",
                            "chosen players", "journey journey", "location location", "map map",
                            "location2 location", "location3 location", "welcome mainmenu"}))
        << report;
    ASSERT_EQ(screens.size(), 16u) << report;
    auto frame = [&](const char* name) {
        Frame f;
        EXPECT_TRUE(f.Read(root / (std::string(name) + ".ppm"))) << name;
        EXPECT_EQ(f.width, 1024);
        EXPECT_EQ(f.height, 768);
        return f;
    };
    auto place = [&](const std::string& key) {
        const Rect r = rects[key];
        return std::vector<int>({r.left, r.top, r.right, r.bottom});
    };

    // The splash: the formed emblem, its gold ring and green leaf, centred
    // on black (the particles are still fading in: their colours are
    // dimmed); far from it (left of the glow, above the footer) black.
    const Frame splash = frame("splash");
    const Rect emblem{432, 304, 592, 464};
    EXPECT_GT(splash.Count(emblem, 215, 199, 149, 40), 1500);
    EXPECT_GT(splash.Count(emblem, 110, 190, 145, 50), 1500);
    EXPECT_EQ(splash.Count(Rect{0, 580, 240, 680}, 0, 0, 0, 12), 240 * 100);

    // The menu: the greeting for nobody yet; "Play" and "Credits" inside
    // the ring; the row of three buttons centred at the foot; the green
    // keeper near the top of the ring and the red one near its foot.
    const Frame menu = frame("menu");
    EXPECT_EQ(labels["menu welcome"], "Welcome! Choose a player to begin.");
    EXPECT_EQ(place("menu play"), std::vector<int>({392, 388, 632, 452}));
    EXPECT_EQ(place("menu credits"), std::vector<int>({428, 462, 596, 507}));
    EXPECT_EQ(place("menu options"), std::vector<int>({248, 692, 424, 744}));
    EXPECT_EQ(place("menu helpscreen"), std::vector<int>({424, 692, 600, 744}));
    EXPECT_EQ(place("menu exit"), std::vector<int>({600, 692, 776, 744}));
    for (const char* name : {"options", "helpscreen", "exit"}) {
        const Rect r = rects[std::string("menu ") + name];
        EXPECT_GT(menu.Count(Rect{r.left + 16, r.top + 20, r.left + 48, r.top + 36}, 40, 30, 72, 12), 400)
            << name;
    }
    EXPECT_GT(Leaning(menu, Rect{452, 180, 572, 300}, 1, 40), 800);
    EXPECT_GT(Leaning(menu, Rect{452, 540, 572, 660}, 0, 60), 800);

    // Options: the panel over the menu, which the scrim darkens; the two
    // knobs at the stored level (right end), whole, on a rail that runs
    // along the slider and level with the slider's label; the toggle
    // labelled for the mode the window is in. The pointer rested on a knob
    // before "Back" was clicked, and "Back" still worked (the next screen).
    const Frame options = frame("options");
    EXPECT_EQ(place("options panel"), std::vector<int>({212, 144, 812, 624}));
    EXPECT_GT(options.Count(Rect{240, 400, 380, 500}, 32, 24, 60, 16), 12000);
    const Rect outside{0, 0, 200, 768};
    EXPECT_LT(Light(options, outside) * 10, Light(menu, outside) * 6);
    for (const char* slider : {"sfxlevelslider", "musiclevelslider"}) {
        const Rect r = rects[std::string("options ") + slider];
        const Rect label = rects[std::string("options ") + slider + "label"];
        EXPECT_EQ(options.Count(Rect{r.left, r.top, r.left + 60, r.bottom}, 92, 200, 150, 50), 0) << slider;
        // The knob's green face, whole: its rows centred on the label's
        // middle row, its columns near the slider's right end and inside it.
        int knob = 0, rows = 0, left = 1024, right = 0;
        for (int y = r.top - 20; y < r.bottom + 20; ++y)
            for (int x = r.left - 20; x < r.right + 20; ++x) {
                const uint8_t* p = options.At(x, y);
                if (p[1] > p[0] + 40 && p[1] > p[2]) {
                    ++knob;
                    rows += y;
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        ASSERT_GT(knob, 300) << slider;
        EXPECT_NEAR(double(rows) / knob, (label.top + label.bottom) / 2.0, 2.0) << slider;
        EXPECT_GT(left, r.right - 60) << slider;
        EXPECT_LT(right, r.right) << slider;
        // The rail: its light rim above and below a dark groove, along the
        // slider's left part, where the knob is not.
        const Rect rail{r.left + 10, r.top, r.left + 60, r.bottom};
        EXPECT_GT(options.Count(rail, 150, 120, 200, 30), 80) << slider;
        EXPECT_GT(options.Count(rail, 12, 8, 24, 12), 200) << slider;
    }
    EXPECT_NE(report.find("\nhover "), std::string::npos) << report;
    const std::string toggle = labels["options fullscreentoggle"];
    EXPECT_TRUE(toggle == "Full screen" || toggle == "Windowed") << toggle;
    // A fresh player starts windowed; full screen here means the desktop
    // has no room for a window of the game's size (the offscreen driver's
    // is 1024 x 768), so the toggle is greyed, not a button that does
    // nothing.
    const Rect switcher = rects["options fullscreentoggle"];
    const Rect toggleFace{switcher.left + 8, switcher.top + 24, switcher.left + 40, switcher.top + 40};
    if (toggle == "Windowed") {
        EXPECT_GT(options.Count(toggleFace, 74, 71, 81, 16), 400);
        EXPECT_EQ(options.Count(toggleFace, 72, 45, 115, 12), 0);
    } else {
        EXPECT_GT(options.Count(toggleFace, 72, 45, 115, 12), 400);
    }

    // "Back": the menu as it was, the scrim gone.
    const Frame menu2 = frame("menu2");
    EXPECT_GT(Light(menu2, outside) * 10, Light(menu, outside) * 9);

    // Help: on the panel the page's picture and text; the arrow back hidden
    // on the first page and shown on the second, the arrow on shown on
    // both; the second page another picture.
    const Frame help = frame("help"), help2 = frame("help2");
    EXPECT_EQ(place("help panel"), std::vector<int>({212, 144, 812, 624}));
    const Rect picture{372, 212, 652, 380}, text{262, 400, 762, 520};
    for (const Frame* f : {&help, &help2}) {
        EXPECT_GT(f->Count(text, 255, 240, 214, 40), 300);
        const Rect right = rects["help pageright"];
        EXPECT_GT(f->Count(right, 216, 180, 106, 40), 100);
    }
    const Rect left = rects["help pageleft"];
    EXPECT_EQ(help.Count(left, 216, 180, 106, 40), 0);
    EXPECT_GT(help2.Count(left, 216, 180, 106, 40), 100);
    EXPECT_GT(Difference(help, help2, picture), int64_t(picture.right - picture.left) * 40 * 30);

    // The credits roll over the menu, darkened further.
    const Frame credits = frame("credits");
    EXPECT_LT(Light(credits, outside) * 10, Light(menu, outside) * 4);
    EXPECT_GT(credits.Count(rects["credits menu"], 255, 240, 214, 40), 40);

    // The player screen without players: no name buttons; then the typed
    // name on the first one, chosen (its face in green).
    const Frame players = frame("players");
    const Rect button0 = rects["players button0"];
    EXPECT_EQ(std::vector<int>({button0.left, button0.top, button0.right, button0.bottom}),
              std::vector<int>({352, 220, 672, 272}));
    const Rect face{button0.left + 20, button0.top + 20, button0.left + 60, button0.top + 32};
    EXPECT_EQ(players.Count(face, 32, 102, 81, 20), 0);
    // The name is typed in a box: a light rim around a dark field, under
    // the whole text field.
    const Rect box = rects["players newnamebox"], field = rects["players newname"];
    EXPECT_LE(box.left, field.left);
    EXPECT_GE(box.right, field.right);
    EXPECT_LE(box.top, field.top);
    EXPECT_GE(box.bottom, field.bottom);
    EXPECT_GT(players.Count(box, 150, 120, 200, 30), 1500);
    EXPECT_GT(players.Count(Rect{box.left + 200, box.top + 8, box.right - 8, box.bottom - 8}, 16, 11, 30, 12),
              90 * 20);
    // The player just added is the chosen one, its face green before the
    // pointer comes near it; and still so under the pointer.
    const Frame added = frame("added");
    EXPECT_GT(added.Count(face, 32, 102, 81, 20), 400);
    const Frame chosen = frame("chosen");
    EXPECT_GT(chosen.Count(face, 32, 102, 81, 20), 400);
    EXPECT_EQ(labels["chosen button0"], "%welcome%");
    // Every button stands on the panel, clear of its gilded rim: no gold of
    // the rim in a band round any of them (a button over the panel's round
    // corner has the rim running out from under it).
    for (const char* name : {"add", "select", "delete", "back"}) {
        const Rect r = rects[std::string("chosen ") + name];
        ASSERT_GT(r.right, r.left) << name;
        const Rect band{r.left - 10, r.top - 10, r.right + 10, r.bottom + 10};
        const Rect inner{r.left - 2, r.top - 2, r.right + 2, r.bottom + 2};
        EXPECT_EQ(chosen.Count(band, 200, 170, 120, 30) - chosen.Count(inner, 200, 170, 120, 30), 0) << name;
    }

    // "Play": the parchment asks a new player to set out; its answers on it.
    const Frame journey = frame("journey");
    EXPECT_EQ(labels["journey title"], "Your journey");
    EXPECT_GT(journey.Count(Rect{280, 300, 740, 460}, 240, 224, 186, 24), 40000);
    EXPECT_GT(journey.Count(rects["journey newgame"], 255, 240, 214, 40), 40);

    // The first place on the play screen: the grotto's green sky over its
    // hills (left of the HUD's "Menu" in the top right corner), the HUD's
    // night-blue band across the foot with the journal and
    // the earth magic's gem where the HUD's description puts them, and the
    // pentagram's violet heart in the corner. The place was then marked
    // done, and the script went on to the map.
    const Frame location = frame("location");
    EXPECT_EQ(place("location hud"), std::vector<int>({0, 0, 1024, 768}));
    EXPECT_EQ(place("location book"), std::vector<int>({116, 676, 176, 736}));
    EXPECT_EQ(place("location magic_earth"), std::vector<int>({917, 688, 981, 752}));
    EXPECT_GT(Leaning(location, Rect{0, 0, 880, 100}, 1, 20), 880 * 100 * 9 / 10);
    EXPECT_GT(location.Count(Rect{240, 672, 740, 744}, 24, 20, 53, 24), 500 * 72 * 8 / 10);
    EXPECT_GT(Leaning(location, Rect{896, 650, 916, 670}, 2, 40), 300);

    // The map once the journey to the second place is over: the first two
    // places lit (their coloured pictures in the markers), the others empty
    // rings on the parchment; the second place's picture in the window at
    // the top left; the first place's key in its socket.
    const Frame map = frame("map");
    auto lit = [&](int x, int y) { return Vivid(map, Rect{x - 28, y - 28, x + 28, y + 28}, 90); };
    EXPECT_GT(lit(190, 528), 300);
    // The second marker's picture alone, once the motes that lit it up have
    // gone, has some 290 strong pixels: far from the empty rings' fifty.
    EXPECT_GT(lit(330, 404), 250);
    EXPECT_LT(lit(478, 506), 50);
    EXPECT_LT(lit(706, 432), 50);
    EXPECT_GT(Leaning(map, Rect{46, 44, 226, 174}, 1, 20), 3000);
    EXPECT_GT(map.Count(Rect{238, 688, 286, 736}, 232, 192, 112, 40), 60);

    // The second place on the play screen: the whispering wood's sky over
    // the clearing, under the same HUD. Then the third place's stand-in, and
    // the menu again: the player greeted by the name as typed, never read as
    // a text label, and the players' button in the row now that there is a
    // player.
    const Frame wood = frame("location2");
    EXPECT_EQ(place("location2 magic_earth"), std::vector<int>({917, 688, 981, 752}));
    EXPECT_GT(wood.Count(Rect{240, 672, 740, 744}, 24, 20, 53, 24), 500 * 72 * 8 / 10);
    EXPECT_EQ(labels["location3 title"], "The mill on the river");
    EXPECT_EQ(labels["welcome welcome"], "Welcome, %welcome%!");
    EXPECT_EQ(place("welcome changeplayer"), std::vector<int>({512, 692, 688, 744}));

    std::ifstream log(run.userFolder / "logfile.txt");
    const std::string logText((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    for (const char* bad : {"ERROR", "rror:", "Missing string", "not loaded", "Particle stream stopped"})
        EXPECT_EQ(logText.find(bad), std::string::npos) << bad << "\n" << logText;
}

// Idle on the menu for a few thousand frames, under the off-screen driver
// where nothing else waits for the software rasteriser: the frames it has
// not drawn yet must not pile up in memory. Samples after the first 500
// frames (pictures loaded, caches grown) stay within a few megabytes.
TEST_F(MenuEndToEndTest, IdleOnTheMenuTheMemoryStaysFlat) {
#ifdef ZV_SANITIZE
    // The sanitizer's quarantine of freed blocks grows to its cap first.
    const char* options = std::getenv("ASAN_OPTIONS");
    const std::string saved = options ? options : "";
    setenv("ASAN_OPTIONS", (saved + ":quarantine_size_mb=8").c_str(), 1);
#endif
    // A few thousand frames take a minute here, longer under the sanitizers.
    const RunResult run = Start("soak");
#ifdef ZV_SANITIZE
    setenv("ASAN_OPTIONS", saved.c_str(), 1);
#endif
    const std::string report = Joined(run.report);
    ASSERT_TRUE(WIFEXITED(run.status)) << report;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << report;
    std::map<int, long> kb;
    for (const std::string& line : run.report) {
        std::istringstream words(line);
        std::string kind;
        int frame = 0;
        long value = 0;
        if (words >> kind >> frame >> value && kind == "memory") kb[frame] = value;
    }
    ASSERT_EQ(kb.size(), 8u) << report;
    ASSERT_TRUE(kb.count(500) && kb.count(2000)) << report;
    long highest = 0;
    for (const auto& [frame, value] : kb)
        if (frame >= 500) highest = std::max(highest, value);
    EXPECT_GT(kb.at(500), 0) << report;
    EXPECT_LT(highest - kb.at(500), 24 * 1024) << report;
}

// A player who turns to another window leaves the menu standing still: the
// program draws no frame until the focus comes back, then the menu moves
// again and its "Quit" still ends the program.
TEST_F(MenuEndToEndTest, WithoutTheFocusTheMenuDrawsNoFrameUntilItComesBack) {
    extraEnv["ZV_HARNESS_IDLE_SECONDS"] = "1";
    const RunResult run = Start("unfocused");
    const std::string report = Joined(run.report);
    ASSERT_TRUE(WIFEXITED(run.status)) << report;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << report;
    std::map<std::string, long> frames;
    for (const std::string& line : run.report) {
        std::istringstream words(line);
        std::string kind, name;
        long cpu = 0, wall = 0, kb = 0, count = 0;
        if (words >> kind >> name >> cpu >> wall >> kb >> count && kind == "idlecpu") frames[name] = count;
    }
    ASSERT_TRUE(frames.count("menu") && frames.count("menuunfocused")) << report;
    EXPECT_GT(frames.at("menu"), 5) << report;
    EXPECT_EQ(frames.at("menuunfocused"), 0) << report;
    // Back in focus, the walk's click on "Quit" needed drawn frames to come.
    EXPECT_NE(report.find("click "), std::string::npos) << report;
}

// With a cross-sell description installed, "More games" takes its place at
// the end of the menu's row and opens the window that shows the games it
// lists; "Back" returns to the menu.
// Escape on the first place's play screen: the parchment of the pause over
// it, and "To the menu" leaves the place for the menu, where the new player
// is greeted.
TEST_F(MenuEndToEndTest, EscapeOnThePlayScreenPausesAndLeadsToTheMenu) {
    const RunResult run = Start("playpause");
    const std::string report = Joined(run.report);
    ASSERT_TRUE(WIFEXITED(run.status)) << report;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << report;
    const WalkFacts facts = Facts(run);
    EXPECT_EQ(facts.screens, std::vector<std::string>(
                                 {"splash splash", "play location", "playpause playpause", "back mainmenu"}))
        << report;
    EXPECT_EQ(facts.labels.at("playpause title"), "The journey rests") << report;
    EXPECT_EQ(facts.labels.at("back welcome"), "Welcome, %welcome%!");
    // Escape went in on the play screen, and the pause showed over it: the
    // grotto's green, darkened, still around the parchment.
    EXPECT_NE(report.find("\nescape\n"), std::string::npos) << report;
    Frame pause;
    ASSERT_TRUE(pause.Read(root / "playpause.ppm"));
    Frame play;
    ASSERT_TRUE(play.Read(root / "play.ppm"));
    // The sky left of the HUD's "Menu" in the top right corner.
    EXPECT_GT(Leaning(play, Rect{0, 0, 880, 100}, 1, 20), 880 * 100 * 9 / 10);
    const Rect corner{0, 0, 200, 100};
    EXPECT_GT(Leaning(pause, corner, 1, 4), 200 * 100 * 6 / 10);
    EXPECT_LT(Light(pause, corner) * 10, Light(play, corner) * 7);
    for (const char* bad : {"ERROR", "rror:", "Missing string", "not loaded"})
        EXPECT_EQ(Logs().find(bad), std::string::npos) << bad << "\n" << Logs();
}

// The HUD's "Menu" on the first place's play screen, by the mouse alone:
// clicked where the HUD's description puts it, it brings the pause; "Go on"
// gives the place back, and "Menu" again then "Main menu" leaves it for
// the menu.
TEST_F(MenuEndToEndTest, TheHudsMenuButtonPausesAndLeadsToTheMenu) {
    const RunResult run = Start("playmenu");
    const std::string report = Joined(run.report);
    ASSERT_TRUE(WIFEXITED(run.status)) << report;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << report;
    const WalkFacts facts = Facts(run);
    EXPECT_EQ(facts.screens, std::vector<std::string>({"splash splash", "playmenu location",
                                                       "menupause playpause", "back mainmenu"}))
        << report;
    ASSERT_EQ(facts.rects.count("playmenu pause"), 1u) << report;
    const Rect menu = facts.rects.at("playmenu pause");
    EXPECT_EQ(std::vector<int>({menu.left, menu.top, menu.right, menu.bottom}),
              std::vector<int>({894, 56, 1014, 92}));
    EXPECT_EQ(facts.labels.at("menupause title"), "The journey rests") << report;
    // Its caption is drawn on its face.
    Frame play;
    ASSERT_TRUE(play.Read(root / "playmenu.ppm"));
    EXPECT_GT(play.Count(menu, 255, 240, 214, 40), 20);
    // The pause came of clicks on it, never of Escape (which only ends the
    // run on the menu).
    int clicks = 0;
    for (size_t i = 0; i < run.report.size(); ++i) {
        std::istringstream words(run.report[i]);
        std::string kind;
        int x = 0, y = 0;
        if (!(words >> kind >> x >> y) || kind != "click") continue;
        clicks += x >= menu.left && x < menu.right && y >= menu.top && y < menu.bottom;
    }
    EXPECT_EQ(clicks, 2) << report;
    EXPECT_EQ(report.find("\nescape\n"), report.rfind("\nescape\n")) << report;
    for (const char* bad : {"ERROR", "rror:", "Missing string", "not loaded"})
        EXPECT_EQ(Logs().find(bad), std::string::npos) << bad << "\n" << Logs();
}

// A recorded frame: "record <name> <index> <top modal> <play state> <pointer
// drawn> <ms>", and its picture (a quarter of the screen's size each way).
struct RecordedFrame {
    std::string modal;
    int state = -1;
    std::string pointer;  // the game's pointer drawn, "-" for none
    Frame picture;
};

std::vector<RecordedFrame> Recorded(const RunResult& run, const fs::path& folder, const std::string& name) {
    std::vector<RecordedFrame> frames;
    for (const std::string& line : run.report) {
        std::istringstream words(line);
        std::string kind, which;
        int index = -1;
        RecordedFrame frame;
        if (!(words >> kind >> which >> index >> frame.modal >> frame.state >> frame.pointer) ||
            kind != "record" || which != name)
            continue;
        char file[64];
        std::snprintf(file, sizeof file, "%s_%03d.ppm", name.c_str(), index);
        frame.picture.Read(folder / file);
        frames.push_back(std::move(frame));
    }
    return frames;
}

// "Continue" goes back into the place the player left, the second place as
// the first: the map shows the way only to a place not yet entered. Each
// "Continue" is recorded frame by frame, as the window showed it: once the
// place is on screen the menu never comes back, and the menu's title, in
// its cream, shows on no frame after the first of the place.
TEST_F(MenuEndToEndTest, ContinueGoesBackIntoThePlaceLeft) {
    extraEnv["ZV_HARNESS_FRAMES"] = (root / "frames").string();
    fs::create_directories(root / "frames");
    const RunResult run = Start("continue");
    const std::string report = Joined(run.report);
    ASSERT_TRUE(WIFEXITED(run.status)) << report;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << report;
    const WalkFacts facts = Facts(run);
    EXPECT_EQ(facts.screens,
              std::vector<std::string>({"splash splash", "continue1 location", "continue2 location"}))
        << report;
    for (const char* name : {"continue1", "continue2"}) {
        SCOPED_TRACE(name);
        const std::vector<RecordedFrame> frames = Recorded(run, root / "frames", name);
        ASSERT_FALSE(frames.empty()) << report;
        // The menu as the parchment has rolled up: the first frame without it.
        const RecordedFrame* menu = nullptr;
        for (const RecordedFrame& f : frames)
            if (f.modal == "mainmenu" && !menu) menu = &f;
        ASSERT_NE(menu, nullptr) << report;
        ASSERT_EQ(menu->picture.width, 1024 / 4);
        const Rect whole{0, 0, 1024 / 4, 768 / 4};
        const int64_t pixels = int64_t(whole.right) * whole.bottom * 3;
        bool inPlace = false;
        for (size_t i = 0; i < frames.size(); ++i) {
            const RecordedFrame& f = frames[i];
            EXPECT_NE(f.modal, "map") << "frame " << i;
            ASSERT_EQ(f.picture.width, 1024 / 4) << "frame " << i;
            if (f.modal == "location") inPlace = true;
            if (!inPlace) continue;
            EXPECT_EQ(f.modal, "location") << "frame " << i;
            // Black, the scene or the HUD: far from the menu on average.
            EXPECT_GT(Difference(f.picture, menu->picture, whole), pixels * 30) << "frame " << i;
        }
        EXPECT_TRUE(inPlace);
        // The place plays on its last frames.
        EXPECT_EQ(frames.back().state, 0) << report;
    }
    // While a place is built and loaded the hourglass shows on every frame:
    // on the last one before the play screen is made (no frame is drawn
    // meanwhile, the screen keeps that one), and on each until the first
    // scene fades in; the way from the map into the second place the same.
    for (const char* name : {"continue1", "enter2", "continue2"}) {
        SCOPED_TRACE(name);
        const std::vector<RecordedFrame> frames = Recorded(run, root / "frames", name);
        int loading = 0;
        size_t first = frames.size();
        for (size_t i = 0; i < frames.size(); ++i) {
            const RecordedFrame& f = frames[i];
            if (f.modal != "location" || f.state == 0 || f.state == 2) continue;
            if (first == frames.size()) first = i;
            EXPECT_EQ(f.pointer, "loading") << "frame " << i << " state " << f.state;
            ++loading;
        }
        ASSERT_LT(first, frames.size()) << report;
        ASSERT_GT(first, 0u) << report;
        EXPECT_NE(frames[first - 1].modal, "location");
        EXPECT_EQ(frames[first - 1].pointer, "loading") << "the frame kept while the place is built";
        EXPECT_GE(loading, 2);
    }
}

// On a loaded machine one frame can take seconds: the splash then runs past
// the phase the harness would click in, or closes, between two frames. The
// harness goes on from what it still sees (the splash further on, the menu
// up) and the run ends as a quiet one does; the walk says that it missed the
// formed emblem instead of waiting for it.
TEST_F(MenuEndToEndTest, SlowFramesThatCarryTheSplashPastItsPhasesStillReachTheMenu) {
    extraEnv["ZV_HARNESS_STALL_MS"] = "2600";
    struct StallCase {
        const char* action;
        const char* seen;  // a report line the run must have
    };
    for (const StallCase& c : {StallCase{"escape", "escape"}, StallCase{"walk", "screen splash missed"}}) {
        SCOPED_TRACE(c.action);
        const RunResult run = Start(c.action);
        const std::string report = Joined(run.report);
        EXPECT_EQ(report.find("timeout"), std::string::npos) << report;
        EXPECT_NE(report.find(std::string("\n") + c.seen + "\n"), std::string::npos) << report;
        if (std::string(c.action) == "walk") {
            // Past the splash, the walk is the quiet machine's.
            const WalkFacts facts = Facts(run);
            ASSERT_GE(facts.screens.size(), 2u) << report;
            EXPECT_EQ(facts.screens[1], "menu mainmenu") << report;
            EXPECT_EQ(facts.screens.back(), "welcome mainmenu") << report;
        }
        ASSERT_TRUE(WIFEXITED(run.status)) << report;
        EXPECT_EQ(WEXITSTATUS(run.status), 0) << report;
        EXPECT_EQ(run.report.back(), "ended gone gone") << report;
        std::error_code ignored;
        fs::remove(root / "report.txt", ignored);
    }
}

TEST_F(MenuEndToEndTest, MoreGamesShowsTheInstalledCrossSell) {
    const std::string program = CopyProgram(
        {{"*", ""},
         {"xsell/xsell.xml",
          "<xsell><gameinfo description=\"The lighthouse keeper's daughter\" linktext=\"Have a look\" "
          "color=\"ffcc00\" link=\"https://example.com/lighthouse\"/>"
          "<centertext text1=\"More stories from the team\" text2=\"\"/></xsell>"}});
    const RunResult run = StartProgram(program, "moregames", {"--multiple"});
    const std::string report = Joined(run.report);
    ASSERT_TRUE(WIFEXITED(run.status)) << report;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << report;
    EXPECT_EQ(run.report.back(), "ended gone gone") << report;
    const WalkFacts facts = Facts(run);
    ASSERT_EQ(facts.screens,
              std::vector<std::string>({"splash splash", "menu mainmenu", "moregames moregames"}))
        << report;
    // No player yet: four buttons of 176 pixels centred, "moregames" last.
    for (const auto& [name, left] : std::map<std::string, int>{
             {"options", 160}, {"helpscreen", 336}, {"exit", 512}, {"moregames", 688}}) {
        const Rect r = facts.rects.at("menu " + name);
        EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}),
                  std::vector<int>({left, 692, left + 176, 744}))
            << name;
    }
    // The game's description and its link on the first line, the second
    // line empty, the centre text.
    const std::string first = facts.labels.at("moregames descrip1");
    EXPECT_NE(first.find("The lighthouse keeper's daughter"), std::string::npos) << first;
    EXPECT_NE(first.find("Have a look"), std::string::npos) << first;
    EXPECT_EQ(facts.labels.at("moregames descrip2"), "");
    EXPECT_EQ(facts.labels.at("moregames centertext1"), "More stories from the team");
    Frame frame;
    ASSERT_TRUE(frame.Read(root / "moregames.ppm"));
    EXPECT_GT(frame.Count(Rect{262, 210, 762, 270}, 255, 240, 214, 40), 300);
    EXPECT_GT(frame.Count(facts.rects.at("moregames back"), 255, 240, 214, 40), 40);
    for (const char* bad : {"ERROR", "rror:", "Missing string", "not loaded"})
        EXPECT_EQ(Logs().find(bad), std::string::npos) << bad << "\n" << Logs();
}

// Without a cross-sell description the "moregames" button is hidden: the
// empty ground where it lies takes no click, and the menu stays.
TEST_F(MenuEndToEndTest, TheHiddenMoreGamesButtonTakesNoClick) {
    const RunResult run = Start("hiddenbutton");
    const std::string report = Joined(run.report);
    ASSERT_TRUE(WIFEXITED(run.status)) << report;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << report;
    EXPECT_EQ(run.report.back(), "ended gone gone") << report;
    const WalkFacts facts = Facts(run);
    EXPECT_EQ(facts.screens, std::vector<std::string>({"splash splash", "menu mainmenu"})) << report;
    // The click landed on the hidden button's place.
    ASSERT_EQ(facts.rects.count("menu moregames"), 1u) << report;
    const Rect r = facts.rects.at("menu moregames");
    EXPECT_LE(r.left, 60);
    EXPECT_GT(r.right, 60);
    EXPECT_LE(r.top, 718);
    EXPECT_GT(r.bottom, 718);
    EXPECT_NE(report.find("click 60 718"), std::string::npos) << report;
}

// With the exit statistics on and a statistics site that takes the request
// and never answers, or drips its answer, a player's quit (Quit, or SIGTERM
// from the desktop) still ends the program at once: the exchange is
// cancelled after its budget with a log line, and its thread has ended by
// the time the program does (a request left running was a leak under the
// sanitizers). Before, a silent site held the program for over 20 s, with
// no line. Each run's time from the input to the end of the process is
// printed; a SIGTERM still answered after 5 s would end it through the
// watchdog, with another exit code.
constexpr int kRunsForTheSite = 4;

TEST_F(MenuEndToEndTest, AQuitEndsSoonWhateverTheStatisticsSiteDoes) {
    using Server = VO50::host::test::LoopbackHttpServer;
    Server::Response silent;
    silent.silent = true;
    Server::Response drip = Server::Answer(200, std::string(4000, ' '));
    drip.dripMs = 100;
    const Server::Response allow = Server::Answer(200, "<postsettings/>");
    const struct {
        const char* action;
        const char* site;
        Server::Response get;
        Server::Response post;
    } cases[] = {
        {"click", "never answers", silent, allow},
        {"sigterm", "never answers", silent, allow},
        {"click", "drips the post settings", drip, allow},
        {"click", "never answers the post", allow, silent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.action) + ", a site that " + c.site);
        Server server([&](const Server::Request& r) { return r.method == "GET" ? c.get : c.post; });
        const std::string options =
            "options=postmetrics=1&site=127.0.0.1:" + std::to_string(server.Port()) + "&siteplainhttp=1";
        // On a busy machine the request may still be on its way when the
        // budget runs out, which says nothing of the site: the run is made
        // again, a few times at most, until the site has had it.
        RunResult run;
        for (int tries = 0; tries < kRunsForTheSite && server.Requests().empty(); ++tries) {
            std::error_code ignored;
            fs::remove_all(root / "data", ignored);
            fs::remove(root / "report.txt", ignored);
            // Metrics of an earlier run wait to be posted.
            const fs::path user = root / "data" / "Farrowmint" / "quillane";
            fs::create_directories(user);
            std::ofstream(user / "metrics.txt") << "begin-status=x\r\n";
            run = StartProgram(ZV_VELMORA, c.action, {"--multiple", options});
        }
        const std::string report = Joined(run.report);
        ASSERT_TRUE(WIFEXITED(run.status)) << report;
        EXPECT_EQ(WEXITSTATUS(run.status), 0) << report;
        EXPECT_EQ(run.report.back(), "ended gone gone") << report;
        int64_t quit = -1, end = -1;
        for (const std::string& line : run.report) {
            if (line.rfind("quit ", 0) == 0) quit = std::stoll(line.substr(5));
            if (line.rfind("end ", 0) == 0) end = std::stoll(line.substr(4));
        }
        ASSERT_TRUE(quit > 0 && end > quit) << report;
        const double seconds = double(end - quit) / 1e9;
        std::printf("quit (%s) to exit, a site that %s: %.2f s\n", c.action, c.site, seconds);
        // Ended by the budget, not by the site: the exchange was cancelled
        // when it ran out, and its thread had ended before the program did.
        const std::string log = Logs();
        EXPECT_NE(
            log.find("Exit statistics: the site did not answer within 1200 ms; the request is cancelled "
                     "and the program ends without it."),
            std::string::npos)
            << log;
        EXPECT_EQ(log.find("has not ended"), std::string::npos) << log;
        EXPECT_GE(server.Requests().size(), 1u);
        std::error_code ignored;
        fs::remove_all(root / "data", ignored);
        fs::remove(root / "report.txt", ignored);
    }
}

TEST_F(MenuEndToEndTest, ABrokenSettingsFileIsSaidInTheLog) {
    const std::string program = CopyProgram({{"*", ""}});
    fs::remove(root / "program" / "assets" / "settings.xml");
    std::ofstream(root / "program" / "assets" / "settings.xml") << "<settings><gamename>Velmora</gam";
    const RunResult run = StartProgram(program, "escape", {"--multiple"});
    ASSERT_TRUE(WIFEXITED(run.status)) << Joined(run.report);
    EXPECT_NE(Logs().find("Settings file ::assets/settings.xml is not readable XML; it is ignored"),
              std::string::npos)
        << Logs();
    // A player at a terminal is told too, and what it means.
    const std::string said =
        "velmora: Settings file ::assets/settings.xml is not readable XML; it is ignored: "
        "the game runs with the default settings.";
    EXPECT_NE(Stderr().find(said), std::string::npos) << Stderr();
}

// A data home that is a file, not a folder: no user folder can be made. The
// player is told which folder failed and why, in the folder service's
// words, never with an empty name or an unrelated error.
TEST_F(MenuEndToEndTest, AnUnusableDataFolderIsNamedWithItsReason) {
    const fs::path notAFolder = root / "datafile";
    std::ofstream(notAFolder) << "x";
    extraEnv["XDG_DATA_HOME"] = notAFolder.string();
    const RunResult run = StartProgram(ZV_VELMORA, "escape", {"--multiple"});
    ASSERT_TRUE(WIFEXITED(run.status)) << Joined(run.report);
    const std::string err = Stderr();
    EXPECT_NE(err.find("velmora: there is no folder for the player's data (not a folder: " +
                       notAFolder.string() + "): there is no log, and nothing will be saved."),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("folder  cannot"), std::string::npos) << err;
    EXPECT_EQ(err.find("Success"), std::string::npos) << err;
}

TEST_F(MenuEndToEndTest, WithoutAnAssetsFolderTheProgramFailsAndSaysWhy) {
    const std::string program = CopyProgram({});
    const RunResult run = StartProgram(program, "escape", {"--multiple"});
    ASSERT_TRUE(WIFEXITED(run.status)) << Joined(run.report);
    EXPECT_NE(WEXITSTATUS(run.status), 0);
    const std::string reason = "No assets folder at " + (root / "program" / "assets").string();
    EXPECT_NE(Logs().find(reason), std::string::npos) << Logs();
    EXPECT_NE(Stderr().find(reason), std::string::npos) << Stderr();
}

TEST_F(MenuEndToEndTest, AStartScriptThatDoesNotCompileFailsTheStart) {
    const std::string program =
        CopyProgram({{"settings.xml", "<settings><gamename>Velmora</gamename></settings>"},
                     {"scripts/mainloop.lua", "this is not lua"}});
    const RunResult run = StartProgram(program, "escape", {"--multiple"});
    ASSERT_TRUE(WIFEXITED(run.status)) << Joined(run.report);
    EXPECT_NE(WEXITSTATUS(run.status), 0);
    // The game says which script, then the engine that it stops.
    for (const char* said :
         {"The main script scripts/mainloop.lua could not run", "The game could not start"}) {
        EXPECT_NE(Logs().find(said), std::string::npos) << Logs();
        EXPECT_NE(Stderr().find(said), std::string::npos) << Stderr();
    }
}

// One home, the game started from two program folders: a player added in
// the first is greeted by the second, whether the first was this release
// (its "install.txt" as shipped) or an earlier one (no "install.txt": the
// folder named the installation); two installations whose "install.txt"
// names keys apart keep their players apart. The first, started again,
// greets its player whatever ran in between.
struct Installation {
    enum Kind { kShipped, kLeftOut, kNamed } kind;
    const char* key = "";
};

struct FoldersCase {
    const char* name;
    Installation first, second;
    const char* greeted;  // by the second
};

void PrintTo(const FoldersCase& c, std::ostream* out) {
    *out << c.name;
}

// A copy of the program per installation, and what its menu greets with.
class HomeTest : public MenuEndToEndTest {
protected:
    fs::path Program(const char* folder, const Installation& install) {
        if (install.kind == Installation::kShipped) return CopyProgram({{"*", ""}}, folder);
        if (install.kind == Installation::kLeftOut) return CopyProgram({{"*", ""}}, folder, {"install.txt"});
        return CopyProgram({{"*", ""}, {"install.txt", install.key}}, folder);
    }
    // The menu's greeting on each screen the run reported, by the screen.
    std::map<std::string, std::string> Greetings(const fs::path& program, const char* action) {
        fs::remove(root / "report.txt");
        const RunResult run = StartProgram(program.string(), action, {"--multiple"});
        const std::string report = Joined(run.report);
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << report;
        std::map<std::string, std::string> greetings;
        for (const auto& [key, text] : Facts(run).labels)
            if (key.size() > 8 && key.compare(key.size() - 8, 8, " welcome") == 0)
                greetings[key.substr(0, key.size() - 8)] = text;
        return greetings;
    }
};

class HomeAcrossFolders : public HomeTest, public ::testing::WithParamInterface<FoldersCase> {};

TEST_P(HomeAcrossFolders, ThePlayersOfTheHomeAreThoseOfItsInstallation) {
    const FoldersCase& c = GetParam();
    const fs::path first = Program("first", c.first), second = Program("second", c.second);
    const std::string none = "Welcome! Choose a player to begin.", ann = "Welcome, %welcome%!";
    EXPECT_EQ(Greetings(first, "addplayer"),
              (std::map<std::string, std::string>{{"before", none}, {"after", ann}}));
    EXPECT_EQ(Greetings(second, "greeting"), (std::map<std::string, std::string>{{"greeting", c.greeted}}));
    EXPECT_EQ(Greetings(first, "greeting"), (std::map<std::string, std::string>{{"greeting", ann}}));
    for (const char* bad : {"ERROR", "rror:", "storage error"})
        EXPECT_EQ(Logs().find(bad), std::string::npos) << bad << "\n" << Logs();
}

INSTANTIATE_TEST_SUITE_P(Folders, HomeAcrossFolders,
                         ::testing::Values(FoldersCase{"AnotherFolderOfTheSameRelease",
                                                       {Installation::kShipped},
                                                       {Installation::kShipped},
                                                       "Welcome, %welcome%!"},
                                           FoldersCase{"AnEarlierReleasesHomeInAnotherFolder",
                                                       {Installation::kLeftOut},
                                                       {Installation::kShipped},
                                                       "Welcome, %welcome%!"},
                                           FoldersCase{"InstallationsThatNameTheirKeysApart",
                                                       {Installation::kNamed, "Alpha"},
                                                       {Installation::kNamed, "Beta"},
                                                       "Welcome! Choose a player to begin."}),
                         [](const ::testing::TestParamInfo<FoldersCase>& info) {
                             return std::string(info.param.name);
                         });

// A home made by the game with its install.txt empty as shipped; the file
// then edited as a player or an editor might (a line end, a byte-order
// mark, blanks), then given a key, then put back empty. The player stays
// through every blank edit. A key new to the home, and the empty file that
// then follows it, greet with no player and say in the log whose the
// player is and how to come back; its key, "unknown", brings it back, and
// the empty file follows it again.
TEST_F(HomeTest, ThePlayersOfAHomeOutliveEditsOfItsInstallTxt) {
    const fs::path program = Program("first", {Installation::kNamed, ""});
    const fs::path file = root / "first" / "assets" / "install.txt";
    const std::string none = "Welcome! Choose a player to begin.", ann = "Welcome, %welcome%!";
    EXPECT_EQ(Greetings(program, "addplayer"),
              (std::map<std::string, std::string>{{"before", none}, {"after", ann}}));
    const std::string kept = "1 player of other installations is kept in ";
    const std::string back = ": 'unknown' (1): their key in install.txt shows them (see the README)\n";
    const struct {
        const char* text;
        const std::string& greeted;
        std::string said;  // the line the start adds to the log, if any
    } edits[] = {
        {"\n", ann, ""},
        {"\xEF\xBB\xBF\r\n", ann, ""},
        {" \t \r\n", ann, ""},
        {"Shop\n", none, "TPrefsDB: the installation 'shop' is new to "},
        {"", none,
         "TPrefsDB: install.txt holds no key, so the players of the installation last played ('shop') are "
         "shown; "},
        {"unknown\n", ann, ""},
        {"", ann, ""},
    };
    for (const auto& edit : edits) {
        SCOPED_TRACE("install.txt '" + std::string(edit.text) + "'");
        fs::remove(file);
        std::ofstream(file, std::ios::binary) << edit.text;
        EXPECT_EQ(Greetings(program, "greeting"),
                  (std::map<std::string, std::string>{{"greeting", edit.greeted}}));
        // Each run starts the log afresh.
        const std::string said = Logs();
        for (const char* bad : {"ERROR", "rror:", "storage error", "not saved"})
            EXPECT_EQ(said.find(bad), std::string::npos) << bad << "\n" << said;
        const size_t at = said.find("TPrefsDB: ");
        if (edit.said.empty()) {
            EXPECT_EQ(at, std::string::npos) << said;
            continue;
        }
        ASSERT_NE(at, std::string::npos) << said;
        const std::string line = said.substr(at, said.find('\n', at) + 1 - at);
        EXPECT_EQ(line.substr(0, edit.said.size()), edit.said) << line;
        EXPECT_NE(line.find(kept), std::string::npos) << line;
        EXPECT_EQ(line.substr(line.size() - std::min(line.size(), back.size())), back) << line;
        EXPECT_EQ(said.find("TPrefsDB: ", at + 1), std::string::npos) << said;
    }
}

// A home whose table of players' values, or of its globals, another
// program made a view of: the game keeps the view aside in the file, makes
// the table again with its rows and says so in one line; the player is
// greeted, nothing the game saves fails, and the next start says nothing.
TEST_F(HomeTest, AHomeWithATableOfAnotherKindKeepsItsPlayerAndSaves) {
    for (const char* table : {"userpairs", "globals"}) {
        SCOPED_TRACE(table);
        std::error_code ignored;
        fs::remove_all(root / "data", ignored);
        fs::remove_all(root / table, ignored);
        const fs::path program = Program(table, {Installation::kNamed, ""});
        const std::string ann = "Welcome, %welcome%!";
        ASSERT_EQ(Greetings(program, "addplayer")["after"], ann);
        const fs::path file = root / "data" / "Farrowmint" / "quillane" / "prefsdb.dat";
        const std::string name = table;
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        const std::string damage = "CREATE TABLE saved AS SELECT * FROM " + name + "; DROP TABLE " + name +
                                   "; CREATE VIEW " + name + " AS SELECT * FROM saved";
        EXPECT_EQ(sqlite3_exec(db, damage.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);

        EXPECT_EQ(Greetings(program, "greeting"), (std::map<std::string, std::string>{{"greeting", ann}}));
        std::string said = Logs();
        const std::string line = "TPrefsDB: the table '" + name + "' in " + file.string() + " is damaged ('" +
                                 name + "' is a view); it is kept in the file as '" + name +
                                 "_damaged' and a new one is made, with ";
        EXPECT_NE(said.find(line), std::string::npos) << said;
        EXPECT_EQ(said.find(" is damaged ("), said.rfind(" is damaged (")) << said;
        for (const char* bad : {"ERROR", "rror:", "storage error", "not saved"})
            EXPECT_EQ(said.find(bad), std::string::npos) << bad << "\n" << said;

        EXPECT_EQ(Greetings(program, "greeting"), (std::map<std::string, std::string>{{"greeting", ann}}));
        said = Logs();
        EXPECT_EQ(said.find("TPrefsDB: "), std::string::npos) << said;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        std::vector<std::string> kinds;
        sqlite3_exec(
            db,
            ("SELECT name || ' ' || type FROM sqlite_master WHERE name LIKE '" + name + "%' ORDER BY name")
                .c_str(),
            [](void* out, int, char** values, char**) {
                static_cast<std::vector<std::string>*>(out)->push_back(values[0]);
                return 0;
            },
            &kinds, nullptr);
        sqlite3_close(db);
        EXPECT_EQ(kinds, (std::vector<std::string>{name + " table", name + "_damaged view"}));
    }
}

TEST_F(MenuEndToEndTest, ABadWindowSwitchIsSaid) {
    const RunResult run = StartProgram(ZV_VELMORA, "escape", {"--multiple", "-wnd=zz"});
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_NE(WEXITSTATUS(run.status), 0);
    EXPECT_NE(Stderr().find("-wnd=zz"), std::string::npos) << Stderr();
}

}  // namespace
