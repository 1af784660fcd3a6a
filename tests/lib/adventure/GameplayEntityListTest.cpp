// The depth-sorted entity list: its order, the calls it runs over its
// entities, saved records read back by position, the preload name lists,
// the time-sliced mask pass, and the deferred callback of an entity.

#include <gtest/gtest.h>

#include "tests/core/platform/TestPlatform.h"
#include "tests/lib/adventure/AdventureTestSupport.h"
#include "tests/lib/frame/LibTestSupport.h"

namespace zvlib::test {
namespace {

// Builds depth-sorted entity lists from short Lua tables and checks them against recording
// entities in place of real scene objects. Make hands the parsed table to a GameplayEntityList,
// which has the shared factory create its entities; the tests reach those through factory.made, in
// table order, while GetEntities gives them in sorted order. Calls on the entities leave lines
// such as "a update" in the log, which TakeLog empties, so each check sees just the calls since
// the last one. Time stands still unless a test moves the platform clock, which makes the time
// slices exact.
class EntityListTest : public ::testing::Test {
protected:
    // A list from a Lua array of entity tables.
    GameplayEntityList Make(const std::string& entities) {
        return GameplayEntityList(lua("{entities = " + entities + "}"), lua("{}"), factory);
    }
    static std::vector<std::string> Names(const GameplayEntityList& list) {
        std::vector<std::string> out;
        for (const auto& e : list.GetEntities()) out.push_back(e->GetName().CStr());
        return out;
    }
    std::vector<std::string> TakeLog() {
        std::vector<std::string> out;
        // The swap leaves the member empty without replacing it; the factory was given its address
        // and goes on writing there.
        out.swap(log);
        return out;
    }

    VO50::TestPlatform platform;
    LogFolder logFolder;
    LuaTables lua;
    std::vector<std::string> log;
    RecordingFactory factory{&log};
};

TEST_F(EntityListTest, NegativeDepthsComeFirstAndDrawLast) {
    GameplayEntityList list = Make(
        "{{name='a', depth=5}, {name='b', depth=-1}, {name='c'}, {name='d', depth=7.9}, {name='e', "
        "depth=-1}}");
    // Depth is unsigned and sorts from high to low: -1 wraps to 4294967295 and comes first, 7.9 is
    // cut to 7, and c, which gives no depth, ends behind 5. b and e are equal and keep their table
    // order.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"b", "e", "d", "a", "c"}));
    EXPECT_EQ(list.GetEntities()[0]->GetDepth(), 4294967295u);
    EXPECT_EQ(list.GetEntities()[2]->GetDepth(), 7u);

    list.UpdateAll(16);
    EXPECT_EQ(TakeLog(),
              (std::vector<std::string>{"b update", "e update", "d update", "a update", "c update"}));
    list.DrawAll(TDrawSpec());
    // Drawing walks the list from the back, so the entity with the highest depth is painted last,
    // over the others; updates and pauses walk it from the front.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"c draw", "a draw", "d draw", "e draw", "b draw"}));
    list.PostDrawAll(TDrawSpec());
    EXPECT_EQ(TakeLog().front(), "c postdraw");
    list.PauseAll();
    EXPECT_EQ(TakeLog().front(), "b pause");
}

TEST_F(EntityListTest, EqualDepthsKeepTheFactoryOrderBeyondThirtyTwo) {
    // 40 entities of depth 3 among others: a sort that is not stable would
    // shuffle them, and saved records would then load into other entities.
    std::string entities = "{";
    // Gives 40 entities of depth 3, 6 of depth 9 (i = 0, 7 ... 35) and 8 of depth 1 (i = 0, 5 ...
    // 35), interleaved. The length matters: common std::sort implementations finish short ranges
    // by insertion, which could keep equal entries in order by luck.
    for (int i = 0; i < 40; ++i) {
        entities += "{name='n" + std::to_string(i) + "', depth=3},";
        if (i % 7 == 0) entities += "{name='hi" + std::to_string(i) + "', depth=9},";
        if (i % 5 == 0) entities += "{name='lo" + std::to_string(i) + "', depth=1},";
    }
    entities += "}";
    GameplayEntityList list = Make(entities);
    std::vector<std::string> expected;
    for (int i = 0; i < 40; i += 7) expected.push_back("hi" + std::to_string(i));
    for (int i = 0; i < 40; ++i) expected.push_back("n" + std::to_string(i));
    for (int i = 0; i < 40; i += 5) expected.push_back("lo" + std::to_string(i));
    EXPECT_EQ(Names(list), expected);
}

TEST_F(EntityListTest, SavedFlagsLoadBackIntoTheSameEntities) {
    const std::string entities = "{{name='a', depth=2}, {name='b', depth=2}, {name='c', depth=1}}";
    GameplayEntityList saved = Make(entities);
    // The table is already in sorted order (2, 2, 1), so index i means the same entity in
    // factory.made, in the blob and in GetEntities.
    const uint8_t flags[] = {0x01, 0x02, 0x05};
    for (size_t i = 0; i < 3; ++i) factory.made[i]->SetFlags(flags[i]);
    std::vector<uint8_t> blob;
    saved.SaveAll(blob);
    EXPECT_EQ(blob, (std::vector<uint8_t>{0x01, 0x02, 0x05}));
    EXPECT_EQ(saved.GetStateSize(), 3u);

    GameplayEntityList restored = Make(entities);
    // The blob holds one byte per entity here and no names, and the load gets no length: it fits
    // only a list that sorts the same entities into the same positions.
    restored.LoadAllStates(blob.data());
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(restored.GetEntities()[i]->GetFlags(), flags[i]) << i;
}

TEST_F(EntityListTest, NameListsStartWithTheExtrasAndKeepDuplicates) {
    GameplayEntityList list = Make("{{name='a', depth=1}, {name='b', depth=2}, {name='c', depth=0}}");
    factory.made[0]->images = {"a.png"};
    factory.made[1]->images = {"b.png", "a.png"};
    factory.made[2]->animations = {"c.xml"};
    list.GetExtraImageNames().push_back("extra.png");
    // Adding a name twice keeps one entry, unlike the names collected from entities, where a.png
    // below appears once for b and once for a.
    list.AddAnimationName("walk.xml");
    list.AddAnimationName("walk.xml");
    EXPECT_EQ(list.GetExtraAnimationNames().size(), 1u);

    // The stale entry must vanish: collecting replaces the vector's content. After the extras,
    // names follow the sorted order b, a, c, not the table order.
    std::vector<str> images{"stale"}, animations;
    list.CollectImageNames(images);
    list.CollectAnimationNames(animations);
    std::vector<std::string> i, a;
    for (const str& s : images) i.push_back(s.CStr());
    for (const str& s : animations) a.push_back(s.CStr());
    EXPECT_EQ(i, (std::vector<std::string>{"extra.png", "b.png", "a.png", "a.png"}));
    EXPECT_EQ(a, (std::vector<std::string>{"walk.xml", "c.xml"}));
}

TEST_F(EntityListTest, MaskStepsStopAfterSixteenMillisecondsAndResume) {
    GameplayEntityList list = Make("{{name='a'}, {name='b'}, {name='c'}, {name='d'}}");
    platform.SetTime(5000);
    // Each step costs 6 ms; b needs a second try.
    for (RecordingEntity* e : factory.made) e->onStep = [this] { platform.Advance(6); };
    // A refused step leaves the position on b, so it is tried again within the same slice as long
    // as time remains.
    factory.made[1]->stepResults = {false, true};

    EXPECT_FALSE(list.CreateCollisionMasksStep());  // a (6), b refused (12), b (18 >= 16)
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"a step", "b step", "b step"}));
    // The position indexes the next entity to step, here c; it is what lets the following call
    // resume without repeating a and b.
    EXPECT_EQ(list.GetStepPosition(), 2u);
    EXPECT_TRUE(list.CreateCollisionMasksStep());  // c, d: the end comes before the clock
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"c step", "d step"}));
    // Finishing the pass rewinds the position, so a later call starts again at a.
    EXPECT_EQ(list.GetStepPosition(), 0u);

    // A clock that wraps ends the slice too.
    platform.SetTime(0);
    // The clock stands 16 ms before its 32-bit wrap. One step of 0x20 takes it to 0x10, and the
    // unsigned difference 0x10 - 0xFFFFFFF0 is 32, past the 16 ms slice.
    platform.Advance(0xFFFFFFF0u);
    for (RecordingEntity* e : factory.made) e->onStep = [this] { platform.Advance(0x20); };
    EXPECT_FALSE(list.CreateCollisionMasksStep());
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"a step"}));
}

TEST_F(EntityListTest, AnEmptyListIsReadyAtOnce) {
    GameplayEntityList list = Make("{}");
    EXPECT_TRUE(list.CreateCollisionMasksStep());
    EXPECT_TRUE(list.CreateAllCollisionMasks());
    std::vector<str> names{"stale"};
    list.CollectImageNames(names);
    EXPECT_TRUE(names.empty());
    list.LoadAllStates(nullptr);  // reads nothing
    EXPECT_EQ(list.GetStateSize(), 0u);
}

TEST_F(EntityListTest, AllMasksStopAtTheFirstFailure) {
    GameplayEntityList list = Make("{{name='a', depth=3}, {name='b', depth=2}, {name='c', depth=1}}");
    // A false from b ends the pass before c is asked, with no second try as in the sliced version.
    factory.made[1]->maskResult = false;
    EXPECT_FALSE(list.CreateAllCollisionMasks());
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"a mask", "b mask"}));
    factory.made[1]->maskResult = true;
    EXPECT_TRUE(list.CreateAllCollisionMasks());
}

TEST_F(EntityListTest, CallbacksAreAnsweredOnALaterUpdateOnly) {
    GameplayEntityList list = Make("{{name='a'}}");
    RecordingEntity& e = *factory.made[0];
    // The entity keeps the address of a callback, as the GetCallback checks show, so these records
    // must outlive the updates that may answer them.
    CountingCallback first, second;

    // Remembered without a deferred answer: Update does not fire it.
    e.Activate(false, &first.record);
    EXPECT_TRUE(e.HasFlag(GameplayEntity::kActive));
    e.Update(16);
    EXPECT_EQ(first.calls, 0);
    // A null callback keeps the remembered one.
    e.Activate(false, nullptr);
    EXPECT_EQ(e.GetCallback(), &first.record);
    // A change marked deferred answers at the next update, once.
    e.SetDeferred();
    EXPECT_EQ(first.calls, 0);
    e.Update(16);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(first.lastValue, 0);
    e.Update(16);
    EXPECT_EQ(first.calls, 1);

    // A callback that starts a new change on the entity remembers the new one.
    struct Restart {
        RecordingEntity* entity;
        const GameplayCallback* next;
    } restart{&e, &second.record};
    // The callback is a plain function with a void pointer, so the lambda can capture nothing and
    // gets the entity and the next callback through restart.
    GameplayCallback chain{&restart, [](void* p, int) {
                               auto* r = static_cast<Restart*>(p);
                               r->entity->Deactivate(false, r->next);
                               r->entity->SetDeferred();
                           }};
    e.Enable(false, &chain);
    e.SetDeferred();
    // Update has to drop the deferred mark and the old callback before it fires. Cleared
    // afterwards, the change begun inside chain would be wiped out and second would never be
    // answered.
    e.Update(16);
    EXPECT_EQ(second.calls, 0);
    EXPECT_EQ(e.GetCallback(), &second.record);
    e.Update(16);
    EXPECT_EQ(second.calls, 1);
}

}  // namespace
}  // namespace zvlib::test
