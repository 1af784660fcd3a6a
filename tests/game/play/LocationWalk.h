#pragma once

// A location of the game played as the program plays it: a player in a
// temporary "user:" folder, the front end's main script running, the
// location opened as the front end opens it and left for the menu. Each
// location's walk builds its steps on this, and so does an author's test of
// a new place: the steps every place shares are here (in play on a scene,
// an area's or layer's state, a magic taken from its dialog, charged on the
// board and cast on an area, a puzzle entered by its portal and left by its
// plaque), each waiting for what the player sees and failing with what
// never came.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/foundation/FileNames.h"
#include "game/base/QLNPlayerData.h"
#include "game/journal/GameplayJournal.h"
#include "game/journal/JournalMagicTab.h"
#include "game/magic/JournalMagicColor.h"
#include "game/play/MagicDialog.h"
#include "game/play/QLNConversationController.h"
#include "game/play/QLNGameplay.h"
#include "game/play/QLNGameplayHud.h"
#include "lib/adventure/Conversation.h"
#include "lib/adventure/ConversationBox.h"
#include "lib/adventure/ConversationController.h"
#include "lib/adventure/ConversationDialog.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayLayer.h"
#include "lib/adventure/GameplayScene.h"
#include "tests/game/play/BoardSolver.h"
#include "tests/game/play/GameAssets.h"
#include "tests/game/play/ScriptedPlayer.h"
#include "tests/game/puzzles/PuzzleSolvers.h"
#include "tests/lib/adventure/GameplayTestSupport.h"

// A walk whose paths the other walks also take under the sanitizers: the
// normal build plays it; the sanitizer build, several times slower on every
// walk, leaves it out so that its run stays short.
#ifdef ZV_SANITIZE
#define ZV_WALK_OF_THE_NORMAL_BUILD() GTEST_SKIP() << "a walk the normal build plays"
#else
#define ZV_WALK_OF_THE_NORMAL_BUILD() static_cast<void>(0)
#endif

namespace velmora::test {

class LocationWalk : public ScriptedPlayer<GameAssetsGl> {
protected:
    using ConversationController = zvlib::ConversationController;
    using Gameplay = zvlib::Gameplay;
    using GameplayEntity = zvlib::GameplayEntity;
    // The magics' bits in the player's record.
    enum MagicBit : unsigned { kEarth = 1u, kAir = 2u, kWater = 4u, kFire = 8u, kAether = 16u };

    void SetUp() override {
        namespace fs = std::filesystem;
        GameplayLocationGl::SetUp();
        if (HasFatalFailure()) return;
        stopAtQuit = true;
        RegisterLoaders();
        UseGameAssets();
        if (HasFatalFailure()) return;
        // The player: a profile in a temporary "user:" folder.
        fs::create_directories(UserDir());
        VO50::SetFileFolders(VO50::str(UserDir().c_str()), VO50::str(), VO50::str());
        ASSERT_EQ(Exec("CreateNewUser('Ann')"), "");
        data = new QLNPlayerData();
        PrepareRecord(data->record);
        // The main script's side of the end: the front end asks to move on.
        ASSERT_EQ(Exec("function LocationComplete() gMoveOn = (gMoveOn or 0) + 1 end"), "");
        ASSERT_NO_FATAL_FAILURE(StartMainLoop());
        logBefore = Log().size();
    }
    void TearDown() override {
        // A walk whose content asked to quit ends there, as the program does.
        if (const std::optional<std::string> line = QuitAsked(); line && !quitExpected)
            ADD_FAILURE() << QuitFailure("the walk's end", *line).message();
        Exec("PopModal('location')");
        delete data;
        data = nullptr;
        VO50::SetFileFolders(VO50::str(), VO50::str(), VO50::str());
        GameplayLocationGl::TearDown();
    }
    // The main script's loop while the location is open: it takes the
    // buttons' messages and answers none (a walk that needs the front end's
    // answers, the pause and the scrolls it opens, runs the front end's).
    virtual void StartMainLoop() { RunMainLoop(); }
    // The front end's own loop, for StartMainLoop: its answers to the play
    // screen (Escape brings its pause scroll, whose buttons answer).
    void RunFrontEndLoop() {
        ASSERT_EQ(Start("dofile('scripts/mainloop.lua') while true do gPlayResult = AnswerPlayScreen() end"),
                  0);
    }
    // The asset loaders the walk needs beyond the fixture's.
    virtual void RegisterLoaders() {}
    // The player's record as the walk begins (a new player's by default).
    virtual void PrepareRecord(PlayerDataRecord&) {}
    // The play window just made, before it has faded in.
    virtual void Opened() {}

    // The location opened as the front end opens it: its script run (then
    // an author's change to it, Lua), then its play window made; in play
    // once it has faded in.
    QLNGameplay* OpenLocation(int n, const std::string& change = "") {
        const std::string i = std::to_string(n);
        EXPECT_EQ(Exec("PushModal('location'); dofile('scripts/play/playwindow.lua'); (DoPlaceScript or "
                       "dofile)(kLocationScripts[" +
                       i + "]); " + change + " MakeDialog { LocationPlayWindow(" + i + ") }"),
                  "");
        VO50::TModalWindow* top = manager->GetTopModal();
        gp = top ? VO50::WindowCast<QLNGameplay>(top->FindChild("gp", -1)) : nullptr;
        play = gp;
        if (!gp || !gp->IsInitialised() || gp->IsFailed()) {
            ADD_FAILURE() << "the play window did not open: " << NewLog();
            return nullptr;
        }
        // The puzzle solvers' hand: presses as the player's, frames of the
        // test's clock, in play only, never on the HUD, magics cast by Cast.
        hand.send = [this](int type, int x, int y) { Send(type, x, y); };
        hand.frame = [this] { Frame(); };
        // A box that a puzzle opens as its play starts is read and closed
        // first, as the player would.
        hand.ready = [this] {
            if (gp) AnswerTheInfoBox();
            return gp && gp->GetStateWord() == Gameplay::kPlay;
        };
        hand.reachable = [this](const VO50::TVec2& p) { return !(gp->GetHud() && gp->GetHud()->HitTest(p)); };
        hand.useMagic = [this](const char* magic, zvlib::GameplayArea& area) { return Cast(magic, area); };
        Opened();
        EXPECT_TRUE(Await("the first scene in play", [&] { return Settled(); }));
        return gp;
    }
    // The player leaves for the menu: the play window closes (saving the
    // location on its way out).
    void LeaveToMenu() {
        ASSERT_EQ(Exec("PopModal('location')"), "");
        gp = nullptr;
        play = nullptr;
        Frames(2);
    }

    // --- what the steps read ---
    std::string NewLog() const { return Log().substr(logBefore); }
    std::filesystem::path UserDir() const { return std::filesystem::path(prefsFolder.Dir()) / "user"; }
    QLNGameplayHud* Hud() const { return gp ? dynamic_cast<QLNGameplayHud*>(gp->GetHud()) : nullptr; }
    MagicDialog& Dialog() const { return gp->GetMagicConversations()->GetMagicDialog(); }
    bool Settled() const {
        const int s = gp->GetStateWord();
        return s != Gameplay::kStart && s != Gameplay::kLoading && s != Gameplay::kFadingIn &&
               s != Gameplay::kTransition;
    }
    int ConversationState() const {
        auto c = gp ? gp->GetConversationController() : nullptr;
        return c ? c->GetState() : -1;
    }
    bool InScene(const char* name) const {
        return gp->GetCurrentScene() && gp->GetCurrentScene()->GetName() == VO50::str(name);
    }
    // The spirit's dialog open and its line read before its button takes a
    // press; what the spirit says before it in the info box is read and
    // answered on the way.
    void AwaitTheMagicDialog() { AwaitTheMagicDialogWithin(4000); }
    void AwaitTheMagicDialogWithin(int frames) {
        ASSERT_NE(gp->GetMagicConversations(), nullptr);
        for (int i = 0; i < frames && Dialog().GetState() != MagicDialog::kOpen && !QuitAsked(); ++i)
            if (!AnswerTheInfoBox()) Frame();
        ASSERT_TRUE(Await(
            "the magic dialog open", [&] { return Dialog().GetState() == MagicDialog::kOpen; }, 1));
        Frames(20);
    }
    // An info box that waits for its button: its line read for its display
    // time, then the button pressed, and the box on to its next line or
    // closing. False when no box waits.
    bool AnswerTheInfoBox() {
        const auto c = gp->GetConversationController();
        if (!c || c->GetState() != ConversationController::kInfoBox || c->GetBox().GetState() != 2)
            return false;
        const auto& shown = c->GetBox().conversation;
        const auto line = shown ? shown->GetCurrentLine() : nullptr;
        NoteTheInfoBox();
        Frames(line ? int(line->displayTime / 20) + 1 : 20);
        EXPECT_TRUE(ClickButton("pentagramdialogok"));
        EXPECT_TRUE(Await("the info box on", [&] {
            return c->GetState() != ConversationController::kInfoBox || c->GetBox().GetState() != 2 ||
                   !shown || shown->GetCurrentLine() != line;
        }));
        return true;
    }
    // The info box shown now noted in boxesRead: the scene it shows over
    // and its first line's key.
    void NoteTheInfoBox() {
        const auto c = gp ? gp->GetConversationController() : nullptr;
        if (!c || c->GetState() != ConversationController::kInfoBox || !c->GetBox().conversation) return;
        const std::pair<std::string, std::string> box(SceneName(),
                                                      c->GetBox().conversation->GetLineKey(0).CStr());
        if (boxesRead.empty() || boxesRead.back() != box) boxesRead.push_back(box);
    }
    // The info boxes the walk has read, in order: scene, first line's key.
    std::vector<std::pair<std::string, std::string>> boxesRead;
    // The star's turning point, from the HUD's description (796 + 110,
    // 550 + 110).
    static Point StarPoint() { return Point(906, 660); }

    // In play on the scene, the conversations read out.
    ::testing::AssertionResult AwaitOn(const char* scene, int frames = 4000) {
        return Await(
            std::string("play on ") + scene,
            [&] {
                return InScene(scene) && gp->GetStateWord() == Gameplay::kPlay &&
                       ConversationState() == ConversationController::kIdle;
            },
            frames);
    }
    bool Active(const char* area) const {
        VO50::str scene;
        zvlib::GameplayArea* a = gp->FindArea(area, scene);
        return a && a->HasFlag(GameplayEntity::kActive);
    }
    bool Complete(const char* area) const {
        VO50::str scene;
        zvlib::GameplayArea* a = gp->FindArea(area, scene);
        return a && a->HasFlag(GameplayEntity::kComplete);
    }
    bool LayerOn(const char* layer) const {
        VO50::str scene;
        zvlib::GameplayLayer* l = gp->FindLayer(layer, scene);
        return l && l->HasFlag(GameplayEntity::kActive);
    }
    // The magic's gem pressed on the HUD, then the area clicked with it.
    ::testing::AssertionResult Cast(const char* magic, zvlib::GameplayArea& area) {
        Frames(150);
        if (::testing::AssertionResult r = ClickButton(magic); !r) return r;
        Frames(5);
        if (!gp->GetHeldInventory() || gp->GetHeldInventory()->GetName() != VO50::str(magic))
            return ::testing::AssertionFailure()
                   << magic << " not in hand, charged " << int(Hud()->GetChargedMask()) << " enabled "
                   << Hud()->IsEnabled() << " flag " << Hud()->IsEnabledFlag() << " any "
                   << Hud()->IsAnyMagicButtonEnabled() << " state " << gp->GetStateWord() << " held "
                   << (gp->GetHeldInventory() ? gp->GetHeldInventory()->GetName().CStr() : "none");
        const std::optional<VO50::TVec2> over =
            hand.Spot([&](const VO50::TVec2& p) { return area.HitTest(p); });
        if (!over) return ::testing::AssertionFailure() << "nowhere to cast " << magic;
        ClickPoint(Point(int(over->x), int(over->y)));
        return ::testing::AssertionSuccess();
    }
    // The magic cast on the current scene's area.
    ::testing::AssertionResult CastOn(const char* magic, const char* areaName) {
        zvlib::GameplayScene* scene = gp->GetCurrentScene();
        zvlib::GameplayArea* area = scene ? scene->FindArea(areaName) : nullptr;
        if (!area) return ::testing::AssertionFailure() << "no area " << areaName << " in " << SceneName();
        return Cast(magic, *area);
    }
    // The area's point found by its mask, or the author's point.
    Point AreaPointOr(const char* area, Point fallback) const { return AreaPoint(area).value_or(fallback); }
    // Into a puzzle by its portal's point.
    template <class Scene>
    Scene* EnterPuzzle(Point portal, const char* scene) {
        ClickPoint(portal);
        EXPECT_TRUE(AwaitOn(scene));
        Frames(30);
        // A puzzle that says how it is played as it is first shown: its box
        // read and closed.
        EXPECT_TRUE(Await(std::string("play on ") + scene + " with its box closed", [&] {
            AnswerTheInfoBox();
            return InScene(scene) && gp->GetStateWord() == Gameplay::kPlay &&
                   ConversationState() == ConversationController::kIdle;
        }));
        return dynamic_cast<Scene*>(gp->GetCurrentScene());
    }
    // Out of a puzzle by its plaque (the second place's lies at the top
    // left).
    ::testing::AssertionResult LeavePuzzle(const char* to, Point plaque = Point(71, 61)) {
        if (!Await(
                "play in the puzzle", [&] { return gp->GetStateWord() == Gameplay::kPlay; }, 6000))
            return ::testing::AssertionFailure() << "no play to leave from";
        // A solved puzzle's last burst plays out before the plaque takes a press.
        Frames(300);
        ClickPoint(plaque, 10);
        ::testing::AssertionResult r = AwaitOn(to);
        if (!r) {
            zvlib::GameplayScene* sc = gp->GetCurrentScene();
            for (zvlib::GameplayArea* a : sc->GetAreas())
                r << " [" << a->GetName().CStr() << " active " << a->HasFlag(GameplayEntity::kActive)
                  << " hits " << a->HitTest(VO50::TVec2(float(plaque.x), float(plaque.y))) << "]";
            r << " hud " << gp->GetHud()->HitTest(VO50::TVec2(float(plaque.x), float(plaque.y))) << " conv "
              << ConversationState() << NewLog();
        }
        return r;
    }

    // The middle of the colour's button beside the board.
    static std::optional<Point> ColourPoint(const JournalMagicTab& tab, int colour) {
        for (const auto& c : tab.Colours()) {
            if (int(c->index) != colour) continue;
            const VO50::TDrawSpec spec = tab.ColourSpec();
            long sx = 0, sy = 0, n = 0;
            for (int y = 0; y < 768; y += 2)
                for (int x = 0; x < 1024; x += 2)
                    if (c->HitTest(VO50::TPoint(x, y), spec)) {
                        sx += x;
                        sy += y;
                        ++n;
                    }
            if (n > 0) return Point(int(sx / n), int(sy / n));
        }
        return std::nullopt;
    }

    // --- the magic dialog and the magic tab ---

    // OK takes the magic: the emblem flies to its gem, the gem is revealed.
    void TakeTheGift(unsigned bit) {
        ASSERT_TRUE(ClickButton("pentagramdialogok"));
        ASSERT_TRUE(Await(
            "the magic owned", [&] { return (data->record.magicsOwned & bit) != 0; }, 4000));
        ASSERT_TRUE(Await(
            "the dialog closed", [&] { return Dialog().GetState() == MagicDialog::kHidden; }, 4000));
        ASSERT_TRUE(Await(
            "play after the dialog", [&] { return gp->GetStateWord() == Gameplay::kPlay; }, 4000));
    }
    void GainMagic(unsigned bit) {
        ASSERT_NO_FATAL_FAILURE(AwaitTheMagicDialogWithin(6000));
        ASSERT_NO_FATAL_FAILURE(SeeTheMagicDialog(bit));
        ASSERT_NO_FATAL_FAILURE(TakeTheGift(bit));
    }

    // The pulsing star opens the journal on the magic tab; the new colour
    // unlocks and the tiles appear.
    void OpenTheMagicTab() {
        ASSERT_TRUE(Await(
            "play before the star", [&] { return gp->GetStateWord() == Gameplay::kPlay; }, 4000));
        ASSERT_TRUE(Hud()->HasUnchargedMagic());
        ClickPoint(StarPoint());
        ASSERT_TRUE(Await("the journal open on the magic tab", [&] {
            return gp->GetStateWord() == 10 && gp->GetJournal()->GetMagicTab() &&
                   gp->GetJournal()->GetMagicTab()->visible;
        }));
        JournalMagicTab* tab = gp->GetJournal()->GetMagicTab();
        ASSERT_TRUE(Await(
            "the board ready",
            [&] {
                return tab->state == JournalMagicTab::kIdle && !tab->pentagramAnimating &&
                       tab->ChargeColour() == JournalMagicTab::kNoColourIndex;
            },
            3000));
    }
    // Click by click, each computed afresh from the tab's model: the colour
    // picked when the tile needs another, then the tile; until the board is
    // solved and the journal closes after the finale, every owned magic
    // charged.
    void SolveTheBoard() {
        JournalMagicTab* tab = gp->GetJournal()->GetMagicTab();
        for (int guard = 0; guard < 256 && tab->state != JournalMagicTab::kSolved && !tab->puzzleSolved;
             ++guard) {
            ASSERT_TRUE(Await("the board at rest", [&] { return !tab->IsBusy() || tab->puzzleSolved; }));
            if (tab->puzzleSolved) break;
            const std::optional<BoardSolver::Click> click = BoardSolver::NextClick(*tab);
            if (!click) {
                ASSERT_FALSE(BoardSolver::Solve(*tab).empty()) << "the board has no solution";
                break;
            }
            if (click->colour != BoardSolver::kAnyColour) {
                const std::optional<Point> button = ColourPoint(*tab, click->colour);
                ASSERT_TRUE(button.has_value()) << "no button for colour " << click->colour;
                ClickPoint(*button, 1);
                ASSERT_EQ(tab->SelectedColour(), click->colour);
            }
            const VO50::TVec2 p = tab->CellScreenPoint(MagicCell{click->cell.first, click->cell.second});
            ClickPoint(Point(int(p.x), int(p.y)), 1);
        }
        ASSERT_TRUE(Await("the board solved",
                          [&] { return tab->puzzleSolved || tab->state == JournalMagicTab::kSolved; }));
        ASSERT_TRUE(Await(
            "the journal closed after the finale", [&] { return gp->GetStateWord() != 10; }, 6000));
        ASSERT_TRUE(Await(
            "play after the journal", [&] { return gp->GetStateWord() == Gameplay::kPlay; }, 4000));
        EXPECT_EQ(Hud()->GetChargedMask(), data->record.magicsOwned & 0x1Fu);
    }
    void ChargeTheNewMagic() {
        ASSERT_NO_FATAL_FAILURE(OpenTheMagicTab());
        ASSERT_NO_FATAL_FAILURE(SolveTheBoard());
    }

    // --- where the walk test looks at the screen (the benchmark does not) ---
    // The dialog that gives the magic, open.
    virtual void SeeTheMagicDialog(unsigned bit) {}
    // The puzzle just solved, still shown.
    virtual void SeeTheSolvedPuzzle(const char* scene) {}

    QLNPlayerData* data = nullptr;
    QLNGameplay* gp = nullptr;
    size_t logBefore = 0;
    // Set by a test whose content asks to quit on purpose.
    bool quitExpected = false;
    PuzzleHand hand;
};

}  // namespace velmora::test
