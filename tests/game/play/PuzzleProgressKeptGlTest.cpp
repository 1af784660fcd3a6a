// What a player has done in a puzzle of the second place and not yet
// finished, kept by a quit as by a leave: the place ended as a closed
// window ends it (SIGTERM, a log-out: the window's exit saves) and
// continued, or left for the next scene and come back to, brings back the
// wands as they were turned, the sky's stones as they were turned and the
// round the horns had reached; each of them a step of play saved as soon as
// it has settled, so that a kill keeps it too.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/foundation/TPrefsDB.h"
#include "game/puzzles/CloudGatheringScene.h"
#include "game/puzzles/FireAltarScene.h"
#include "game/puzzles/FiveHornsScene.h"
#include "lib/widgets/Settings.h"
#include "tests/game/play/Location02Walk.h"

namespace velmora::test {
namespace {

class PuzzleProgressKept : public Location02Walk {
protected:
    // The place as its story stood when the puzzle's way opened, the puzzle
    // entered from the scene before it and its box read.
    template <class Scene>
    Scene* Into(const char* scene, const std::string& story) {
        RunInLocation(story + "; ShowScene('" + scene + "')");
        EXPECT_TRUE(Await(std::string("play on ") + scene + " with its box closed", [&] {
            AnswerTheInfoBox();
            return InScene(scene) && gp->GetStateWord() == Gameplay::kPlay &&
                   ConversationState() == ConversationController::kIdle;
        }));
        return dynamic_cast<Scene*>(gp->GetCurrentScene());
    }
    void RunInLocation(const std::string& code) {
        ASSERT_EQ(gp->GetLocationScript()->DoLuaString(code.c_str()), 0) << code;
    }
    // Killed (the window goes without a word, the disk as it was) and
    // continued.
    template <class Scene>
    Scene* KillAndContinue(const char* shown, const char* puzzle) {
        std::vector<uint8_t> record, place;
        {
            VO50::TPrefsDB other(false, VO50::str(prefsFolder.Dir().c_str()));
            const int user = other.GetCurrentUser();
            for (auto [key, out] : {std::pair<const char*, std::vector<uint8_t>*>{"playerdata", &record},
                                    {"gamedata", &place}}) {
                const int n = other.GetData(key, nullptr, 0, user);
                if (n <= 0) continue;
                out->resize(size_t(n));
                EXPECT_EQ(other.GetData(key, out->data(), n, user), 0) << key;
            }
        }
        LeaveToMenu();
        VO50::TPrefsDB* prefs = zvlib::Settings::Instance()->GetPrefs();
        const int user = prefs->GetCurrentUser();
        EXPECT_TRUE(prefs->SetData("gamedata", place.data(), int(place.size()), user, false));
        EXPECT_TRUE(prefs->SetData("playerdata", record.data(), int(record.size()), user, true));
        data->LoadProfile();
        if (!OpenSecondLocation() || !AwaitOn(shown)) return nullptr;
        Frames(30);
        return dynamic_cast<Scene*>(gp->FindScene(puzzle));
    }
    // Closed as a window closes (the exit saves) and continued.
    template <class Scene>
    Scene* QuitAndContinue(const char* shown, const char* puzzle) {
        LeaveToMenu();
        if (!OpenSecondLocation() || !AwaitOn(shown)) return nullptr;
        Frames(30);
        return dynamic_cast<Scene*>(gp->FindScene(puzzle));
    }
    // The stone's picture on the screen.
    static VO50::TRect StoneBox(const CloudStone& stone) {
        VO50::TRect box(1024, 768, 0, 0);
        for (int y = 0; y < 768; y += 2)
            for (int x = 0; x < 1024; x += 2)
                if (stone.HitTest(VO50::TVec2(float(x), float(y)))) {
                    box.left = std::min(box.left, x);
                    box.top = std::min(box.top, y);
                    box.right = std::max(box.right, x + 1);
                    box.bottom = std::max(box.bottom, y + 1);
                }
        return box;
    }
    // The percentage of the box's pixels that differ plainly between two
    // screens.
    static int Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                         const VO50::TRect& box) {
        int differ = 0, all = 0;
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x, ++all)
                if (!zvlib::test::Near(a[size_t(y) * 1024 + size_t(x)] & 0xFFFFFFu,
                                       b[size_t(y) * 1024 + size_t(x)] & 0xFFFFFFu, 24))
                    ++differ;
        return all ? differ * 100 / all : 0;
    }
    std::vector<int> Wands(const FireAltarScene& altar) const {
        std::vector<int> frames;
        for (size_t i = 0; i < altar.GetWandCount(); ++i) frames.push_back(altar.GetWandFrame(i));
        return frames;
    }
    ::testing::AssertionResult TurnWand(FireAltarScene& altar, int i) {
        if (::testing::AssertionResult r =
                hand.ClickOn([&](const VO50::TVec2& p) { return altar.FindWandAt(p) == i; }, "a wand");
            !r)
            return r;
        return Await("the turn over", [&] {
            return altar.GetStage() == FireAltarScene::kReady && gp->GetStateWord() == Gameplay::kPlay;
        });
    }
};

// The three gems set, wand 1 turned once: closed and continued, the altar
// shows the gems set and wand 1 as turned. Left for the hall and entered
// again, the turn stands; wand 2 turned, left for the hall and closed
// there, both turns come back.
TEST_F(PuzzleProgressKept, TheFireAltarsWandsComeBackAsTurnedAfterAQuitAsAfterALeave) {
    ASSERT_NE(OpenSecondLocation(), nullptr);
    auto* altar =
        Into<FireAltarScene>("firealtar", "ActivateArea('firealtarenter'); ActivateScene('firealtar')");
    ASSERT_NE(altar, nullptr) << SceneName();
    for (const char* hole : {"obsidianhole", "topazhole", "fireopalhole"}) {
        zvlib::GameplayArea* area = altar->FindArea(hole);
        ASSERT_TRUE(hand.ClickArea(area, hole));
        ASSERT_TRUE(Await(hole, [&] { return area->HasFlag(GameplayEntity::kComplete); }));
    }
    ASSERT_TRUE(Await("the altar ready", [&] { return altar->GetStage() == FireAltarScene::kReady; }));
    const std::vector<int> untouched = Wands(*altar);
    ASSERT_TRUE(TurnWand(*altar, 0));
    const std::vector<int> once = Wands(*altar);
    ASSERT_NE(once[0], untouched[0]);
    Frames(20);

    altar = QuitAndContinue<FireAltarScene>("firealtar", "firealtar");
    ASSERT_NE(altar, nullptr);
    EXPECT_EQ(Wands(*altar), once);
    EXPECT_EQ(altar->GetStage(), FireAltarScene::kReady);
    EXPECT_FALSE(altar->IsComplete());

    ASSERT_TRUE(LeavePuzzle("keepertower"));
    altar = EnterPuzzle<FireAltarScene>(AreaPointOr("firealtarenter", Point(200, 440)), "firealtar");
    ASSERT_NE(altar, nullptr);
    EXPECT_EQ(Wands(*altar), once);
    ASSERT_TRUE(TurnWand(*altar, 1));
    const std::vector<int> twice = Wands(*altar);
    ASSERT_NE(twice, once);
    ASSERT_TRUE(LeavePuzzle("keepertower"));

    altar = QuitAndContinue<FireAltarScene>("keepertower", "firealtar");
    ASSERT_NE(altar, nullptr);
    EXPECT_EQ(Wands(*altar), twice);
    altar = EnterPuzzle<FireAltarScene>(AreaPointOr("firealtarenter", Point(200, 440)), "firealtar");
    ASSERT_NE(altar, nullptr);
    EXPECT_EQ(Wands(*altar), twice);
    EXPECT_EQ(altar->GetStage(), FireAltarScene::kReady);
}

// The sky's first stone turned once (the cloud not yet matched): closed and
// continued, the stone stands as turned, and is drawn so; left for the ridge
// and entered again, it stands turned too.
TEST_F(PuzzleProgressKept, TheSkysStonesComeBackAsTurnedAfterAQuitAsAfterALeave) {
    ASSERT_NE(OpenSecondLocation(), nullptr);
    auto* sky = Into<CloudGatheringScene>(
        "cloudgathering",
        "ActivateArea('skyenter'); ActivateLayer('skystair'); ActivateScene('cloudgathering')");
    ASSERT_NE(sky, nullptr) << SceneName();
    CloudStone& first = *sky->GetStones()[0];
    const VO50::TRect box = StoneBox(first);
    const std::vector<uint32_t> untouched = Screen();
    ASSERT_TRUE(hand.ClickOn([&](const VO50::TVec2& p) { return first.HitTest(p); }, "the first stone"));
    ASSERT_TRUE(Await("the stone turned", [&] { return !first.IsBusy(); }));
    ASSERT_EQ(first.GetRotation(), 1);
    // Its glow come up: it shows its cloud's first symbol.
    Frames(40);
    const std::vector<uint32_t> turned = Screen();
    ASSERT_GT(Differing(untouched, turned, box), 10) << "the turn is drawn";

    sky = QuitAndContinue<CloudGatheringScene>("cloudgathering", "cloudgathering");
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->GetStones()[0]->GetRotation(), 1);
    for (size_t i = 1; i < sky->GetStones().size(); ++i) EXPECT_EQ(sky->GetStones()[i]->GetRotation(), 0);
    EXPECT_LE(Differing(turned, Screen(), box), 2) << "drawn as it was turned";

    ASSERT_TRUE(LeavePuzzle("windridge"));
    sky = EnterPuzzle<CloudGatheringScene>(AreaPointOr("skyenter", Point(248, 158)), "cloudgathering");
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->GetStones()[0]->GetRotation(), 1);

    // A stone turned is a step of its own, on the disk once it has settled:
    // a kill keeps it too.
    CloudStone& last = *sky->GetStones()[3];
    ASSERT_TRUE(hand.ClickOn([&](const VO50::TVec2& p) { return last.HitTest(p); }, "the last stone"));
    ASSERT_TRUE(Await("the stone turned", [&] { return !last.IsBusy(); }));
    Frames(5);
    sky = KillAndContinue<CloudGatheringScene>("cloudgathering", "cloudgathering");
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->GetStones()[0]->GetRotation(), 1);
    EXPECT_EQ(sky->GetStones()[3]->GetRotation(), 1);
}

// The horns woken and their first round sounded back: closed and continued,
// the horns sing the second round.
TEST_F(PuzzleProgressKept, TheRoundTheHornsReachedComesBackAfterAQuit) {
    ASSERT_NE(OpenSecondLocation(), nullptr);
    auto* horns = Into<FiveHornsScene>("horns", "ShowScene('windridge')");
    ASSERT_NE(horns, nullptr) << SceneName();
    ASSERT_TRUE(WakeTheHorns(*horns));
    ASSERT_TRUE(RepeatRounds(hand, *horns, 1));
    Frames(20);

    horns = QuitAndContinue<FiveHornsScene>("horns", "horns");
    ASSERT_NE(horns, nullptr);
    EXPECT_EQ(horns->GetRound(), 1);
}

}  // namespace
}  // namespace velmora::test
