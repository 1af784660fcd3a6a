// One press at a moment just after something changed on the screen (a
// scene faded in, a tutorial scroll came, the strip moved, the pause
// unrolled, a puzzle's finale ran, an info box went away), as the player
// makes it: where the pointer shows that a click is taken (the pointing
// hand, the glass of the hint, a lit button), the press is taken, at the
// latest once what moves has come to rest; where it would not be, the
// pointer and the buttons do not promise it. Each case says which of the
// two the player meets.

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/script/windows/TModalWindow.h"
#include "game/puzzles/FireAltarScene.h"
#include "game/puzzles/FiveHornsScene.h"
#include "game/puzzles/GrimoireScene.h"
#include "game/puzzles/HornStone.h"
#include "game/puzzles/PlanetaryScene.h"
#include "game/screens/QLNDialogWindow.h"
#include "game/screens/QLNGameplayTutorialController.h"
#include "lib/widgets/CursorOverlay.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/Settings.h"
#include "tests/game/play/Location01Walk.h"
#include "tests/game/play/Location02Walk.h"

namespace velmora::test {
namespace {

using zvlib::KTButton;

// What the player is to meet at the moment of the press.
enum class Meets {
    kTaken,      // the press does what the pointer promised
    kNoPromise,  // neither the pointer nor a button promises a click there
};

// The pointer's promise and the press, the same for every place.
template <class Walk>
class PressAfterAChange : public Walk {
protected:
    using Point = VO50::TPoint;

    // The game's pointer drawn now.
    static std::string Cursor() {
        zvlib::Settings* settings = zvlib::Settings::Instance();
        zvlib::CursorOverlayController* c = settings ? settings->GetCursorOverlay() : nullptr;
        if (!c || !c->active || !c->GetCurrent()) return "(none)";
        return c->GetCurrent()->GetName().CStr();
    }
    // A button of the top modal drawn lit under the point.
    std::string LitButtonAt(Point at) {
        std::string lit;
        std::function<void(VO50::TWindow*)> visit = [&](VO50::TWindow* w) {
            if (!w || !w->HasFlags(VO50::kWindowVisible)) return;
            if (auto* b = VO50::WindowCast<KTButton>(w);
                b && !b->hidden && !b->IsDisabled() && b->IsShownInTree() &&
                b->GetCurrentGraphic() == KTButton::kRollover && b->ScreenRect().Contains(at.x, at.y))
                lit = b->GetName().CStr();
            for (VO50::TWindow* c : VO50::WindowListSnapshot(w->GetChildren())) visit(c);
        };
        visit(this->manager->GetTopModal());
        return lit;
    }
    // What promises a click at the point now, or "" when nothing does.
    std::string Promise(Point at) {
        const std::string cursor = Cursor();
        if (cursor == "pointer" || cursor == "hint") return "the pointer '" + cursor + "'";
        const std::string lit = LitButtonAt(at);
        return lit.empty() ? std::string() : "the lit button '" + lit + "'";
    }

    // The pointer rests on the point (it has come there a few frames
    // before), then one press and its release; taken when what the press
    // is for happens within a second.
    void PressOnce(const char* what, Point at, const std::function<bool()>& taken, Meets meets) {
        const std::string promise = Promise(at);
        this->Press(at.x, at.y);
        this->Frame();
        this->Release(at.x, at.y);
        bool done = taken();
        for (int i = 0; i < 50 && !done; ++i) {
            this->Frame();
            done = taken();
        }
        EXPECT_TRUE(done || promise.empty())
            << promise << " promised a click on " << what << " at (" << at.x << ", " << at.y
            << "), and one press did nothing (play state " << this->gp->GetStateWord() << ")";
        if (meets == Meets::kTaken) {
            EXPECT_TRUE(done) << "one press on " << what << " did nothing";
        } else {
            EXPECT_EQ(promise, "") << "over " << what;
        }
    }
    // The pointer moves onto the point and rests there.
    void RestOn(Point at, int frames = 3) {
        this->PointerTo(at.x, at.y);
        this->Frames(frames);
    }
};

// --- the first place, under the front end's answers (the pause) -----------

enum class FirstMoment {
    kChamberScrollComes,    // the chamber entered: its scroll comes while a line floats
    kChamberScrollStands,   // the same scroll at rest, the line still floating
    kChamberFadesIn,        // the chamber entered with every tutorial seen
    kStripMovesTheChoices,  // the vial pressed: the strip moves the choices into view
    kChoiceScrollUnrolls,   // then the scroll "choose what to find" unrolls
    kPlinthScrollUnrolls,   // the spire in hand: "Now click the plinth" unrolls
    kPauseDrawnWhole,       // Escape: the pause's answers drawn whole
    kGiftButtonSpent,       // the gift's button pressed: it fades, the magic not yet flying
};

struct FirstCase {
    const char* name;
    FirstMoment moment;
    Meets meets;
};

class FirstPlacePress : public PressAfterAChange<Location01Walk>,
                        public ::testing::WithParamInterface<FirstCase> {
protected:
    // Escape opens the front end's pause scroll, the game's own.
    void StartMainLoop() override { RunFrontEndLoop(); }
    void RegisterLoaders() override { manager->RegisterWindowType("DialogWindow", &QLNDialogWindow::Create); }

    QLNGameplayTutorialController* Tutorials() const {
        return dynamic_cast<QLNGameplayTutorialController*>(gp->GetTutorialController());
    }
    bool ScrollUp(const char* name) const { return gp->GetStateWord() == 3 && Tutorial() == name; }
    bool JournalOpen() const { return gp->GetStateWord() == 10; }

    // Up to the spire whole in the strip, by the designer's walk.
    void WalkToTheWholeSpire() {
        ASSERT_NE(OpenFirstLocation(), nullptr);
        ASSERT_NO_FATAL_FAILURE(HearTheWelcome());
        ASSERT_NO_FATAL_FAILURE(EnterTheCavern());
        ASSERT_NO_FATAL_FAILURE(OpenAndCloseTheJournal());
        ASSERT_NO_FATAL_FAILURE(TakeTheFirstHalf());
        ASSERT_NO_FATAL_FAILURE(FindTheSecondHalfByHint());
    }
    // Into the chamber, the pointer resting on the book.
    Point EnterTheChamberOverTheBook() {
        const std::optional<Point> book = ButtonPoint("book");
        EXPECT_TRUE(book.has_value());
        EXPECT_TRUE(ClickArea("innerchamber"));
        RestOn(*book, 0);
        return *book;
    }
    // The vial pressed under its tutorial.
    void PressTheVial() {
        ASSERT_TRUE(AwaitTutorial("tutorial_hint"));
        ASSERT_TRUE(Await(
            "the hint meter charged", [&] { return Hud()->GetHintMeter()->IsCharged(); }, 4000));
        const std::optional<Point> vial = HintPoint();
        ASSERT_TRUE(vial.has_value());
        ClickPoint(*vial);
    }

    void Play(const FirstCase& c) {
        switch (c.moment) {
            case FirstMoment::kChamberScrollComes:
            case FirstMoment::kChamberScrollStands: {
                ASSERT_NO_FATAL_FAILURE(WalkToTheWholeSpire());
                const Point book = EnterTheChamberOverTheBook();
                ASSERT_TRUE(Await("the chamber's scroll", [&] { return ScrollUp("tutorial_inventory"); }));
                if (c.moment == FirstMoment::kChamberScrollStands) {
                    ASSERT_TRUE(Await("the scroll at rest", [&] { return !Tutorials()->IsBusy(); }));
                }
                ASSERT_NE(ConversationState(), zvlib::ConversationController::kIdle) << "no line floats";
                RestOn(book, 2);
                return PressOnce(
                    "the book", book, [&] { return JournalOpen(); }, c.meets);
            }
            case FirstMoment::kChamberFadesIn: {
                ASSERT_NO_FATAL_FAILURE(WalkToTheWholeSpire());
                data->record.tutorialsShown = 0xFFFFFFFFu;
                const Point book = EnterTheChamberOverTheBook();
                ASSERT_TRUE(Await("the chamber fading in", [&] {
                    return InScene("crystalpuzzle") && gp->GetStateWord() == Gameplay::kTransition;
                }));
                RestOn(book, 2);
                return PressOnce(
                    "the book", book, [&] { return JournalOpen(); }, c.meets);
            }
            case FirstMoment::kStripMovesTheChoices:
            case FirstMoment::kChoiceScrollUnrolls: {
                ASSERT_NE(OpenFirstLocation(), nullptr);
                ASSERT_NO_FATAL_FAILURE(HearTheWelcome());
                ASSERT_NO_FATAL_FAILURE(EnterTheCavern());
                ASSERT_NO_FATAL_FAILURE(OpenAndCloseTheJournal());
                ASSERT_NO_FATAL_FAILURE(TakeTheFirstHalf());
                ASSERT_NO_FATAL_FAILURE(PressTheVial());
                auto chosen = [&] {
                    return gp->GetStateWord() != Gameplay::kHintSelect && !ScrollUp("tutorial_hintselect");
                };
                std::optional<Point> spire, before;
                if (c.moment == FirstMoment::kStripMovesTheChoices) {
                    // The player follows the spire as the strip moves it.
                    bool moving = false;
                    for (int i = 0; i < 200 && !moving; ++i) {
                        Frame();
                        before = spire;
                        spire = StripPoint("amberspire");
                        if (spire) PointerTo(spire->x, spire->y);
                        moving = spire && before && spire->x != before->x;
                    }
                    ASSERT_TRUE(moving) << "the strip never moved the spire";
                } else {
                    ASSERT_TRUE(Await("the choice's scroll unrolling", [&] {
                        return ScrollUp("tutorial_hintselect") && Tutorials()->IsBusy();
                    }));
                    spire = StripPoint("amberspire");
                    ASSERT_TRUE(spire.has_value());
                    RestOn(*spire, 2);
                }
                return PressOnce("the spire in the strip", *spire, chosen, c.meets);
            }
            case FirstMoment::kPlinthScrollUnrolls: {
                ASSERT_NO_FATAL_FAILURE(WalkToTheWholeSpire());
                ASSERT_NO_FATAL_FAILURE(EnterTheChamber());
                ASSERT_TRUE(AwaitTutorial("tutorial_inventory"));
                ASSERT_TRUE(ClickStrip("amberspire"));
                const std::optional<Point> plinth = AreaPoint("plinth");
                ASSERT_TRUE(plinth.has_value());
                PointerTo(plinth->x, plinth->y);
                ASSERT_TRUE(Await("the plinth's scroll unrolling",
                                  [&] { return ScrollUp("tutorial_solve") && Tutorials()->IsBusy(); }));
                VO50::str scene;
                zvlib::GameplayArea* area = gp->FindArea("plinth", scene);
                ASSERT_NE(area, nullptr);
                return PressOnce(
                    "the plinth", *plinth, [&] { return area->HasFlag(GameplayEntity::kComplete); }, c.meets);
            }
            case FirstMoment::kGiftButtonSpent: {
                ASSERT_NO_FATAL_FAILURE(WalkToTheWholeSpire());
                ASSERT_NO_FATAL_FAILURE(SetTheSpireOnThePlinth());
                ASSERT_NO_FATAL_FAILURE(AwaitTheMagicDialog());
                const std::optional<Point> ok = ButtonPoint("pentagramdialogok");
                ASSERT_TRUE(ok.has_value());
                ClickPoint(*ok);
                ASSERT_EQ(Dialog().GetState(), MagicDialog::kAnimating) << "the gift was not taken";
                // The button has faded out where it stood; the dialog still
                // holds the place before the magic flies.
                RestOn(*ok, 15);
                ASSERT_EQ(gp->GetStateWord(), Gameplay::kConversation) << "the magic flies already";
                return PressOnce(
                    "the spent button of the gift", *ok, [] { return false; }, c.meets);
            }
            case FirstMoment::kPauseDrawnWhole: {
                ASSERT_NE(OpenFirstLocation(), nullptr);
                ASSERT_NO_FATAL_FAILURE(HearTheWelcome());
                // "Main menu" as the open pause shows it, the pointer resting
                // on it; the pause put away again with Escape.
                Key(27);
                ASSERT_TRUE(Await("the pause", [&] { return TopModal() == "playpause"; }));
                const std::optional<Point> at = ButtonPoint("tomenu");
                ASSERT_TRUE(at.has_value());
                const VO50::TRect r = manager->GetTopModal()->FindChild("tomenu", -1)->ScreenRect();
                auto patch = [&] {
                    const std::vector<uint32_t> px = Screen();
                    std::vector<uint32_t> out;
                    for (int y = r.top; y < r.bottom; ++y)
                        for (int x = r.left; x < r.right; ++x) out.push_back(At(px, x, y));
                    return out;
                };
                RestOn(*at, 0);
                Frames(100);
                const std::vector<uint32_t> open = patch();
                Key(27);
                ASSERT_TRUE(Await("back on the place", [&] { return TopModal() == "location"; }));
                Frames(30);
                // Escape again: the press comes as soon as "Main menu" is
                // drawn as it will stay.
                Key(27);
                ASSERT_TRUE(Await("the pause again", [&] { return TopModal() == "playpause"; }));
                bool whole = false;
                for (int i = 0; i < 100 && !whole; ++i) {
                    Frame();
                    const std::vector<uint32_t> now = patch();
                    size_t off = 0;
                    for (size_t k = 0; k < now.size(); ++k) off += Distance(now[k], open[k]) > 24 ? 1 : 0;
                    whole = off * 100 < now.size();
                }
                ASSERT_TRUE(whole) << "Main menu never drawn as on the open pause";
                return PressOnce(
                    "Main menu", *at, [&] { return Exec("assert(gPlayResult == 'menu')").empty(); }, c.meets);
            }
        }
    }
};

TEST_P(FirstPlacePress, OnePressIsTakenWhereThePointerPromisesIt) {
    ZV_WALK_OF_THE_NORMAL_BUILD();
    ASSERT_NO_FATAL_FAILURE(Play(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(
    Moments, FirstPlacePress,
    ::testing::Values(
        // A tutorial's scroll takes only its own step: the book promises nothing.
        FirstCase{"BookAsTheChambersScrollComes", FirstMoment::kChamberScrollComes, Meets::kNoPromise},
        FirstCase{"BookWhileTheChambersScrollWaitsForALine", FirstMoment::kChamberScrollStands,
                  Meets::kNoPromise},
        // A fading scene takes no press: nor does the book over it.
        FirstCase{"BookWhileTheChamberFadesIn", FirstMoment::kChamberFadesIn, Meets::kNoPromise},
        FirstCase{"SpireWhileTheStripMovesIt", FirstMoment::kStripMovesTheChoices, Meets::kNoPromise},
        // A press for a scroll's step, made as it unrolls, is that step.
        FirstCase{"SpireWhileTheChoicesScrollUnrolls", FirstMoment::kChoiceScrollUnrolls, Meets::kTaken},
        FirstCase{"PlinthWhileItsScrollUnrolls", FirstMoment::kPlinthScrollUnrolls, Meets::kTaken},
        // An answer drawn whole on the unrolling pause takes its press.
        FirstCase{"MainMenuOnceDrawnOnThePause", FirstMoment::kPauseDrawnWhole, Meets::kTaken},
        // A button whose one press is spent promises no second.
        FirstCase{"GiftButtonOnceSpent", FirstMoment::kGiftButtonSpent, Meets::kNoPromise}),
    [](const ::testing::TestParamInfo<FirstCase>& info) { return std::string(info.param.name); });

// --- the second place -------------------------------------------------------

enum class SecondMoment {
    kStonesBoxGoing,   // the standing stones' box closed by its button, still going
    kHornsBoxGoing,    // the horns' box about their stones closed, still going
    kAltarFinaleRuns,  // the fire altar skipped: its finale runs
};

struct SecondCase {
    const char* name;
    SecondMoment moment;
    Meets meets;
};

class SecondPlacePress : public PressAfterAChange<Location02Walk>,
                         public ::testing::WithParamInterface<SecondCase> {
protected:
    // The box shown now, by its first line.
    std::string BoxShown() const {
        const auto c = gp->GetConversationController();
        if (!c || c->GetState() != zvlib::ConversationController::kInfoBox || !c->GetBox().conversation)
            return "";
        return c->GetBox().conversation->GetLineKey(0).CStr();
    }

    void Play(const SecondCase& c) {
        ASSERT_NE(OpenSecondLocation(), nullptr);
        switch (c.moment) {
            case SecondMoment::kStonesBoxGoing: {
                ASSERT_TRUE(AwaitOn("whisperingwood"));
                const std::optional<Point> stones = AreaPoint("standingstones");
                ASSERT_TRUE(stones.has_value());
                ClickPoint(*stones);
                ASSERT_TRUE(Await("the stones' box", [&] {
                    const auto box = gp->GetConversationController();
                    return box && box->GetState() == zvlib::ConversationController::kInfoBox &&
                           box->GetBox().GetState() == 2;
                }));
                const std::string said = BoxShown();
                ASSERT_TRUE(AnswerTheInfoBox());
                ASSERT_NE(ConversationState(), zvlib::ConversationController::kIdle)
                    << "the box went at once";
                RestOn(*stones, 2);
                // Taken: the box goes, and the stones' box comes again.
                bool gone = false;
                return PressOnce(
                    "the standing stones", *stones,
                    [&] {
                        gone = gone || ConversationState() == zvlib::ConversationController::kIdle;
                        return gone && BoxShown() == said;
                    },
                    c.meets);
            }
            case SecondMoment::kHornsBoxGoing: {
                ASSERT_NO_FATAL_FAILURE(TakeTheCrescent());
                ASSERT_NO_FATAL_FAILURE(TakeTheShaftOnTheRidge());
                auto* horns = EnterPuzzle<FiveHornsScene>(Point(720, 495), "horns");
                ASSERT_NE(horns, nullptr);
                ASSERT_TRUE(ClickArea("fivehorns"));
                ASSERT_TRUE(Await("the horns' box", [&] {
                    const auto box = gp->GetConversationController();
                    return box && box->GetState() == zvlib::ConversationController::kInfoBox &&
                           box->GetBox().GetState() == 2;
                }));
                ASSERT_TRUE(AnswerTheInfoBox());
                ASSERT_NE(ConversationState(), zvlib::ConversationController::kIdle)
                    << "the box went at once";
                // The first stone of the tune: the stones sing it before
                // they take an answer.
                const int first = horns->GetPattern(0).GetSteps().front();
                const VO50::TVec2 at = horns->GetStone(first)->GetPosition();
                const Point stone(int(at.x), int(at.y));
                RestOn(stone, 2);
                return PressOnce(
                    "a horn stone", stone, [&] { return horns->GetPattern(0).GetInputPosition() > 0; },
                    c.meets);
            }
            case SecondMoment::kAltarFinaleRuns: {
                ASSERT_NO_FATAL_FAILURE(PlayUpToTheCrystals());
                ASSERT_NO_FATAL_FAILURE(GoTo("keepertower"));
                auto* altar =
                    EnterPuzzle<FireAltarScene>(AreaPointOr("firealtarenter", Point(200, 440)), "firealtar");
                ASSERT_NE(altar, nullptr);
                for (const char* hole : {"obsidianhole", "topazhole", "fireopalhole"}) {
                    zvlib::GameplayArea* area = altar->FindArea(hole);
                    ASSERT_TRUE(hand.ClickArea(area, hole));
                    ASSERT_TRUE(Await(hole, [&] { return area->HasFlag(GameplayEntity::kComplete); }));
                }
                // Its skip, once its bar has filled.
                auto* skip = dynamic_cast<KTButton*>(gp->FindChild("minigameskip", -1));
                ASSERT_NE(skip, nullptr);
                const VO50::TRect r = skip->ScreenRect();
                const Point onSkip((r.left + r.right) / 2, (r.top + r.bottom) / 2);
                for (int guard = 0; guard < 60 && !altar->IsSkipPressed(); ++guard) {
                    Frames(50);
                    ClickPoint(onSkip);
                }
                ASSERT_TRUE(altar->IsSkipPressed());
                const std::optional<Point> book = ButtonPoint("book");
                ASSERT_TRUE(book.has_value());
                RestOn(*book, 10);
                ASSERT_EQ(altar->GetStage(), FireAltarScene::kFinale);
                ASSERT_NE(gp->GetStateWord(), Gameplay::kPlay) << "the finale holds the place";
                return PressOnce(
                    "the book", *book, [&] { return gp->GetStateWord() == 10; }, c.meets);
            }
        }
    }
};

TEST_P(SecondPlacePress, OnePressIsTakenWhereThePointerPromisesIt) {
    ZV_WALK_OF_THE_NORMAL_BUILD();
    ASSERT_NO_FATAL_FAILURE(Play(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(
    Moments, SecondPlacePress,
    ::testing::Values(
        // A press while the box shrinks away is the scene's once it has gone.
        SecondCase{"StonesAsTheirBoxGoes", SecondMoment::kStonesBoxGoing, Meets::kTaken},
        // The horns sing their tune once their box has gone: no stone
        // promises a click before.
        SecondCase{"HornStoneAsTheirBoxGoes", SecondMoment::kHornsBoxGoing, Meets::kNoPromise},
        // The finale holds the place: the book does not light.
        SecondCase{"BookWhileTheAltarsFinaleRuns", SecondMoment::kAltarFinaleRuns, Meets::kNoPromise}),
    [](const ::testing::TestParamInfo<SecondCase>& info) { return std::string(info.param.name); });

class SecondPlaceBox : public PressAfterAChange<Location02Walk> {};

// A double click on a box's button: the first closes the box, the second,
// made as it goes, is the box's too. The silted grotto's box stands over
// the grotto's mouth: had the second click reached the scene once the box
// had gone, the same box would come again.
TEST_F(SecondPlaceBox, TheSecondClickOfADoubleClickOnItsButtonIsTheBoxs) {
    ASSERT_NE(OpenSecondLocation(), nullptr);
    ASSERT_NO_FATAL_FAILURE(GoTo("mirrortarn"));
    ASSERT_TRUE(ClickArea("grottomouth"));
    ASSERT_TRUE(Await("the grotto's box", [&] {
        const auto box = gp->GetConversationController();
        return box && box->GetState() == zvlib::ConversationController::kInfoBox &&
               box->GetBox().GetState() == 2;
    }));
    Frames(150);
    const std::optional<Point> ok = ButtonPoint("pentagramdialogok");
    ASSERT_TRUE(ok.has_value());
    VO50::str scene;
    zvlib::GameplayArea* mouth = gp->FindArea("grottomouth", scene);
    ASSERT_NE(mouth, nullptr);
    ASSERT_TRUE(mouth->HitTest(VO50::TVec2(float(ok->x), float(ok->y))))
        << "the button is not over the grotto";
    RestOn(*ok);
    ClickPoint(*ok, 0);
    ASSERT_NE(ConversationState(), zvlib::ConversationController::kIdle) << "the box went at once";
    ClickPoint(*ok, 0);
    ASSERT_TRUE(
        Await("the box gone", [&] { return ConversationState() == zvlib::ConversationController::kIdle; }));
    Frames(50);
    EXPECT_EQ(ConversationState(), zvlib::ConversationController::kIdle) << "the box came again";
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
}

class SecondPlaceStrip : public PressAfterAChange<Location02Walk> {};

// A thing of the strip not yet whole cannot be taken up, and this game
// shows no tooltip of its parts: the pointer over it is the arrow.
TEST_F(SecondPlaceStrip, AKeyNotYetWholeInTheStripPromisesNoClick) {
    ASSERT_NE(OpenSecondLocation(), nullptr);
    ASSERT_TRUE(AwaitOn("whisperingwood"));
    zvlib::GameplayInventory* key = gp->FindInventory("moonkey");
    ASSERT_NE(key, nullptr);
    ASSERT_LT(key->GetPartsCounted(), key->GetPartCount());
    const std::optional<Point> at = StripPoint("moonkey");
    ASSERT_TRUE(at.has_value());
    RestOn(*at);
    PressOnce(
        "the key in the strip", *at, [&] { return gp->GetHeldInventory() != nullptr; }, Meets::kNoPromise);
}

// --- a press as a box goes -------------------------------------------------

// The frames as the player's machine gives them: a steady 60 Hz, a frame
// of its own length where the case asks for one, or a slow machine's
// uneven frames of 300 ms to 1.5 s.
template <class Walk>
class AtThePlayersPace : public PressAfterAChange<Walk> {
protected:
    using Point = VO50::TPoint;

    void Frame() override {
        uint32_t ms = 20;
        if (longFrameMs) {
            ms = longFrameMs;
            longFrameMs = 0;
        } else if (slowMachine) {
            static constexpr uint32_t kSlow[] = {300, 1500, 700, 1100, 450};
            ms = kSlow[beat++ % std::size(kSlow)];
        } else if (sixtyHz) {
            ms = ++beat % 3 == 0 ? 16 : 17;
        }
        this->FrameAt(this->now += ms);
        this->world->manager.Update();
    }
    // The info box shown now, waiting for its button.
    bool BoxWaits() const {
        const auto box = this->gp->GetConversationController();
        return box && box->GetState() == zvlib::ConversationController::kInfoBox &&
               box->GetBox().GetState() == 2;
    }
    // The first line's key of the info box shown now.
    std::string BoxShown() const {
        const auto c = this->gp->GetConversationController();
        if (!c || c->GetState() != zvlib::ConversationController::kInfoBox || !c->GetBox().conversation)
            return "";
        return c->GetBox().conversation->GetLineKey(0).CStr();
    }
    // The box's button, once the box waits for it and has been read.
    std::optional<Point> ReadTheBox() {
        if (!this->Await("the box waiting for its button", [&] { return BoxWaits(); })) return std::nullopt;
        this->Frames(60);
        const std::optional<Point> ok = this->ButtonPoint("pentagramdialogok");
        if (ok) this->RestOn(*ok);
        return ok;
    }
    // The box's button clicked as a player does: a press, a frame, the
    // release, a frame (about 33 ms at 60 Hz).
    void ClickTheButton(Point ok) {
        this->Press(ok.x, ok.y);
        this->Frame();
        this->Release(ok.x, ok.y);
        this->Frame();
    }
    // A quick press: it and its release reach the play screen before the
    // same frame.
    void QuickPress(Point at) {
        this->PointerTo(at.x, at.y);
        this->Press(at.x, at.y);
        this->Release(at.x, at.y);
    }
    // The box's OK clicked at 60 Hz, then a quick press on the way, which
    // lies clear of the box, while the box is still on its way out.
    void PressTheWayAsTheBoxGoes(Point ok, Point way) {
        const VO50::TRect box = this->gp->GetConversationController()->GetBox().GetRestingScreenRect();
        ASSERT_FALSE(box.Contains(way.x, way.y)) << "the way is under the box";
        sixtyHz = true;
        ClickTheButton(ok);
        ASSERT_NE(this->ConversationState(), zvlib::ConversationController::kIdle) << "the box went at once";
        QuickPress(way);
    }
    bool sixtyHz = false;
    bool slowMachine = false;
    uint32_t longFrameMs = 0;
    int beat = 0;
};

enum class GoingMoment {
    kMoonSteady,            // the verse's OK at 60 Hz; the moon once the box is no longer drawn over it
    kMoonAfterALongFrame,   // the verse's OK, a frame of 300 ms; the moon pressed quickly after
    kPlaqueInTheLongFrame,  // the orrery's OK and its first plaque clicked in one frame of 500 ms
    kMoonOnASlowMachine,    // the verse's OK, then the moon once the box is no longer drawn over it
    kPlaqueOnASlowMachine,  // the orrery's OK and its first plaque clicked between two long frames
    kOpenWay,               // the stones' box OK, about 30 ms on the way up to the ridge
};

struct GoingCase {
    const char* name;
    GoingMoment moment;
};

class SecondPlaceBoxGoes : public AtThePlayersPace<Location02Walk>,
                           public ::testing::WithParamInterface<GoingCase> {
protected:
    // Into the vault with the orrery turned; three keys turned there.
    GrimoireScene* ToTheLastKey() {
        EXPECT_NO_FATAL_FAILURE(PlayUpToTheCrystals());
        EXPECT_NO_FATAL_FAILURE(LightTheFireAltar());
        EXPECT_NO_FATAL_FAILURE(ChargeTheNewMagic());
        EXPECT_NO_FATAL_FAILURE(TurnTheOrrery());
        EXPECT_NO_FATAL_FAILURE(GoTo("keepertower"));
        if (HasFailure()) return nullptr;
        auto* grimoire = EnterPuzzle<GrimoireScene>(AreaPointOr("vaultdoor", Point(510, 220)), "grimoire");
        if (!grimoire) return nullptr;
        for (const char* hole : {"skullkeyhole", "talonkeyhole", "gargoylekeyhole"}) {
            zvlib::GameplayArea* area = grimoire->FindArea(hole);
            EXPECT_TRUE(hand.ClickArea(area, hole));
            EXPECT_TRUE(Await(hole, [&] { return area->HasFlag(GameplayEntity::kComplete); }));
        }
        return HasFailure() ? nullptr : grimoire;
    }

    void PlayTheMoon(bool longFrame, bool slow = false) {
        GrimoireScene* grimoire = ToTheLastKey();
        ASSERT_NE(grimoire, nullptr);
        zvlib::GameplayArea* sign = grimoire->FindArea("sym_moon");
        ASSERT_NE(sign, nullptr);
        const std::optional<VO50::TVec2> spot =
            hand.Spot([&](const VO50::TVec2& p) { return sign->HitTest(p); });
        ASSERT_TRUE(spot.has_value());
        const Point moon(int(spot->x), int(spot->y));
        // The last key: the verse comes over the signs.
        zvlib::GameplayArea* last = grimoire->FindArea("spiderkeyhole");
        ASSERT_TRUE(hand.ClickArea(last, "spiderkeyhole"));
        const std::optional<Point> ok = ReadTheBox();
        ASSERT_TRUE(ok.has_value());
        ASSERT_EQ(BoxShown(), "loc02_signs_howto");
        const VO50::TRect box = gp->GetConversationController()->GetBox().GetRestingScreenRect();
        ASSERT_TRUE(box.Contains(moon.x, moon.y)) << "the moon is not under the box";
        sixtyHz = !slow;
        slowMachine = slow;
        // On a slow machine the click's press and release come between two
        // frames.
        if (slow) {
            // Its frames from 450 ms and 300 ms on: the box goes in its own
            // time (its panel fades, then its frame shrinks), and a longer
            // frame would see it gone before the press.
            beat = 4;
            QuickPress(*ok);
        } else {
            ClickTheButton(*ok);
        }
        PointerTo(moon.x, moon.y - 60);
        // The box's panel (its ground, its lines and its button) fades out
        // before its frame shrinks away: then nothing of it is drawn over
        // the moon.
        const zvlib::ConversationBox& going = gp->GetConversationController()->GetBox();
        if (longFrame) {
            // Longer than the panel's fade, shorter than the frame's shrink
            // after it.
            longFrameMs = 300;
            Frame();
        } else if (slow) {
            for (int i = 0; i < 10 && going.GetContentsAlpha() > 0.0f; ++i) Frame();
        } else {
            for (int i = 0; i < 60 && going.GetContentsAlpha() > 0.0f; ++i) Frame();
        }
        ASSERT_EQ(going.GetContentsAlpha(), 0.0f);
        ASSERT_NE(ConversationState(), ConversationController::kIdle) << "the box has gone already";
        QuickPress(moon);
        EXPECT_TRUE(Await(
            "the moon turned", [&] { return LayerOn("sym_moon_lit"); }, 60));
        EXPECT_EQ(grimoire->GetSequence().GetEntries(), 1);
        EXPECT_EQ(ConversationState(), ConversationController::kIdle);
    }

    void Play(const GoingCase& c) {
        ASSERT_NE(OpenSecondLocation(), nullptr);
        switch (c.moment) {
            case GoingMoment::kMoonSteady:
                return PlayTheMoon(false);
            case GoingMoment::kMoonAfterALongFrame:
                return PlayTheMoon(true);
            case GoingMoment::kMoonOnASlowMachine:
                return PlayTheMoon(false, true);
            case GoingMoment::kPlaqueInTheLongFrame:
            case GoingMoment::kPlaqueOnASlowMachine: {
                ASSERT_NO_FATAL_FAILURE(PlayUpToTheCrystals());
                ASSERT_NO_FATAL_FAILURE(LightTheFireAltar());
                ASSERT_NO_FATAL_FAILURE(ChargeTheNewMagic());
                ASSERT_NO_FATAL_FAILURE(GoTo("keepertower"));
                ASSERT_TRUE(CastOn("magic_fire", "brazier"));
                ASSERT_TRUE(Await(
                    "the orrery open", [&] { return Active("orreryenter"); }, 3000));
                ASSERT_TRUE(AwaitOn("keepertower"));
                ClickPoint(AreaPointOr("orreryenter", Point(760, 180)));
                // Its how-to as it is first shown.
                const std::optional<Point> ok = ReadTheBox();
                ASSERT_TRUE(ok.has_value());
                ASSERT_EQ(BoxShown(), "loc02_orrery_howto");
                zvlib::GameplayArea* plaque = gp->GetCurrentScene()->FindArea("cinder");
                ASSERT_NE(plaque, nullptr);
                const std::optional<VO50::TVec2> spot =
                    hand.Spot([&](const VO50::TVec2& p) { return plaque->HitTest(p); });
                ASSERT_TRUE(spot.has_value());
                // OK and the plaque, each pressed and let go, while one
                // frame takes 500 ms, or between two frames of a slow machine.
                const bool slow = c.moment == GoingMoment::kPlaqueOnASlowMachine;
                sixtyHz = !slow;
                slowMachine = slow;
                QuickPress(*ok);
                QuickPress(Point(int(spot->x), int(spot->y)));
                if (!slow) longFrameMs = 500;
                Frame();
                EXPECT_TRUE(Await(
                    "the plaque lit", [&] { return LayerOn("cinder_lit"); }, 60));
                EXPECT_TRUE(plaque->HasFlag(GameplayEntity::kComplete));
                EXPECT_EQ(ConversationState(), ConversationController::kIdle);
                return;
            }
            case GoingMoment::kOpenWay: {
                ASSERT_TRUE(AwaitOn("whisperingwood"));
                const std::optional<Point> way = AreaPoint("ridgepath");
                ASSERT_TRUE(way.has_value());
                ASSERT_TRUE(ClickArea("standingstones"));
                const std::optional<Point> ok = ReadTheBox();
                ASSERT_TRUE(ok.has_value());
                ASSERT_NO_FATAL_FAILURE(PressTheWayAsTheBoxGoes(*ok, *way));
                EXPECT_TRUE(AwaitOn("windridge", 200));
                EXPECT_EQ(BoxShown(), "");
                return;
            }
        }
    }
};

TEST_P(SecondPlaceBoxGoes, APressMadeOnceTheBoxIsNotDrawnThereReachesWhatIsDrawnUnderIt) {
    ZV_WALK_OF_THE_NORMAL_BUILD();
    ASSERT_NO_FATAL_FAILURE(Play(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(
    Moments, SecondPlaceBoxGoes,
    ::testing::Values(
        GoingCase{"MoonAtASteadyRate", GoingMoment::kMoonSteady},
        GoingCase{"MoonAfterAFrameOf300ms", GoingMoment::kMoonAfterALongFrame},
        GoingCase{"FirstPlaqueClickedWithTheHowTosOkInOneFrame", GoingMoment::kPlaqueInTheLongFrame},
        // Frames of 300 ms to 1.5 s: the moon is pressed while the box's
        // frame still shrinks away.
        GoingCase{"MoonOnASlowMachine", GoingMoment::kMoonOnASlowMachine},
        GoingCase{"FirstPlaqueClickedWithTheHowTosOkOnASlowMachine", GoingMoment::kPlaqueOnASlowMachine},
        // An open way, pressed as the box goes, is walked once it has gone.
        GoingCase{"OpenWayPressedAsTheStonesBoxGoes", GoingMoment::kOpenWay}),
    [](const ::testing::TestParamInfo<GoingCase>& info) { return std::string(info.param.name); });

class SecondPlaceOneFrame : public AtThePlayersPace<Location02Walk> {};

// A press is one press however many windows the window tree hands it to,
// even when a release came before it in the same frame: a horn stone
// pressed so takes one answer, not two.
TEST_F(SecondPlaceOneFrame, APressAfterAReleaseInItsFrameIsTakenOnce) {
    ZV_WALK_OF_THE_NORMAL_BUILD();
    ASSERT_NE(OpenSecondLocation(), nullptr);
    ASSERT_NO_FATAL_FAILURE(TakeTheCrescent());
    ASSERT_NO_FATAL_FAILURE(TakeTheShaftOnTheRidge());
    auto* horns = EnterPuzzle<FiveHornsScene>(Point(720, 495), "horns");
    ASSERT_NE(horns, nullptr);
    ASSERT_TRUE(WakeTheHorns(*horns));
    const auto& tune = horns->GetPattern(0);
    ASSERT_TRUE(Await("the tune sung", [&] {
        return !horns->GetCircle().IsRunning() && !tune.IsPlaying() && gp->GetStateWord() == Gameplay::kPlay;
    }));
    HornStone* first = horns->GetStone(tune.GetSteps().front());
    ASSERT_NE(first, nullptr);
    const std::optional<VO50::TVec2> spot =
        hand.Spot([&](const VO50::TVec2& p) { return first->HitTest(p); });
    ASSERT_TRUE(spot.has_value());
    const Point at(int(spot->x), int(spot->y));
    RestOn(at);
    // A hand let go of a press the play screen never had, then the press.
    Release(at.x, at.y);
    QuickPress(at);
    Frames(5);
    EXPECT_EQ(tune.GetInputPosition(), 1);
}

class SecondPlaceArrival : public AtThePlayersPace<Location02Walk> {};

// The ridge reached for the first time: its first frame in play runs the
// scene's arrival event, and on a slow machine that frame lasts a second.
// The key's shaft, drawn there, pressed within it is taken all the same.
TEST_F(SecondPlaceArrival, AnItemPressedAsTheSceneRunsItsArrivalEventIsTaken) {
    ZV_WALK_OF_THE_NORMAL_BUILD();
    ASSERT_NE(OpenSecondLocation(), nullptr);
    ASSERT_NO_FATAL_FAILURE(TakeTheCrescent());
    ASSERT_TRUE(ClickArea("ridgepath"));
    slowMachine = true;
    ASSERT_TRUE(AwaitOn("windridge", 100));
    ASSERT_TRUE(gp->GetCurrentScene()->HasQueuedEvents()) << "the ridge's arrival event has run already";
    const std::optional<Point> shaft = ItemPoint("moonkey_2");
    ASSERT_TRUE(shaft.has_value());
    QuickPress(*shaft);
    EXPECT_TRUE(Await(
        "the shaft found", [&] { return bool(Key()->GetPartsFound()[1]); }, 20));
}

class FirstPlaceBoxGoes : public AtThePlayersPace<Location01Walk> {};

// The earth given and not yet charged: a way shows the box that says so
// and leaves the player where they are. Pressed again about 30 ms after
// that box's OK, as it goes, it is answered as a press made then: the box
// comes again over the same scene.
TEST_F(FirstPlaceBoxGoes, AClosedWayPressedAsItsBoxGoesShowsTheBoxAgain) {
    ZV_WALK_OF_THE_NORMAL_BUILD();
    ASSERT_NO_FATAL_FAILURE(WalkToTheGift());
    ASSERT_NO_FATAL_FAILURE(OpenTheMagicTab());
    Frames(40);
    ASSERT_TRUE(ClickButton("closebutton"));
    ASSERT_TRUE(Await("the journal closed", [&] { return gp->GetStateWord() != 10; }));
    ASSERT_TRUE(AwaitPlay("play after the journal"));
    Frames(30);
    ASSERT_TRUE(Hud()->IsStarPulsing());
    const std::optional<Point> way = AreaPoint("chamberexit");
    ASSERT_TRUE(way.has_value());
    ClickPoint(*way);
    const std::optional<Point> ok = ReadTheBox();
    ASSERT_TRUE(ok.has_value());
    ASSERT_EQ(BoxShown(), "play_chargeyourmagic");
    ASSERT_TRUE(InScene("crystalpuzzle"));
    ASSERT_NO_FATAL_FAILURE(PressTheWayAsTheBoxGoes(*ok, *way));
    bool gone = false;
    EXPECT_TRUE(Await("the box again", [&] {
        gone = gone || ConversationState() == ConversationController::kIdle;
        return gone && BoxWaits();
    }));
    EXPECT_EQ(BoxShown(), "play_chargeyourmagic");
    EXPECT_TRUE(InScene("crystalpuzzle")) << SceneName();
    EXPECT_NE(gp->GetStateWord(), Gameplay::kTransition);
}

// --- the HUD's buttons as a box goes ----------------------------------------

// A window in front of the scene that takes every press made on it.
class PressCatcher : public VO50::TWindow {
public:
    bool OnMouseDown(const VO50::TPoint&) override {
        ++presses;
        return true;
    }
    int presses = 0;
};

// The second place with the water and the fire owned and charged: their
// gems show on the HUD and answer where the tarn's grotto and the hall's
// brazier wait for them. The main script is the program's, with its pointer
// hooks: a button the pointer leaves puts the arrow up.
class SecondPlaceMagicInHand : public AtThePlayersPace<Location02Walk> {
protected:
    void PrepareRecord(PlayerDataRecord& record) override {
        Location02Walk::PrepareRecord(record);
        record.magicsOwned = kEarth | kWater | kFire;
    }
    void StartMainLoop() override {
        ASSERT_EQ(Start("dofile('scripts/mainloop.lua') while true do WaitForMessage() end"), 0);
    }

    std::string Held() const {
        return gp->GetHeldInventory() ? gp->GetHeldInventory()->GetName().CStr() : "nothing";
    }
    // In play on the tarn, by its path, or in the hall, its door opened as
    // the key opens it.
    void PlayOn(const char* scene) {
        ASSERT_NE(OpenSecondLocation(), nullptr);
        ASSERT_TRUE(AwaitOn("whisperingwood"));
        if (std::string(scene) == "keepertower")
            gp->GetLocationScript()->DoLuaString("ActivateArea('towerenter')");
        ASSERT_NO_FATAL_FAILURE(GoTo(scene));
        Frames(30);
    }
    // A point of the scene's area outside the box's place.
    std::optional<Point> AreaPointBesideTheBox(const char* name) {
        zvlib::GameplayArea* area = gp->GetCurrentScene()->FindArea(name);
        if (!area) return std::nullopt;
        const auto c = gp->GetConversationController();
        const VO50::TRect box = c ? c->GetBox().GetRestingScreenRect() : VO50::TRect();
        const std::optional<VO50::TVec2> spot = hand.Spot(
            [&](const VO50::TVec2& p) { return area->HitTest(p) && !box.Contains(int(p.x), int(p.y)); });
        if (!spot) return std::nullopt;
        return Point(int(spot->x), int(spot->y));
    }
    // The area's box read; its OK clicked at 60 Hz and about 150 ms gone
    // by since it was pressed, the box on its way out.
    void SendAwayTheBoxOf(const char* area) {
        ASSERT_TRUE(ClickArea(area));
        const std::optional<Point> ok = ReadTheBox();
        ASSERT_TRUE(ok.has_value());
        sixtyHz = true;
        ClickTheButton(*ok);
        Frames(7);
        ASSERT_NE(ConversationState(), ConversationController::kIdle) << "the box has gone already";
    }
    // The box gone, then a second of play: none comes again.
    void SeeTheBoxGo() {
        ASSERT_TRUE(Await(
            "the box gone", [&] { return ConversationState() == ConversationController::kIdle; }, 200));
        for (int i = 0; i < 60; ++i) {
            Frame();
            ASSERT_EQ(ConversationState(), ConversationController::kIdle)
                << "a box came again: " << BoxShown();
        }
    }
};

enum class GemMoment {
    kAsTheBoxGoes,           // about 150 ms after the box's OK, at a steady 60 Hz
    kAsTheBoxGoesLongFrame,  // the same, then a frame of 500 ms as the box closes
    kWithNoBox,              // in play, no box shown
};

struct GemCase {
    const char* name;
    const char* scene;
    const char* area;  // it shows a box unless its magic is in hand
    const char* gem;
    GemMoment moment;
};

class SecondPlaceGem : public SecondPlaceMagicInHand, public ::testing::WithParamInterface<GemCase> {};

// A gem pressed as the box goes puts its magic in hand once the box has
// gone, as a press made then does; the pointer, where it rests and over
// the area that answers the magic, is the hand that holds it.
TEST_P(SecondPlaceGem, PutsItsMagicInHandAndThePointerSaysSo) {
    const GemCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(PlayOn(c.scene));
    const std::optional<Point> gem = ButtonPoint(c.gem);
    ASSERT_TRUE(gem.has_value());
    const std::optional<Point> area = AreaPoint(c.area);
    ASSERT_TRUE(area.has_value());
    if (c.moment == GemMoment::kWithNoBox) {
        ClickPoint(*gem);
    } else {
        ASSERT_NO_FATAL_FAILURE(SendAwayTheBoxOf(c.area));
        QuickPress(*gem);
        if (c.moment == GemMoment::kAsTheBoxGoesLongFrame) {
            longFrameMs = 500;
            Frame();
        }
        ASSERT_NO_FATAL_FAILURE(SeeTheBoxGo());
    }
    Frames(5);
    EXPECT_EQ(Held(), c.gem);
    EXPECT_EQ(Cursor(), "pickup") << "the pointer resting on the gem";
    RestOn(*area);
    EXPECT_EQ(Cursor(), "pickup") << "over " << c.area;
    EXPECT_EQ(Held(), c.gem);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, SecondPlaceGem,
    ::testing::Values(GemCase{"WaterAbout150msAfterTheGrottosOk", "mirrortarn", "grottomouth", "magic_water",
                              GemMoment::kAsTheBoxGoes},
                      GemCase{"WaterAfterTheGrottosOkWithALongFrameAsTheBoxCloses", "mirrortarn",
                              "grottomouth", "magic_water", GemMoment::kAsTheBoxGoesLongFrame},
                      GemCase{"FireAbout150msAfterTheBraziersOk", "keepertower", "brazier", "magic_fire",
                              GemMoment::kAsTheBoxGoes},
                      // As before, a gem pressed in play.
                      GemCase{"WaterWithNoBox", "mirrortarn", "grottomouth", "magic_water",
                              GemMoment::kWithNoBox}),
    [](const ::testing::TestParamInfo<GemCase>& info) { return std::string(info.param.name); });

class SecondPlaceMagicCarried : public SecondPlaceMagicInHand {};

// The water taken from its gem follows the pointer. Carried onto the
// grotto and pressed there before the next frame (a quick hand on a slow
// machine, whose frame lasts a second), it is cast where it was pressed:
// the grotto is washed open, as when the hand rested there first.
TEST_F(SecondPlaceMagicCarried, OntoItsAreaAndPressedThereInOneFrameItIsCast) {
    ASSERT_NO_FATAL_FAILURE(PlayOn("mirrortarn"));
    const std::optional<Point> gem = ButtonPoint("magic_water");
    ASSERT_TRUE(gem.has_value());
    const std::optional<Point> grotto = AreaPoint("grottomouth");
    ASSERT_TRUE(grotto.has_value());
    ClickPoint(*gem);
    Frames(5);
    ASSERT_EQ(Held(), "magic_water");
    slowMachine = true;
    QuickPress(*grotto);
    EXPECT_TRUE(Await(
        "the grotto washed open", [&] { return Active("grottoenter"); }, 40));
    EXPECT_EQ(Held(), "nothing");
}

// A press on the way out made in the update that runs the grotto's event
// waits for that event: the event shows its box over the tarn, and the
// press, made before the box was drawn, walks nowhere under it.
TEST_F(SecondPlaceMagicCarried, AClickThatWaitedForAnEventThatShowsABoxIsNotTheScenes) {
    ASSERT_NO_FATAL_FAILURE(PlayOn("mirrortarn"));
    const std::optional<Point> grotto = AreaPoint("grottomouth");
    const std::optional<Point> way = AreaPoint("tarnexit");
    ASSERT_TRUE(grotto && way);
    slowMachine = true;
    // The grotto's press makes its event pending; the way's comes in the
    // frame that runs it.
    QuickPress(*grotto);
    Frame();
    QuickPress(*way);
    Frame();
    ASSERT_EQ(BoxShown(), "loc02_grotto_silted");
    Frames(5);
    EXPECT_TRUE(InScene("mirrortarn")) << SceneName();
    EXPECT_EQ(BoxShown(), "loc02_grotto_silted");
}

class SecondPlaceBoxGoesUnder : public SecondPlaceMagicInHand {};

// A press on empty ground as the box goes is a press on empty ground once
// it has gone: nothing is taken up, no box comes.
TEST_F(SecondPlaceBoxGoesUnder, APressOnEmptyGroundDoesNothing) {
    ASSERT_NO_FATAL_FAILURE(PlayOn("mirrortarn"));
    zvlib::GameplayScene* tarn = gp->GetCurrentScene();
    const std::optional<VO50::TVec2> spot = hand.Spot([&](const VO50::TVec2& p) {
        for (zvlib::GameplayArea* a : tarn->GetAreas())
            if (a->HasFlag(GameplayEntity::kActive) && a->HitTest(p)) return false;
        for (zvlib::GameplayItem* i : tarn->GetItems())
            if (i->HasFlag(GameplayEntity::kActive) && i->HitTest(VO50::TDrawSpec(), p)) return false;
        return !gp->GetHud()->HitTest(p) && p.y > 100;
    });
    ASSERT_TRUE(spot.has_value());
    ASSERT_NO_FATAL_FAILURE(SendAwayTheBoxOf("grottomouth"));
    QuickPress(Point(int(spot->x), int(spot->y)));
    ASSERT_NO_FATAL_FAILURE(SeeTheBoxGo());
    EXPECT_EQ(Held(), "nothing");
    EXPECT_TRUE(InScene("mirrortarn")) << SceneName();
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
}

// A press that a window in front of the scene took as it was made has been
// answered there: it is not handed on again once the box has gone, neither
// to that window nor to the grotto under it, whose box would come again.
TEST_F(SecondPlaceBoxGoesUnder, APressTakenInFrontOfTheSceneIsNotHandedOnAgain) {
    ASSERT_NO_FATAL_FAILURE(PlayOn("mirrortarn"));
    ASSERT_TRUE(ClickArea("grottomouth"));
    ASSERT_TRUE(ReadTheBox().has_value());
    const std::optional<Point> grotto = AreaPointBesideTheBox("grottomouth");
    ASSERT_TRUE(grotto.has_value());
    auto* catcher = new PressCatcher();
    gp->AddChild(catcher, true);
    catcher->SetPosition(grotto->x - 10, grotto->y - 10);
    catcher->SetSize(20, 20);
    const std::optional<Point> ok = ButtonPoint("pentagramdialogok");
    ASSERT_TRUE(ok.has_value());
    sixtyHz = true;
    ClickTheButton(*ok);
    Frames(7);
    ASSERT_NE(ConversationState(), ConversationController::kIdle) << "the box has gone already";
    QuickPress(*grotto);
    EXPECT_EQ(catcher->presses, 1);
    ASSERT_NO_FATAL_FAILURE(SeeTheBoxGo());
    EXPECT_EQ(catcher->presses, 1);
}

enum class BrazierMoment {
    kFromTheGem,           // the pointer rests on the fire's gem, then comes onto the brazier
    kFromTheGemAsBoxGoes,  // the brazier's box sent away, the pointer on the gem as it goes
};

struct BrazierCase {
    const char* name;
    BrazierMoment moment;
};

class SecondPlaceBrazier : public SecondPlaceMagicInHand,
                           public ::testing::WithParamInterface<BrazierCase> {};

// With nothing in hand the pointer over the brazier is the brazier's own,
// which says that a press there does something, whatever button the
// pointer passed over before (its hook puts the arrow up as the pointer
// leaves it).
TEST_P(SecondPlaceBrazier, ThePointerOverItIsItsOwn) {
    ASSERT_NO_FATAL_FAILURE(PlayOn("keepertower"));
    const std::optional<Point> brazier = AreaPoint("brazier");
    ASSERT_TRUE(brazier.has_value());
    const std::optional<Point> gem = ButtonPoint("magic_fire");
    ASSERT_TRUE(gem.has_value());
    if (GetParam().moment == BrazierMoment::kFromTheGemAsBoxGoes) {
        ASSERT_NO_FATAL_FAILURE(SendAwayTheBoxOf("brazier"));
        RestOn(*gem);
        ASSERT_NO_FATAL_FAILURE(SeeTheBoxGo());
    } else {
        RestOn(*gem);
    }
    ASSERT_EQ(Cursor(), "pointer") << "over the gem";
    RestOn(*brazier);
    EXPECT_EQ(Held(), "nothing");
    EXPECT_EQ(Cursor(), "pointer");
}

INSTANTIATE_TEST_SUITE_P(Moments, SecondPlaceBrazier,
                         ::testing::Values(BrazierCase{"FromTheFiresGem", BrazierMoment::kFromTheGem},
                                           BrazierCase{"FromTheFiresGemAsTheBraziersBoxGoes",
                                                       BrazierMoment::kFromTheGemAsBoxGoes}),
                         [](const ::testing::TestParamInfo<BrazierCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace velmora::test
