// A session ended at a chosen moment of play and the place continued, as a
// player meets it after a restart: ended by a kill (what the disk held at
// that moment comes back) or by a window close (the window's exit saves
// first). What comes back is one moment of play, at most the step under
// way old: the tutorial shown, the strip, the scene's things and a
// puzzle's picture agree, and the place is played on by clicks.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/foundation/TPrefsDB.h"
#include "game/puzzles/GrimoireScene.h"
#include "lib/adventure/GameplayItem.h"
#include "lib/adventure/GameplayLayer.h"
#include "lib/widgets/Settings.h"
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

}  // namespace
}  // namespace velmora::test
