// The application under a real X server with a window manager that frames,
// places and puts windows in full screen (Xvfb and openbox, started by the
// test on a display of their own; the test is skipped when either cannot
// be started). The player's moves are warps of the pointer made by another
// client, as a test driver makes them: SDL hears the motion but keeps its
// desktop place of the pointer from before.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/host/app/sdl/SdlApp.h"
#include "tests/support/AwaitState.h"

// Xlib last: its macros (None, Success) meet names of the headers above.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>

extern char** environ;

namespace VO50::host {
namespace {

using Clock = std::chrono::steady_clock;
// A wait on the server or the window manager ends at VO50::test::kHangBound:
// a loaded machine is slow, not wrong.
// Ends, with the server, a wait the test's own bounds cannot reach (inside
// SDL or Xlib, which wait for the server without a bound): each such wait
// ends as the connection goes.
constexpr auto kServerBound = std::chrono::minutes(5);

pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Quiet: the server's and the window manager's chatter is not the test's.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void Stop(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
}

class SdlAppUnderX : public ::testing::Test {
protected:
    void SetUp() override {
        // The server says its display number on a pipe once it listens.
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        xvfb = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x800x24",
                      "-nolisten", "tcp"});
        close(fds[1]);
        if (xvfb > 0) {
            watchdog = std::thread([this, server = xvfb] {
                std::unique_lock<std::mutex> lock(watchdogMutex);
                if (watchdogWake.wait_for(lock, kServerBound, [&] { return testEnded; })) return;
                std::fprintf(stderr, "the test waited on the X server for %d s: the server is stopped\n",
                             int(std::chrono::duration_cast<std::chrono::seconds>(kServerBound).count()));
                kill(server, SIGKILL);
            });
        }
        std::string number;
        if (xvfb > 0) {
            const auto until = Clock::now() + VO50::test::kHangBound;
            pollfd p{fds[0], POLLIN, 0};
            char c = 0;
            while (Clock::now() < until && poll(&p, 1, 100) >= 0) {
                if (!(p.revents & (POLLIN | POLLHUP))) continue;
                if (read(fds[0], &c, 1) != 1 || c == '\n') break;
                number += c;
            }
        }
        close(fds[0]);
        if (number.empty()) GTEST_SKIP() << "no X server (Xvfb) could be started";
        display = ":" + number;
        player = XOpenDisplay(display.c_str());
        if (!player) GTEST_SKIP() << "the X server " << display << " does not answer";
        root = DefaultRootWindow(player);
        for (const char* name : {"DISPLAY", "SDL_VIDEODRIVER"})
            if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
        envSet = true;
        setenv("DISPLAY", display.c_str(), 1);
        wm = Spawn({"openbox", "--sm-disable"});
        if (wm <= 0 || !Await([&] { return WindowManagerRuns(); }))
            GTEST_SKIP() << "no window manager (openbox) could be started";
        ASSERT_TRUE(AwaitWindowManagerLoop()) << "the window manager never answered";
        setenv("SDL_VIDEODRIVER", "x11", 1);
    }
    void TearDown() override {
        app.reset();
        if (envSet) {
            unsetenv("DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
            for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
        }
        if (player) XCloseDisplay(player);
        if (watchdog.joinable()) {
            {
                std::lock_guard<std::mutex> lock(watchdogMutex);
                testEnded = true;
            }
            watchdogWake.notify_all();
            watchdog.join();
        }
        Stop(wm);
        Stop(xvfb);
    }

    bool WindowManagerRuns() {
        const Atom check = XInternAtom(player, "_NET_SUPPORTING_WM_CHECK", False);
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        const bool found = XGetWindowProperty(player, root, check, 0, 1, False, XA_WINDOW, &type, &format,
                                              &items, &after, &data) == Success &&
                           items == 1;
        if (data) XFree(data);
        return found;
    }
    // openbox names its check window before its loop takes events, and a
    // request read in between (the window's map) waits unseen until another
    // event wakes it: SDL, which waits for its window to map, would wait
    // for ever. A question only its loop answers (the frame it would give a
    // window) is asked, again until answered: then its loop runs.
    bool AwaitWindowManagerLoop() {
        const Window probe = XCreateSimpleWindow(player, root, 0, 0, 1, 1, 0, 0, 0);
        const Atom request = XInternAtom(player, "_NET_REQUEST_FRAME_EXTENTS", False);
        const Atom extents = XInternAtom(player, "_NET_FRAME_EXTENTS", False);
        int looks = 0;
        const bool answered = Await([&] {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            const bool known = XGetWindowProperty(player, probe, extents, 0, 4, False, XA_CARDINAL, &type,
                                                  &format, &items, &after, &data) == Success &&
                               items == 4;
            if (data) XFree(data);
            if (known) return true;
            // Again about every tenth of a second, not at each look.
            if (looks++ % 10 != 0) return false;
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = probe;
            e.xclient.message_type = request;
            e.xclient.format = 32;
            XSendEvent(player, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
            XFlush(player);
            return false;
        });
        XDestroyWindow(player, probe);
        XSync(player, False);
        return answered;
    }
    // Waits for a condition that the server and the window manager bring
    // about in their own time; the clock only ends a hang.
    static bool Await(const std::function<bool()>& done) {
        const auto until = Clock::now() + VO50::test::kHangBound;
        while (!done()) {
            if (Clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    // The player puts the pointer there, as a test driver does.
    void MoveTo(int x, int y) {
        XWarpPointer(player, None, root, 0, 0, 0, 0, x, y);
        XSync(player, False);
    }
    std::pair<int, int> Pointer() {
        Window r = 0, child = 0;
        int x = 0, y = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        XQueryPointer(player, root, &r, &child, &x, &y, &wx, &wy, &mask);
        return {x, y};
    }
    // Where the application's window stands on the desktop.
    std::pair<int, int> WindowPlace() {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!app || !SDL_GetWindowWMInfo(app->Window(), &info)) return {-1, -1};
        Window child = 0;
        int x = 0, y = 0;
        XTranslateCoordinates(player, info.info.x11.window, root, 0, 0, &x, &y, &child);
        return {x, y};
    }
    // One step of the test's player: what it waits for, then what it does.
    struct Step {
        const char* what;
        std::function<bool()> ready;
        std::function<void()> act;
    };
    // The application's loop runs the steps in turn, between its frames;
    // false, with the step never reached in stuck, when one never comes
    // (the clock only ends a hang: the server and the window manager work
    // in their own time).
    bool Play(std::vector<Step> steps) {
        size_t next = 0;
        const auto until = Clock::now() + VO50::test::kHangBound;
        stuck.clear();
        idle = [&] {
            if (next == steps.size()) return;
            if (steps[next].ready()) {
                if (steps[next].act) steps[next].act();
                if (++next == steps.size()) app->PostQuit(0);
            } else if (Clock::now() > until) {
                stuck = steps[next].what;
                next = steps.size();
                app->PostQuit(0);
            }
        };
        app->MainLoop();
        idle = nullptr;
        return stuck.empty();
    }
    void Start() {
        SdlAppOptions o;
        o.timerIntervalMs = 0;
        app = std::make_unique<SdlApp>(o);
        ASSERT_TRUE(app->Started()) << app->StartError();
        AppCallbacks cb;
        cb.frameRender = [](gpu::GpuDevice& d, double, float) {
            d.BeginScene();
            d.Clear(gpu::ClearFlag::Target, 0xFF000000u, 1.0f, 0);
            d.EndScene();
        };
        cb.idle = [this] {
            if (idle) idle();
        };
        cb.msgProc = [this](const HostEvent& e) {
            if (e.event.type == EventType::MouseMove) lastMove = {e.event.x, e.event.y};
        };
        app->SetCallbacks(cb);
        ScreenMode m;
        m.width = 1024;
        m.height = 640;
        std::string error;
        ASSERT_TRUE(app->SetScreenMode(m, &error)) << error;
    }
    // The window, smaller than the desktop, placed by the window manager and
    // entered by the resting pointer, is put in full screen: it moves under
    // the pointer, as the game's own window does at its start.
    Step GoFullScreen() {
        return {"the pointer entering the window", [&] { return SDL_GetMouseFocus() == app->Window(); },
                [&] {
                    windowed = WindowPlace();
                    ScreenMode m = app->GetScreenMode();
                    m.fullScreen = true;
                    std::string error;
                    EXPECT_TRUE(app->SetScreenMode(m, &error)) << error;
                }};
    }
    bool FillsTheDesktop() { return WindowPlace() == std::make_pair(0, 0); }
    bool Heard(int x, int y) {
        // Back-buffer pixels: 1024 for the desktop's 1280.
        const double scale = 1024.0 / 1280.0;
        return lastMove && std::abs(lastMove->first - x * scale) <= 1 &&
               std::abs(lastMove->second - y * scale) <= 1;
    }
    std::string LastMove() const {
        return lastMove ? std::to_string(lastMove->first) + ", " + std::to_string(lastMove->second) : "none";
    }

    pid_t xvfb = -1, wm = -1;
    std::thread watchdog;
    std::mutex watchdogMutex;
    std::condition_variable watchdogWake;
    bool testEnded = false;
    std::string display;
    // The environment as the test found it.
    std::vector<std::pair<std::string, std::string>> saved;
    bool envSet = false;
    Display* player = nullptr;
    Window root = 0;
    std::unique_ptr<SdlApp> app;
    std::function<void()> idle;
    std::string stuck;
    std::pair<int, int> windowed{-1, -1};
    std::optional<std::pair<int, int>> lastMove;
};

// The program leaves the pointer where the player left it: going to full
// screen, and closing its full-screen window at the end, move it nowhere.
TEST_F(SdlAppUnderX, TheEndLeavesThePointerWhereThePlayerLeftIt) {
    MoveTo(640, 400);
    ASSERT_NO_FATAL_FAILURE(Start());
    std::pair<int, int> afterFullScreen;
    const bool played = Play({GoFullScreen(),
                              {"the window filling the desktop", [&] { return FillsTheDesktop(); },
                               [&] {
                                   afterFullScreen = Pointer();
                                   MoveTo(700, 500);
                               }},
                              {"the player's move heard", [&] { return Heard(700, 500); }, nullptr}});
    ASSERT_TRUE(played) << "never came: " << stuck << "; the last move heard: " << LastMove();
    EXPECT_EQ(afterFullScreen, std::make_pair(640, 400)) << "going to full screen moved the pointer";
    app->Shutdown();
    EXPECT_EQ(Pointer(), std::make_pair(700, 500))
        << "the window stood at (" << windowed.first << ", " << windowed.second << ") before full screen";
}

// The pointer rests while the window goes to full screen; then one move
// takes it back to where it was over the window before: the program hears
// the resting pointer's place, then that move.
TEST_F(SdlAppUnderX, OneMoveBackToWhereTheWindowWasEnteredIsHeard) {
    MoveTo(700, 500);
    ASSERT_NO_FATAL_FAILURE(Start());
    int backX = 0, backY = 0;
    const bool played = Play({GoFullScreen(),
                              {"the resting pointer's place heard in full screen",
                               [&] { return FillsTheDesktop() && Heard(700, 500); },
                               [&] {
                                   // Where the pointer was over the window when it entered it.
                                   backX = 700 - windowed.first;
                                   backY = 500 - windowed.second;
                                   MoveTo(backX, backY);
                               }},
                              {"the move back heard", [&] { return Heard(backX, backY); }, nullptr}});
    EXPECT_TRUE(played) << "never came: " << stuck << "; the last move heard: " << LastMove()
                        << "; the window stood at (" << windowed.first << ", " << windowed.second << ")";
}

}  // namespace
}  // namespace VO50::host
