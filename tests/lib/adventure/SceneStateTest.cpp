// Scenes and their saved records: typed lists, parents, sound groups, the
// event queue, the show-areas flash, and the SceneState bytes, read back
// only when they fit the level.

#include <gtest/gtest.h>

#include "core/foundation/Log.h"
#include "core/script/windows/TWindowStyle.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayItem.h"
#include "lib/adventure/GameplayLayer.h"
#include "lib/adventure/GameplayParticle.h"
#include "lib/adventure/GameplayScene.h"
#include "lib/adventure/GameplaySound.h"
#include "lib/adventure/GameplayText.h"
#include "lib/adventure/SceneState.h"
#include "lib/audio/SoundEffect.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/ProgressBar.h"
#include "tests/lib/adventure/AdventureTestSupport.h"
#include "tests/lib/visuals/BitmapTestSupport.h"

namespace zvlib::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Makes the entities of the scene table's "entities" array by their "kind".
class KindFactory : public GameplayFactory {
public:
    // The table is borrowed, so it has to stay alive for as long as CreateEntities may be called.
    explicit KindFactory(VO50::TLuaTable* kinds) : mKinds(kinds) {}
    void CreateEntities(std::vector<std::shared_ptr<GameplayEntity>>& out, const VO50::TLuaTable& scene,
                        const VO50::TLuaTable&) override {
        std::unique_ptr<VO50::TLuaTable> list(scene.GetTable("entities"));
        // Lua arrays count from 1, and the first missing entry ends the loop. A scene without an
        // "entities" array gives a null list, and the loop body never runs.
        for (int i = 1; list; ++i) {
            std::unique_ptr<VO50::TLuaTable> e(list->GetTableAt(i));
            if (!e) break;
            const std::string kind = e->GetString("kind", "").CStr();
            std::unique_ptr<VO50::TLuaTable> info(mKinds->GetTable(kind.c_str()));
            if (kind == "layer") out.push_back(std::make_shared<GameplayLayer>(*e, *info));
            if (kind == "area") out.push_back(std::make_shared<GameplayArea>(*e, *info));
            if (kind == "item") out.push_back(std::make_shared<GameplayItem>(*e, *info));
            // Particles take no kind table, and `kinds` has no entry for them. Every other branch
            // dereferences `info`, so a new kind built that way needs its entry in the fixture's
            // table as well.
            if (kind == "particle") out.push_back(std::make_shared<GameplayParticle>(*e));
            if (kind == "text") out.push_back(std::make_shared<GameplayText>(*e, *info));
        }
    }

private:
    VO50::TLuaTable* mKinds;
};

class SceneTest : public BitmapFixture {
protected:
    void SetUp() override {
        BitmapFixture::SetUp();
        // The table can only be made once the base set-up has run. The layers' fadetime of 0 keeps
        // fades out of these tests.
        kinds = Table(
            "{layer = {fadetime = 0}, area = {imagemask = '_m.png', imagehilight = '_h.png', timehilightfade "
            "= 100},"
            " item = {}, text = {}}");
    }
    std::unique_ptr<GameplayScene> Scene(const std::string& scene, const std::string& info = "{}",
                                         const std::string& playlists = "{}") {
        // The factory lives only until this function returns, so the scene has to create all its
        // entities in its constructor and must not keep the factory.
        KindFactory factory(kinds);
        return std::make_unique<GameplayScene>("hall", factory, *Table(scene), *Table("{}"), Table(playlists),
                                               Table(info));
    }
    VO50::TLuaTable* kinds = nullptr;
    RecordingAudio audio;
};

TEST_F(SceneTest, TypedListsFollowDepthOrderAndParentsAreResolvedByName) {
    auto scene = Scene(
        "{entities = {{kind='layer', name='wall', depth=1}, {kind='area', name='door', depth=5, events={},"
        " parentlayer='wall'}, {kind='text', name='sign', depth=9, text={string='Hi'}},"
        " {kind='layer', name='lamp', depth=7, parentlayer='nowhere'}, {kind='particle', name='smoke',"
        " parentlayer='lamp'}, {kind='item', name='coin', depth=3, inventoryparts={1}}}}",
        "{}", "{hall = {'a.ogg', 'b.ogg'}}");
    // The text and the particle are not counted among the layers, though both can take part in the
    // parent links.
    ASSERT_EQ(scene->GetLayers().size(), 2u);
    EXPECT_EQ(scene->GetLayers()[0]->GetName(), str("lamp"));  // depth 7 before depth 1
    EXPECT_EQ(scene->FindArea("door")->GetParent(), scene->FindLayer("wall"));
    // A parent name that no layer bears leaves the parent null; the scene is built all the same.
    EXPECT_EQ(scene->FindLayer("lamp")->GetParent(), nullptr);
    EXPECT_EQ(scene->FindParticle("smoke")->GetParent(), scene->FindLayer("lamp"));
    EXPECT_EQ(scene->FindLayer("sign"), nullptr);  // a text is no plain layer
    // The text counts as a layer kind here, yet FindLayer does not return it, so the two must not
    // be used in place of each other.
    EXPECT_TRUE(scene->IsLayerKind(GameplayEntity::kTextKind));
    EXPECT_EQ(scene->FindItem("coin")->GetName(), str("coin"));
    // The playlist is found under the scene's own name, "hall", which the Scene helper gives to
    // each scene it makes.
    EXPECT_EQ(scene->GetPlaylist(), (std::vector<str>{"a.ogg", "b.ogg"}));
}

TEST_F(SceneTest, TheSceneInfosGroupIdIsForcedOnEverySound) {
    const std::string sounds =
        "{sounds = {{name='wind', sounds={'wind'}, groupid=1}, {name='owl', sounds={'owl?volume=0.5'}, "
        "groupid=2}}}";
    auto forced = Scene(sounds, "{groupid = 3}");
    EXPECT_EQ(forced->FindSound("wind")->GetEffect().GetSounds()[0], str("wind?group=3"));
    EXPECT_EQ(forced->FindSound("owl")->GetEffect().GetSounds()[0], str("owl?volume=0.5group=3"));
    // A scene group of 0 means that none is forced, so each sound keeps the group of its own
    // table, 1 and 2.
    auto own = Scene(sounds, "{groupid = 0}");
    EXPECT_EQ(own->FindSound("wind")->GetEffect().GetSounds()[0], str("wind?group=1"));
    EXPECT_EQ(own->FindSound("owl")->GetEffect().GetSounds()[0], str("owl?volume=0.5group=2"));
}

TEST_F(SceneTest, TheEventQueueKeepsOrderDropsEmptyNamesAndCancelsTheOlderTwin) {
    auto scene = Scene("{initialevent = 'Intro'}");
    // The initial event is queued during construction, which puts it ahead of whatever a test
    // adds.
    EXPECT_TRUE(scene->HasQueuedEvents());
    scene->QueueEvent("");
    scene->QueueEvent("A");
    scene->QueueEvent("B");
    scene->QueueEvent("A");
    // The queue is Intro, A, B, A. Cancelling removes the first A and keeps the later one, so A
    // now comes after B.
    scene->CancelQueuedEvent("A");
    EXPECT_EQ(scene->GetEventQueue(), (std::vector<str>{"Intro", "B", "A"}));
    EXPECT_EQ(scene->PopQueuedEvent(), str("Intro"));
    EXPECT_EQ(scene->PopQueuedEvent(), str("B"));
    EXPECT_EQ(scene->PopQueuedEvent(), str("A"));
    // Popping an empty queue is allowed and gives an empty name. That cannot be mistaken for an
    // event, since empty names are never queued.
    EXPECT_EQ(scene->PopQueuedEvent(), str(""));
    // A name a saved record cannot hold is not queued.
    scene->QueueEvent(str(std::string(256, 'x').c_str()));
    // A record stores the length of a name in one byte, so 255 characters is the most it can hold,
    // and 256 is one too many.
    EXPECT_FALSE(scene->HasQueuedEvents());
}

// The skip button's timer: the bar sits under the button and fills over
// "skipbuttonmaxtime"; the button shows at once, disabled, and is enabled
// when the bar is full; stopping hides both.
TEST_F(SceneTest, TheSkipTimerEnablesTheButtonWhenItsBarIsFull) {
    auto scene = Scene("{}", "{skipbuttonmaxtime = 1000}");
    VO50::TWindowStyle style(Table("{x = 100, y = 50, w = 60, h = 20}"));
    KTButton skip;
    skip.Init(&style);
    skip.PostChildrenInit(&style);
    scene->SetSkipButton(&skip);
    scene->StartSkipTimer();
    EXPECT_FALSE(scene->GetSkipTimerBar().hidden);
    EXPECT_TRUE(skip.HasFlags(VO50::kWindowVisible));
    EXPECT_TRUE(skip.IsDisabled());
    // Drawing is what places the bar, so PostDraw has to come before its coordinates are read.
    scene->PostDraw(TDrawSpec());  // home (100, 50), graphic (30, 10)
    // The bar is centred on the button: 100 plus half of the width 60 gives 130.
    EXPECT_EQ(scene->GetSkipTimerBar().positionTransform->GetX(), 130.0f);
    EXPECT_EQ(scene->GetSkipTimerBar().positionTransform->GetY(), 65.0f);
    EXPECT_EQ(scene->GetSkipTimerBar().barWidth, 22.0f);
    // The fill is a tween, so moving the clock and updating the TransformManager is enough; the
    // scene itself needs no update.
    auto tick = [&](uint32_t ms) {
        now += ms;
        DeltaTime::Instance()->lastTime = now;
        TransformManager::Instance()->Update();
    };
    tick(0);
    // 990 of 1000 ms leave the button disabled. The next 20 bring the total to 1010, past the end
    // of the bar.
    tick(990);
    EXPECT_TRUE(skip.IsDisabled());
    tick(20);
    EXPECT_FALSE(skip.IsDisabled());
    scene->StopSkipTimer();
    EXPECT_TRUE(scene->GetSkipTimerBar().hidden);
    EXPECT_FALSE(skip.HasFlags(VO50::kWindowVisible));
}

TEST_F(SceneTest, ActiveAreasFlashOneAfterAnotherSkippingAHeldOne) {
    auto scene = Scene(
        "{entities = {{kind='area', name='a1', depth=5, events={}}, {kind='area', name='a2', depth=4, "
        "events={},"
        " holdableinventory={'coin'}}, {kind='area', name='a3', depth=3, events={}}, {kind='area', name='a4',"
        " depth=2, events={}}}}",
        "{showareapredelay = 500, showareadelay = 200}");
    for (GameplayArea* a : scene->GetAreas()) a->Activate(false, nullptr);
    GameplayInventory coin("coin");
    // The held area is left out of the sequence and takes no time slot: a3 follows a1 after a
    // single delay of 200 ms, at 500 + 200 = 700.
    scene->FindArea("a2")->Hold(coin);
    scene->OnShown();
    // Being shown only marks the flash as pending. ShowAreas starts it and clears the mark.
    EXPECT_TRUE(scene->IsShowAreasPending());
    scene->ShowAreas();
    EXPECT_FALSE(scene->IsShowAreasPending());
    // The hilite of each rises after its own delay: a1 at 500, a3 at 700, a4 at 900.
    auto alphaAt = [&](uint32_t t, const char* name) {
        // Time runs forward in steps of 10 ms up to t, counted from kStart, and never back. The
        // checks below therefore have to ask for rising times.
        while (now - kStart < t) {
            now += 10;
            DeltaTime::Instance()->lastTime = now;
            TransformManager::Instance()->Update();
        }
        return scene->FindArea(name)->GetTransform()->GetAlpha();
    };
    EXPECT_EQ(alphaAt(500, "a1"), 0.0f);
    EXPECT_GT(alphaAt(550, "a1"), 0.0f);
    EXPECT_EQ(alphaAt(700, "a3"), 0.0f);
    EXPECT_GT(alphaAt(750, "a3"), 0.0f);
    EXPECT_EQ(alphaAt(900, "a4"), 0.0f);
    EXPECT_GT(alphaAt(950, "a4"), 0.0f);
    EXPECT_EQ(scene->FindArea("a2")->GetTransform()->GetAlpha(), 0.0f);
}

// --- saved records ---------------------------------------------------------------

const char* kLevel =
    "{entities = {{kind='layer', name='wall', depth=1}, {kind='area', name='door', depth=5,"
    " events={e0='x', e1='x', e2='x', e3='x', e4='x', e5='x', e6='x', e7='x', e8='x'}, "
    "holdableinventory={'key'}}},"
    " sounds = {{name='wind', sounds={'wind'}, loop=true}}}";

TEST_F(SceneTest, AnEmptySceneWritesActiveAndTwoZeroCounts) {
    auto scene = Scene("{}");
    Bytes blob;
    scene->SaveState(blob);
    // The three bytes are the active flag, the count of deferred animations and the count of
    // queued events. A scene without entities or sounds adds nothing after them.
    EXPECT_EQ(blob, (Bytes{0, 0, 0}));
    scene->SetActive(true);
    blob.clear();
    scene->SaveState(blob);
    EXPECT_EQ(blob, (Bytes{1, 0, 0}));
    EXPECT_EQ(scene->GetStateSize(), 3u);
}

TEST_F(SceneTest, AnAreaRecordHoldsUsedBitsRolloverAndTheHeldName) {
    auto scene = Scene(kLevel);
    GameplayArea* door = scene->FindArea("door");
    // Nine events are one more than fits in a byte, so their used bits take two bytes in the
    // record.
    ASSERT_EQ(door->GetEvents().size(), 9u);
    door->GetEvents()[0]->used = true;
    // Event 8 is the lowest bit of the second byte, as event 0 is of the first, so both bytes come
    // out as 0x01.
    door->GetEvents()[8]->used = true;
    door->SetRolloverFired(true);
    Bytes record;
    door->SaveState(record);
    // After the flags and the two bytes of used bits come the rollover byte, 1, and the length of
    // the held name, 0 for an empty slot.
    EXPECT_EQ(record, (Bytes{door->GetFlags(), 0x01, 0x01, 0x01, 0x00}));
    EXPECT_EQ(door->GetStateSize(), 5u);

    GameplayArea bare(*Table("{name='gate', events={}, holdableinventory={'key'}}"), *Table("{}"));
    GameplayInventory key("key");
    bare.Hold(key);
    record.clear();
    bare.SaveState(record);
    // With no events there are no used bytes at all. The record is flags, rollover 0, length 3 and
    // the three letters: 6 bytes.
    EXPECT_EQ(record, (Bytes{bare.GetFlags(), 0x00, 3, 'k', 'e', 'y'}));
    EXPECT_EQ(bare.GetStateSize(), 6u);
}

TEST_F(SceneTest, ARecordReadsBackIntoAFreshSceneAndItsSizeIsItsBytes) {
    auto saved = Scene(kLevel);
    saved->SetActive(true);
    ASSERT_TRUE(saved->AddDeferredAnimation(2, "wall"));
    saved->QueueEvent("Knock");
    GameplayArea* door = saved->FindArea("door");
    door->Activate(false, nullptr);
    door->GetEvents()[3]->used = true;
    GameplayInventory key("key");
    door->Hold(key);
    saved->FindLayer("wall")->Show(false, nullptr, false, -1);
    Bytes blob;
    saved->SaveState(blob);
    EXPECT_EQ(saved->GetStateSize(), blob.size());
    // Records lie one behind another in a save, so loading has to stop at its own end and report
    // through `used` how far it read.
    blob.push_back(0xEE);  // the next scene's record

    auto fresh = Scene(kLevel + std::string());
    fresh->QueueEvent("Stale");
    size_t used = 0;
    ASSERT_TRUE(fresh->LoadState(blob.data(), blob.size(), used));
    EXPECT_EQ(used, blob.size() - 1);
    EXPECT_TRUE(fresh->IsActive());
    EXPECT_EQ(fresh->GetDeferredAnimationIndices(), (std::vector<uint8_t>{2}));
    EXPECT_EQ(fresh->GetDeferredAnimationLayers(), (std::vector<str>{"wall"}));
    EXPECT_EQ(fresh->GetEventQueue(), (std::vector<str>{"Knock"}));  // replaces the queue
    EXPECT_TRUE(fresh->FindArea("door")->GetEvents()[3]->used);
    // The record holds the name of the item, not the object. The test hands the key over again
    // before it saves the scene a second time.
    EXPECT_EQ(fresh->FindArea("door")->GetHeldInventoryName(), str("key"));
    EXPECT_TRUE(fresh->FindLayer("wall")->HasFlag(GameplayEntity::kActive));
    Bytes again;
    fresh->FindArea("door")->Hold(key);
    fresh->SaveState(again);
    // Saving the loaded scene gives the same bytes again, apart from the extra one appended above,
    // so nothing was lost or reordered on the way.
    EXPECT_EQ(again, Bytes(blob.begin(), blob.end() - 1));
}

// A case either shortens a good record or changes one byte of it. Since a cut of 0 means the full
// length, a record cannot be cut down to nothing this way.
struct BadRecord {
    const char* name;
    size_t cut;  // bytes kept (0: all)
    size_t at;   // the byte changed
    int value;   // its new value; -1: none changed
};

class SceneRecordRefusal : public SceneTest, public ::testing::WithParamInterface<BadRecord> {};

TEST_P(SceneRecordRefusal, TheRecordIsRefusedWithALogLineAndTheSceneStaysFresh) {
    auto saved = Scene(kLevel);
    saved->AddDeferredAnimation(1, "wall");
    saved->QueueEvent("Knock");
    Bytes blob;
    saved->SaveState(blob);
    const BadRecord& bad = GetParam();
    // The full record is 22 bytes. A cut at 5 leaves only the 'w' of 'wall', 16 ends right after
    // 'Knock', and 18 stops between the door's two bytes of used bits.
    if (bad.cut) blob.resize(bad.cut);
    // Byte 18 holds the used bit of event 8 alone, so 0x80 marks an event the door does not have.
    // Bytes 3 and 20 are name lengths, and 200 and 40 both reach past the end of the record.
    if (bad.value >= 0) blob[bad.at] = uint8_t(bad.value);

    auto fresh = Scene(kLevel);
    fresh->QueueEvent("Start");
    const auto logBefore = LogLines().size();
    size_t used = 0;
    EXPECT_FALSE(fresh->LoadState(blob.data(), blob.size(), used));
    EXPECT_FALSE(fresh->CheckState(blob.data(), blob.size(), used));
    // The record is checked in full before anything is taken from it. A fault near its end
    // therefore still leaves the queue and the deferred animations untouched.
    EXPECT_EQ(fresh->GetEventQueue(), (std::vector<str>{"Start"}));
    EXPECT_TRUE(fresh->GetDeferredAnimationIndices().empty());
    const auto lines = LogLines();
    // This has to be an ASSERT, because lines.back() below needs at least one line.
    ASSERT_GT(lines.size(), logBefore);
    EXPECT_NE(lines.back().find("Saved state of scene hall does not match the level"), std::string::npos);
}

TEST_F(SceneTest, ADeferredAnimationIndexBeyondTheLevelsAnimationsIsRefused) {
    auto saved = Scene(kLevel);
    saved->AddDeferredAnimation(3, "wall");
    Bytes blob;
    saved->SaveState(blob);
    size_t used = 0;
    // The last argument is the number of animations in the level. With 4 the valid indices are 0
    // to 3, so index 3 passes; with 3 they end at 2, and it is refused.
    EXPECT_TRUE(saved->CheckState(blob.data(), blob.size(), used, 4));
    EXPECT_FALSE(saved->CheckState(blob.data(), blob.size(), used, 3));
    // An index is stored in one byte, so 256 is turned down when it is added and never reaches a
    // record.
    EXPECT_FALSE(saved->AddDeferredAnimation(256, "wall"));
}

// Record: active, 1, index 1, 4 'wall', wind flags, 1, 5 'Knock', door (flags, 2 used
// bytes, rollover, 0), wall flags.
INSTANTIATE_TEST_SUITE_P(Cases, SceneRecordRefusal,
                         ::testing::Values(BadRecord{"Empty", 1, 0, -1}, BadRecord{"CutInName", 5, 0, -1},
                                           BadRecord{"CutBeforeEntities", 16, 0, -1},
                                           BadRecord{"CutInArea", 18, 0, -1},
                                           BadRecord{"NameLongerThanRecord", 0, 3, 200},
                                           BadRecord{"ActiveNotABoolean", 0, 0, 7},
                                           BadRecord{"UnusedEventBitSet", 0, 18, 0x80},
                                           BadRecord{"HeldNameRunsPastTheEnd", 0, 20, 40}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zvlib::test
