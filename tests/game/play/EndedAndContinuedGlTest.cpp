// A session ended at a chosen moment of play and the place continued, as a
// player meets it after a restart: ended by a kill (what the disk held at
// that moment comes back) or by a window close (the window's exit saves
// first). What comes back is one moment of play, at most the step under
// way old: the tutorial shown, the strip, the scene's things, a puzzle's
// picture and the journal's board agree, and the place is played on by
// clicks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/foundation/TPrefsDB.h"
#include "core/foundation/TRect.h"
#include "game/puzzles/GrimoireScene.h"
#include "lib/adventure/GameplayItem.h"
#include "lib/adventure/GameplayLayer.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/Settings.h"
#include "tests/game/play/BoardSeen.h"
#include "tests/game/play/BoardSolver.h"
#include "tests/game/play/Location01Walk.h"
#include "tests/game/play/Location02Walk.h"

namespace velmora::test {
namespace {

// What the disk holds of the player: the record and the place's state as
// committed, read through a connection of its own (as a new start reads
// them).
struct OnDisk {
    std::vector<uint8_t> record, place;
};

// The session ends and the program starts again, on top of a walk.
template <class Walk>
class Ended : public Walk {
protected:
    OnDisk Committed() const {
        VO50::TPrefsDB other(false, VO50::str(this->prefsFolder.Dir().c_str()));
        OnDisk disk;
        const int user = other.GetCurrentUser();
        for (auto [key, out] : {std::pair<const char*, std::vector<uint8_t>*>{"playerdata", &disk.record},
                                {"gamedata", &disk.place}}) {
            const int n = other.GetData(key, nullptr, 0, user);
            if (n <= 0) continue;
            out->resize(size_t(n));
            EXPECT_EQ(other.GetData(key, out->data(), n, user), 0) << key;
        }
        return disk;
    }
    // Killed now: the window goes without a word, the disk as it was.
    void Kill() {
        const OnDisk disk = Committed();
        ASSERT_NO_FATAL_FAILURE(this->LeaveToMenu());
        ASSERT_NO_FATAL_FAILURE(PutOnDisk(disk));
    }
    // Closed now (SIGTERM, a log-out): the window's exit saves.
    void Close() { ASSERT_NO_FATAL_FAILURE(this->LeaveToMenu()); }
    // The program started again: the record as the disk holds it.
    void Restart() { this->data->LoadProfile(); }
    void PutOnDisk(const OnDisk& disk) {
        VO50::TPrefsDB* prefs = zvlib::Settings::Instance()->GetPrefs();
        const int user = prefs->GetCurrentUser();
        const uint8_t emptied = 0;
        ASSERT_TRUE(prefs->SetData("gamedata", disk.place.empty() ? &emptied : disk.place.data(),
                                   disk.place.empty() ? 1 : int(disk.place.size()), user, false));
        ASSERT_TRUE(prefs->SetData("playerdata", disk.record.data(), int(disk.record.size()), user, true));
    }
};

// --- the first place --------------------------------------------------------

class FirstPlaceEnded : public Ended<Location01Walk> {
public:
    // --- where a session ends ---
    // The tip clicked in its tutorial (the hint having shown it), flying to
    // the strip.
    void TheTipFlying() {
        ASSERT_NO_FATAL_FAILURE(ToTheFirstHalf());
        ASSERT_TRUE(AwaitTutorial("tutorial_hint"));
        ASSERT_TRUE(Await(
            "the hint meter charged", [&] { return Hud()->GetHintMeter()->IsCharged(); }, 4000));
        ClickPoint(*HintPoint());
        ASSERT_TRUE(AwaitTutorial("tutorial_hintselect"));
        ASSERT_TRUE(ClickStrip("amberspire"));
        ASSERT_TRUE(AwaitTutorial("tutorial_itemtwo"));
        ASSERT_TRUE(Await("the hint's trail landed", [&] { return !gp->IsHintTrailFlying(); }));
        ASSERT_TRUE(ClickItem("amberspire_2"));
        Frames(3);
    }
    // "Skip tutorials" on the first pop-up, the cavern entered, the
    // spirit's call heard, 12 s more.
    void SkippedAndInTheCavern() {
        ASSERT_NO_FATAL_FAILURE(SkippedAtOnce());
        ASSERT_NO_FATAL_FAILURE(EnterTheCavern());
        ASSERT_TRUE(AwaitConversationEnd("the spirit's call"));
        Frames(600);
    }
    // "Skip tutorials" on the first pop-up, a moment ago.
    void SkippedAtOnce() {
        ASSERT_NO_FATAL_FAILURE(HearTheWelcome());
        ASSERT_TRUE(ClickButton("tutorialskip"));
        ASSERT_TRUE(Await("the pop-up gone", [&] { return gp->GetStateWord() == Gameplay::kPlay; }));
        Frames(5);
    }
    // The spire made whole, its line read, then 16 s with nothing open.
    void TheSpireWholeAndIdle() {
        ASSERT_NO_FATAL_FAILURE(ToTheFirstHalf());
        ASSERT_NO_FATAL_FAILURE(FindTheSecondHalfByHint());
        Frames(800);
    }
    // The spire made whole, its line read out, a moment more.
    void TheSpireLineRead() {
        ASSERT_NO_FATAL_FAILURE(ToTheFirstHalf());
        ASSERT_NO_FATAL_FAILURE(FindTheSecondHalfByHint());
        ASSERT_TRUE(Await("the spire-whole line",
                          [&] { return ConversationState() == ConversationController::kFloating; }));
        ASSERT_TRUE(AwaitConversationEnd("the spire-whole line"));
        Frames(20);
    }
    // The plinth clicked without the spire: its info box read and closed.
    void ThePlinthsBoxClosed() {
        ASSERT_NO_FATAL_FAILURE(TheSpireLineRead());
        ASSERT_NO_FATAL_FAILURE(EnterTheChamber());
        ASSERT_TRUE(AwaitTutorial("tutorial_inventory"));
        Frames(40);  // the scroll unrolled and read
        ASSERT_TRUE(ClickButton("tutorialskip"));
        ASSERT_TRUE(AwaitPlay("play in the chamber"));
        ASSERT_TRUE(ClickArea("plinth"));
        ASSERT_TRUE(Await("the plinth's box",
                          [&] { return ConversationState() == ConversationController::kInfoBox; }));
        ASSERT_TRUE(Await("the box closed", [&] {
            AnswerTheInfoBox();
            return ConversationState() == ConversationController::kIdle;
        }));
        Frames(20);
    }
    // The first half taken, in the strip.
    void ToTheFirstHalf() {
        ASSERT_NO_FATAL_FAILURE(HearTheWelcome());
        ASSERT_NO_FATAL_FAILURE(EnterTheCavern());
        ASSERT_NO_FATAL_FAILURE(OpenAndCloseTheJournal());
        ASSERT_NO_FATAL_FAILURE(TakeTheFirstHalf());
    }

    // --- the next step after the restore ---
    void TakeTheTipByTheHint() { ASSERT_NO_FATAL_FAILURE(FindTheSecondHalfByHint()); }
    void TakeTheFirstHalfUntaught() {
        Frames(60);
        ASSERT_EQ(gp->GetStateWord(), Gameplay::kPlay) << Tutorial();
        ASSERT_TRUE(ClickItem("amberspire_1"));
        ASSERT_TRUE(Await("the first half in the strip",
                          [&] { return bool(gp->FindInventory("amberspire")->GetPartsFound()[0]); }));
    }
    void EnterTheCavernUntaught() {
        Frames(60);
        ASSERT_EQ(gp->GetStateWord(), Gameplay::kPlay) << Tutorial();
        ASSERT_NO_FATAL_FAILURE(EnterTheCavern());
    }
    void SetTheSpire() { ASSERT_NO_FATAL_FAILURE(SetTheSpireOnThePlinth()); }
    void PutTheSpireOnThePlinthUntaught() {
        ASSERT_TRUE(ClickStrip("amberspire"));
        ASSERT_TRUE(Await("the spire in hand", [&] { return gp->GetHeldInventory() != nullptr; }));
        ASSERT_TRUE(ClickArea("plinth"));
        VO50::str scene;
        zvlib::GameplayArea* plinth = gp->FindArea("plinth", scene);
        ASSERT_TRUE(Await("the plinth complete", [&] { return plinth->HasFlag(GameplayEntity::kComplete); }));
    }

    // What the player sees of the spire's step: the scene, the halves found
    // (in the strip), the halves still lying in the cavern, and the tutorial
    // pop-up shown.
    std::string Facts() {
        zvlib::GameplayInventory* spire = gp->FindInventory("amberspire");
        std::string parts;
        for (size_t i = 0; spire && i < spire->GetPartsFound().size(); ++i)
            parts += spire->GetPartsFound()[i] ? "1" : "0";
        std::string lying;
        for (const char* half : {"amberspire_1", "amberspire_2"}) {
            VO50::str scene;
            zvlib::GameplayItem* item = gp->FindItem(half, scene);
            if (item && item->HasFlag(GameplayEntity::kActive) && !item->HasFlag(GameplayEntity::kComplete))
                lying += std::string(lying.empty() ? "" : ",") + half;
        }
        return "scene=" + SceneName() + " strip=" + parts + " lying=" + (lying.empty() ? "-" : lying) +
               " tutorial=" + (gp->GetStateWord() == 3 ? Tutorial() : "-") +
               " lines=" + (linesAgain ? "1" : "0");
    }
    // A line floated or an info box showed as the place came back.
    bool linesAgain = false;

protected:
    // After the restart: in play, or a tutorial pop-up come to rest, and
    // so for a second.
    ::testing::AssertionResult Continued() {
        if (!OpenFirstLocation()) return ::testing::AssertionFailure() << "the place did not open";
        int still = 0;
        return Await(
            "play or a tutorial at rest after the restore",
            [&] {
                const int s = gp->GetStateWord();
                auto* t = gp->GetTutorialController();
                linesAgain = linesAgain || ConversationState() == ConversationController::kFloating ||
                             ConversationState() == ConversationController::kInfoBox;
                const bool rest = (s == Gameplay::kPlay || (s == 3 && t && !t->IsBusy())) &&
                                  ConversationState() == ConversationController::kIdle &&
                                  gp->GetOutstandingCallbacks() == 0;
                still = rest ? still + 1 : 0;
                return still >= 50;
            },
            4000);
    }
};

struct FirstPlaceCase {
    const char* name;
    void (FirstPlaceEnded::*play)();  // to the moment the session ends
    bool kill;                        // else a window close
    // What an older version left on disk, made from what this one left.
    void (*older)(OnDisk&);
    const char* restored;             // the facts once continued
    void (FirstPlaceEnded::*next)();  // the next step, by clicks
};

class FirstPlace : public FirstPlaceEnded, public ::testing::WithParamInterface<FirstPlaceCase> {};

TEST_P(FirstPlace, ComesBackAsOneMomentAndPlaysOn) {
    const FirstPlaceCase& c = GetParam();
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ASSERT_NO_FATAL_FAILURE((this->*c.play)());
    if (c.kill) {
        ASSERT_NO_FATAL_FAILURE(Kill());
    } else {
        ASSERT_NO_FATAL_FAILURE(Close());
    }
    if (c.older) {
        OnDisk disk = Committed();
        c.older(disk);
        ASSERT_NO_FATAL_FAILURE(PutOnDisk(disk));
    }
    Restart();
    ASSERT_TRUE(Continued()) << Facts();
    EXPECT_EQ(Facts(), c.restored);
    ASSERT_NO_FATAL_FAILURE((this->*c.next)());
}

// The record of an older version that has not seen "Click the half of the
// amber spire".
void FirstHalfTutorialUnseen(OnDisk& disk) {
    if (disk.record.size() != PlayerDataRecord::kSize) return;
    PlayerDataRecord r = PlayerDataRecord::FromBytes(disk.record.data());
    r.tutorialsShown &= ~(1u << 2);
    r.ToBytes(disk.record.data());
}

const FirstPlaceCase kFirstPlaceCases[] = {
    // The tip lies in the cavern again, and the hint's lesson shows it again.
    {"TheTipKilledInItsFlight", &FirstPlaceEnded::TheTipFlying, true, nullptr,
     "scene=crystalcavern strip=10 lying=amberspire_2 tutorial=tutorial_hint lines=0",
     &FirstPlaceEnded::TakeTheTipByTheHint},
    // No tutorial comes back.
    {"SkippedThenClosedInTheCavern", &FirstPlaceEnded::SkippedAndInTheCavern, false, nullptr,
     "scene=crystalcavern strip=00 lying=amberspire_1,amberspire_2 tutorial=- lines=0",
     &FirstPlaceEnded::TakeTheFirstHalfUntaught},
    {"SkippedThenKilled", &FirstPlaceEnded::SkippedAtOnce, true, nullptr,
     "scene=greengrotto strip=00 lying=- tutorial=- lines=0", &FirstPlaceEnded::EnterTheCavernUntaught},
    // The tip stays in the strip.
    {"TheSpireWholeThenClosed", &FirstPlaceEnded::TheSpireWholeAndIdle, false, nullptr,
     "scene=crystalcavern strip=11 lying=- tutorial=- lines=0", &FirstPlaceEnded::SetTheSpire},
    // A line read out, or a box closed, is not read again.
    {"TheSpireLineReadThenKilled", &FirstPlaceEnded::TheSpireLineRead, true, nullptr,
     "scene=crystalcavern strip=11 lying=- tutorial=- lines=0", &FirstPlaceEnded::SetTheSpire},
    {"ThePlinthsBoxClosedThenKilled", &FirstPlaceEnded::ThePlinthsBoxClosed, true, nullptr,
     "scene=crystalpuzzle strip=11 lying=- tutorial=- lines=0",
     &FirstPlaceEnded::PutTheSpireOnThePlinthUntaught},
    // The first half's tutorial, with nothing left to point at, never
    // holds the place.
    {"AnOlderSaveWithTheFirstTutorialUnseen", &FirstPlaceEnded::ToTheFirstHalf, true,
     &FirstHalfTutorialUnseen,
     "scene=crystalcavern strip=10 lying=amberspire_2 tutorial=tutorial_hint lines=0",
     &FirstPlaceEnded::TakeTheTipByTheHint},
};

INSTANTIATE_TEST_SUITE_P(Ended, FirstPlace, ::testing::ValuesIn(kFirstPlaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the magic board --------------------------------------------------------------

// The session ended with the journal open on a place's magic board. After
// the restart the star opens the board as it last stood at rest: the same
// board, not a new one dealt, drawn as it was and without its tutorial
// again; played on by clicks, it is counted and charges the magic once.
template <class Walk>
class BoardEnded : public Ended<Walk> {
protected:
    using Point = VO50::TPoint;
    JournalMagicTab* Tab() const {
        return this->gp && this->gp->GetJournal() ? this->gp->GetJournal()->GetMagicTab() : nullptr;
    }
    bool AtRest() const {
        const JournalMagicTab* tab = Tab();
        return tab && tab->visible && tab->IsBoardAtRest() && !tab->pentagramAnimating;
    }
    // The board as it stands is the one that must come back; the boards
    // solved so far with it.
    void Keep() {
        kept = BoardSeen(*Tab());
        boards = this->data->record.boardsCompleted;
    }
    // The next click toward the solution, its colour picked first.
    void ClickTowardTheSolution(int restFrames) {
        JournalMagicTab* tab = Tab();
        const std::optional<BoardSolver::Click> click = BoardSolver::NextClick(*tab);
        ASSERT_TRUE(click.has_value()) << "the board has no next click";
        if (click->colour != BoardSolver::kAnyColour) {
            const std::optional<Point> button = this->ColourPoint(*tab, click->colour);
            ASSERT_TRUE(button.has_value()) << "no button for colour " << click->colour;
            this->ClickPoint(*button, 1);
        }
        const VO50::TVec2 p = tab->CellScreenPoint(MagicCell{click->cell.first, click->cell.second});
        this->ClickPoint(Point(int(p.x), int(p.y)), restFrames);
    }
    // Clicked toward its solution, each turn at rest before the next,
    // until left clicks remain; turned counts the clicks.
    void TurnTo(int left) {
        for (int guard = 0; guard < 256; ++guard) {
            ASSERT_TRUE(this->Await("the board at rest", [&] { return AtRest(); }));
            if (BoardSolver::ClicksLeft(*Tab()) <= left) return;
            ASSERT_NO_FATAL_FAILURE(ClickTowardTheSolution(1));
            ++turned;
        }
    }
    // The place as the front end opens it again, in play or a tutorial
    // pop-up at rest.
    virtual QLNGameplay* OpenThePlace() = 0;
    // Ended (killed, or closed as a window closes), started again and the
    // star pressed: the board is awaited at rest and checked, then solved.
    void EndAndOpenTheBoardAgain(bool kill) {
        if (kill) {
            ASSERT_NO_FATAL_FAILURE(this->Kill());
        } else {
            ASSERT_NO_FATAL_FAILURE(this->Close());
        }
        this->Restart();
        ASSERT_NE(OpenThePlace(), nullptr);
        // A step of the place under way as the session ended is not there.
        EXPECT_EQ(this->gp->GetPendingEvent(), VO50::str());
        int still = 0;
        ASSERT_TRUE(this->Await(
            "play or a tutorial at rest after the restore",
            [&] {
                const int s = this->gp->GetStateWord();
                auto* t = this->gp->GetTutorialController();
                const bool rest = (s == zvlib::Gameplay::kPlay || (s == 3 && t && !t->IsBusy())) &&
                                  this->ConversationState() == zvlib::ConversationController::kIdle &&
                                  this->gp->GetOutstandingCallbacks() == 0;
                still = rest ? still + 1 : 0;
                return still >= 50;
            },
            4000));
        EXPECT_EQ(this->data->record.boardsCompleted, boards);
        this->ClickPoint(this->StarPoint());
        int grew = 0, tutorialFrames = 0;
        ASSERT_TRUE(this->Await(
            "the board at rest in the journal",
            [&] {
                const JournalMagicTab* tab = Tab();
                if (!tab || !tab->visible) return false;
                grew = std::max(grew, tab->pendingAppear);
                tutorialFrames += tab->state == JournalMagicTab::kTutorial;
                return AtRest();
            },
            3000));
        EXPECT_EQ(BoardSeen(*Tab()), kept) << "the board the star opens is not the one left at rest";
        EXPECT_EQ(grew, 0) << "a new board was dealt";
        EXPECT_EQ(tutorialFrames, 0) << "the board's tutorial came again";
        ASSERT_NO_FATAL_FAILURE(this->LocationWalk::SolveTheBoard());
        EXPECT_EQ(this->data->record.boardsCompleted, boards + 1);
    }

    std::string kept;
    uint32_t boards = 0;
    int turned = 0;
};

class FirstPlaceBoard : public BoardEnded<Location01Walk> {
public:
    // --- where the session ends, each noting the board that must come back ---
    // The board dealt from the star, its tiles all in and its first
    // tutorial asking for the start tile.
    void DealtUnderItsTutorial() {
        ASSERT_NO_FATAL_FAILURE(WalkToTheGift());
        ASSERT_NO_FATAL_FAILURE(OpenTheMagicTab());
        ASSERT_TRUE(Await(
            "the tiles all in", [&] { return Tab()->IsBoardAtRest(); }, 3000));
        ASSERT_EQ(Tab()->state, JournalMagicTab::kTutorial);
        Frames(10);
        Keep();
    }
    // Turned toward its solution until one turn is left, each turn drawn,
    // then 5 s with nothing pressed.
    void OneTurnFromSolved() {
        ASSERT_NO_FATAL_FAILURE(ReadyForTurns());
        ASSERT_NO_FATAL_FAILURE(TurnTo(1));
        ASSERT_GT(turned, 0);
        Frames(300);
        Keep();
    }
    // Two turns from solved, at rest; then the next tile pressed and the
    // end coming while it turns.
    void MidTurn() {
        ASSERT_NO_FATAL_FAILURE(ReadyForTurns());
        ASSERT_NO_FATAL_FAILURE(TurnTo(2));
        Keep();
        ASSERT_NO_FATAL_FAILURE(ClickTowardTheSolution(1));
        ASSERT_EQ(Tab()->state, JournalMagicTab::kBusy);
    }
    // The last turn given: the board solved, its flow draining, the charge
    // still to come.
    void Draining() {
        ASSERT_NO_FATAL_FAILURE(ReadyForTurns());
        ASSERT_NO_FATAL_FAILURE(TurnTo(1));
        Keep();
        ASSERT_NO_FATAL_FAILURE(ClickTowardTheSolution(1));
        ASSERT_TRUE(Await("the board solved", [&] { return Tab()->state == JournalMagicTab::kSolved; }));
        Frames(5);
        ASSERT_EQ(Tab()->state, JournalMagicTab::kSolved);
        ASSERT_FALSE(Hud()->GetChargedMask() & 1u);
    }
    // A turn made; then a step of the place asked for under the journal
    // (an event, which waits for the journal to close) and the turns made
    // meanwhile, the place still mid-step.
    void TurnedWhileThePlaceWaits() {
        ASSERT_NO_FATAL_FAILURE(ReadyForTurns());
        const int left = BoardSolver::ClicksLeft(*Tab());
        ASSERT_GE(left, 3) << "too few turns to make on either side of the step";
        ASSERT_NO_FATAL_FAILURE(TurnTo(left - 1));
        ASSERT_TRUE(Await("the board at rest", [&] { return AtRest(); }));
        ASSERT_EQ(Exec("GameplayActivateEvent('path_broken')"), "");
        Frames(5);
        ASSERT_EQ(gp->GetPendingEvent(), VO50::str("path_broken"));
        ASSERT_NO_FATAL_FAILURE(TurnTo(1));
        ASSERT_GT(turned, 1);
        Frames(30);
        ASSERT_EQ(gp->GetPendingEvent(), VO50::str("path_broken"));
        Keep();
    }

protected:
    // The board's tutorial answered by a press on the start tile, which
    // turns it.
    void ReadyForTurns() {
        ASSERT_NO_FATAL_FAILURE(WalkToTheGift());
        ASSERT_NO_FATAL_FAILURE(OpenTheMagicTab());
        ASSERT_NO_FATAL_FAILURE(StartTheBoard());
    }
    QLNGameplay* OpenThePlace() override { return OpenFirstLocation(); }
};

struct BoardEndCase {
    const char* name;
    void (FirstPlaceBoard::*play)();  // to the moment the session ends
    bool kill;                        // else a window close
};

class FirstPlaceBoardEnded : public FirstPlaceBoard, public ::testing::WithParamInterface<BoardEndCase> {};

TEST_P(FirstPlaceBoardEnded, ComesBackFromTheStarAsItLastStoodAtRest) {
    const BoardEndCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE((this->*c.play)());
    ASSERT_NO_FATAL_FAILURE(EndAndOpenTheBoardAgain(c.kill));
}

const BoardEndCase kBoardEndCases[] = {
    {"DealtUnderItsTutorialThenKilled", &FirstPlaceBoard::DealtUnderItsTutorial, true},
    {"OneTurnFromSolvedThenKilled", &FirstPlaceBoard::OneTurnFromSolved, true},
    {"OneTurnFromSolvedThenClosed", &FirstPlaceBoard::OneTurnFromSolved, false},
    // The turn under way is the step lost, none before it.
    {"KilledMidTurn", &FirstPlaceBoard::MidTurn, true},
    // The solve is the step under way: its charge comes as the journal
    // closes, which a kill never reaches.
    {"KilledWhileItDrains", &FirstPlaceBoard::Draining, true},
    // The place keeps its last settled state, the board its turns.
    {"TurnedWhileThePlaceWaitsThenKilled", &FirstPlaceBoard::TurnedWhileThePlaceWaits, true},
    {"TurnedWhileThePlaceWaitsThenClosed", &FirstPlaceBoard::TurnedWhileThePlaceWaits, false},
};

INSTANTIATE_TEST_SUITE_P(Ended, FirstPlaceBoardEnded, ::testing::ValuesIn(kBoardEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The second place's board, dealt from the star with the earth brought
// uncharged, turned to one turn from solved and killed.
class SecondPlaceBoard : public BoardEnded<Location02Walk> {
protected:
    void Opened() override { opened = true; }
    QLNGameplay* OpenThePlace() override { return OpenSecondLocation(); }
};

TEST_F(SecondPlaceBoard, KilledOneTurnFromSolvedComesBackFromTheStarAsItLastStoodAtRest) {
    ASSERT_NE(OpenSecondLocation(), nullptr);
    ASSERT_TRUE(AwaitOn("whisperingwood"));
    ASSERT_NO_FATAL_FAILURE(OpenTheMagicTab());
    ASSERT_NO_FATAL_FAILURE(TurnTo(1));
    ASSERT_GT(turned, 0);
    Frames(300);
    Keep();
    ASSERT_NO_FATAL_FAILURE(EndAndOpenTheBoardAgain(true));
}

// --- the grimoire in the second place ------------------------------------------

class Grimoire : public Ended<Location02Walk> {
protected:
    // The second place played up to the vault, its four keys turned and
    // the verse round the signs read.
    GrimoireScene* AtTheBook() {
        EXPECT_NE(OpenSecondLocation(), nullptr);
        for (const auto& step : std::vector<std::function<void()>>{
                 [&] { PlayUpToTheCrystals(); }, [&] { LightTheFireAltar(); }, [&] { ChargeTheNewMagic(); },
                 [&] { TurnTheOrrery(); }, [&] { GoTo("keepertower"); }}) {
            step();
            if (HasFatalFailure()) return nullptr;
        }
        auto* book = EnterPuzzle<GrimoireScene>(AreaPointOr("vaultdoor", Point(510, 220)), "grimoire");
        EXPECT_NE(book, nullptr) << SceneName();
        if (!book) return nullptr;
        EXPECT_TRUE(TurnTheKeys(*book));
        return book;
    }
    // The sign clicked, and shown turned.
    ::testing::AssertionResult Turn(GrimoireScene& book, const char* sign) {
        if (::testing::AssertionResult r = hand.ClickArea(book.FindArea(sign), sign); !r) return r;
        return Await(std::string(sign) + " turned",
                     [&] { return LayerOn((std::string(sign) + "_lit").c_str()); });
    }
    // The signs shown turned, and whether the book lies open.
    std::string Picture() const {
        std::string lit;
        for (const char* sign : {"sym_sun", "sym_moon", "sym_star", "sym_eye", "sym_flame", "sym_wave"})
            if (LayerOn((std::string(sign) + "_lit").c_str()))
                lit += std::string(lit.empty() ? "" : ",") + sign;
        return "lit=" + (lit.empty() ? std::string("-") : lit) +
               " open=" + (LayerOn("grimoire_openbook") ? "1" : "0");
    }
    GrimoireScene* Continued() {
        Restart();
        if (!OpenSecondLocation() || !AwaitOn("grimoire")) return nullptr;
        Frames(30);
        return dynamic_cast<GrimoireScene*>(gp->GetCurrentScene());
    }
};

// Solved, its lines read, the window closed 42 s later: the book comes
// back open, the way to the glade open, and the player leaves by the
// plaque.
TEST_F(Grimoire, SolvedAndReadThenClosedComesBackOpen) {
    ZV_WALK_OF_THE_NORMAL_BUILD();
    GrimoireScene* book = AtTheBook();
    ASSERT_NE(book, nullptr);
    ASSERT_TRUE(SolveGrimoire(hand, *book));
    ASSERT_TRUE(Await(
        "the glade open", [&] { return Active("gladeenter"); }, 3000));
    ASSERT_TRUE(Await(
        "the lines read", [&] { return ConversationState() == ConversationController::kIdle; }, 4000));
    Frames(2100);
    ASSERT_NO_FATAL_FAILURE(Close());
    book = Continued();
    ASSERT_NE(book, nullptr) << SceneName();
    EXPECT_EQ(Picture(), "lit=sym_sun,sym_moon,sym_star,sym_eye,sym_flame open=1");
    EXPECT_TRUE(book->IsCompletionFired());
    EXPECT_TRUE(Active("gladeenter"));
    EXPECT_TRUE(LeavePuzzle("keepertower"));
}

// Killed with four of the five signs turned: they come back turned, and
// the fifth opens the book.
TEST_F(Grimoire, KilledWithFourSignsTurnedGoesOnWithTheFifth) {
    ZV_WALK_OF_THE_NORMAL_BUILD();
    GrimoireScene* book = AtTheBook();
    ASSERT_NE(book, nullptr);
    for (const char* sign : {"sym_moon", "sym_star", "sym_flame", "sym_eye"}) ASSERT_TRUE(Turn(*book, sign));
    Frames(10);
    ASSERT_NO_FATAL_FAILURE(Kill());
    book = Continued();
    ASSERT_NE(book, nullptr) << SceneName();
    EXPECT_EQ(Picture(), "lit=sym_moon,sym_star,sym_eye,sym_flame open=0");
    ASSERT_TRUE(Turn(*book, "sym_sun"));
    EXPECT_TRUE(Await(
        "the book open", [&] { return book->IsCompletionFired() && LayerOn("grimoire_openbook"); }, 3000));
}

// --- a quick press on the HUD after a Continue -------------------------------------

// The player moves onto a thing of the HUD and presses within one frame (a
// slow machine's, a quick hand): no update has seen the pointer over it
// before the press. The star pulsing over a magic not charged yet opens the
// journal on the magic tab, and a charged magic's gem is taken in hand, in
// a place continued from its save as in one played from its start.
template <class Base>
class QuickPressOnTheHud : public Base {
protected:
    using Point = VO50::TPoint;
    bool OnTheMagicTab() const {
        return this->gp->GetStateWord() == 10 && this->gp->GetJournal()->GetMagicTab() &&
               this->gp->GetJournal()->GetMagicTab()->visible;
    }
    // The pointer away from the HUD, at rest, and after frames more the
    // move to p with its press in the same frame.
    void QuickPress(Point p, int framesBefore) {
        this->PointerTo(512, 300);
        this->Frames(framesBefore + 5);
        this->PointerTo(p.x, p.y);
        this->Press(p.x, p.y);
        this->Frame();
        this->Release(p.x, p.y);
        this->Frame();
    }
    void PressTheStarAndSeeTheMagicTab(int framesBefore) {
        ASSERT_EQ(this->gp->GetStateWord(), zvlib::Gameplay::kPlay);
        ASSERT_TRUE(this->Hud()->IsStarPulsing());
        QuickPress(this->StarPoint(), framesBefore);
        EXPECT_TRUE(this->Await(
            "the journal open on the magic tab", [&] { return OnTheMagicTab(); }, 100))
            << "state " << this->gp->GetStateWord();
    }
};

// The first place: the earth taken from the spirit, the board looked at
// and the journal closed with the earth still to charge, the session closed
// and the place continued.
using FirstPlaceQuickPress = QuickPressOnTheHud<FirstPlaceEnded>;

TEST_F(FirstPlaceQuickPress, ThePulsingStarOpensTheMagicTabAfterAContinue) {
    ZV_WALK_OF_THE_NORMAL_BUILD();
    ASSERT_NO_FATAL_FAILURE(WalkToTheGift());
    ASSERT_NO_FATAL_FAILURE(OpenTheMagicTab());
    ASSERT_TRUE(ClickButton("closebutton"));
    ASSERT_TRUE(Await("the journal closed", [&] { return gp->GetStateWord() != 10; }));
    ASSERT_TRUE(AwaitPlay("play after the journal"));
    Frames(20);
    ASSERT_NO_FATAL_FAILURE(Close());
    Restart();
    ASSERT_TRUE(Continued());
    ASSERT_NO_FATAL_FAILURE(PressTheStarAndSeeTheMagicTab(0));
}

// The second place, the earth brought from the first: charged there, or
// not yet (the star pulses).
struct QuickPressCase {
    const char* name;
    bool charged;
    // How the place is back: 0 as opened from its start, 1 closed and the
    // program started again, 2 the main menu and Continue in one run.
    int back;
    int framesBefore;  // frames of play once it is back, before the press
};

void PrintTo(const QuickPressCase& c, std::ostream* os) {
    *os << c.name;
}

class SecondPlaceQuickPress : public QuickPressOnTheHud<Ended<Location02Walk>>,
                              public ::testing::WithParamInterface<QuickPressCase> {
protected:
    void Opened() override {
        if (GetParam().charged) Location02Walk::Opened();
        opened = true;
    }
};

TEST_P(SecondPlaceQuickPress, IsAnsweredAtItsPoint) {
    const QuickPressCase& c = GetParam();
    ASSERT_NE(OpenSecondLocation(), nullptr);
    ASSERT_TRUE(AwaitOn("whisperingwood"));
    Frames(20);
    if (c.back != 0) {
        ASSERT_NO_FATAL_FAILURE(Close());
        if (c.back == 1) Restart();
        ASSERT_NE(OpenSecondLocation(), nullptr);
        ASSERT_TRUE(AwaitOn("whisperingwood"));
    }
    if (!c.charged) {
        ASSERT_NO_FATAL_FAILURE(PressTheStarAndSeeTheMagicTab(c.framesBefore));
        return;
    }
    ASSERT_FALSE(Hud()->IsStarPulsing());
    zvlib::KTButton* gem = Hud()->GetMagicButton(0);
    ASSERT_NE(gem, nullptr);
    VO50::TRect r;
    gem->GetScreenRect(r);
    QuickPress(Point((r.left + r.right) / 2, (r.top + r.bottom) / 2), c.framesBefore);
    EXPECT_TRUE(Await(
        "the earth in hand",
        [&] {
            return gp->GetHeldInventory() && gp->GetHeldInventory()->GetName() == VO50::str("magic_earth");
        },
        100));
}

INSTANTIATE_TEST_SUITE_P(Continued, SecondPlaceQuickPress,
                         ::testing::Values(QuickPressCase{"TheStarInThePlaceAsOpened", false, 0, 0},
                                           QuickPressCase{"TheStarAfterARestart", false, 1, 0},
                                           QuickPressCase{"TheStarAfterTheMenuAndContinue", false, 2, 0},
                                           QuickPressCase{"TheStarThirtySecondsAfterARestart", false, 1,
                                                          1500},
                                           QuickPressCase{"TheGemInThePlaceAsOpened", true, 0, 0},
                                           QuickPressCase{"TheGemAfterARestart", true, 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora::test
