// Test harness for the saved-place runs: loaded by the program's entry when
// ZV_HARNESS names it, it plays the program as a player does, with clicks
// and keys sent through the window procedure between frames, each step
// waiting for what the player would see.
//
// ZV_HARNESS_ACTION:
//   "<state>:<end>"  a new player: the menu, "Play", a name, a new journey,
//                    then the first place by clicks (the tutorials skipped
//                    with their own button) until it is in <state>:
//                      cavern   in play in the crystal cavern
//                      cavernidle  the same, then 600 frames more, nothing
//                               taken
//                      whole    in play in the cavern, both halves taken, the
//                               spire-whole line read, 800 frames more
//                      chamber  in play in the inner chamber, both halves of
//                               the spire in the strip
//                      infobox  then the plinth clicked without the spire:
//                               its info box open
//                      journal  then the journal open (the HUD's book)
//                      dialog   then the spire set on the plinth, the
//                               spirit's words in the info box answered:
//                               her magic dialog open
//                      flight   then its OK pressed: the magic on its way
//                               to its gem
//                      gift     then the magic revealed on its gem
//                      board    then the board the journal opens on, at
//                               rest, turned toward its solution until one
//                               turn is left (each turn drawn and at rest),
//                               then 300 frames more; reported as
//                               "board <cells> drawn=<turns>" before the end
//                      drain    then that last turn too: the solved board
//                               drains as the end comes
//                    and there it ends as <end> says: "sigterm" (as a
//                    window close or a log-out), "sigkill", or "menu"
//                    (Escape, "To the menu", then "Play" and "Continue",
//                    and what comes back is reported as below); or with
//                    "event=<name>" the place's event of that name is asked
//                    for (reported as "event <name>"), and the run is left
//                    to the test.
//   "continue"       the menu, "Play", "Continue": what comes back.
//   "restored"       the same, and the program quits once it is reported.
//   "board"          the same; then the star pressed and the board awaited
//                    at rest: "board <cells> drawn=<turns>", "grew <n>"
//                    (tiles that grew in, as on a board newly dealt) and
//                    "tutorial <n>" (frames its tutorial showed); then it is
//                    solved by clicks, "charged" once the earth is, and the
//                    program quits.
//   "sweep:<folder>" a new player plays the first place by clicks as its
//                    tutorials ask (the first half, the hint's lesson, then
//                    "Skip tutorials" while the hint shows the tip, the tip,
//                    the spire on its plinth, the gift, the earth charged
//                    on the journal's board); each time a commit reaches
//                    the preferences database, the database as committed
//                    is copied to "<folder>/<n>.dat" with a line
//                    "<n> frame=<frame> step=<step> <facts>" in
//                    "<folder>/index.txt" (n from 0); at the end SIGKILL.
//   "shortsweep:<folder>"  the same up to the spire made whole, a moment
//                    more, then SIGKILL.
//   "check"          the menu, "Play", "Continue" (a new journey when there
//                    is nothing to continue); once the place has settled:
//                    "came back <facts>", "agree" or "disagree <what>",
//                    then the next step played by clicks, "next <step>",
//                    and the program quits.
// What comes back, once the place has settled (in play and quiet, or the
// magic dialog open again), is reported; an open dialog is then answered
// with OK and the gift awaited; then the program quits.
// The report, one fact a line, appended as it happens:
//   step <name>              a step of the walk began
//   reached <state> <facts>  the state is reached; the end follows
//   restored <facts>         what came back (" box=1": an info box open)
//   gift taken               the magic came from the dialog after a restore
//   board <cells> drawn=<t>  the board: its saved cells in hex, and each
//                            tile's drawn quarter turns, column by column
//   swept <n> <facts>        the sweep's walk is done, n copies made; the
//                            kill follows
//   timeout <what>           a wait that never ended (the run ends, code 3)
// where <facts> are "scene=<name> parts=<found halves> strip=<names>
// plinth=<0|1> owned=<magic bits> dialog=<0|1>" (and for the sweep and the
// check " tutorial=<pop-up shown or -> charged=<charged magic bits>").
// The main script's text runner (lib/frame/LuaGlobals.h, whose Lua headers
// this library does without).
namespace zvlib {
void RunMainScript(const char* text);
}

// The player's record read through the program's own single instance: its
// pointer, a template's inline variable, binds to the program's copy only
// when it is not hidden in this library.
#pragma GCC visibility push(default)
#include "lib/frame/Singleton.h"
#include "game/base/QLNPlayerData.h"
#pragma GCC visibility pop

#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/engine/EngineMain.h"
#include "core/foundation/FileNames.h"
#include "core/engine/WindowProc.h"
#include "core/host/app/App.h"
#include "core/platform/TPlatform.h"
#include "core/platform/TPlatformData.h"
#include "core/platform/TPlatformHooks.h"
#include "core/render/TDrawSpec.h"
#include "core/script/windows/TModalWindow.h"
#include "core/script/windows/TWindowManager.h"
#include "game/play/MagicDialog.h"
#include "game/play/QLNConversationController.h"
#include "game/journal/GameplayJournal.h"
#include "game/journal/JournalMagicTab.h"
#include "game/magic/JournalMagicColor.h"
#include "game/play/GameplayHint.h"
#include "game/play/QLNGameplay.h"
#include "game/play/QLNGameplayHud.h"
#include "game/screens/QLNDialogWindow.h"
#include "game/screens/QLNGameplayTutorialController.h"
#include "lib/adventure/Conversation.h"
#include "lib/adventure/ConversationBox.h"
#include "lib/adventure/ConversationController.h"
#include "lib/adventure/ConversationDialog.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayHud.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayItem.h"
#include "lib/adventure/GameplayLayer.h"
#include "lib/adventure/GameplayScene.h"
#include "lib/widgets/GameWindow.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/SplashScreen.h"
#include "tests/game/play/BoardSeen.h"
#include "tests/game/play/BoardSolver.h"

using namespace VO50;

namespace {

using velmora::QLNGameplay;
using zvlib::ConversationController;
using zvlib::Gameplay;

std::string gReport;
TPlatformData* gData = nullptr;
void (*gCreateWindowScript)(TPlatformData&) = nullptr;
bool (*gDraw)() = nullptr;
bool (*gUpdate)(float) = nullptr;

int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Report(const std::string& line) {
    std::ofstream(gReport, std::ios::app) << line << "\n";
}

// --- input, sent between frames as the window system's events arrive --------

struct Input {
    int32_t type;
    int x, y;
    int32_t code;
    int wait;  // frame moves to let pass before it goes in
};
std::deque<Input> gInput;

void Send(const Input& in) {
    host::HostEvent event;
    event.event.type = in.type;
    event.event.code = in.code;
    event.event.x = in.x;
    event.event.y = in.y;
    WindowProc(*gData, event);
}

// A click as a player makes it on the play screen: the pointer comes to
// rest there for a few frames (a rollover needs them), then the press and
// its release a frame apart. Logical 1024 x 768 points.
void Click(int x, int y) {
    const TDisplayOffset offset = gData->GetDisplayOffset();
    x += offset.x;
    y += offset.y;
    gInput.push_back({host::EventType::MouseMove, x, y, 0, 0});
    gInput.push_back({host::EventType::MouseDown, x, y, 0, 4});
    gInput.push_back({host::EventType::MouseUp, x, y, 0, 1});
}

void Key(int32_t key, int32_t character) {
    gInput.push_back({host::EventType::KeyDown, 0, 0, key, 0});
    gInput.push_back({host::EventType::Character, 0, 0, character, 0});
    gInput.push_back({host::EventType::KeyUp, 0, 0, key, 0});
}

void Type(const char* text) {
    for (const char* c = text; *c; ++c)
        gInput.push_back({host::EventType::Character, 0, 0, int32_t(uint8_t(*c)), 0});
}

// --- what the player sees ------------------------------------------------------

TModalWindow* TopModal() {
    TWindowManager* manager = TWindowManager::Instance();
    return manager ? manager->GetTopModal() : nullptr;
}

bool TopIs(const char* modal) {
    TModalWindow* top = TopModal();
    return top && top->GetName() == str(modal);
}

TWindow* Find(const char* name) {
    TModalWindow* top = TopModal();
    return top ? top->FindChild(name, -1) : nullptr;
}

// A dialog of the front end, unrolled and still.
bool DialogReady(const char* modal, const char* window) {
    if (!TopIs(modal)) return false;
    TWindow* found = Find(window);
    if (auto* dialog = WindowCast<velmora::QLNDialogWindow>(found))
        return dialog->GetDialogState() == velmora::QLNDialogWindow::kIdle;
    if (auto* game = WindowCast<zvlib::GameWindow>(found))
        return game->GetState() == zvlib::GameWindow::kOpen;
    return found != nullptr;
}

std::optional<TPoint> Middle(TWindow* w) {
    if (!w || !w->IsShownInTree()) return std::nullopt;
    const TRect r = w->ScreenRect();
    return TPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

QLNGameplay* Play() {
    TModalWindow* top = TopModal();
    auto* play = top ? WindowCast<QLNGameplay>(top->FindChild("gp", -1)) : nullptr;
    return play && play->IsInitialised() && !play->IsFailed() ? play : nullptr;
}

int StateWord() {
    QLNGameplay* play = Play();
    return play ? play->GetStateWord() : -1;
}

int Conversation() {
    QLNGameplay* play = Play();
    auto controller = play ? play->GetConversationController() : nullptr;
    return controller ? controller->GetState() : -1;
}

std::string SceneName() {
    QLNGameplay* play = Play();
    zvlib::GameplayScene* scene = play ? play->GetCurrentScene() : nullptr;
    return scene ? scene->GetName().CStr() : "";
}

// In play on the scene: no transition, no line on show, nothing waited for.
bool InPlayOn(const char* scene) {
    QLNGameplay* play = Play();
    return play && SceneName() == scene && play->GetStateWord() == Gameplay::kPlay &&
           Conversation() == ConversationController::kIdle && play->GetOutstandingCallbacks() == 0 &&
           play->GetPendingEvent().IsEmpty() && play->GetCurrentScene()->GetEventQueue().empty();
}

bool MagicDialogOpen() {
    QLNGameplay* play = Play();
    auto* conversations = play ? play->GetMagicConversations() : nullptr;
    return conversations && conversations->GetMagicDialog().GetState() == velmora::MagicDialog::kOpen;
}

// The point nearest the middle of the points on a 4-pixel grid that hit,
// away from the HUD.
std::optional<TPoint> Spot(const std::function<bool(const TVec2&)>& hits) {
    QLNGameplay* play = Play();
    zvlib::GameplayHud* hud = play ? play->GetHud() : nullptr;
    std::vector<TPoint> points;
    double sx = 0, sy = 0;
    for (int y = 0; y < 768; y += 4)
        for (int x = 0; x < 1024; x += 4) {
            const TVec2 p{float(x), float(y)};
            if (!hits(p) || (hud && hud->HitTest(p))) continue;
            points.emplace_back(x, y);
            sx += x;
            sy += y;
        }
    if (points.empty()) return std::nullopt;
    const double mx = sx / double(points.size()), my = sy / double(points.size());
    TPoint best = points.front();
    double bestDistance = 1e30;
    for (const TPoint& p : points) {
        const double d = std::hypot(p.x - mx, p.y - my);
        if (d < bestDistance) {
            bestDistance = d;
            best = p;
        }
    }
    return best;
}

std::optional<TPoint> AreaPoint(const char* name) {
    QLNGameplay* play = Play();
    zvlib::GameplayScene* scene = play ? play->GetCurrentScene() : nullptr;
    zvlib::GameplayArea* area = scene ? scene->FindArea(name) : nullptr;
    if (!area) return std::nullopt;
    return Spot([&](const TVec2& p) { return area->HitTest(p); });
}

std::optional<TPoint> ItemPoint(const char* name) {
    QLNGameplay* play = Play();
    zvlib::GameplayScene* scene = play ? play->GetCurrentScene() : nullptr;
    zvlib::GameplayItem* item = scene ? scene->FindItem(name) : nullptr;
    if (!item) return std::nullopt;
    return Spot([&](const TVec2& p) { return item->HitTest(TDrawSpec(), p); });
}

std::optional<TPoint> StripPoint(const char* name) {
    QLNGameplay* play = Play();
    zvlib::GameplayHud* hud = play ? play->GetHud() : nullptr;
    if (!hud) return std::nullopt;
    long n = 0, sx = 0, sy = 0;
    for (int y = 600; y < 768; y += 4)
        for (int x = 0; x < 1024; x += 4) {
            zvlib::GameplayInventory* g = hud->GetInventoryAt(TVec2(float(x), float(y)));
            if (g && g->GetName() == str(name)) {
                ++n;
                sx += x;
                sy += y;
            }
        }
    if (n == 0) return std::nullopt;
    return TPoint(int(sx / n), int(sy / n));
}

bool SpireHalf(size_t i) {
    QLNGameplay* play = Play();
    zvlib::GameplayInventory* spire = play ? play->FindInventory("amberspire") : nullptr;
    return spire && spire->GetPartsFound().size() > i && spire->GetPartsFound()[i];
}

bool PlinthComplete() {
    QLNGameplay* play = Play();
    str scene;
    zvlib::GameplayArea* plinth = play ? play->FindArea("plinth", scene) : nullptr;
    return plinth && plinth->HasFlag(zvlib::GameplayEntity::kComplete);
}

uint32_t Owned() {
    velmora::QLNPlayerData* data = velmora::QLNPlayerData::Instance();
    return data ? data->record.magicsOwned : 0;
}

std::string Facts() {
    QLNGameplay* play = Play();
    std::string strip;
    if (zvlib::GameplayHud* hud = play ? play->GetHud() : nullptr)
        for (zvlib::GameplayInventory* inventory : hud->GetStrip())
            strip += (strip.empty() ? "" : ",") + std::string(inventory->GetName().CStr());
    return "scene=" + SceneName() + " parts=" + (SpireHalf(0) ? "1" : "0") + (SpireHalf(1) ? "1" : "0") +
           " strip=" + (strip.empty() ? "-" : strip) + " plinth=" + (PlinthComplete() ? "1" : "0") +
           " owned=" + std::to_string(Owned()) + " dialog=" + (MagicDialogOpen() ? "1" : "0");
}

// --- the walk --------------------------------------------------------------------

// A step waits until ready says so, then acts (which may queue input);
// a step without an action only waits.
struct Step {
    std::string name;
    std::function<bool()> ready;
    std::function<void()> act;
};
std::vector<Step> gSteps;
size_t gStep = 0;
int gStepFrames = 0;
int64_t gStepStart = 0;
bool gEnded = false;

void GiveUp(const std::string& what) {
    if (gEnded) return;
    gEnded = true;
    Report("timeout " + what + " (top " + (TopModal() ? TopModal()->GetName().CStr() : "none") + ", state " +
           std::to_string(StateWord()) + ", conversation " + std::to_string(Conversation()) + ", " + Facts() +
           ")");
    gData->PostQuitMessage(3);
}

void Add(const std::string& name, std::function<bool()> ready, std::function<void()> act = nullptr) {
    gSteps.push_back({name, std::move(ready), std::move(act)});
}

// Waits a number of frames (a line read, a scroll unrolled).
void Rest(const std::string& name, int frames) {
    auto left = std::make_shared<int>(frames);
    Add(name, [left] { return --*left <= 0; });
}

void ClickAt(const std::string& name, std::function<bool()> ready,
             std::function<std::optional<TPoint>()> where) {
    Add(
        name, [ready, where] { return ready() && where().has_value(); },
        [name, where] {
            const std::optional<TPoint> p = where();
            if (!p) return GiveUp("nothing to click for " + name);
            Click(p->x, p->y);
        });
}

void ClickWindow(const std::string& name, std::function<bool()> ready, const char* window) {
    ClickAt(name, std::move(ready), [window] { return Middle(Find(window)); });
}

// The menu after the splash, to the journey's scroll.
void ToTheJourney(bool newPlayer) {
    // The splash is clicked away once its emblem forms; on a slow machine
    // it may have ended by itself before a frame showed that.
    Add(
        "splash",
        [] {
            TModalWindow* top = TopModal();
            auto* splash =
                top ? WindowCast<zvlib::SplashScreen>(top->FindChild("splashscreen", -1)) : nullptr;
            return TopIs("mainmenu") || (splash && splash->GetPhase() >= zvlib::SplashScreen::kForming &&
                                         splash->GetElapsed() >= 200);
        },
        [] {
            if (TopIs("mainmenu")) return;
            if (auto p = Middle(Find("splashscreen"))) Click(p->x, p->y);
        });
    ClickWindow(
        "menu", [] { return DialogReady("mainmenu", "menu") && Find("play"); }, "play");
    if (newPlayer) {
        ClickWindow(
            "name", [] { return DialogReady("players", "playersscreen"); }, "newname");
        Add(
            "typed", [] { return gInput.empty(); }, [] { Type("Ann"); });
        ClickWindow(
            "add", [] { return gInput.empty(); }, "add");
        ClickWindow(
            "player", [] { return gInput.empty() && Find("button0") && Find("button0")->IsShownInTree(); },
            "button0");
        ClickWindow(
            "select", [] { return gInput.empty() && DialogReady("players", "playersscreen"); }, "select");
    }
}

// From the menu: "Play", then "Continue" on the journey's scroll.
void Continue(bool fromSplash) {
    if (fromSplash)
        ToTheJourney(false);
    else
        ClickWindow(
            "menu again", [] { return DialogReady("mainmenu", "menu") && Find("play"); }, "play");
    ClickWindow(
        "continue", [] { return DialogReady("journey", "scrolldialog") && Find("continue"); }, "continue");
}

// Steps added by add run next, before the steps still to come.
void Insert(const std::function<void()>& add) {
    std::vector<Step> rest(gSteps.begin() + long(gStep), gSteps.end());
    gSteps.erase(gSteps.begin() + long(gStep), gSteps.end());
    add();
    gSteps.insert(gSteps.end(), rest.begin(), rest.end());
}

void SetTheSpire();
void TakeTheGift();
velmora::JournalMagicTab* Board();
bool BoardAtRest();
void ClickTowardTheSolution();
void TurnTheBoardTo(int left);
std::string BoardFacts();

// An info box open and fully shown, waiting for its button.
bool InfoBoxWaiting() {
    QLNGameplay* play = Play();
    if (!play || Conversation() != ConversationController::kInfoBox) return false;
    const zvlib::ConversationBox& box = play->GetConversationController()->GetBox();
    return box.GetState() == 2 && box.GetContentsAlpha() >= 1.0f;
}

// The info box answered line by line until it closes.
void AnswerTheInfoBox() {
    Add(
        "info box answered",
        [] {
            return gInput.empty() && (InfoBoxWaiting() || Conversation() == ConversationController::kIdle);
        },
        [] {
            if (!InfoBoxWaiting()) return;
            if (auto p = Middle(Find("pentagramdialogok"))) Click(p->x, p->y);
            Insert([] { AnswerTheInfoBox(); });
        });
}

// Once the place has come back and settled: what it holds; then, with
// thenTheGift, the play goes on in the inner chamber to the gift (the
// spire set, where it is still to set, and the dialog answered); then the
// program quits. Without the gift, a tutorial that shows again (one whose
// step was not taken) is settled too.
void ReportRestored(bool thenTheGift) {
    auto quiet = std::make_shared<int>(0);
    Add(
        "restored",
        [quiet, thenTheGift] {
            if (MagicDialogOpen()) return true;
            QLNGameplay* play = Play();
            const int state = play ? play->GetStateWord() : -1;
            const bool still = play &&
                               (state == Gameplay::kPlay || state == 10 || (!thenTheGift && state == 3) ||
                                InfoBoxWaiting()) &&
                               (Conversation() == ConversationController::kIdle || InfoBoxWaiting()) &&
                               play->GetOutstandingCallbacks() == 0 && play->GetPendingEvent().IsEmpty();
            *quiet = still ? *quiet + 1 : 0;
            return *quiet >= 90;
        },
        [thenTheGift] {
            // An info box open when the place was saved is open again.
            Report("restored " + Facts() + (InfoBoxWaiting() ? " box=1" : ""));
            if (!thenTheGift || (Owned() & 1u) || SceneName() != "crystalpuzzle") return;
            Insert([] {
                if (InfoBoxWaiting()) AnswerTheInfoBox();
                if (!MagicDialogOpen() && !PlinthComplete()) SetTheSpire();
                TakeTheGift();
            });
        });
    Add(
        "quit", [] { return gInput.empty(); }, [] { gData->PostQuitMessage(0); });
}

// The first place, tutorials skipped, up to the state asked for.
void WalkTo(const std::string& state) {
    ClickWindow(
        "new journey", [] { return DialogReady("journey", "scrolldialog") && Find("newgame"); }, "newgame");
    // The welcome floats; the first tutorial's scroll offers to skip them
    // all with the button under it, pressed once the scroll is at rest.
    auto scrollAtRest = [] {
        QLNGameplay* play = Play();
        auto* tutorials =
            play ? dynamic_cast<velmora::QLNGameplayTutorialController*>(play->GetTutorialController())
                 : nullptr;
        zvlib::KTButton* button = tutorials ? tutorials->GetDialogButton() : nullptr;
        return button && play->GetStateWord() == 3 && !tutorials->IsBusy() &&
               Conversation() == ConversationController::kIdle && button->IsShownInTree() &&
               !button->IsDisabled() && !button->hidden;
    };
    Add("tutorial", scrollAtRest);
    Rest("tutorial read", 40);
    ClickAt("skip tutorials", scrollAtRest, [] {
        auto* tutorials =
            dynamic_cast<velmora::QLNGameplayTutorialController*>(Play()->GetTutorialController());
        return Middle(tutorials->GetDialogButton());
    });
    ClickAt(
        "cave mouth", [] { return InPlayOn("greengrotto"); }, [] { return AreaPoint("cavernenter"); });
    Add("cavern", [] { return InPlayOn("crystalcavern"); });
    if (state == "cavern") return;
    if (state == "cavernidle") {
        Rest("cavernidle", 600);
        return;
    }
    ClickAt(
        "first half", [] { return InPlayOn("crystalcavern"); }, [] { return ItemPoint("amberspire_1"); });
    ClickAt(
        "second half", [] { return SpireHalf(0) && InPlayOn("crystalcavern"); },
        [] { return ItemPoint("amberspire_2"); });
    if (state == "whole") {
        Add("the spire whole", [] { return SpireHalf(1) && InPlayOn("crystalcavern"); });
        Rest("whole", 800);
        return;
    }
    ClickAt(
        "inner chamber", [] { return SpireHalf(1) && InPlayOn("crystalcavern"); },
        [] { return AreaPoint("innerchamber"); });
    Add("chamber", [] { return InPlayOn("crystalpuzzle"); });
    if (state == "chamber") return;
    ClickAt(
        "plinth bare", [] { return InPlayOn("crystalpuzzle"); }, [] { return AreaPoint("plinth"); });
    Add("info box", [] {
        QLNGameplay* play = Play();
        auto controller = play ? play->GetConversationController() : nullptr;
        return controller && controller->GetState() == ConversationController::kInfoBox &&
               controller->GetBox().GetState() == 2 && controller->GetBox().GetContentsAlpha() >= 1.0f;
    });
    if (state == "infobox") return;
    // Closed with its button, line by line.
    for (int line = 0; line < 3; ++line)
        ClickWindow(
            "info box ok",
            [] {
                QLNGameplay* play = Play();
                auto controller = play ? play->GetConversationController() : nullptr;
                return gInput.empty() && controller &&
                       (controller->GetState() != ConversationController::kInfoBox ||
                        (controller->GetBox().GetState() == 2 &&
                         controller->GetBox().GetContentsAlpha() >= 1.0f));
            },
            "pentagramdialogok");
    ClickWindow(
        "book", [] { return InPlayOn("crystalpuzzle"); }, "book");
    Add("journal", [] { return StateWord() == 10 && Middle(Find("closebutton")).has_value(); });
    if (state == "journal") return;
    Rest("journal read", 30);
    ClickWindow(
        "journal closed", [] { return true; }, "closebutton");
    SetTheSpire();
    Add("dialog", [] { return MagicDialogOpen(); });
    Rest("dialog read", 20);
    if (state == "dialog") return;
    ClickWindow(
        "ok", [] { return true; }, "pentagramdialogok");
    Add("flight", [] {
        QLNGameplay* play = Play();
        return play && play->IsActivationFlying();
    });
    if (state == "flight") return;
    Add("gift", [] {
        QLNGameplay* play = Play();
        return play && (Owned() & 1u) != 0 && !play->IsActivatingMagic() &&
               play->GetOutstandingCallbacks() == 0;
    });
    if (state == "gift") return;
    // The gem revealed, the journal opens on the board by itself.
    Add("the board ready", [] { return StateWord() == 10 && BoardAtRest(); });
    TurnTheBoardTo(1);
    Rest("the board at rest", 300);
    Add(
        "the board seen", [] { return gInput.empty() && BoardAtRest(); },
        [] { Report("board " + BoardFacts()); });
    if (state == "board") return;
    Add(
        "the last turn", [] { return gInput.empty() && BoardAtRest(); }, [] { ClickTowardTheSolution(); });
    Add("the board drains", [] {
        velmora::JournalMagicTab* tab = Board();
        return tab && tab->state == velmora::JournalMagicTab::kSolved;
    });
}

// The spire from the strip onto the plinth; the spirit wakes, and her two
// lines in the info box are read and answered one by one before her dialog.
void SetTheSpire() {
    ClickAt(
        "spire", [] { return InPlayOn("crystalpuzzle"); }, [] { return StripPoint("amberspire"); });
    ClickAt(
        "plinth",
        [] {
            QLNGameplay* play = Play();
            return gInput.empty() && play && play->GetHeldInventory() &&
                   play->GetHeldInventory()->GetName() == str("amberspire");
        },
        [] { return AreaPoint("plinth"); });
    for (size_t line = 0; line < 2; ++line) {
        // The box waits with this line fully shown: a press now is this line's.
        auto shown = [line] {
            QLNGameplay* play = Play();
            auto controller = play ? play->GetConversationController() : nullptr;
            if (!gInput.empty() || !controller || controller->GetState() != ConversationController::kInfoBox)
                return false;
            const zvlib::ConversationBox& box = controller->GetBox();
            const auto current = box.conversation ? box.conversation->GetCurrentLine() : nullptr;
            return box.GetState() == 2 && box.GetContentsAlpha() >= 1.0f &&
                   box.conversation->GetCurrentIndex() == line && current && current->GetAlpha() >= 1.0f;
        };
        const std::string which = "the spirit's words, line " + std::to_string(line + 1);
        Add(which, shown);
        Rest(which + " read", 20);
        ClickWindow(which + " answered", shown, "pentagramdialogok");
    }
}

// The spirit's dialog read and answered: the magic flies to its gem.
void TakeTheGift() {
    Add("dialog again", [] { return MagicDialogOpen(); });
    Rest("dialog read again", 20);
    ClickWindow(
        "ok again", [] { return true; }, "pentagramdialogok");
    Add(
        "gift again", [] { return (Owned() & 1u) != 0 && !MagicDialogOpen(); }, [] { Report("gift taken"); });
}

void End(const std::string& state, const std::string& how) {
    Add(
        "end", [] { return gInput.empty(); },
        [state, how] {
            Report("reached " + state + " " + Facts());
            if (how == "sigkill") kill(getpid(), SIGKILL);
            if (how == "sigterm") kill(getpid(), SIGTERM);
            if (how == "menu") Key(host::KeyCode::Escape, 27);
            if (how.rfind("event=", 0) == 0) {
                const std::string event = how.substr(6);
                Report("event " + event);
                zvlib::RunMainScript(("GameplayActivateEvent('" + event + "')").c_str());
            }
        });
    if (how != "menu") return;
    ClickWindow(
        "to the menu", [] { return DialogReady("playpause", "scrolldialog") && Find("tomenu"); }, "tomenu");
    Continue(false);
    ReportRestored(true);
}

// --- the first place with its tutorials, the database watched ------------------

velmora::QLNGameplayHud* GameHud() {
    QLNGameplay* play = Play();
    return play ? dynamic_cast<velmora::QLNGameplayHud*>(play->GetHud()) : nullptr;
}

velmora::QLNGameplayTutorialController* Tutorials() {
    QLNGameplay* play = Play();
    return play ? dynamic_cast<velmora::QLNGameplayTutorialController*>(play->GetTutorialController())
                : nullptr;
}

// The tutorial pop-up shown, "-" for none.
std::string TutorialShown() {
    QLNGameplay* play = Play();
    auto* tutorials = Tutorials();
    if (!play || !tutorials || play->GetStateWord() != 3) return "-";
    const std::string name = tutorials->GetCurrentName().CStr();
    return name.empty() ? "-" : name;
}

int ChargedMagic() {
    velmora::QLNGameplayHud* hud = GameHud();
    return hud ? hud->GetChargedMask() : 0;
}

std::string SweepFacts() {
    return Facts() + " tutorial=" + TutorialShown() + " charged=" + std::to_string(ChargedMagic());
}

// The pop-up of that name up and at rest, nothing floating over it.
bool TutorialAtRest(const char* name) {
    auto* tutorials = Tutorials();
    return gInput.empty() && tutorials && TutorialShown() == name && !tutorials->IsBusy() &&
           Conversation() == ConversationController::kIdle;
}

std::optional<TPoint> HintPoint() {
    velmora::QLNGameplayHud* hud = GameHud();
    if (!hud) return std::nullopt;
    for (int y = 700; y < 768; y += 2)
        for (int x = 60; x < 160; x += 2)
            if (hud->HintButtonHitTest(TVec2(float(x + 8), float(y + 8)), false)) return TPoint(x + 8, y + 8);
    return std::nullopt;
}

bool HintCharged() {
    velmora::QLNGameplayHud* hud = GameHud();
    return hud && hud->GetHintMeter() && hud->GetHintMeter()->IsCharged();
}

std::optional<TPoint> SkipPoint() {
    auto* tutorials = Tutorials();
    return tutorials ? Middle(tutorials->GetDialogButton()) : std::nullopt;
}

// The pentagram's star on the HUD, which opens the journal's board.
std::optional<TPoint> StarPoint() {
    return TPoint(906, 660);
}

velmora::JournalMagicTab* Board() {
    QLNGameplay* play = Play();
    velmora::GameplayJournal* journal = play ? play->GetJournal() : nullptr;
    return journal ? journal->GetMagicTab() : nullptr;
}

std::optional<TPoint> ColourPoint(const velmora::JournalMagicTab& tab, int colour) {
    for (const auto& c : tab.Colours()) {
        if (int(c->index) != colour) continue;
        const TDrawSpec spec = tab.ColourSpec();
        long sx = 0, sy = 0, n = 0;
        for (int y = 0; y < 768; y += 2)
            for (int x = 0; x < 1024; x += 2)
                if (c->HitTest(TPoint(x, y), spec)) {
                    sx += x;
                    sy += y;
                    ++n;
                }
        if (n > 0) return TPoint(int(sx / n), int(sy / n));
    }
    return std::nullopt;
}

// The board dealt, its tiles all in, waiting for a click.
bool BoardAtRest() {
    velmora::JournalMagicTab* tab = Board();
    return tab && tab->visible && tab->state == velmora::JournalMagicTab::kIdle && !tab->pentagramAnimating &&
           tab->pendingAppear == 0 && tab->ChargeColour() == velmora::JournalMagicTab::kNoColourIndex;
}

bool BoardSolved() {
    velmora::JournalMagicTab* tab = Board();
    return tab && (tab->puzzleSolved || tab->state == velmora::JournalMagicTab::kSolved);
}

// The next click toward the board's solution, its colour chosen first
// when it needs another.
void ClickTowardTheSolution() {
    velmora::JournalMagicTab* tab = Board();
    const std::optional<velmora::test::BoardSolver::Click> click =
        tab ? velmora::test::BoardSolver::NextClick(*tab) : std::nullopt;
    if (!click) return GiveUp("a board with no next click");
    if (click->colour != velmora::test::BoardSolver::kAnyColour) {
        const std::optional<TPoint> colour = ColourPoint(*tab, click->colour);
        if (!colour) return GiveUp("no button for colour " + std::to_string(click->colour));
        Click(colour->x, colour->y);
    }
    const TVec2 p = tab->CellScreenPoint(velmora::MagicCell{click->cell.first, click->cell.second});
    Click(int(p.x), int(p.y));
}

// The board clicked to its solution, a click computed afresh from the
// tab's model each time it is at rest.
void SolveTheBoard() {
    Add(
        "board", [] { return gInput.empty() && (BoardSolved() || BoardAtRest()); },
        [] {
            if (BoardSolved()) return;
            ClickTowardTheSolution();
            Insert([] { SolveTheBoard(); });
        });
}

// The committed database, copied as it changes.
std::string gSweepFolder;
sqlite3* gWatch = nullptr;
int gWatchedVersion = -1;
int gCopies = 0;
int gFrame = 0;

// A reader of the program's database of its own, as another process is.
bool OpenTheWatch() {
    if (gWatch) return true;
    const std::string path = ResolveFileName("user:prefsdb.dat", false).CStr();
    if (access(path.c_str(), F_OK) != 0) return false;
    if (sqlite3_open_v2(path.c_str(), &gWatch, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) return true;
    sqlite3_close(gWatch);
    gWatch = nullptr;
    return false;
}

int DataVersion() {
    sqlite3_stmt* statement = nullptr;
    int version = -1;
    if (sqlite3_prepare_v2(gWatch, "PRAGMA data_version", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        version = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return version;
}

// What a kill now would leave: the last commit, read as a reader sees it.
// The store's own thread may hold the file a moment (it copies its log into
// it), or the store may have closed and opened it again: the copy is tried
// again for a while, with a new reader; why it failed is in why.
bool CopyCommitted(const std::string& to, std::string& why) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    do {
        sqlite3* copy = nullptr;
        int step = SQLITE_ERROR;
        if (OpenTheWatch() && sqlite3_open(to.c_str(), &copy) == SQLITE_OK) {
            if (sqlite3_backup* backup = sqlite3_backup_init(copy, "main", gWatch, "main")) {
                step = sqlite3_backup_step(backup, -1);
                sqlite3_backup_finish(backup);
            }
            why = sqlite3_errmsg(copy);
        }
        sqlite3_close(copy);
        if (step == SQLITE_DONE) return true;
        why = "code " + std::to_string(step) + ": " + why;
        sqlite3_close(gWatch);
        gWatch = nullptr;
        usleep(2000);
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

void WatchTheDatabase() {
    if (gSweepFolder.empty() || gEnded) return;
    ++gFrame;
    if (!OpenTheWatch()) return;
    const int version = DataVersion();
    if (version < 0 || version == gWatchedVersion) return;
    const std::string n = std::to_string(gCopies);
    std::string why;
    if (!CopyCommitted(gSweepFolder + "/" + n + ".dat", why))
        return GiveUp("a copy of the database (" + why + ")");
    // The reader's count, which a new reader starts afresh; nothing commits
    // between the copy and this.
    gWatchedVersion = DataVersion();
    ++gCopies;
    const std::string step = gStep < gSteps.size() ? gSteps[gStep].name : "end";
    std::ofstream(gSweepFolder + "/index.txt", std::ios::app)
        << n << " frame=" << gFrame << " step=" << step << " " << SweepFacts() << "\n";
}

// The walk's end: what it left, then the kill.
void SweepKilled() {
    Add(
        "end", [] { return gInput.empty(); },
        [] {
            Report("swept " + std::to_string(gCopies) + " " + SweepFacts());
            kill(getpid(), SIGKILL);
        });
}

// The first place as its tutorials ask, to the earth charged on the board;
// or, not whole, to the spire made whole and a moment more.
void Sweep(bool whole) {
    ClickWindow(
        "new journey", [] { return DialogReady("journey", "scrolldialog") && Find("newgame"); }, "newgame");
    ClickAt(
        "the cave mouth, as the first pop-up asks", [] { return TutorialAtRest("tutorial_portal"); },
        [] { return AreaPoint("cavernenter"); });
    ClickWindow(
        "the book, as the pop-up asks", [] { return TutorialAtRest("tutorial_openjournal"); }, "book");
    Add("journal", [] { return StateWord() == 10 && Middle(Find("closebutton")).has_value(); });
    Rest("journal read", 30);
    ClickWindow(
        "journal closed", [] { return true; }, "closebutton");
    ClickAt(
        "the first half, as the pop-up asks", [] { return TutorialAtRest("tutorial_item"); },
        [] { return ItemPoint("amberspire_1"); });
    ClickAt(
        "the hint meter, as the pop-up asks", [] { return TutorialAtRest("tutorial_hint") && HintCharged(); },
        [] { return HintPoint(); });
    ClickAt(
        "the spire in the strip, as the pop-up asks", [] { return TutorialAtRest("tutorial_hintselect"); },
        [] { return StripPoint("amberspire"); });
    Add("the hint's trail landed", [] {
        QLNGameplay* play = Play();
        return TutorialAtRest("tutorial_itemtwo") && !play->IsHintTrailFlying();
    });
    Rest("the tip's pop-up read", 20);
    ClickAt(
        "skip tutorials", [] { return TutorialAtRest("tutorial_itemtwo"); }, [] { return SkipPoint(); });
    ClickAt(
        "the tip", [] { return InPlayOn("crystalcavern"); }, [] { return ItemPoint("amberspire_2"); });
    Add("the spire whole", [] { return SpireHalf(1) && InPlayOn("crystalcavern"); });
    Rest("idle in the cavern", 120);
    if (!whole) return SweepKilled();
    ClickAt(
        "inner chamber", [] { return InPlayOn("crystalcavern"); }, [] { return AreaPoint("innerchamber"); });
    SetTheSpire();
    Add("dialog", [] { return MagicDialogOpen(); });
    Rest("dialog read", 20);
    ClickWindow(
        "ok", [] { return true; }, "pentagramdialogok");
    // The gem revealed, the journal opens on the board.
    Add("the board ready", [] { return StateWord() == 10 && BoardAtRest(); });
    SolveTheBoard();
    Add("the earth charged", [] { return (ChargedMagic() & 1) != 0 && InPlayOn("crystalpuzzle"); });
    Rest("idle in the chamber", 60);
    SweepKilled();
}

// The board turned toward its solution a click at a time, each turn at
// rest before the next, until left clicks remain; "turned <n>" says how
// many it took.
void TurnTheBoard(int left, const std::shared_ptr<int>& turned) {
    Add(
        "board turn", [] { return gInput.empty() && BoardAtRest(); },
        [left, turned] {
            if (!Board() || velmora::test::BoardSolver::ClicksLeft(*Board()) <= left) {
                Report("turned " + std::to_string(*turned));
                return;
            }
            ++*turned;
            ClickTowardTheSolution();
            Insert([left, turned] { TurnTheBoard(left, turned); });
        });
}

void TurnTheBoardTo(int left) {
    TurnTheBoard(left, std::make_shared<int>(0));
}

// The board as the player has it (BoardSeen).
std::string BoardFacts() {
    velmora::JournalMagicTab* tab = Board();
    return tab ? velmora::test::BoardSeen(*tab) : "none";
}

// The board in the journal, watched from the moment it shows: the most
// tiles that grew in at once (as on a board newly dealt) and the frames its
// tutorial showed.
struct BoardWatch {
    int grew = 0;
    int tutorial = 0;
    void See() {
        velmora::JournalMagicTab* tab = Board();
        if (!tab || !tab->visible || StateWord() != 10) return;
        grew = std::max(grew, tab->pendingAppear);
        tutorial += tab->state == velmora::JournalMagicTab::kTutorial;
    }
};

// Once the place has come back and settled (or has opened the journal on
// the board by itself): what it holds; then the star pressed where the
// place asks for it, and the board awaited, reported, solved by clicks and
// the earth charged; then the program quits.
void ReportRestoredBoard() {
    auto quiet = std::make_shared<int>(0);
    auto watch = std::make_shared<BoardWatch>();
    Add(
        "restored",
        [quiet, watch] {
            watch->See();
            QLNGameplay* play = Play();
            const bool still = play &&
                               (play->GetStateWord() == Gameplay::kPlay || (StateWord() == 10 && Board())) &&
                               Conversation() == ConversationController::kIdle &&
                               play->GetOutstandingCallbacks() == 0 && play->GetPendingEvent().IsEmpty();
            *quiet = still ? *quiet + 1 : 0;
            return *quiet >= 90 || (still && StateWord() == 10);
        },
        [] {
            Report("restored " + Facts());
            if (StateWord() == Gameplay::kPlay) Click(StarPoint()->x, StarPoint()->y);
        });
    Add(
        "the board again",
        [watch] {
            watch->See();
            velmora::JournalMagicTab* tab = Board();
            return gInput.empty() && tab && tab->visible && StateWord() == 10 && tab->IsBoardAtRest() &&
                   !tab->pentagramAnimating;
        },
        [watch] {
            Report("board " + BoardFacts());
            Report("grew " + std::to_string(watch->grew));
            Report("tutorial " + std::to_string(watch->tutorial));
        });
    SolveTheBoard();
    Add(
        "the earth charged", [] { return (ChargedMagic() & 1) != 0 && StateWord() == Gameplay::kPlay; },
        [] { Report("charged"); });
    Add(
        "quit", [] { return gInput.empty(); }, [] { gData->PostQuitMessage(0); });
}

// --- a restore checked and played on --------------------------------------------------

// In play, a pop-up at rest, an info box or the magic dialog open: nothing
// under way.
bool Still() {
    if (MagicDialogOpen()) return true;
    QLNGameplay* play = Play();
    if (!play || play->GetOutstandingCallbacks() != 0 || !play->GetPendingEvent().IsEmpty()) return false;
    if (Conversation() == ConversationController::kInfoBox) {
        const zvlib::ConversationBox& box = play->GetConversationController()->GetBox();
        return box.GetState() == 2 && box.GetContentsAlpha() >= 1.0f;
    }
    if (Conversation() != ConversationController::kIdle) return false;
    auto* tutorials = Tutorials();
    return play->GetStateWord() == Gameplay::kPlay ||
           (play->GetStateWord() == 3 && tutorials && !tutorials->IsBusy()) ||
           (play->GetStateWord() == 10 && BoardAtRest());
}

bool ItemLying(const char* name) {
    QLNGameplay* play = Play();
    str scene;
    zvlib::GameplayItem* item = play ? play->FindItem(name, scene) : nullptr;
    return item && item->HasFlag(zvlib::GameplayEntity::kActive) &&
           !item->HasFlag(zvlib::GameplayEntity::kComplete);
}

// The scene the item lies in is open to the player (the cavern once
// entered).
bool ItemSceneOpen(const char* name) {
    QLNGameplay* play = Play();
    str sceneName;
    if (!play || !play->FindItem(name, sceneName)) return false;
    zvlib::GameplayScene* scene = play->FindScene(sceneName);
    return scene && scene->IsActive();
}

bool SpireInHand() {
    QLNGameplay* play = Play();
    zvlib::GameplayInventory* held = play ? play->GetHeldInventory() : nullptr;
    return held && held->GetName() == str("amberspire");
}

bool SpireInStrip() {
    QLNGameplay* play = Play();
    zvlib::GameplayHud* hud = play ? play->GetHud() : nullptr;
    if (!hud) return false;
    for (zvlib::GameplayInventory* inventory : hud->GetStrip())
        if (inventory->GetName() == str("amberspire")) return true;
    return SpireInHand();
}

bool LayerShown(const char* name) {
    QLNGameplay* play = Play();
    str scene;
    zvlib::GameplayLayer* layer = play ? play->FindLayer(name, scene) : nullptr;
    return layer && layer->HasFlag(zvlib::GameplayEntity::kActive);
}

// What of the restored place does not fit the rest, as the player sees it;
// empty when it all agrees.
std::string Disagreement() {
    const char* halves[] = {"amberspire_1", "amberspire_2"};
    for (size_t i = 0; i < 2; ++i)
        if (ItemSceneOpen(halves[i]) && SpireHalf(i) == ItemLying(halves[i]))
            return std::string(halves[i]) +
                   (SpireHalf(i) ? " found and still lying" : " neither found nor lying");
    const bool plinth = PlinthComplete();
    if (plinth != LayerShown("spireplaced")) return "the plinth's picture is not its state";
    if (plinth && SpireInStrip()) return "the spire on the plinth and in the strip";
    if (!plinth && SpireHalf(0) && !SpireInStrip()) return "a half found and no spire in the strip";
    if ((Owned() & 1u) && !plinth) return "the earth owned before the spire was set";
    if ((ChargedMagic() & 1) && !(Owned() & 1u)) return "the earth charged but not owned";
    const std::string t = TutorialShown();
    const bool there = t == "-" ||
                       (t == "tutorial_portal" && SceneName() == "greengrotto" && AreaPoint("cavernenter")) ||
                       (t == "tutorial_openjournal" && Middle(Find("book"))) ||
                       (t == "tutorial_item" && !SpireHalf(0) && ItemPoint("amberspire_1")) ||
                       (t == "tutorial_hint" && SpireHalf(0) && !SpireHalf(1) && HintPoint()) ||
                       (t == "tutorial_inventory" && !plinth && StripPoint("amberspire")) ||
                       (t == "tutorial_solve" && !plinth && SpireInHand() && AreaPoint("plinth")) ||
                       (t == "tutorial_chargemagic" && (Owned() & 1u) && !(ChargedMagic() & 1));
    if (!there) return "the pop-up " + t + " with nothing there to take its step";
    return "";
}

// The step after the restore, by clicks, and what shows it was taken.
void TakeTheNextStep() {
    auto step = [](const std::string& name, std::function<std::optional<TPoint>()> where,
                   std::function<bool()> done) {
        Insert([&] {
            ClickAt(
                name, [] { return gInput.empty(); }, where);
            Add(name + " taken", done, [name] { Report("next " + name); });
        });
    };
    QLNGameplay* play = Play();
    const std::string t = TutorialShown();
    if (MagicDialogOpen())
        return step(
            "the gift", [] { return Middle(Find("pentagramdialogok")); }, [] { return (Owned() & 1u) != 0; });
    if (Conversation() == ConversationController::kInfoBox) {
        const auto shown = play->GetConversationController()->GetBox().conversation;
        const auto line = shown ? shown->GetCurrentLine() : nullptr;
        return step(
            "the info box", [] { return Middle(Find("pentagramdialogok")); },
            [shown, line] {
                QLNGameplay* p = Play();
                auto c = p ? p->GetConversationController() : nullptr;
                return c && (c->GetState() != ConversationController::kInfoBox ||
                             c->GetBox().conversation != shown || shown->GetCurrentLine() != line);
            });
    }
    if (t == "tutorial_portal" || (t == "-" && SceneName() == "greengrotto"))
        return step(
            "the cave mouth", [] { return AreaPoint("cavernenter"); },
            [] { return SceneName() == "crystalcavern"; });
    if (t == "tutorial_openjournal")
        return step(
            "the book", [] { return Middle(Find("book")); }, [] { return StateWord() == 10; });
    if (t == "tutorial_item" || (t == "-" && ItemLying("amberspire_1")))
        return step(
            "the first half", [] { return ItemPoint("amberspire_1"); }, [] { return SpireHalf(0); });
    if (t == "tutorial_hint") {
        Insert([] { Add("the hint meter charged", [] { return HintCharged(); }); });
        return step(
            "the hint meter", [] { return HintPoint(); },
            [] { return TutorialAtRest("tutorial_hintselect"); });
    }
    if (t == "-" && ItemLying("amberspire_2"))
        return step(
            "the tip", [] { return ItemPoint("amberspire_2"); }, [] { return SpireHalf(1); });
    if (t == "-" && SceneName() == "crystalcavern")
        return step(
            "the inner chamber", [] { return AreaPoint("innerchamber"); },
            [] { return SceneName() == "crystalpuzzle"; });
    if (t == "tutorial_inventory" || (t == "-" && !PlinthComplete() && !SpireInHand()))
        return step(
            "the spire from the strip", [] { return StripPoint("amberspire"); },
            [] { return SpireInHand(); });
    if (t == "tutorial_solve" || (t == "-" && !PlinthComplete()))
        return step(
            "the plinth", [] { return AreaPoint("plinth"); }, [] { return PlinthComplete(); });
    if (StateWord() == 10) {
        Insert([] {
            SolveTheBoard();
            Add(
                "the board solved", [] { return (ChargedMagic() & 1) != 0; },
                [] { Report("next the board solved"); });
        });
        return;
    }
    if (t == "tutorial_chargemagic" || (t == "-" && !(ChargedMagic() & 1)))
        return step(
            "the star", [] { return StarPoint(); }, [] { return StateWord() == 10; });
    Insert([] {
        Add(
            "nothing left", [] { return true; }, [] { Report("next none"); });
    });
}

void CheckTheRestore() {
    ToTheJourney(false);
    Add(
        "continue",
        [] {
            return DialogReady("journey", "scrolldialog") &&
                   (Middle(Find("continue")).has_value() || Middle(Find("newgame")).has_value());
        },
        [] {
            std::optional<TPoint> p = Middle(Find("continue"));
            if (!p) {
                Report("fresh");
                p = Middle(Find("newgame"));
            }
            Click(p->x, p->y);
        });
    auto still = std::make_shared<int>(0);
    Add(
        "settled",
        [still] {
            *still = Still() ? *still + 1 : 0;
            return *still >= 30;
        },
        [] {
            Report("came back " + SweepFacts());
            const std::string wrong = Disagreement();
            Report(wrong.empty() ? "agree" : "disagree " + wrong);
            TakeTheNextStep();
        });
    Add(
        "quit", [] { return gInput.empty(); }, [] { gData->PostQuitMessage(0); });
}

bool HarnessDraw() {
    const bool result = gDraw ? gDraw() : false;
    if (gEnded || gStep >= gSteps.size()) return result;
    ++gStepFrames;
    Step& step = gSteps[gStep];
    if (!step.ready()) {
        // A step gives up after its frames and at least 90 s: on a loaded
        // machine frames stay quick while pictures load slowly.
        if (gStepFrames > 3000 && Now() - gStepStart > int64_t(90) * 1000 * 1000 * 1000) GiveUp(step.name);
        return result;
    }
    Report("step " + step.name);
    // The step's action may add steps after it; it moves on first.
    const std::function<void()> act = gSteps[gStep++].act;
    gStepFrames = 0;
    gStepStart = Now();
    if (act) act();
    return result;
}

bool HarnessUpdate(float elapsed) {
    const bool result = gUpdate ? gUpdate(elapsed) : false;
    WatchTheDatabase();
    while (!gInput.empty()) {
        if (gInput.front().wait > 0) {
            --gInput.front().wait;
            break;
        }
        const Input in = gInput.front();
        gInput.pop_front();
        Send(in);
        // One press or release a frame move: the window sees each.
        if (in.type == host::EventType::MouseDown || in.type == host::EventType::MouseUp) break;
    }
    return result;
}

void CreateWindowScript(TPlatformData& data) {
    if (gCreateWindowScript) gCreateWindowScript(data);
    gData = &data;
    TGameCallbacks& callbacks = data.GetCallbacks();
    gDraw = callbacks.draw;
    gUpdate = callbacks.update;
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
    const char* action = std::getenv("ZV_HARNESS_ACTION");
    if (!report || !*report || !action) return 0;
    gReport = report;
    const std::string what = action;
    gStepStart = Now();
    if (what == "continue" || what == "restored") {
        Continue(true);
        ReportRestored(what == "continue");
    } else if (what == "board") {
        Continue(true);
        ReportRestoredBoard();
    } else if (what == "check") {
        CheckTheRestore();
    } else if (what.rfind("sweep:", 0) == 0 || what.rfind("shortsweep:", 0) == 0) {
        gSweepFolder = what.substr(what.find(':') + 1);
        ToTheJourney(true);
        Sweep(what.rfind("sweep:", 0) == 0);
    } else {
        const size_t colon = what.find(':');
        const std::string state = what.substr(0, colon);
        const std::string how = colon == std::string::npos ? "sigterm" : what.substr(colon + 1);
        ToTheJourney(true);
        WalkTo(state);
        End(state, how);
    }
    TEngineEnvironment environment;
    environment.adjustHooks = &AdjustHooks;
    SetEngineEnvironment(environment);
    return 1;
}
