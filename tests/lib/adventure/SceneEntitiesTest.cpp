// Layers, hot-spot areas, area tooltips, scene animations and the scene
// preloader over a texture world without a GPU, on the settable frame clock.

#include <gtest/gtest.h>

#include "core/render/TTexture.h"
#include "lib/adventure/GameplayAnimation.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayAreaTooltip.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayLayer.h"
#include "lib/adventure/ScenePreloader.h"
#include "lib/visuals/AnimatedBitmap.h"
#include "tests/lib/adventure/AdventureTestSupport.h"
#include "tests/lib/visuals/BitmapTestSupport.h"

namespace zvlib::test {
namespace {

// Each test steps time by hand through Step, and the entities it makes stay alive in `made` until
// TearDown. Time moves only when a test calls Step or sets the clock itself, so tweens can be
// checked at exact milliseconds.
class SceneEntityTest : public BitmapFixture {
protected:
    // The base set-up has to run first, because the frames are added to the texture world it
    // prepares. Frames get a number from 0 in their file names: the one frame of "img/rock" is
    // asked for elsewhere as "img/rock0.png".
    void SetUp() override {
        BitmapFixture::SetUp();
        AddFrames("img/rock", 1);
        AddFrames("img/sign", 1);
    }
    void TearDown() override {
        // The entities go while the base fixture's world still stands. Cleared after
        // BitmapFixture::TearDown, their destructors would run against a world already taken down.
        made.clear();
        BitmapFixture::TearDown();
    }
    // One heartbeat ms later: the entities update, then the tweens.
    void Step(uint32_t ms, std::initializer_list<GameplayEntity*> entities = {}) {
        // The same moment is written to the platform clock and to DeltaTime, so code reading
        // either one sees the same time. `delta` carries the length of this step alone.
        now += ms;
        world.platform.SetTime(now);
        DeltaTime::Instance()->lastTime = now;
        DeltaTime::Instance()->delta = int32_t(ms);
        // The order matters to callbacks. An answer left for the next update by a tween that ends
        // in this step is heard only in the following Step; with the tweens first it would arrive
        // one step too early.
        for (GameplayEntity* e : entities) e->Update(ms);
        TransformManager::Instance()->Update();
    }
    template <class T, class... Args>
    T& Make(Args&&... args) {
        // The reference handed back stays valid when `made` grows, because the vector moves its
        // shared pointers and not the entities. It must not be used after TearDown.
        auto p = std::make_shared<T>(std::forward<Args>(args)...);
        made.push_back(p);
        return *p;
    }
    GameplayLayer& Layer(const std::string& own, const std::string& kind = "{fadetime = 1000}") {
        return Make<GameplayLayer>(*Table(own), *Table(kind));
    }
    GameplayArea& Area(const std::string& own) { return Make<GameplayArea>(*Table(own), *Table(kAreaInfo)); }

    // The two image entries are suffixes joined to an area's own image: 'img/door' gives
    // 'img/door_m.png' and 'img/door_h.png'. The times are in milliseconds, and the tests below
    // count on 400 for a highlight rise and 500 for the fade.
    static constexpr const char* kAreaInfo =
        "{imagemask = '_m.png', imagehilight = '_h.png', timehilightfade = 400, timehilightfadefast = 100, "
        "alphahilightmin = 0.25, fadetime = 500}";
    RecordingAudio audio;
    std::vector<std::shared_ptr<GameplayEntity>> made;
};

// This is the layer's own alpha, without its parent's share; GetWorldTransform gives the combined
// value.
float Alpha(GameplayLayer& l) {
    return l.GetTransform()->GetAlpha();
}

// --- layers ---------------------------------------------------------------------

TEST_F(SceneEntityTest, ALayerFadesInOverItsFadeTimeAndAnswersAtTheEnd) {
    GameplayLayer& layer = Layer("{name='rock', image='img/rock'}");
    EXPECT_EQ(layer.GetFlags(), 0);
    EXPECT_EQ(Alpha(layer), 0.0f);
    CountingCallback cb;
    // The arguments are fade, waiter, pulse and duration. A duration of -1 falls back on the
    // layer's fadetime, here 1000 ms.
    layer.Show(true, &cb.record, false, -1);
    // The flags are set when the fade starts, not when it ends, so a layer still at alpha 0
    // already counts as active and enabled.
    EXPECT_EQ(layer.GetFlags(), GameplayEntity::kActive | GameplayEntity::kEnabled);
    Step(0, {&layer});  // a tween step starts at its first update
    Step(500, {&layer});
    EXPECT_NEAR(Alpha(layer), 0.5f, 0.01f);  // ease in and out: half way at half time
    EXPECT_EQ(cb.calls, 0);
    Step(500, {&layer});
    // The fade runs 500 + 500 = 1000 ms and calls its waiter in the very step that ends it. A hide
    // without a fade, below, makes its waiter wait for the next update instead.
    EXPECT_EQ(Alpha(layer), 1.0f);
    EXPECT_EQ(cb.calls, 1);

    // A duration given overrides the fade time.
    CountingCallback hidden;
    layer.Deactivate(false, &hidden.record);
    // Hiding without a fade clears the alpha and the flags inside the call, but the waiter is not
    // called from within it. The caller can therefore finish its own work before the answer comes.
    EXPECT_EQ(hidden.calls, 0);
    EXPECT_EQ(Alpha(layer), 0.0f);
    EXPECT_EQ(layer.GetFlags(), 0);
    Step(16, {&layer});
    EXPECT_EQ(hidden.calls, 1);
    layer.Show(true, &cb.record, false, 200);
    Step(0, {&layer});
    Step(200, {&layer});
    // The counter is shared with the first show, so 2 means one more call, after 200 ms instead of
    // the 1000 of the fadetime.
    EXPECT_EQ(cb.calls, 2);
}

TEST_F(SceneEntityTest, APulseShowFlickersInFiveStepsOfAFifthOfTheFadeTime) {
    GameplayLayer& layer = Layer("{name='rock', image='img/rock'}", "{fadetime = 1000}");
    CountingCallback cb;
    layer.Show(true, &cb.record, true, 500);  // the 500 is ignored
    // A fadetime of 1000 gives five steps of 1000 / 5 = 200 ms, and these are the alphas at their
    // ends. The alpha falls twice on the way, so a value below 1 does not mean the show failed.
    const float ends[] = {0.5f, 0.25f, 0.6f, 0.5f, 1.0f};
    for (int i = 0; i < 5; ++i) {
        Step(0, {&layer});  // each step starts at the first update after the last one ended
        Step(200, {&layer});
        EXPECT_FLOAT_EQ(Alpha(layer), ends[i]) << "step " << i;
        // The waiter belongs to the whole flicker: it stays silent through the first four steps
        // and is called once as the fifth ends.
        EXPECT_EQ(cb.calls, i == 4 ? 1 : 0) << "step " << i;
    }
    // 7 / 5 truncates to 1 ms steps.
    GameplayLayer& quick = Layer("{name='q', image='img/rock'}", "{fadetime = 7}");
    quick.Show(true, &cb.record, true, -1);
    // Five steps of 1 ms finish the flicker after 5 ms, not 7, because the remainder of the
    // division is dropped.
    for (int i = 0; i < 5; ++i) {
        Step(0, {&quick});
        Step(1, {&quick});
    }
    EXPECT_EQ(Alpha(quick), 1.0f);
    EXPECT_EQ(cb.calls, 2);
}

TEST_F(SceneEntityTest, HidingAtOnceAnswersARunningFadeInsWaiterOnceAtTheNextUpdate) {
    GameplayLayer& layer = Layer("{name='rock', image='img/rock'}");
    CountingCallback cb;
    layer.Show(true, &cb.record, false, -1);
    Step(100, {&layer});
    // The hide without a waiter of its own still ends the fade-in's wait:
    // the fade is dropped, the layer stays hidden, the waiter hears it once.
    layer.Deactivate(false, nullptr);
    EXPECT_EQ(cb.calls, 0);
    Step(16, {&layer});
    EXPECT_EQ(cb.calls, 1);
    // These 1200 ms reach past the moment the dropped fade would have ended, 900 ms after the
    // hide. A fade left running would show up here as a second call or a rising alpha.
    for (int i = 0; i < 12; ++i) Step(100, {&layer});
    EXPECT_EQ(cb.calls, 1);
    EXPECT_EQ(layer.GetFlags(), 0);
    EXPECT_EQ(Alpha(layer), 0.0f);

    // A fading hide answers after its fade, at the next update.
    layer.Show(false, nullptr, false, -1);
    CountingCallback hidden;
    layer.Deactivate(true, &hidden.record);
    Step(0, {&layer});
    Step(999, {&layer});
    // At 999 of 1000 ms the layer is still active, since a fading hide clears the flags only when
    // the fade is over.
    EXPECT_TRUE(layer.HasFlag(GameplayEntity::kActive));
    Step(1, {&layer});
    EXPECT_EQ(layer.GetFlags(), 0);
    // The tween that ends the fade runs after the layer's update in the same step, so the waiter
    // has to wait for the next one.
    EXPECT_EQ(hidden.calls, 0);
    Step(16, {&layer});
    EXPECT_EQ(hidden.calls, 1);
}

TEST_F(SceneEntityTest, StartActiveAndSavedFlagsShowWithoutFades) {
    GameplayLayer& layer = Layer("{name='rock', image='img/rock', startactive=true}");
    // "startactive" shows the layer during construction: the flags and full alpha are there before
    // any update has run.
    EXPECT_EQ(layer.GetFlags(), 3);
    EXPECT_EQ(Alpha(layer), 1.0f);
    // The saved byte decides whether the layer is shown; it is not copied into the flags. 0x02
    // lacks the lowest bit and gives flags 0, while 0x01 alone gives the full 3.
    const uint8_t hide = 0x02, show = 0x01;
    layer.LoadState(&hide);
    EXPECT_EQ(layer.GetFlags(), 0);
    EXPECT_EQ(Alpha(layer), 0.0f);
    layer.LoadState(&show);
    EXPECT_EQ(layer.GetFlags(), 3);
    EXPECT_EQ(Alpha(layer), 1.0f);
}

TEST_F(SceneEntityTest, TheWorldTransformFollowsTheParentChain) {
    GameplayLayer& root = Layer("{name='root', image='img/rock', x=100, y=50}");
    GameplayLayer& child =
        Layer("{name='child', image='img/rock', x=10, y=5, parentlayer='root', parentposition=true}");
    EXPECT_EQ(std::string(child.GetParentLayerName().CStr()), "root");
    EXPECT_TRUE(child.FollowsPosition());
    // The table only gives the parent's name. A layer made outside a scene has to be linked by
    // hand, as a scene does for its own entities.
    child.SetParent(&root);
    root.GetTransform()->SetX(20.0f);  // the layer's own spec adds to its bitmap's place
    root.GetTransform()->SetAlpha(0.5f);
    const TDrawSpec r = root.GetWorldTransform();
    EXPECT_FLOAT_EQ(r.matrix.m[2][0], 120.0f);
    EXPECT_FLOAT_EQ(r.matrix.m[2][1], 50.0f);
    EXPECT_FLOAT_EQ(r.alpha, 0.5f);
    const TDrawSpec c = child.GetWorldTransform();
    // The child adds its own place to the parent's world position: 120 + 10 = 130 across and 50 +
    // 5 = 55 down.
    EXPECT_FLOAT_EQ(c.matrix.m[2][0], 130.0f);
    EXPECT_FLOAT_EQ(c.matrix.m[2][1], 55.0f);
    EXPECT_FLOAT_EQ(c.alpha, 0.0f);  // the child's own alpha (hidden) times the parent's
}

// --- areas -----------------------------------------------------------------------

TEST_F(SceneEntityTest, AnAreaReadsItsEventsHoldSlotAndProgress) {
    GameplayArea& area = Area(
        "{name='door', image='img/door', actualname='Old door', groupid=7, numberofeventsneededtosolve=0,"
        " events={default='knock', key='unlock'}, holdableinventory={'key', 'coin'},"
        " correctinventorytohold={'key'}}");
    EXPECT_EQ(area.GetKind(), 50);
    // The group id is kept as text, so the number 7 in the table reads back as "7".
    EXPECT_EQ(std::string(area.GetGroupId().CStr()), "7");
    EXPECT_TRUE(area.HasEventFor("key"));
    EXPECT_EQ(std::string(area.GetEventFor("default").CStr()), "knock");
    // No event is used yet, so progress is 0 / max(0, 1) = 0. The lower bound of 1 keeps a needed
    // count of 0 from dividing by zero.
    EXPECT_EQ(area.GetProgress(), 0.0f);
    area.MarkEventUsed("key");
    EXPECT_TRUE(area.IsEventUsed("key"));
    // Asking about a name that has no event is allowed and answers false.
    EXPECT_FALSE(area.IsEventUsed("nothing"));
    EXPECT_EQ(area.CountUsedEvents(), 1);
    EXPECT_EQ(area.GetProgress(), 1.0f);  // one of max(0, 1)

    GameplayInventory key("key"), coin("coin"), rope("rope");
    // An item can be held when it is in the holdable list and the slot is free; both conditions
    // are tried below.
    EXPECT_TRUE(area.CanHold(coin));
    // A refused Hold logs an error and leaves the slot as it was, which is why the coin can still
    // go in afterwards.
    area.Hold(rope);
    EXPECT_TRUE(LogHas("ERROR:Cannot hold Inventory.   FILE:gameplayarea LINE:594"));
    area.Hold(coin);
    EXPECT_EQ(std::string(area.GetHeldInventoryName().CStr()), "coin");
    // Holdable and correct are separate lists. The coin may lie in the slot, but only the key
    // counts as the right item.
    EXPECT_FALSE(area.IsHoldingCorrectInventory());
    EXPECT_FALSE(area.CanHold(key));
    area.Hold(key);
    EXPECT_TRUE(LogHas("ERROR:Cannot hold Inventory, slot already taken.   FILE:gameplayarea LINE:592"));
    // The area points at the caller's own inventory object and makes no copy, so that object has
    // to outlive its stay in the slot.
    EXPECT_EQ(area.GetHeldInventory(), &coin);
    // A full slot is not overwritten by the next Hold; it has to be cleared first.
    area.ClearHeld();
    area.Hold(key);
    EXPECT_TRUE(area.IsHoldingCorrectInventory());
}

TEST_F(SceneEntityTest, AMissingDefaultEventIsReportedAndGivesNothing) {
    GameplayArea& area = Area("{name='chest', image='img/chest', events={key='open'}}");
    // A lookup that fails gives an empty name and a log line, so callers can use the result
    // without a null check.
    EXPECT_EQ(std::string(area.GetEventFor("default").CStr()), "");
    EXPECT_TRUE(LogHas("ERROR:Cannot find event for inventory 'default'!   FILE:gameplayarea LINE:402"));

    GameplayArea& broken = Area("{name='wall', image='img/wall'}");
    // The missing table is reported while the area is being built. Construction still succeeds and
    // leaves an area with an empty event list.
    EXPECT_TRUE(LogHas("ERROR:No events table for area wall.   FILE:gameplayarea LINE:48"));
    EXPECT_TRUE(broken.GetEvents().empty());
}

TEST_F(SceneEntityTest, ImageNamesListTheMaskBeforeTheHiliteWhileActive) {
    GameplayArea& area = Area("{name='door', image='img/door', events={}}");
    // The old entry shows that GetImageNames replaces the content of the list and does not add to
    // it, even when the inactive area has nothing to give.
    std::vector<str> names{"stale"};
    area.GetImageNames(names);
    EXPECT_TRUE(names.empty());
    area.Activate(false, nullptr);
    area.GetImageNames(names);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(std::string(names[0].CStr()), "img/door_m.png");
    EXPECT_EQ(std::string(names[1].CStr()), "img/door_h.png");
}

TEST_F(SceneEntityTest, CompleteAnswersEvenWhenTheAreaIsAlreadyComplete) {
    GameplayArea& area = Area("{name='door', image='img/door', events={default='x'}}");
    // The sounds are looked up under the area's name and loaded straight away, in the order click,
    // hover, solve, whichever of them the table has.
    area.LoadSounds(*Table("{door = {click='clk', hover='hov', solve='sol'}}"), "door");
    EXPECT_EQ(audio.calls, (std::vector<std::string>{"load clk", "load hov", "load sol"}));
    // The load entries are dropped so that the later comparison of the whole list sees only what
    // completing the area plays.
    audio.calls.clear();
    CountingCallback shown, done, again;
    area.Activate(false, &shown.record);
    EXPECT_EQ(shown.calls, 0);
    Step(16, {&area});
    EXPECT_EQ(shown.calls, 1);

    area.Complete(true, &done.record);
    // The complete flag and the solve sound come at the call; only the hiding takes time. Code
    // that tests for completion need not wait for the fade.
    EXPECT_TRUE(area.HasFlag(GameplayEntity::kComplete));
    EXPECT_EQ(audio.calls, (std::vector<std::string>{"play sol"}));
    Step(0, {&area});
    Step(499, {&area});
    // The fade lasts the 500 ms of kAreaInfo, so after 499 the waiter has heard nothing. The next
    // 1 ms ends the fade, and the 16 ms step after it delivers the answer.
    EXPECT_EQ(done.calls, 0);
    Step(1, {&area});
    Step(16, {&area});
    EXPECT_EQ(done.calls, 1);
    EXPECT_FALSE(area.HasFlag(GameplayEntity::kActive));

    // Complete again: nothing changes, and the caller still hears back.
    area.Complete(true, &again.record);
    EXPECT_EQ(again.calls, 0);
    Step(16, {&area});
    EXPECT_EQ(again.calls, 1);
    // A complete area stays hidden when activated, but answers.
    area.Activate(false, &shown.record);
    Step(16, {&area});
    // The count includes the first activation, so the refused one has added exactly one answer.
    EXPECT_EQ(shown.calls, 2);
    EXPECT_FALSE(area.HasFlag(GameplayEntity::kActive));
}

TEST_F(SceneEntityTest, CompletingAnInactiveAreaAnswersAtTheNextUpdate) {
    GameplayArea& area = Area("{name='door', image='img/door', events={}}");
    CountingCallback done;
    // The area was never activated, so there is nothing to fade. The answer is still put off to
    // the next update, so callers meet the same order in both cases.
    area.Complete(false, &done.record);
    EXPECT_EQ(done.calls, 0);
    Step(16, {&area});
    EXPECT_EQ(done.calls, 1);
}

TEST_F(SceneEntityTest, TheHoverSoundPlaysOncePerHoverAndTheHilitePulses) {
    GameplayArea& area = Area("{name='door', image='img/door', events={}}");
    area.LoadSounds(*Table("{door = {hover='hov'}}"), "door");
    area.Activate(false, nullptr);
    audio.calls.clear();
    // Without a rollover sound effect the rollover event may fire.
    EXPECT_TRUE(area.StartRollover());
    EXPECT_TRUE(area.HasFlag(GameplayEntity::kHighlighted));
    // The pointer rests on the area for 1000 ms with a call every 100. StartRollover answers false
    // while the hover lasts, and neither the sound nor the event is repeated.
    for (int i = 0; i < 10; ++i) {
        EXPECT_FALSE(area.StartRollover());
        Step(100, {&area});
    }
    EXPECT_EQ(audio.calls, (std::vector<std::string>{"play hov"}));
    // The pulse: up to 1 over 400 ms, down to 0.25 over 400 ms, again.
    Step(0, {&area});
    area.HideHilite(true);
    EXPECT_EQ(area.GetHiliteState(), 1);
    Step(0, {&area});
    // The 400 ms cover both highlight times in kAreaInfo, 400 and 100, so the fade-out is over
    // whichever of them it uses.
    for (int i = 0; i < 4; ++i) Step(100, {&area});
    EXPECT_EQ(area.GetTransform()->GetAlpha(), 0.0f);
    EXPECT_FALSE(area.HasFlag(GameplayEntity::kHighlighted));
    // A new hover plays the sound again.
    EXPECT_TRUE(area.StartRollover());
    // Hiding the highlight ends the hover, which is what lets the next StartRollover return true
    // and play the sound again.
    EXPECT_EQ(audio.calls, (std::vector<std::string>{"play hov", "play hov"}));
}

TEST_F(SceneEntityTest, TheHilitePulseRisesAndSinksToItsMinimum) {
    GameplayArea& area = Area("{name='door', image='img/door', events={}}");
    area.Activate(false, nullptr);
    area.StartRollover();
    Step(0, {&area});
    Step(400, {&area});
    EXPECT_FLOAT_EQ(area.GetTransform()->GetAlpha(), 1.0f);
    Step(0, {&area});
    Step(400, {&area});
    // The pulse sinks to alphahilightmin, 0.25, and not to 0, so a hovered area stays visible
    // between two peaks.
    EXPECT_FLOAT_EQ(area.GetTransform()->GetAlpha(), 0.25f);
    Step(0, {&area});  // pulse again
    // Starting over takes two zero steps, where the turn from rise to sink took one. Without the
    // second, the 400 ms below would not bring the new rise to its end.
    Step(0, {&area});
    Step(400, {&area});
    EXPECT_FLOAT_EQ(area.GetTransform()->GetAlpha(), 1.0f);
}

TEST_F(SceneEntityTest, AnAreaWithARolloverSoundNeverFiresItsRolloverEvent) {
    GameplayArea& area = Area(
        "{name='door', image='img/door', events={}, rolloverevent='creak',"
        " sounds={{sounds={'creak'}, delay=100, initialdelay=50}}}");
    ASSERT_TRUE(area.GetRolloverSound());
    area.Activate(false, nullptr);
    // The area has a rolloverevent, but its rollover sound takes precedence: the call answers
    // false even for the first hover.
    EXPECT_FALSE(area.StartRollover());
    Step(100, {&area});
    // After 100 ms the sound is still silent, although its initial delay is only 50. It is heard
    // in the step that reaches 150.
    EXPECT_TRUE(sounds.events.empty());
    Step(50, {&area});
    EXPECT_EQ(sounds.events, (std::vector<std::string>{"play " + std::to_string(now)}));
    area.HideHilite(false);
    // Leaving the area stops the sound in the same call, without waiting for an update.
    EXPECT_EQ(sounds.events.back(), "stop");
}

// --- area tooltips ------------------------------------------------------------------

TEST_F(SceneEntityTest, ATooltipSitsAtDepthHundredAndAnswersAtTheNextUpdate) {
    auto& tip =
        Make<GameplayAreaTooltip>(*Table("{name='sign', image='img/sign0.png', depth=5, x=10, y=20}"));
    // The depth of 5 in the table is not used; the tooltip takes 100 whatever its table says.
    EXPECT_EQ(tip.GetDepth(), 100u);
    EXPECT_EQ(tip.GetKind(), 70);
    EXPECT_TRUE(tip.GetSpec().flags & VO50::kDrawOrigin);
    std::vector<str> names;
    tip.GetImageNames(names);
    EXPECT_TRUE(names.empty());
    CountingCallback cb;
    tip.Activate(true, &cb.record);
    EXPECT_EQ(tip.GetFlags(), 3);
    EXPECT_EQ(cb.calls, 0);
    // The update is called directly, without moving the clock or the tweens. That is enough,
    // because the answer hangs on the update alone and not on a fade.
    tip.Update(16);
    EXPECT_EQ(cb.calls, 1);
    tip.GetImageNames(names);
    ASSERT_EQ(names.size(), 1u);
    tip.Load();
    EXPECT_TRUE(tip.GetImageTexture());
    tip.Deactivate(false, &cb.record);
    // Deactivate lets go of the texture at once, while the waiter still has to wait for the next
    // update.
    EXPECT_FALSE(tip.GetImageTexture());
    tip.Update(16);
    EXPECT_EQ(cb.calls, 2);

    auto& active = Make<GameplayAreaTooltip>(*Table("{name='s2', image='x', startactive=true}"));
    EXPECT_EQ(active.GetFlags(), 3);
    // Starting active leaves a deferred answer pending from construction, although no caller has
    // given a waiter.
    EXPECT_TRUE(active.IsDeferredPending());
}

// --- scene animations ----------------------------------------------------------------

TEST_F(SceneEntityTest, AnAnimationAnswersOnceAfterItsLaterTrack) {
    GameplayLayer& layer = Layer("{name='bird', image='img/rock', startactive=true}");
    GameplayAnimation anim(
        *Table("{name='fly', layer='bird', callback=true,"
               " move={beginx=0, beginy=0, endx=100, endy=0, duration=300},"
               " fade={beginopacity=1, endopacity=0, duration=700}, nextanimations={'land'},"
               " activatesounds={'wings'}}"),
        3);
    EXPECT_EQ(anim.GetIndex(), 3);
    EXPECT_TRUE(anim.GetWaitForCallback());
    EXPECT_EQ(std::string(anim.GetNextAnimations().at(0).CStr()), "land");
    EXPECT_EQ(anim.GetActivateSounds().size(), 1u);
    CountingCallback cb;
    anim.Start(&cb.record, false, layer.GetAnimatedBitmap());
    EXPECT_EQ(anim.GetState(), GameplayAnimation::kRunning);
    Step(0, {&layer});  // the bitmap starts its tracks at its next update
    // The move ends at 300 ms inside this loop and must not answer. The waiter is held until the
    // fade, the longer track, ends at 700.
    for (int t = 100; t <= 600; t += 100) {
        Step(100, {&layer});
        EXPECT_EQ(cb.calls, 0) << t;
    }
    Step(100, {&layer});
    EXPECT_EQ(cb.calls, 1);
    EXPECT_EQ(anim.GetState(), GameplayAnimation::kIdle);
    // Another 500 ms after the end show that the finished start does not answer a second time.
    for (int i = 0; i < 5; ++i) Step(100, {&layer});
    EXPECT_EQ(cb.calls, 1);
}

TEST_F(SceneEntityTest, AStartWithNoCountedTrackAnswersAtTheNextUpdateOrWhenStartedAgain) {
    GameplayLayer& layer = Layer("{name='bird', image='img/rock', startactive=true}");
    // "once" at speed 0 plays no frames and counts none.
    GameplayAnimation anim(*Table("{name='still', animation='once', framespeed=0}"), 0);
    CountingCallback first, second;
    anim.Start(&first.record, false, layer.GetAnimatedBitmap());
    EXPECT_EQ(first.calls, 0);
    // Started again before that answer, as a track set again: the first
    // start has ended, and its counter serves the second.
    anim.Start(&second.record, false, layer.GetAnimatedBitmap());
    // The first waiter is called from inside the second Start. A callback can thus run while
    // another start is under way.
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 0);
    // The second start takes over the record of the first, so restarting an animation does not
    // make the list grow.
    EXPECT_EQ(anim.GetCompletionRecords().size(), 1u);
    EXPECT_EQ(anim.GetState(), GameplayAnimation::kRunning);
    Step(16, {&layer});
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(anim.GetState(), GameplayAnimation::kIdle);
    // A finished counter serves the next start, with that start's callback.
    anim.Start(&second.record, false, layer.GetAnimatedBitmap());
    EXPECT_EQ(anim.GetCompletionRecords().size(), 1u);
    Step(16, {&layer});
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 2);
}

TEST_F(SceneEntityTest, TwoOverlappingStartsAnswerEachTheirOwn) {
    GameplayLayer& layer = Layer("{name='bird', image='img/rock', startactive=true}");
    GameplayAnimation anim(*Table("{name='fade', fade={beginopacity=1, endopacity=0, duration=300}}"), 0);
    // Two bitmaps are needed here: a second start on the same one would set its track again and
    // end the first.
    GameplayLayer& other = Layer("{name='b2', image='img/rock', startactive=true}");
    CountingCallback first, second;
    anim.Start(&first.record, false, layer.GetAnimatedBitmap());
    Step(0, {&layer, &other});
    Step(100, {&layer, &other});
    anim.Start(&second.record, false, other.GetAnimatedBitmap());
    Step(0, {&layer, &other});
    // The clock is at 300 ms. The first fade, begun at 0, is over, while the second, begun at 100,
    // has run 200 of its 300 ms.
    Step(200, {&layer, &other});
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 0);
    // The animation stays running as long as one of its starts is open, and turns idle when the
    // second ends at 400 ms.
    EXPECT_EQ(anim.GetState(), GameplayAnimation::kRunning);
    Step(100, {&layer, &other});
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(anim.GetState(), GameplayAnimation::kIdle);
}

TEST_F(SceneEntityTest, AnImmediateStartShowsTheEndAndReportsNothing) {
    GameplayLayer& layer = Layer("{name='bird', image='img/rock', startactive=true}");
    GameplayAnimation anim(*Table("{name='fly', move={beginx=0, beginy=0, endx=100, endy=40, duration=300}}"),
                           0);
    // The end position is set within the call, so no step follows. There is no waiter to answer,
    // hence no completion record, and the state stays idle although IsStarted is true.
    anim.Start(nullptr, true, layer.GetAnimatedBitmap());
    EXPECT_TRUE(anim.IsStarted());
    EXPECT_EQ(anim.GetState(), GameplayAnimation::kIdle);
    EXPECT_TRUE(anim.GetCompletionRecords().empty());
    EXPECT_FLOAT_EQ(layer.GetAnimatedBitmap()->GetTransform().GetX(), 100.0f);
    EXPECT_FLOAT_EQ(layer.GetAnimatedBitmap()->GetTransform().GetY(), 40.0f);
}

// --- the scene preloader ---------------------------------------------------------------

class ListFactory : public GameplayFactory {
public:
    explicit ListFactory(std::vector<std::shared_ptr<GameplayEntity>> e) : entities(std::move(e)) {}
    void CreateEntities(std::vector<std::shared_ptr<GameplayEntity>>& out, const VO50::TLuaTable&,
                        const VO50::TLuaTable&) override {
        // The list is replaced, not extended, and both tables are ignored. Factory and entity list
        // then share ownership of the same entities.
        out = entities;
    }
    std::vector<std::shared_ptr<GameplayEntity>> entities;
};

TEST_F(SceneEntityTest, ThePreloaderQueuesTheImagesThenTheAnimations) {
    AddFrames("img/door_m", 1);
    AddFrames("img/door_h", 1);
    auto area = std::make_shared<GameplayArea>(*Table("{name='door', image='img/door', events={}, depth=2}"),
                                               *Table("{imagemask = '_m0.png', imagehilight = '_h0.png'}"));
    // The area has to be active to name its images. The tooltip below is left inactive, so its
    // 'img/tip.png' does not appear in the expected list.
    area->Activate(false, nullptr);
    auto rock =
        std::make_shared<GameplayLayer>(*Table("{name='rock', image='img/rock', depth=1}"), *Table("{}"));
    auto hidden = std::make_shared<GameplayAreaTooltip>(*Table("{name='tip', image='img/tip.png'}"));
    ListFactory factory({rock, area, hidden});
    GameplayEntityList list(*Table("{}"), *Table("{}"), factory);
    // The rock layer uses this image too, so it is listed twice below: the preloader does not
    // remove duplicates.
    list.GetExtraImageNames().push_back("img/rock0.png");
    list.AddAnimationName("walk");

    ScenePreloader preloader;
    EXPECT_FALSE(preloader.GetLoader());
    // Before the first Start there is no loader, and progress reads as 1, so a caller waiting for
    // it is not held up.
    EXPECT_EQ(preloader.Progress(), 1.0f);
    preloader.Start(list);
    std::vector<std::string> images, animations;
    for (const str& s : preloader.GetImageNames()) images.push_back(s.CStr());
    for (const str& s : preloader.GetAnimationNames()) animations.push_back(s.CStr());
    EXPECT_EQ(images, (std::vector<std::string>{"img/rock0.png", "img/door_m0.png", "img/door_h0.png",
                                                "img/rock0.png"}));
    EXPECT_EQ(animations, (std::vector<std::string>{"walk"}));
    ASSERT_TRUE(preloader.GetLoader());
    // Every listed image was asked of the asset manager.
    for (const std::string& name : images) EXPECT_TRUE(VO50::TTexture::Find(name.c_str())) << name;

    // A scene without entities loads nothing and is done at once.
    ListFactory none({});
    GameplayEntityList empty(*Table("{}"), *Table("{}"), none);
    // A second Start on the same preloader drops the names of the first scene before it collects
    // the new ones.
    preloader.Start(empty);
    EXPECT_TRUE(preloader.GetImageNames().empty());
    EXPECT_EQ(preloader.Progress(), 1.0f);
}

}  // namespace
}  // namespace zvlib::test
