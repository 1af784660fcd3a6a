// Test harness for the end-to-end run: loaded by the program's entry when
// ZV_HARNESS names it, it watches the frames through the engine's own
// callbacks and sends input through the window procedure, between frames,
// as the window system's events arrive. The game opens on its splash
// screen, which the harness skips with a click once the emblem is forming.
// Once the menu is on screen it writes the frame to "frame.ppm" beside the
// report (binary PPM) and then clicks "Quit" ("exit") or, when
// ZV_HARNESS_ACTION is "escape", presses Escape, or, when it is "sigterm",
// sends the process SIGTERM. Before the input, it hides
// the menu's particle windows (the keepers' auras) for one frame and leaves
// that frame in "bare.ppm", so the test can tell the particles apart. With
// "idle" it lets the menu draw kIdleFrames frames and ends the run with 0
// (start-up benchmark); with "soak" it lets the menu draw kSoakFrames
// frames, reporting the process's resident memory every kSoakStep frames,
// and ends with 0. Both run without the frame cap. With "walk" it goes
// through the front end instead (see kWalk): each screen, once its window
// has opened, is written to "<screen>.ppm" and reported, then the step's
// input goes in; it ends with Escape on the menu. On the play screen of the
// first place the walk stands in for the player's story: once the scene is
// on screen it marks the place complete, as the place's last event does.
// "moregames" walks kMoreGamesWalk the same way: the menu's "moregames"
// button and the cross-sell window it opens; "hiddenbutton" walks
// kHiddenButtonWalk: a click where that button lies hidden; "playpause" walks
// kPlayPauseWalk: into the first place, and out through the pause;
// "playmenu" walks kPlayMenuWalk: the same with the HUD's "Menu" clicked
// instead of Escape, once to go on and once to leave;
// "continue" walks kContinueWalk: "Continue" into the first place and into
// the second, each recorded frame by frame as presented (a step's record).
// "runaway" and "runawayplay" walk kRunawayWalk and kRunawayPlayWalk:
// into the first place, where its event "runaway" (or the ones
// ZV_HARNESS_EVENT names, separated by commas, one after the other) is
// asked for (reported as "event <name> <ns>"), and for the second, on
// through the pause.
// "runawaycommands" walks kRunawayCommandWalk: a window-script command that
// never ends (the event "command") on the place, in its pause and on the
// menu, each followed by presses that must still be answered.
// "idlecpu" walks kIdleWalk with the frame cap on, as a player runs it: on
// the menu, on the pause over the first place and on the menu again after
// it, it lets the program idle (kIdleSettleSeconds, then the seconds
// ZV_HARNESS_IDLE_SECONDS names, 60 by default, and at least
// kIdleLeastFrames frames) and reports the CPU time of
// all its threads over that stretch and its resident memory at its end;
// after the menu's stretch, the window loses the focus for as long
// ("menuunfocused") and gets it back. "unfocused" does only the menu's two
// stretches, then quits.
// "addplayer" walks kAddPlayerWalk: the menu's greeting, "Play", a new
// player named, added and chosen, "Cancel" on the parchment, the greeting
// again, and "Quit"; "greeting" (kGreetingWalk) only reads the menu's
// greeting and quits.
// What it saw goes to the file ZV_HARNESS_REPORT names, one fact a line:
//   frame <width> <height>
//   rect <window name> <left> <top> <right> <bottom>   (back-buffer pixels)
//   particles <live count>   of the particle windows, in the frame written
//   click <x> <y>  or  escape  or  sigterm
//   quit <ns>             steady clock when that input went in
//   hover <x> <y>  (walk) the pointer rests on a slider's knob before a click
//   screen <file> <top modal name>   (walk) a screen reached and written
//   label <window name> <text>       (walk) a text shown on that screen
//   record <name> <index> <top modal> <play state> <pointer drawn> <ms>
//                         (walk) a frame of a recording, as presented; with
//                         ZV_HARNESS_FRAMES, also "<name>_<index>.ppm" there,
//                         a quarter of the screen's size each way
//   timeout <what>        (with "window <name> shown|hidden|missing" lines;
//                          the run ends with exit code 3)
//   tutorial answered at step <n>
//                         (walk) a tutorial pop-up that came before an event
//                         asked for was put away (it waits for its press)
//   usage <kB> <cpu ns> <held kB>
//                         (walk) before each event asked for, and at the
//                         step after the last: the process's peak resident
//                         memory so far, the CPU time of all its threads and
//                         what its allocator holds handed out (not what it
//                         keeps resident of the blocks given back)
//   first <ns>            steady clock at the end of the first frame's drawing
//   menu <ns>             the same for the first frame that shows the menu
//   idle <ns>             mean time of a menu frame, drawing to drawing
//   memory <frame> <kB>   (soak) resident memory after that many menu frames
//   idlecpu <name> <cpu ns> <wall ns> <kB> <frames>
//                         (idlecpu) the stretch of idling on a screen: the
//                         process's CPU time, the wall time, the resident
//                         memory at its end and the frames drawn
//   idlefill <name> <width> <height> <draws> <overdraw>
//                         (idlecpu) before that stretch, over its settling
//                         frames: the back buffer's size, the mean draw
//                         calls and pixels covered per frame over its pixels
//   sound heard|silent    after the click on "Quit", with SDL's disk driver:
//                         whether the click's samples reached the device
//   end <ns>              steady clock as the process ends, then
//   ended <facade> <window manager>   as the process ends: "gone" or "alive"
// With ZV_HARNESS_STALL_MS, the splash's first three frame moves each take
// that many milliseconds more, as on a loaded machine. The main script has
// the native function HarnessStall(ms), which returns after that many
// milliseconds: a native call that takes long, as a picture read from a
// busy disk.
// It calls into the program, which exports its symbols; it links nothing of
// the engine itself, so there is one engine in the process.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#ifdef ZV_SANITIZE
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/engine/EngineMain.h"
#include "core/engine/WindowProc.h"
#include "core/host/app/App.h"
#include "core/particles/TLuaParticleSystem.h"
#include "core/platform/TPlatform.h"
#include "core/platform/TPlatformData.h"
#include "core/platform/TPlatformHooks.h"
#include "core/script/lua/Lua.h"
#include "core/script/windows/TModalWindow.h"
#include "core/script/windows/TWindowManager.h"
#include "core/script/windows/TWindowScript.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/visuals/ParticleSystem.h"
#include "lib/visuals/ParticleSystemWindow.h"
#include "lib/widgets/CursorOverlay.h"
#include "lib/widgets/GameWindow.h"
#include "lib/widgets/SplashScreen.h"
#include "game/play/QLNGameplay.h"
#include "game/screens/QLNDialogWindow.h"
#include "game/screens/HelpScreen.h"
#include "game/screens/QLNMap.h"
#include "core/render/TSprite.h"

// The window script's "GetLabel" (core/script/windows/ButtonFunctions.h,
// whose Lua headers this library does without).
namespace VO50::ButtonFunctions {
str GetLabel(str name);
}
// The main script's text runner (lib/frame/LuaGlobals.h, the same).
namespace zvlib {
void RunMainScript(const char* text);
}

using namespace VO50;

namespace {

// Generous bounds: llvmpipe under the sanitizers draws a few frames a second.
constexpr int kMenuFrames = 1200;
constexpr int kQuitFrames = 1200;
// The back buffer before anything is drawn.
constexpr uint32_t kClearColour = 0xFF000000u;

constexpr int kIdleFrames = 1000;
constexpr int kSoakFrames = 2000;
constexpr int kSoakStep = 250;

enum class Stage { Splash, Waiting, Bare, Click, Clicked, Idle, Walk };

// One step of the walk: the screen to wait for (the top modal's name and
// its window, which must have opened: a game window open, a dialog
// unrolled, a map at the end of its journey), what to write and report,
// and the input that follows. The input is a click on the centre of a
// window of that screen or at a point, a text typed, Escape (""), or on a
// play screen the end of its story (finish).
struct WalkStep {
    const char* modal;
    const char* window;
    const char* file;  // the frame written, without ".ppm"; none when empty
    std::vector<const char*> rects;
    std::vector<const char*> labels;
    const char* click;  // a window to click, or nullptr
    const char* typed;  // characters to type after the click, or nullptr
    int clickX = -1;    // without a window: a point to click (screen pixels)
    int clickY = -1;
    // A slider whose knob, at its right end, the pointer rests on for a few
    // frames before the click, or nullptr.
    const char* hover = nullptr;
    // A play screen: its location is marked complete instead of an input.
    bool finish = false;
    // The name an idle stretch on this screen is reported under (idlecpu),
    // before the step's input; none when null.
    const char* idle = nullptr;
    // Every frame from this step's input until the next step's screen is
    // ready is reported under this name (and written, scaled down, when
    // ZV_HARNESS_FRAMES names a folder); none when null.
    const char* record = nullptr;
    // A play screen: the place's event of that name is asked for through
    // the main script (GameplayActivateEvent), instead of an input.
    const char* event = nullptr;
};

const std::vector<WalkStep> kWalk = {
    {"mainmenu",
     "menu",
     "menu",
     {"backdrop", "play", "credits", "options", "helpscreen", "changeplayer", "exit", "moregames"},
     {"welcome"},
     "options",
     nullptr},
    {"options",
     "optionsscreen",
     "options",
     {"panel", "sfxlevelslider", "sfxlevelsliderlabel", "musiclevelslider", "musiclevelsliderlabel",
      "fullscreentoggle", "back"},
     {"fullscreentoggle"},
     "back",
     nullptr,
     -1,
     -1,
     "sfxlevelslider"},
    {"mainmenu", "menu", "menu2", {}, {}, "helpscreen", nullptr},
    {"help", "helpwindow", "help", {"panel", "pageleft", "pageright", "back"}, {}, "pageright", nullptr},
    {"help", "helpwindow", "help2", {"pageleft", "pageright"}, {}, "back", nullptr},
    {"mainmenu", "menu", "", {}, {}, "credits", nullptr},
    {"credits", "creditsscroll", "credits", {"menu"}, {}, "menu", nullptr},
    {"mainmenu", "menu", "", {}, {}, "play", nullptr},
    {"players",
     "playersscreen",
     "players",
     {"panel", "button0", "newname", "newnamebox", "add", "back"},
     {},
     "newname",
     "%welcome%"},
    {"players", "playersscreen", "", {}, {}, "add", nullptr},
    {"players", "playersscreen", "added", {}, {}, "button0", nullptr},
    {"players",
     "playersscreen",
     "chosen",
     {"button0", "button1", "select", "delete", "back", "add"},
     {"button0"},
     "select",
     nullptr},
    {"journey",
     "scrolldialog",
     "journey",
     {"title", "text", "newgame", "cancel"},
     {"title"},
     "newgame",
     nullptr},
    // The first place, on the play screen: its scene under the HUD.
    {"location",
     "gp",
     "location",
     {"hud", "book", "magic_earth"},
     {},
     nullptr,
     nullptr,
     -1,
     -1,
     nullptr,
     true},
    // The map at the end of the journey to the second place: a click on it.
    {"map", "worldmap", "map", {"menu"}, {}, nullptr, nullptr, 330, 404},
    // The second place, on the play screen too, its story ended the same way.
    {"location",
     "gp",
     "location2",
     {"hud", "book", "magic_earth"},
     {},
     nullptr,
     nullptr,
     -1,
     -1,
     nullptr,
     true},
    // The map again, on to the third place, whose stand-in leads to the menu.
    {"map", "worldmap", "", {}, {}, nullptr, nullptr, 478, 506},
    {"location", "scrolldialog", "location3", {}, {"title"}, "tomenu", nullptr},
    {"mainmenu", "menu", "welcome", {"welcome", "changeplayer"}, {"welcome"}, nullptr, nullptr},
};

// With a cross-sell description installed: its button, its window, back.
const std::vector<WalkStep> kMoreGamesWalk = {
    {"mainmenu", "menu", "menu", {"options", "helpscreen", "exit", "moregames"}, {}, "moregames", nullptr},
    {"moregames",
     "xsell",
     "moregames",
     {"panel", "back"},
     {"descrip1", "descrip2", "centertext1"},
     "back",
     nullptr},
    {"mainmenu", "menu", "", {}, {}, nullptr, nullptr},
};

// Without a cross-sell description: a click on the empty ground at the
// menu's foot, left of the row, where the hidden "moregames" button lies;
// the menu stays (its frame is written after the click), then Escape.
const std::vector<WalkStep> kHiddenButtonWalk = {
    {"mainmenu", "menu", "", {}, {}, nullptr, nullptr, 60, 718},
    {"mainmenu", "menu", "menu", {"moregames"}, {}, nullptr, nullptr},
};

// From the menu's "Play" (the step given): a new player named in the
// field, added, chosen, and into a new game; then the rest.
std::vector<WalkStep> AsANewPlayer(const WalkStep& play, const std::vector<WalkStep>& rest) {
    std::vector<WalkStep> steps = {
        play,
        {"players", "playersscreen", "", {}, {}, "newname", "%welcome%"},
        {"players", "playersscreen", "", {}, {}, "add", nullptr},
        {"players", "playersscreen", "", {}, {}, "button0", nullptr},
        {"players", "playersscreen", "", {"select"}, {}, "select", nullptr},
        {"journey", "scrolldialog", "", {}, {}, "newgame", nullptr},
    };
    steps.insert(steps.end(), rest.begin(), rest.end());
    return steps;
}

// Into the first place as a new player, then Escape on the play screen:
// the pause's parchment, and "To the menu" from it.
const std::vector<WalkStep> kPlayPauseWalk = AsANewPlayer(
    {"mainmenu", "menu", "", {}, {}, "play", nullptr},
    {
        {"location", "gp", "play", {}, {}, nullptr, nullptr},
        {"playpause", "scrolldialog", "playpause", {"tomenu", "resume"}, {"title"}, "tomenu", nullptr},
        {"mainmenu", "menu", "back", {}, {"welcome"}, nullptr, nullptr},
    });

// The same by the mouse alone: the HUD's "Menu" button opens the pause,
// "Go on" takes the place up again, and "Menu" then "Main menu" leaves.
const std::vector<WalkStep> kPlayMenuWalk =
    AsANewPlayer({"mainmenu", "menu", "", {}, {}, "play", nullptr},
                 {
                     {"location", "gp", "playmenu", {"pause"}, {}, "pause", nullptr},
                     {"playpause", "scrolldialog", "menupause", {}, {"title"}, "resume", nullptr},
                     {"location", "gp", "", {}, {}, "pause", nullptr},
                     {"playpause", "scrolldialog", "", {}, {}, "tomenu", nullptr},
                     {"mainmenu", "menu", "back", {}, {"welcome"}, nullptr, nullptr},
                 });

// A player back at the menu goes on: into the first place, to the menu
// from its pause and "Continue"; then through the map into the second
// place, to the menu again and "Continue". Each "Continue", to the frame
// on which its place plays, is recorded frame by frame.
const std::vector<WalkStep> kContinueWalk = AsANewPlayer(
    {"mainmenu", "menu", "", {}, {}, "play", nullptr},
    {
        {"location", "gp", "", {}, {}, nullptr, nullptr},
        {"playpause", "scrolldialog", "", {}, {}, "tomenu", nullptr},
        {"mainmenu", "menu", "", {}, {}, "play", nullptr},
        {"journey",
         "scrolldialog",
         "",
         {},
         {},
         "continue",
         nullptr,
         -1,
         -1,
         nullptr,
         false,
         nullptr,
         "continue1"},
        {"location", "gp", "continue1", {}, {}, nullptr, nullptr, -1, -1, nullptr, true},
        {"map", "worldmap", "", {}, {}, nullptr, nullptr, 330, 404, nullptr, false, nullptr, "enter2"},
        {"location", "gp", "", {}, {}, nullptr, nullptr},
        {"playpause", "scrolldialog", "", {}, {}, "tomenu", nullptr},
        {"mainmenu", "menu", "", {}, {}, "play", nullptr, -1, -1, nullptr, false, nullptr, "journeyopen"},
        {"journey",
         "scrolldialog",
         "",
         {},
         {},
         "continue",
         nullptr,
         -1,
         -1,
         nullptr,
         false,
         nullptr,
         "continue2"},
        {"location", "gp", "continue2", {}, {}, nullptr, nullptr},
        {"playpause", "scrolldialog", "", {}, {}, "tomenu", nullptr},
        {"mainmenu", "menu", "", {}, {}, nullptr, nullptr},
    });

// A player added from the menu and chosen, the journey not begun: what a
// later start of the program greets. The greeting before and after.
const std::vector<WalkStep> kAddPlayerWalk = {
    {"mainmenu", "menu", "before", {}, {"welcome"}, "play", nullptr},
    {"players", "playersscreen", "", {}, {}, "newname", "%welcome%"},
    {"players", "playersscreen", "", {}, {}, "add", nullptr},
    {"players", "playersscreen", "", {}, {}, "button0", nullptr},
    {"players", "playersscreen", "", {"select"}, {}, "select", nullptr},
    {"journey", "scrolldialog", "", {}, {}, "cancel", nullptr},
    {"mainmenu", "menu", "after", {}, {"welcome"}, "exit", nullptr},
};
const std::vector<WalkStep> kGreetingWalk = {
    {"mainmenu", "menu", "greeting", {}, {"welcome"}, "exit", nullptr},
};

// A step that asks the screen's script for an event instead of an input.
WalkStep EventStep(const char* modal, const char* window, const char* file, const char* event) {
    WalkStep step{modal, window, file, {}, {}, nullptr, nullptr};
    step.event = event;
    return step;
}

// Into the first place as a new player, where the place's event "runaway"
// is asked for ("runaway": and nothing more, the test ends the program);
// with "runawayplay" the walk goes on once the event is over: Escape on the
// place, and "To the menu" from the pause.
const std::vector<WalkStep> kRunawayWalk = AsANewPlayer({"mainmenu", "menu", "", {}, {}, "play", nullptr},
                                                        {
                                                            EventStep("location", "gp", "play", "runaway"),
                                                        });
const std::vector<WalkStep> kRunawayPlayWalk = [] {
    std::vector<WalkStep> steps = kRunawayWalk;
    steps.push_back({"location", "gp", "afterrunaway", {}, {}, nullptr, nullptr});
    steps.push_back({"playpause", "scrolldialog", "playpause", {}, {}, "tomenu", nullptr});
    steps.push_back({"mainmenu", "menu", "back", {}, {}, nullptr, nullptr});
    return steps;
}();

// Escape on the place, the pause's "Resume", Escape again, the pause's
// "To the menu" and the menu's help, with a window-script command that
// never ends run by the front end (as Escape's pause is) on the place, in
// the pause and on the menu ("runawaycommands").
const std::vector<WalkStep> kRunawayCommandWalk =
    AsANewPlayer({"mainmenu", "menu", "", {}, {}, "play", nullptr},
                 {
                     EventStep("location", "gp", "play", "command"),
                     {"location", "gp", "afterplace", {}, {}, nullptr, nullptr},
                     EventStep("playpause", "scrolldialog", "pause", "command"),
                     {"playpause", "scrolldialog", "afterpause", {}, {}, "resume", nullptr},
                     {"location", "gp", "resumed", {}, {}, nullptr, nullptr},
                     {"playpause", "scrolldialog", "pauseagain", {}, {}, "tomenu", nullptr},
                     EventStep("mainmenu", "menu", "menu", "command"),
                     {"mainmenu", "menu", "aftermenu", {}, {}, "helpscreen", nullptr},
                     {"help", "helpwindow", "help", {}, {}, "back", nullptr},
                     {"mainmenu", "menu", "back", {}, {}, nullptr, nullptr},
                 });
// What the front end runs as a command that never ends.
const char kEndlessCommand[] = "local n = 0 while true do n = n + 1 end";

// The menu, the pause over the first place (Escape on its play screen) and
// the menu after "To the menu": an idle stretch on each.
const std::vector<WalkStep> kIdleWalk = AsANewPlayer(
    {"mainmenu", "menu", "", {}, {}, "play", nullptr, -1, -1, nullptr, false, "menu"},
    {
        {"location", "gp", "", {}, {}, nullptr, nullptr},
        {"playpause", "scrolldialog", "", {}, {}, "tomenu", nullptr, -1, -1, nullptr, false, "pause"},
        {"mainmenu", "menu", "", {}, {}, nullptr, nullptr, -1, -1, nullptr, false, "menuafter"},
    });
// The menu idles with the focus, then without it, and quits.
const std::vector<WalkStep> kUnfocusedWalk = {
    {"mainmenu", "menu", "", {}, {}, "exit", nullptr, -1, -1, nullptr, false, "menu"},
};
// Frames that settle a screen before its idle stretch is timed (pictures
// still arriving, fades).
constexpr double kIdleSettleSeconds = 3.0;
double gIdleSeconds = 60.0;
constexpr int kIdleLeastFrames = 10;
// The idle stretch under way: its name, and where it began (0: settling).
const char* gIdling = nullptr;
int64_t gIdlingSince = 0, gIdlingCpu = 0, gIdlingTimed = 0;
int gIdlingFrames = 0;
// What the settling frames drew (pixels are counted only then: counting
// costs the rasteriser, so the timed stretch goes without).
uint64_t gFillFrames = 0, gFillDraws = 0, gFillPixels = 0;
// After the menu's stretch the window loses the focus for as long, as when
// the player turns to another window ("menuunfocused"), and gets it back.
bool gUnfocused = false, gUnfocusDone = false;
int64_t gUnfocusSince = 0, gUnfocusCpu = 0;
int gUnfocusFrames = 0;
size_t gIdledStep = size_t(-1);

std::string gReport;
bool gEscape = false;
bool gSigterm = false;
bool gIdle = false;
bool gSoak = false;
bool gWalk = false;
const std::vector<WalkStep>* gSteps = &kWalk;
size_t gWalkStep = 0;
int gWalkShown = 0;
// Set by the drawing side for the next frame move: a click, a text, Escape.
// A hover goes first; the click then waits kHoverFrames frame moves.
constexpr int kHoverFrames = 3;
bool gSendHover = false;
int gHoverX = 0, gHoverY = 0;
int gClickWait = 0;
bool gSendClick = false;
bool gSendEscape = false;
std::string gSendText;
int64_t gIdleStart = 0;

// The recording under way (WalkStep::record): its name and frame count.
const char* gRecording = nullptr;
int gRecorded = 0;
int64_t gRecordStart = 0;

int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
// VmRSS of this process, 0 when it cannot be read.
long ResidentKb(const char* field = "VmRSS:") {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return 0;
}

// The bytes the allocator has handed out and not had back, kB.
long HeldKb() {
#ifdef ZV_SANITIZE
    return long(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    const struct mallinfo2 info = mallinfo2();
    return long((info.uordblks + info.hblkhd) / 1024);
#endif
}

// CPU time of every thread of the process, ns.
int64_t ProcessCpuNs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ns = [](const timeval& t) { return int64_t(t.tv_sec) * 1000000000 + int64_t(t.tv_usec) * 1000; };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

TPlatformData* gData = nullptr;
void (*gCreateWindowScript)(TPlatformData&) = nullptr;
bool (*gDraw)() = nullptr;
bool (*gUpdate)(float) = nullptr;
Stage gStage = Stage::Splash;
int gFrames = 0;
// When the current stage began, for TimedOut.
int64_t gStageStart = 0;
int gClickX = 0;
int gClickY = 0;

void Report(const std::string& line) {
    std::ofstream(gReport, std::ios::app) << line << "\n";
}

TWindow* Find(const char* name) {
    TWindowManager* manager = TWindowManager::Instance();
    TModalWindow* top = manager ? manager->GetTopModal() : nullptr;
    return top ? top->FindChild(name, -1) : nullptr;
}

TModalWindow* TopModal() {
    TWindowManager* manager = TWindowManager::Instance();
    return manager ? manager->GetTopModal() : nullptr;
}

// The window's rectangle in back-buffer pixels.
TRect OnScreen(TWindow* window) {
    TRect r = window->ScreenRect();
    const TDisplayOffset offset = gData->GetDisplayOffset();
    r.left += offset.x;
    r.right += offset.x;
    r.top += offset.y;
    r.bottom += offset.y;
    return r;
}

void WriteFrame(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height,
                const char* name = "frame.ppm") {
    const std::string::size_type slash = gReport.rfind('/');
    const std::string path =
        (slash == std::string::npos ? std::string() : gReport.substr(0, slash + 1)) + name;
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (uint32_t p : pixels) {
        const char rgb[3] = {char((p >> 16) & 0xFF), char((p >> 8) & 0xFF), char(p & 0xFF)};
        out.write(rgb, 3);
    }
}

// The frame written as "frame.ppm", to compare with the one without embers.
std::vector<uint32_t> gShownFrame;
int gEmberRetries = 0;

// Pixels of the shown frame brighter than the bare one (as the test counts).
int BrighterPixels(const std::vector<uint32_t>& bare) {
    if (bare.size() != gShownFrame.size()) return 0;
    auto sum = [](uint32_t p) { return int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF); };
    int brighter = 0;
    for (size_t i = 0; i < bare.size(); ++i)
        if (sum(gShownFrame[i]) > sum(bare[i]) + 24) ++brighter;
    return brighter;
}

// The keepers' auras on the menu's ring: their live particles together.
const char* const kAuras[] = {"greenman", "whitelady", "bluelord", "redlady", "goldenlord", "silverlady"};

int AuraParticles() {
    int n = 0;
    for (const char* name : kAuras)
        if (auto* aura = WindowCast<zvlib::ParticleSystemWindow>(Find(name))) {
            zvlib::ParticleSystem* wrapper = aura->GetParticleSystem();
            TLuaParticleSystem* system = wrapper ? wrapper->GetSystem().get() : nullptr;
            n += system ? system->GetParticleCount() : 0;
        }
    return n;
}

void ShowAuras(bool shown) {
    for (const char* name : kAuras)
        if (TWindow* aura = Find(name))
            aura->SetFlags(shown ? aura->GetFlags() | kWindowVisible
                                 : aura->GetFlags() & ~uint32_t(kWindowVisible));
}

// Looks at the frame just drawn. Once the backdrop and the button have
// been on screen for a few frames (their pictures load in the background),
// records the windows and the frame and asks for the click.
void Inspect() {
    static const char* const kNames[] = {"backdrop", "title", "exit"};
    static int shownFrames = 0;
    // The menu fades in: it counts once its window has opened.
    TModalWindow* top = TopModal();
    auto* menu = top ? WindowCast<zvlib::GameWindow>(top->FindChild("menu", -1)) : nullptr;
    if (!menu || menu->GetState() != zvlib::GameWindow::kOpen) return;
    TRect rects[3];
    for (int i = 0; i < 3; ++i) {
        TWindow* window = Find(kNames[i]);
        if (!window || !window->IsShownInTree()) return;
        rects[i] = OnScreen(window);
    }
    host::App* app = gData->GetApp();
    gpu::GpuDevice* device = app ? app->GetDevice() : nullptr;
    if (!device) return;
    std::vector<uint32_t> pixels;
    uint32_t width = 0, height = 0;
    if (gpu::Failed(device->ReadBackBuffer(pixels, width, height))) return;
    auto drawn = [&](const TRect& r) {
        const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
        const bool inside = x >= 0 && y >= 0 && uint32_t(x) < width && uint32_t(y) < height;
        return inside && pixels[size_t(y) * width + size_t(x)] != kClearColour;
    };
    if (!drawn(rects[0]) || !drawn(rects[2])) {
        shownFrames = 0;
        return;
    }
    if (++shownFrames < 3) return;
    // The auras run from their first heartbeat, which a loaded machine may
    // not have reached yet: wait for them too (a run that never gets there
    // gives up after kMenuFrames).
    if (!gIdle && AuraParticles() <= 60) return;

    Report("menu " + std::to_string(Now()));
    Report("frame " + std::to_string(width) + " " + std::to_string(height));
    for (int i = 0; i < 3; ++i)
        Report("rect " + std::string(kNames[i]) + " " + std::to_string(rects[i].left) + " " +
               std::to_string(rects[i].top) + " " + std::to_string(rects[i].right) + " " +
               std::to_string(rects[i].bottom));
    WriteFrame(pixels, width, height);
    gShownFrame = pixels;
    gClickX = (rects[2].left + rects[2].right) / 2;
    gClickY = (rects[2].top + rects[2].bottom) / 2;
    gStage = gIdle ? Stage::Idle : Stage::Click;
    gFrames = 0;
    gStageStart = Now();
    gIdleStart = Now();
    // The next frame without the particles, and with nothing else moving:
    // the library's heartbeat rests (as without the focus) until it is
    // written, so the ring and the sky's tint stay as they were.
    if (!gIdle) {
        Report("particles " + std::to_string(AuraParticles()));
        ShowAuras(false);
        zvlib::SetGameFocus(false);
        gStage = Stage::Bare;
    }
}

// A stage gives up after its frames and at least three minutes: on a
// loaded machine frames stay quick while pictures load slowly in the
// background. Only a run that hangs gets there.
bool TimedOut(int frames) {
    return gFrames >= frames && Now() - gStageStart >= int64_t(180) * 1000 * 1000 * 1000;
}

void GiveUp(const std::string& what);

bool ReadFrame(std::vector<uint32_t>& pixels, uint32_t& width, uint32_t& height) {
    host::App* app = gData->GetApp();
    gpu::GpuDevice* device = app ? app->GetDevice() : nullptr;
    return device && !gpu::Failed(device->ReadBackBuffer(pixels, width, height));
}

// The splash's phases in the order they come (the sound logo is due
// before the emblem forms).
int SplashOrder(int phase) {
    switch (phase) {
        case zvlib::SplashScreen::kSoundLogo:
            return 0;
        case zvlib::SplashScreen::kForming:
            return 1;
        case zvlib::SplashScreen::kFormed:
            return 2;
        default:
            return 3;
    }
}

// The splash: once the emblem is forming, a click skips the rest (the
// front-end walk waits until it has formed, and writes that frame to
// "splash.ppm"). A slow frame on a loaded machine can carry the splash past
// the phase waited for, or close it: what the harness waits for is what it
// can still see, so a splash further on, or the menu already up, lets the
// run go on (without the click, and, when the formed emblem was missed,
// with "screen splash missed" in the report).
void InspectSplash() {
    TModalWindow* top = TopModal();
    auto* splash = top ? WindowCast<zvlib::SplashScreen>(top->FindChild("splashscreen", -1)) : nullptr;
    const bool formedWanted = gSteps == &kWalk && gWalk;
    const int wanted =
        SplashOrder(formedWanted ? zvlib::SplashScreen::kFormed : zvlib::SplashScreen::kForming);
    bool click = false, written = false;
    if (splash) {
        const int phase = SplashOrder(splash->GetPhase());
        if (phase < wanted || (phase == wanted && splash->GetElapsed() < 200)) return;
        // Still skippable: forming or formed.
        click = phase <= SplashOrder(zvlib::SplashScreen::kFormed);
        written = !formedWanted || phase == wanted;
    } else if (!top || top->GetName() != str("mainmenu")) {
        return;  // between the two: nothing on top yet
    }
    if (gWalk) {
        if (written) {
            std::vector<uint32_t> pixels;
            uint32_t width = 0, height = 0;
            if (!ReadFrame(pixels, width, height)) return;
            WriteFrame(pixels, width, height, "splash.ppm");
            Report("screen splash " + std::string(top->GetName().CStr()));
        } else {
            Report("screen splash missed");
        }
    }
    if (click) {
        const TRect r = OnScreen(splash);
        gClickX = (r.left + r.right) / 2;
        gClickY = (r.top + r.bottom) / 2;
        gSendClick = true;
    }
    gStage = gWalk ? Stage::Walk : Stage::Waiting;
    gFrames = 0;
    gStageStart = Now();
}

// The game's pointer drawn over the screen (its overlay's name), or "-"
// when the game draws none.
std::string DrawnPointer() {
    TWindowManager* manager = TWindowManager::Instance();
    if (!manager) return "-";
    for (TWindow* w : WindowListSnapshot(manager->GetTopLevelWindows()))
        if (auto* overlays = WindowCast<zvlib::CursorOverlayController>(w)) {
            zvlib::CursorOverlay* current = overlays->active ? overlays->GetCurrent() : nullptr;
            return current ? current->GetName().CStr() : "-";
        }
    return "-";
}

// A frame of a recording: what is on top, the play screen's state, and
// the frame itself, scaled down by 4, when a folder is named for it.
void RecordFrame() {
    TModalWindow* top = TopModal();
    const std::string modal = top ? top->GetName().CStr() : "-";
    int state = -1;
    if (auto* play = WindowCast<velmora::QLNGameplay>(top ? top->FindChild("gp", -1) : nullptr))
        state = play->GetStateWord();
    const std::string cursor = DrawnPointer();
    std::vector<uint32_t> pixels;
    uint32_t width = 0, height = 0;
    if (!ReadFrame(pixels, width, height)) return;
    const int index = gRecorded++;
    if (index == 0) gRecordStart = Now();
    Report("record " + std::string(gRecording) + " " + std::to_string(index) + " " + modal + " " +
           std::to_string(state) + " " + cursor + " " + std::to_string((Now() - gRecordStart) / 1000000));
    if (const char* folder = std::getenv("ZV_HARNESS_FRAMES")) {
        std::vector<uint32_t> small;
        for (uint32_t y = 0; y < height; y += 4)
            for (uint32_t x = 0; x < width; x += 4) small.push_back(pixels[size_t(y) * width + x]);
        char name[256];
        std::snprintf(name, sizeof name, "%s/%s_%03d.ppm", folder, gRecording, index);
        std::ofstream out(name, std::ios::binary);
        out << "P6\n" << width / 4 << " " << height / 4 << "\n255\n";
        for (uint32_t p : small) {
            const char rgb[3] = {char((p >> 16) & 0xFF), char((p >> 8) & 0xFF), char(p & 0xFF)};
            out.write(rgb, 3);
        }
    }
}

// The tutorials seen already (through the program's own record); one
// showing is put away with the developer skip, so that play goes on.
void PutTutorialsAway(velmora::QLNGameplay& play) {
    for (const char* name :
         {"tutorial_portal", "tutorial_openjournal", "tutorial_item", "tutorial_hint", "tutorial_hintselect",
          "tutorial_itemtwo", "tutorial_inventory", "tutorial_solve", "tutorial_chargemagic",
          "tutorial_pickupmagic", "tutorial_usemagic"})
        play.MarkTutorialShown(name);
    if (play.GetStateWord() == 3) play.HideTutorialAndWait();
}

// One step of the walk: waits until the step's screen is on top and its
// window has been open for a few frames, then writes and reports it and
// asks for the step's input.
void InspectWalk() {
    if (gWalkStep >= gSteps->size()) return;
    const WalkStep& step = (*gSteps)[gWalkStep];
    TModalWindow* top = TopModal();
    TWindow* found = top ? top->FindChild(step.window, -1) : nullptr;
    bool ready = false;
    if (auto* dialog = WindowCast<velmora::QLNDialogWindow>(found))
        ready = dialog->GetDialogState() == velmora::QLNDialogWindow::kIdle;
    else if (auto* window = WindowCast<zvlib::GameWindow>(found))
        ready = window->GetState() == zvlib::GameWindow::kOpen;
    else
        ready = found != nullptr;  // a plain window: there at once
    // A play screen once its first scene is on and the play has begun:
    // whatever it shows then (a line, a tutorial a slow frame let come
    // already), it is no longer in its transition.
    if (auto* play = WindowCast<velmora::QLNGameplay>(found)) {
        const int state = play->GetStateWord();
        ready = ready && play->IsInitialised() && state != zvlib::Gameplay::kStart &&
                state != zvlib::Gameplay::kTransition && state != zvlib::Gameplay::kLoading &&
                state != zvlib::Gameplay::kFadingIn;
        // An event asked for runs once the place plays: the walk goes on
        // after it has run, so that the next one asked for does not take
        // its place.
        ready = ready && play->GetPendingEvent().IsEmpty();
        // A tutorial pop-up (state 3) waits for its press, and an event
        // asked for waits behind it. How far the place's opening has got
        // by the time the events are asked for depends on the machine's
        // speed, and a pop-up may come in the frames between two events:
        // the walk answers what shows, then goes on once the place plays.
        if (step.event && state == 3) {
            Report("tutorial answered at step " + std::to_string(gWalkStep));
            PutTutorialsAway(*play);
            gWalkShown = 0;
            return;
        }
    }
    // The map once the place reached is lit and the motes that light it up
    // have gone (they fall on the markers the test reads, differently from
    // run to run); help once its page is in.
    if (auto* map = WindowCast<velmora::QLNMap>(found)) {
        zvlib::ParticleSystem* highlight = map->GetHighlight();
        TLuaParticleSystem* motes = highlight ? highlight->GetSystem().get() : nullptr;
        ready = ready && map->GetFlyStage() >= 4 && map->GetCurrentLocation() >= 2 &&
                map->GetLocation(map->GetCurrentLocation() - 1).filled->spec.alpha >= 1.0f &&
                (!motes || motes->GetParticleCount() == 0);
    }
    if (auto* help = WindowCast<velmora::HelpScreen>(found))
        ready = ready && help->GetPageAlpha() >= 1.0f && !help->IsTurning();
    if (!top || !ready || top->GetName() != str(step.modal)) {
        gWalkShown = 0;
        return;
    }
    if (++gWalkShown < 4) return;
    if (step.idle && !gIdling && gIdledStep != gWalkStep) {
        // Settles first, then timed; the step's input follows once done.
        gIdling = step.idle;
        gIdlingSince = Now();
        gIdlingTimed = 0;
        return;
    }
    if (gIdling) {
        const int64_t now = Now();
        host::App* app = gData->GetApp();
        gpu::GpuDevice* device = app ? app->GetDevice() : nullptr;
        if (!gIdlingTimed) {
            if (device) {
                const gpu::FrameStats stats = device->GetFrameStats();
                if (stats.pixelsCounted) {
                    ++gFillFrames;
                    gFillDraws += stats.draws;
                    gFillPixels += stats.pixels;
                }
            }
            if (now - gIdlingSince < int64_t(kIdleSettleSeconds * 1e9)) {
                if (device) device->SetPixelCounting(true);
                return;
            }
            if (device) device->SetPixelCounting(false);
            uint32_t width = 0, height = 0;
            if (device) device->GetBackBufferSize(width, height);
            if (gFillFrames && width && height)
                Report("idlefill " + std::string(gIdling) + " " + std::to_string(width) + " " +
                       std::to_string(height) + " " + std::to_string(double(gFillDraws) / gFillFrames) + " " +
                       std::to_string(double(gFillPixels) / gFillFrames / (double(width) * height)));
            gFillFrames = gFillDraws = gFillPixels = 0;
            gIdlingTimed = now;
            gIdlingCpu = ProcessCpuNs();
            gIdlingFrames = 0;
            return;
        }
        ++gIdlingFrames;
        // A loaded machine draws few frames a second: the stretch lasts until
        // it has its seconds and a few frames besides.
        if (now - gIdlingTimed < int64_t(gIdleSeconds * 1e9) || gIdlingFrames < kIdleLeastFrames) return;
        Report("idlecpu " + std::string(gIdling) + " " + std::to_string(ProcessCpuNs() - gIdlingCpu) + " " +
               std::to_string(now - gIdlingTimed) + " " + std::to_string(ResidentKb()) + " " +
               std::to_string(gIdlingFrames));
        const std::string stretch = gIdling;
        gIdling = nullptr;
        gStageStart = now;
        if (stretch == "menu" && !gUnfocusDone) {
            // The walk goes on once the focus is back (UpdateUnfocused).
            gUnfocusDone = gUnfocused = true;
            gIdledStep = gWalkStep;  // its input follows once the focus is back
            gUnfocusSince = now;
            gUnfocusCpu = ProcessCpuNs();
            gUnfocusFrames = 0;
            SetActive(*gData, false);
            return;
        }
    }
    gWalkShown = 0;
    gRecording = nullptr;
    if (*step.file) {
        std::vector<uint32_t> pixels;
        uint32_t width = 0, height = 0;
        if (!ReadFrame(pixels, width, height)) return;
        WriteFrame(pixels, width, height, (std::string(step.file) + ".ppm").c_str());
        Report("screen " + std::string(step.file) + " " + step.modal);
    }
    for (const char* name : step.rects)
        if (TWindow* w = top->FindChild(name, -1)) {
            const TRect r = OnScreen(w);
            Report("rect " + std::string(name) + " " + std::to_string(r.left) + " " + std::to_string(r.top) +
                   " " + std::to_string(r.right) + " " + std::to_string(r.bottom));
        }
    // The script's own reading: the program's classes, not this library's
    // copies of their inline parts.
    for (const char* name : step.labels)
        Report("label " + std::string(name) + " " + ButtonFunctions::GetLabel(name).CStr());
    // Around the events asked for: what each took.
    static bool afterEvent = false;
    if (step.event || afterEvent)
        Report("usage " + std::to_string(ResidentKb("VmHWM:")) + " " + std::to_string(ProcessCpuNs()) + " " +
               std::to_string(HeldKb()));
    afterEvent = step.event != nullptr;
    if (step.finish) {
        // The play screen ends the place once its conversation is over; the
        // script then goes on to the map.
        auto* play = WindowCast<velmora::QLNGameplay>(found);
        if (!play) return GiveUp(std::string("walk finish ") + step.window);
        PutTutorialsAway(*play);
        play->CompleteLocation();
    } else if (step.event) {
        Report(std::string("event ") + step.event + " " + std::to_string(Now()));
        if (std::string(step.event) == "command")
            zvlib::RunMainScript(kEndlessCommand);
        else
            zvlib::RunMainScript(("GameplayActivateEvent('" + std::string(step.event) + "')").c_str());
    } else if (step.click) {
        TWindow* target = top->FindChild(step.click, -1);
        if (!target) return GiveUp(std::string("walk ") + step.click);
        const TRect r = OnScreen(target);
        gClickX = (r.left + r.right) / 2;
        gClickY = (r.top + r.bottom) / 2;
        gSendClick = true;
        if (step.hover) {
            TWindow* slider = top->FindChild(step.hover, -1);
            if (!slider) return GiveUp(std::string("walk hover ") + step.hover);
            const TRect k = OnScreen(slider);
            gHoverX = k.right - (k.bottom - k.top) / 2;
            gHoverY = (k.top + k.bottom) / 2;
            gSendHover = true;
            gClickWait = kHoverFrames;
        }
    } else if (step.clickX >= 0) {
        const TDisplayOffset offset = gData->GetDisplayOffset();
        gClickX = step.clickX + offset.x;
        gClickY = step.clickY + offset.y;
        gSendClick = true;
    } else {
        gSendEscape = true;
    }
    if (step.typed) gSendText = step.typed;
    if (step.record) {
        gRecording = step.record;
        gRecorded = 0;
    }
    ++gWalkStep;
    gFrames = 0;
    gStageStart = Now();
}

// Leaves the frame drawn without the particles, then shows them again.
void WriteBareFrame() {
    host::App* app = gData->GetApp();
    gpu::GpuDevice* device = app ? app->GetDevice() : nullptr;
    std::vector<uint32_t> pixels;
    uint32_t width = 0, height = 0;
    const bool read = device && !gpu::Failed(device->ReadBackBuffer(pixels, width, height));
    if (read) WriteFrame(pixels, width, height, "bare.ppm");
    ShowAuras(true);
    zvlib::SetGameFocus(true);
    // On a loaded machine the auras may still be fading in: look again a
    // little later (a bounded number of times; the test then judges what it
    // got).
    if (read && BrighterPixels(pixels) <= 400 && ++gEmberRetries < 200) {
        gStage = Stage::Waiting;
        return;
    }
    gStage = Stage::Click;
}

void Send(int32_t type, int x, int y, int32_t code = 0) {
    host::HostEvent event;
    event.event.type = type;
    event.event.code = code;
    event.event.x = x;
    event.event.y = y;
    WindowProc(*gData, event);
}

// The file SDL's disk driver writes the device's output to, or empty.
std::string DeviceFile() {
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    const char* file = std::getenv("SDL_DISKAUDIOFILE");
    return driver && file && std::string(driver) == "disk" ? file : "";
}

std::streamoff FileSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return in ? std::streamoff(in.tellg()) : 0;
}

// The game ends a sound by its own clock once the sound's length has passed,
// and quits soon after the click on "Quit": on a loaded machine that can be
// before the sound thread and the device have taken the click at all. The
// test reads the click's samples back, so the game waits here, before its
// next frame, until the device has written a sound after from (a byte
// offset in its file). Bounded, so that a click that never plays shows in
// the report instead of hanging the run.
void WaitForSoundOnDevice(const std::string& path, std::streamoff from) {
    const int64_t deadline = Now() + int64_t(180) * 1000 * 1000 * 1000;
    std::streamoff offset = from - from % 2;
    while (Now() < deadline) {
        std::ifstream in(path, std::ios::binary);
        in.seekg(offset);
        int16_t sample = 0;
        while (in.read(reinterpret_cast<char*>(&sample), sizeof sample)) {
            offset += sizeof sample;
            if (sample != 0) return Report("sound heard");
        }
        // The device writes a period at a time, every few milliseconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Report("sound silent");
}

// Ends the run, leaving what was on screen for the test's message.
void GiveUp(const std::string& what) {
    static bool gaveUp = false;
    if (gaveUp) return;
    gaveUp = true;
    Report("timeout " + what);
    if (TModalWindow* top = TopModal()) {
        Report("top " + std::string(top->GetName().CStr()));
        for (const char* name :
             {"menu", "optionsscreen", "playersscreen", "helpwindow", "creditsscroll", "worldmap"})
            if (TWindow* w = top->FindChild(name, -1)) {
                auto* game = WindowCast<zvlib::GameWindow>(w);
                Report(std::string("game window ") + name + " " + w->GetClassName() + " state " +
                       std::to_string(game ? game->GetState() : -1));
            }
    }
    for (const char* name : {"backdrop", "title", "exit"}) {
        TWindow* window = Find(name);
        Report(std::string("window ") + name +
               (!window                   ? " missing"
                : window->IsShownInTree() ? " shown"
                                          : " hidden"));
    }
    host::App* app = gData->GetApp();
    std::vector<uint32_t> pixels;
    uint32_t width = 0, height = 0;
    if (app && app->GetDevice() && !gpu::Failed(app->GetDevice()->ReadBackBuffer(pixels, width, height)))
        WriteFrame(pixels, width, height);
    gData->PostQuitMessage(3);
}

// The stretch without the focus: frames are counted as they are drawn, the
// time as the frames move (nothing else runs while no frame is drawn).
void UpdateUnfocused() {
    if (!gUnfocused) return;
    const int64_t now = Now();
    if (now - gUnfocusSince < int64_t(gIdleSeconds * 1e9)) return;
    Report("idlecpu menuunfocused " + std::to_string(ProcessCpuNs() - gUnfocusCpu) + " " +
           std::to_string(now - gUnfocusSince) + " " + std::to_string(ResidentKb()) + " " +
           std::to_string(gUnfocusFrames));
    gUnfocused = false;
    gStageStart = now;
    SetActive(*gData, true);
}

bool HarnessDraw() {
    const bool result = gDraw ? gDraw() : false;
    ++gFrames;
    if (gUnfocused) {
        ++gUnfocusFrames;
        return result;
    }
    static bool first = true;
    if (first) {
        Report("first " + std::to_string(Now()));
        gStageStart = Now();
    }
    first = false;
    if (gStage == Stage::Idle && gSoak) {
        if (gFrames % kSoakStep == 0)
            Report("memory " + std::to_string(gFrames) + " " + std::to_string(ResidentKb()));
        if (gFrames == kSoakFrames) gData->PostQuitMessage(0);
    } else if (gStage == Stage::Idle) {
        if (gFrames == kIdleFrames) {
            Report("idle " + std::to_string((Now() - gIdleStart) / kIdleFrames));
            gData->PostQuitMessage(0);
        }
    } else if (gStage == Stage::Bare) {
        WriteBareFrame();
    } else if (gStage == Stage::Splash) {
        InspectSplash();
        if (gStage == Stage::Splash && TimedOut(kMenuFrames)) GiveUp("splash");
    } else if (gStage == Stage::Walk) {
        InspectWalk();
        if (gIdling) gStageStart = Now();  // an idle stretch is no wait
        if (gWalkStep < gSteps->size() && TimedOut(kMenuFrames))
            GiveUp("walk step " + std::to_string(gWalkStep));
        if (gWalkStep == gSteps->size() && TimedOut(kQuitFrames)) GiveUp("quit");
    } else if (gStage == Stage::Waiting) {
        Inspect();
        if (gStage == Stage::Waiting && TimedOut(kMenuFrames)) GiveUp("menu");
    } else if (gStage == Stage::Clicked && TimedOut(kQuitFrames)) {
        GiveUp("quit");
    }
    return result;
}

// Input arrives between frames, never inside one: the click goes in after
// the frame move, as the window system's events would.
// ZV_HARNESS_STALL_MS: the first frames of the splash each take that long
// more, as on a loaded machine, so that the splash runs past its phases
// between two frames.
int gStallMs = 0;
int gStalls = 0;

bool HarnessUpdate(float elapsed) {
    TModalWindow* top = gStallMs > 0 && gStage == Stage::Splash && gStalls < 3 ? TopModal() : nullptr;
    auto* splash = top ? WindowCast<zvlib::SplashScreen>(top->FindChild("splashscreen", -1)) : nullptr;
    if (splash && splash->GetPhase() != zvlib::SplashScreen::kFadingOut &&
        splash->GetPhase() != zvlib::SplashScreen::kSoundLogo) {
        ++gStalls;
        std::this_thread::sleep_for(std::chrono::milliseconds(gStallMs));
    }
    // The frame as presented: read between frames, the device has drawn
    // everything it kept for the window.
    if (gRecording && gStage == Stage::Walk) RecordFrame();
    const bool result = gUpdate ? gUpdate(elapsed) : false;
    UpdateUnfocused();
    if (gSendHover) {
        gSendHover = false;
        Report("hover " + std::to_string(gHoverX) + " " + std::to_string(gHoverY));
        Send(host::EventType::MouseMove, gHoverX, gHoverY);
    }
    if (gClickWait > 0) {
        --gClickWait;
    } else if (gSendClick) {
        gSendClick = false;
        Report("click " + std::to_string(gClickX) + " " + std::to_string(gClickY));
        Send(host::EventType::MouseMove, gClickX, gClickY);
        Send(host::EventType::MouseDown, gClickX, gClickY);
        Send(host::EventType::MouseUp, gClickX, gClickY);
    }
    for (char c : gSendText) Send(host::EventType::Character, 0, 0, int32_t(uint8_t(c)));
    gSendText.clear();
    if (gSendEscape) {
        gSendEscape = false;
        Report("escape");
        Send(host::EventType::KeyDown, 0, 0, host::KeyCode::Escape);
        Send(host::EventType::Character, 0, 0, 27);
        Send(host::EventType::KeyUp, 0, 0, host::KeyCode::Escape);
    }
    if (gStage == Stage::Click && gEscape) {
        Report("escape");
        Send(host::EventType::KeyDown, 0, 0, host::KeyCode::Escape);
        Send(host::EventType::Character, 0, 0, 27);
        Send(host::EventType::KeyUp, 0, 0, host::KeyCode::Escape);
    } else if (gStage == Stage::Click && gSigterm) {
        // As a desktop's log-out or a kill ends the program.
        Report("sigterm");
        kill(getpid(), SIGTERM);
    } else if (gStage == Stage::Click) {
        Report("click " + std::to_string(gClickX) + " " + std::to_string(gClickY));
        const std::string device = DeviceFile();
        const std::streamoff before = device.empty() ? 0 : FileSize(device);
        Send(host::EventType::MouseMove, gClickX, gClickY);
        Send(host::EventType::MouseDown, gClickX, gClickY);
        Send(host::EventType::MouseUp, gClickX, gClickY);
        if (!device.empty()) WaitForSoundOnDevice(device, before);
    }
    if (gStage == Stage::Click) {
        Report("quit " + std::to_string(Now()));
        gStage = Stage::Clicked;
        gFrames = 0;
        gStageStart = Now();
    }
    return result;
}

// The engine's shutdown is over once the program's main has returned.
struct EndOfRun {
    ~EndOfRun() {
        if (gReport.empty()) return;
        Report("end " + std::to_string(Now()));
        Report(std::string("ended ") + (TPlatform::Instance() ? "alive" : "gone") + " " +
               (TWindowManager::Instance() ? "alive" : "gone"));
    }
} gEndOfRun;

int HarnessStall(lua_State* L) {
    const double ms = luaL_optnumber(L, 1, 0);
    if (ms > 0) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
    return 0;
}

// The platform data exists and holds the game's callbacks by now.
void CreateWindowScript(TPlatformData& data) {
    if (gCreateWindowScript) gCreateWindowScript(data);
    TWindowManager* manager = TWindowManager::Instance();
    if (TWindowScript* script = manager ? manager->GetScript() : nullptr)
        if (lua_State* L = script->GetOwnState()) lua_register(L, "HarnessStall", &HarnessStall);
    gData = &data;
    TGameCallbacks& callbacks = data.GetCallbacks();
    gDraw = callbacks.draw;
    gUpdate = callbacks.update;
    // The idle figure is a menu frame's own cost, not the frame cap's pace.
    if (gIdle)
        if (host::App* app = data.GetApp()) app->SetFrameCap(false);
    callbacks.draw = &HarnessDraw;
    callbacks.update = &HarnessUpdate;
}

void AdjustHooks(TPlatformHooks& hooks) {
    gCreateWindowScript = hooks.createWindowScript;
    hooks.createWindowScript = &CreateWindowScript;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int TestHook(char** commandLine) {
    (void)commandLine;
    const char* report = std::getenv("ZV_HARNESS_REPORT");
    if (!report || !*report) return 0;
    gReport = report;
    const char* action = std::getenv("ZV_HARNESS_ACTION");
    gEscape = action && std::string(action) == "escape";
    gSigterm = action && std::string(action) == "sigterm";
    gSoak = action && std::string(action) == "soak";
    gIdle = gSoak || (action && std::string(action) == "idle");
    gWalk = action && (std::string(action) == "walk" || std::string(action) == "moregames");
    if (action && std::string(action) == "moregames") gSteps = &kMoreGamesWalk;
    if (action && std::string(action) == "hiddenbutton") {
        gWalk = true;
        gSteps = &kHiddenButtonWalk;
    }
    if (action && std::string(action) == "playpause") {
        gWalk = true;
        gSteps = &kPlayPauseWalk;
    }
    if (action && std::string(action) == "playmenu") {
        gWalk = true;
        gSteps = &kPlayMenuWalk;
    }
    if (action && std::string(action) == "continue") {
        gWalk = true;
        gSteps = &kContinueWalk;
    }
    if (action && (std::string(action) == "runaway" || std::string(action) == "runawayplay")) {
        gWalk = true;
        static std::vector<WalkStep> steps;
        static std::vector<std::string> events;
        const char* named = std::getenv("ZV_HARNESS_EVENT");
        std::stringstream list(named && *named ? named : "runaway");
        for (std::string name; std::getline(list, name, ',');) events.push_back(name);
        for (const WalkStep& step : std::string(action) == "runaway" ? kRunawayWalk : kRunawayPlayWalk) {
            if (!step.event) {
                steps.push_back(step);
                continue;
            }
            for (const std::string& event : events) {
                steps.push_back(step);
                steps.back().event = event.c_str();
                // The screen is written once, before the first.
                if (&event != &events.front()) steps.back().file = "";
            }
        }
        gSteps = &steps;
    }
    if (action && std::string(action) == "runawaycommands") {
        gWalk = true;
        gSteps = &kRunawayCommandWalk;
    }
    if (action && std::string(action) == "unfocused") {
        gWalk = true;
        gSteps = &kUnfocusedWalk;
        if (const char* seconds = std::getenv("ZV_HARNESS_IDLE_SECONDS"))
            if (std::atof(seconds) > 0) gIdleSeconds = std::atof(seconds);
    }
    if (action && std::string(action) == "addplayer") {
        gWalk = true;
        gSteps = &kAddPlayerWalk;
    }
    if (action && std::string(action) == "greeting") {
        gWalk = true;
        gSteps = &kGreetingWalk;
    }
    if (action && std::string(action) == "idlecpu") {
        gWalk = true;
        gSteps = &kIdleWalk;
        if (const char* seconds = std::getenv("ZV_HARNESS_IDLE_SECONDS"))
            if (std::atof(seconds) > 0) gIdleSeconds = std::atof(seconds);
    }
    if (const char* stall = std::getenv("ZV_HARNESS_STALL_MS")) gStallMs = std::atoi(stall);
    TEngineEnvironment environment;
    environment.adjustHooks = &AdjustHooks;
    SetEngineEnvironment(environment);
    return 1;
}
