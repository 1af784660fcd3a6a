// The game's scene entities on the settable frame clock: findable items
// (their data by difficulty, the magic stones, the flight to the HUD),
// hot-spot areas (their kind, tint and sounds, the magical pulse, the
// completion display and the outline the element's particles run along),
// and the scene factory's order.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/foundation/Settings.h"
#include "core/particles/TLuaParticleSystem.h"
#include "game/play/QLNGameplayArea.h"
#include "game/play/QLNGameplayFactory.h"
#include "game/play/QLNGameplayItem.h"
#include "lib/adventure/GameplayEntityList.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/frame/TransformManager.h"
#include "lib/visuals/ParticleSystem.h"
#include "lib/widgets/Settings.h"
#include "tests/lib/adventure/AdventureTestSupport.h"
#include "tests/lib/frame/LibTestSupport.h"
#include "tests/lib/visuals/BitmapTestSupport.h"

namespace velmora::test {
namespace {

using namespace VO50;
using zvlib::GameplayEntity;
using zvlib::test::CountingCallback;
using zvlib::test::RecordingAudio;

// Fixture that drives entities on a hand-set clock, so a test can place itself at an exact
// millisecond of a fade, flight or timer. The audio recorder is a member, so it stands before a
// test body builds its first entity and outlives all of that body's locals.
class EntityTest : public zvlib::test::BitmapFixture {
protected:
    // One frame ms later: the entities, then the tweens.
    void Tick(uint32_t ms, std::initializer_list<GameplayEntity*> entities = {}) {
        // Time adds up across calls, so Tick(4) twice stands at 8 ms. The frame clock is set
        // before the entities and tweens run, so both see the same frame. Passing no entities
        // moves only the tweens, which is enough for the item flights below.
        now += ms;
        zvlib::DeltaTime::Instance()->lastTime = now;
        zvlib::DeltaTime::Instance()->delta = int32_t(ms);
        for (GameplayEntity* e : entities) e->Update(ms);
        zvlib::TransformManager::Instance()->Update();
    }
    RecordingAudio audio;
};

// --- items ---------------------------------------------------------------------------

TEST_F(EntityTest, AnItemTakesItsDifficultysDataAndAMissingTableIsReported) {
    // The difficulty's table wins over the outer one: image comes out as coin1.xml and not
    // lib.png. The position keeps its fraction (120.5), while the depth is cut to a whole number,
    // 42.9 giving 42.
    QLNGameplayItem coin(
        *Table("{ name = 'coin', inventory = 'purse', inventoryparts = { 1 }, image = 'lib.png', "
               "[1] = { image = 'coin1.xml', x = 120.5, y = 300, depth = 42.9 }, "
               "[2] = { image = 'coin2.xml', x = 640, y = 80, depth = -1 } }"),
        *Table("{}"));
    EXPECT_EQ(std::string(coin.GetImage().CStr()), "coin1.xml");
    EXPECT_EQ(coin.GetTransform().GetX(), 120.5f);
    EXPECT_EQ(coin.GetTransform().GetY(), 300.0f);
    EXPECT_EQ(coin.GetDepth(), 42u);

    // With only a table [2], the item finds nothing for the difficulty in force here. That is
    // logged but not fatal: the image and position of the outer table stay in use.
    QLNGameplayItem rock(
        *Table("{ name = 'rock', inventory = 'pile', inventoryparts = { 1 }, image = 'lib.png', "
               "x = 5, y = 6, [2] = { image = 'rock2.xml' } }"),
        *Table("{}"));
    EXPECT_TRUE(LogHas("ERROR:No data table for item rock   FILE:qlngameplayitem LINE:42"));
    EXPECT_EQ(std::string(rock.GetImage().CStr()), "lib.png");
    EXPECT_EQ(rock.GetTransform().GetX(), 5.0f);
}

TEST_F(EntityTest, OnTheSecondDifficultyAnItemWithOnlyTheFirstTableIsReported) {
    zvlib::test::LogFolder prefs;
    SetSetting("encryptionkey", "UGxheUtleQ");
    // The object is not kept in a variable because the constructor makes it the one that
    // Instance() returns. Settings::Destroy() below ends it, while the folder it was given still
    // exists.
    new zvlib::Settings(str(prefs.Dir().c_str()));
    zvlib::Settings::Instance()->SetDifficulty(2);
    // Only x is given in table [2], and the image differs from table [1], so the two checks on the
    // coin show that the second table was read.
    QLNGameplayItem coin(*Table("{ name = 'coin', inventory = 'purse', inventoryparts = { 1 }, "
                                "[1] = { image = 'coin1.xml' }, [2] = { image = 'coin2.xml', x = 640 } }"),
                         *Table("{}"));
    // The reverse of the rock above: a table [1] alone does not serve as a fallback on difficulty
    // 2, so the item is reported.
    QLNGameplayItem key(
        *Table("{ name = 'key', inventory = 'ring', inventoryparts = { 1 }, [1] = { x = 3 } }"),
        *Table("{}"));
    // The items took their data while being built, so the settings can go before the checks
    // without changing what those see.
    zvlib::Settings::Destroy();
    SetSetting("encryptionkey", "");
    EXPECT_EQ(std::string(coin.GetImage().CStr()), "coin2.xml");
    EXPECT_EQ(coin.GetTransform().GetX(), 640.0f);
    // The report may land in the log of the settings folder or in the fixture's own, so either one
    // satisfies the check.
    EXPECT_TRUE(prefs.Has("ERROR:No data table for item key   FILE:qlngameplayitem LINE:42") ||
                LogHas("ERROR:No data table for item key   FILE:qlngameplayitem LINE:42"));
}

TEST_F(EntityTest, OnlyTheFiveExactStoneNamesFlyWithTheirElementsParticles) {
    struct Case {
        const char* name;
        const char* script;
    };
    // The first five names each select their element's script. The rest show that the whole name
    // must match, case included: a longer number, a capital, a missing suffix or another number
    // all leave the script that the description table names.
    const Case cases[] = {
        {"earthstone_1", "scripts/particles/magicflyearth.lua"},
        {"airstone_1", "scripts/particles/magicflyair.lua"},
        {"waterstone_1", "scripts/particles/magicflywater.lua"},
        {"firestone_1", "scripts/particles/magicflyfire.lua"},
        {"aetherstone_1", "scripts/particles/magicflyaether.lua"},
        {"earthstone_12", "fx/found.lua"},
        {"Earthstone_1", "fx/found.lua"},
        {"earthstone", "fx/found.lua"},
        {"firestone_2", "fx/found.lua"},
    };
    for (const Case& c : cases) {
        // The description gives the same script for the flight and the splash, so a different
        // result can only come from the item's name. Both effects must change together.
        QLNGameplayItem item(
            *Table(std::string("{ name = '") + c.name + "', inventoryparts = { 1 }, [1] = {} }"),
            *Table("{ particles = 'fx/found.lua', particlesplash = 'fx/found.lua' }"));
        EXPECT_EQ(std::string(item.GetParticles()->GetScript().CStr()), c.script) << c.name;
        EXPECT_EQ(std::string(item.GetParticleSplash()->GetScript().CStr()), c.script) << c.name;
    }
}

// Times follow from timetoinventory = 10: the last quarter is 10 / 4 = 2 ms in whole numbers,
// which leaves 8 ms for the first part. The ticks below therefore stop at 4, 8, 9 and 10 ms: the
// middle and end of each part.
TEST_F(EntityTest, AFoundItemFadesOverThreeQuartersThenShrinksInTheLastQuarterOnItsArc) {
    QLNGameplayItem item(
        *Table("{ name = 'coin', inventory = 'purse', inventoryparts = { 1 }, "
               "[1] = { x = 100, y = 300 } }"),
        *Table("{ timetoinventory = 10, foundalpha = 0.25, foundscale = 0.5, rotatefound = 1, "
               "distancearc = 40, timefadeaway = 100 }"));
    zvlib::GameplayInventory purse(str("purse"));
    // The strip position is where the flight ends; the item must stand at exactly 300, 700 after
    // the last tick.
    purse.SetStripPosition(TVec2(300, 700));
    item.Activate(false, nullptr);
    CountingCallback arrived;
    item.Found(&arrived.record, &purse);
    EXPECT_TRUE(item.HasFlag(GameplayEntity::kHighlighted) && item.HasFlag(GameplayEntity::kCollecting));
    Tick(0);  // the flight's clock starts
    Tick(4);
    // Half of the first 8 ms: the eased fade is half way; the late fade
    // and the shrink wait.
    EXPECT_NEAR(item.GetTransform().GetAlpha(), 0.5f, 1e-4f);
    EXPECT_EQ(item.GetTransform().GetScaleX(), 1.0f);
    Tick(4);
    // At 8 ms the first part is over: the item is no longer highlighted or placed, but its scale
    // is still untouched because shrinking belongs to the last 2 ms.
    EXPECT_FALSE(item.HasFlag(GameplayEntity::kHighlighted) || item.HasFlag(GameplayEntity::kPlaced));
    EXPECT_EQ(item.GetTransform().GetScaleX(), 1.0f);
    Tick(1);
    // One of the last 2 ms has passed, so both values are midway: scale from 1 to foundscale 0.5
    // gives 0.75, and alpha from 1 to foundalpha 0.25 gives 0.625. The late fade thus starts from
    // full alpha and not from where the first fade ended.
    EXPECT_NEAR(item.GetTransform().GetScaleX(), 0.75f, 1e-4f);
    EXPECT_NEAR(item.GetTransform().GetAlpha(), 0.625f, 1e-4f);
    EXPECT_EQ(arrived.calls, 0);
    // The tenth millisecond lands every tween on its end value and, in the same frame, answers the
    // callback and marks the item complete. The callback had not been called at 9 ms.
    Tick(1);
    EXPECT_NEAR(item.GetTransform().GetAlpha(), 0.25f, 1e-4f);
    EXPECT_NEAR(item.GetTransform().GetScaleX(), 0.5f, 1e-4f);
    EXPECT_NEAR(item.GetTransform().GetRotationZ(), 1.0f, 1e-4f);
    EXPECT_NEAR(item.GetTransform().GetX(), 300.0f, 1e-3f);
    EXPECT_NEAR(item.GetTransform().GetY(), 700.0f, 1e-3f);
    EXPECT_EQ(arrived.calls, 1);
    EXPECT_TRUE(item.HasFlag(GameplayEntity::kComplete));
}

// Start and target are the same point, so any change in y comes from the arc alone and not from
// the way to the inventory.
TEST_F(EntityTest, AnItemFoundWhereItsInventoryIsStillRisesAndFallsByTheArc) {
    QLNGameplayItem item(*Table("{ name = 'coin', inventory = 'purse', inventoryparts = { 1 }, "
                                "[1] = { x = 300, y = 700 } }"),
                         *Table("{ timetoinventory = 1000, distancearc = 40 }"));
    zvlib::GameplayInventory purse(str("purse"));
    purse.SetStripPosition(TVec2(300, 700));
    // Found also takes a null callback: the flight runs to its end with nobody to answer.
    item.Found(nullptr, &purse);
    Tick(0);
    // Screen y grows downwards, so the highest point is the smallest y seen, starting from the
    // resting line at 700.
    float highest = 700.0f;
    // Fifty frames of 20 ms make up the whole timetoinventory of 1000, so after the loop the item
    // must be back on its target.
    for (int i = 0; i < 50; ++i) {
        Tick(20);
        highest = std::min(highest, item.GetTransform().GetY());
    }
    // Up evenly, down slowly at first: the peak stands clear of the line.
    EXPECT_LT(highest, 700.0f - 15.0f);
    EXPECT_NEAR(item.GetTransform().GetY(), 700.0f, 1e-3f);
    EXPECT_NEAR(item.GetTransform().GetX(), 300.0f, 1e-3f);
}

// --- areas ---------------------------------------------------------------------------

const char* const kAreaInfo =
    "{ imagemask = '_m.png', imagehilight = '_h.png', timehilightfade = 100, timehilightfadefast = 50, "
    "particlecomplete1 = 'fx/ring.lua', particlecomplete2 = 'fx/sparks.lua', timecompletemax = 300, "
    "timefade = 200, fademax = 0.8, "
    "soundtable = { magicalarea = { click = 'mclick', hover = 'mhover', solve = 'msolve' }, "
    "               portal = { click = 'pclick', hover = 'phover' }, interactivearea = { click = 'iclick' } "
    "}, "
    "magic_fire = { elementcolor = { 1, 0.3, 0.1, 1 }, complete1script = 'fx/fireburst.lua', "
    "               elementscript = 'fx/fireoutline.lua' }, "
    "magic_aether = { elementcolor = { 0.7, 0.5, 1, 1 }, complete1script = 'fx/aetherburst.lua', "
    "                 elementscript = 'fx/aetheroutline.lua' } }";

// The expected kind shows in four places at once: the magical flag, the tint, the set of sounds
// loaded and the first completion script. The second completion script is the same for every kind.
TEST_F(EntityTest, AnAreaIsOfTheFirstMagicItAnswersFromAetherDownOrElseAPortalOrInteractive) {
    struct Case {
        const char* what;
        const char* entry;
        const char* info;
        bool magical;
        VO50::TColor tint;
        const char* firstSound;
        const char* complete1;
    };
    // Renames the aether table so that it cannot be found. The replacement has the same 12
    // characters, its trailing space being harmless before the equals sign. The string is a local
    // because the case table below keeps a pointer into it.
    const std::string noAether =
        std::string(kAreaInfo).replace(std::string(kAreaInfo).find("magic_aether"), 12, "magic_other ");
    // An area answering aether without an aether table is not magical, even though it also answers
    // fire and the fire table is there: the search does not fall back to the next element. A
    // magical portal mixes both kinds, with the portal's tint but the element's sounds and burst.
    const Case cases[] = {
        {"fire and aether: aether", "{ name = 'a', events = { magic_fire = 'f', magic_aether = 'e' } }",
         kAreaInfo, true, TColor(0.7f, 0.5f, 1, 1), "load mclick", "fx/aetherburst.lua"},
        {"fire only", "{ name = 'a', events = { magic_fire = 'f', default = 'd' } }", kAreaInfo, true,
         TColor(1, 0.3f, 0.1f, 1), "load mclick", "fx/fireburst.lua"},
        {"aether without its table", "{ name = 'a', events = { magic_fire = 'f', magic_aether = 'e' } }",
         noAether.c_str(), false, TColor(1, 1, 1, 1), "load iclick", "fx/ring.lua"},
        {"a magical portal", "{ name = 'a', isportal = true, events = { magic_fire = 'f' } }", kAreaInfo,
         true, QLNGameplayArea::kPortalTint, "load mclick", "fx/fireburst.lua"},
        {"a portal", "{ name = 'a', isportal = true, events = { default = 'go' } }", kAreaInfo, false,
         QLNGameplayArea::kPortalTint, "load pclick", "fx/ring.lua"},
        {"interactive", "{ name = 'a', events = { default = 'look' } }", kAreaInfo, false, TColor(1, 1, 1, 1),
         "load iclick", "fx/ring.lua"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Sounds are loaded while the area is being built, so the record is emptied just before.
        // Its first entry then belongs to this case and not to the previous one.
        audio.calls.clear();
        QLNGameplayArea area(*Table(c.info), *Table(c.entry));
        EXPECT_EQ(area.IsMagical(), c.magical);
        const TColor& t = area.GetHighlightTint();
        EXPECT_NEAR(t.r, c.tint.r, 1e-5f);
        EXPECT_NEAR(t.g, c.tint.g, 1e-5f);
        EXPECT_NEAR(t.b, c.tint.b, 1e-5f);
        // This must stop the test when nothing was loaded, because front() on an empty record is
        // undefined.
        ASSERT_FALSE(audio.calls.empty());
        EXPECT_EQ(audio.calls.front(), c.firstSound);
        EXPECT_EQ(std::string(area.GetCompleteParticles(0)->GetScript().CStr()), c.complete1);
        EXPECT_EQ(std::string(area.GetCompleteParticles(1)->GetScript().CStr()), "fx/sparks.lua");
        // Without an outline, no element particles.
        EXPECT_EQ(area.GetElementParticles(), nullptr);
    }
}

TEST_F(EntityTest, AMagicalAreaPulsesUntilItIsComplete) {
    // The pulse climbs to fademax = 0.8 over timefade = 200 ms, so 100 ms gives 0.8 * 100 / 200 =
    // 0.4 and 200 ms gives the full 0.8. No pointer is involved: activating a magical area is
    // enough to highlight it.
    QLNGameplayArea area(*Table(kAreaInfo), *Table("{ name = 'altar', events = { magic_fire = 'f' } }"));
    area.Activate(false, nullptr);
    EXPECT_TRUE(area.HasFlag(GameplayEntity::kHighlighted));
    Tick(0, {&area});
    Tick(100, {&area});
    EXPECT_NEAR(area.GetHiliteSpec().alpha, 0.4f, 1e-4f);
    Tick(100, {&area});
    EXPECT_NEAR(area.GetHiliteSpec().alpha, 0.8f, 1e-4f);
    // Another 400 ms, two further spans of timefade, so the hover below meets a pulse that has
    // been running for a while.
    for (int i = 0; i < 10; ++i) Tick(40, {&area});
    // The pointer rests on it and leaves: the hover fades, the pulse comes back.
    area.StartRollover();
    area.HideHilite(false);
    // These 100 ms cover either highlight fade time, 100 or the fast 50, so the hover's fade is
    // over when the flags are checked.
    for (int i = 0; i < 5; ++i) Tick(20, {&area});
    EXPECT_TRUE(area.HasFlag(GameplayEntity::kHighlighted));
    // Exactly one sequence: the pulse has been started again, and neither the hover's fade nor a
    // second pulse is left running beside it.
    EXPECT_EQ(zvlib::TransformManager::Instance()->GetSequenceCount(area.GetTransform()), 1u);

    area.Complete(false, nullptr);
    for (int i = 0; i < 5; ++i) Tick(20, {&area});
    EXPECT_FALSE(area.HasFlag(GameplayEntity::kHighlighted));
    // Completion must take the pulse off the transform as well as the flag; a sequence left behind
    // would go on animating a finished area.
    EXPECT_EQ(zvlib::TransformManager::Instance()->GetSequenceCount(area.GetTransform()), 0u);
    area.Activate(false, nullptr);
    // No frame passes between this call and the check, so unhighlighting with a time of 0 has to
    // clear the flag at once.
    area.Unhighlight(0);
    EXPECT_FALSE(area.HasFlag(GameplayEntity::kHighlighted));
}

TEST_F(EntityTest, TheCompletionDisplayAnswersWhenItsTimeHasRunOut) {
    QLNGameplayArea area(*Table(kAreaInfo), *Table("{ name = 'altar', events = { default = 'd' } }"));
    CountingCallback shown;
    // The timer takes timecompletemax = 300 at this call, and both effects begin emitting without
    // waiting for an update.
    area.ShowComplete(&shown.record);
    EXPECT_EQ(area.GetCompleteTimer(), 300);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(area.GetCompleteParticles(i)->GetScriptNumber("gActive"), 1.0);
    // One millisecond short of the end: 300 - 299 = 1 is left and the caller has not been
    // answered.
    Tick(299, {&area});
    EXPECT_EQ(shown.calls, 0);
    EXPECT_EQ(area.GetCompleteTimer(), 1);
    Tick(1, {&area});  // the elapsed time equals what is left: it ends here
    EXPECT_EQ(shown.calls, 1);
    EXPECT_EQ(shown.lastValue, 0);
    EXPECT_EQ(area.GetCompleteTimer(), 0);
    // The effects stop emitting (and let go of their systems once empty).
    for (int i = 0; i < 2; ++i) EXPECT_EQ(area.GetCompleteParticles(i)->GetScriptNumber("gActive"), 0.0);
    // A further update after the end must not answer the caller again.
    Tick(100, {&area});
    EXPECT_EQ(shown.calls, 1);
}

TEST_F(EntityTest, WithNoCompletionTimeTheCallerIsAnsweredAtTheNextUpdate) {
    // Both texts are 21 characters long, the new one padded with spaces, so the replacement leaves
    // the rest of the table intact.
    const std::string info = std::string(kAreaInfo).replace(
        std::string(kAreaInfo).find("timecompletemax = 300"), 21, "timecompletemax = 0  ");
    QLNGameplayArea area(*Table(info), *Table("{ name = 'altar', events = { default = 'd' } }"));
    CountingCallback shown;
    area.ShowComplete(&shown.record);
    // Even with a time of 0 the answer does not come from inside ShowComplete, so a caller can
    // finish its own step before its callback runs. The first update delivers it, the second adds
    // nothing.
    EXPECT_EQ(shown.calls, 0);
    Tick(16, {&area});
    EXPECT_EQ(shown.calls, 1);
    Tick(16, {&area});
    EXPECT_EQ(shown.calls, 1);
}

TEST(OutlinePath, TheFirstCharacterIsSkippedAndEveryNumberEndsAtItsComma) {
    struct Case {
        const char* text;
        std::vector<TVec2> points;
    };
    // Numbers pair up as x and y, and a leftover x is dropped. In {1,2,3,4} the 4 has no comma
    // after it and is lost, which leaves 3 without a partner. Without an opening brace the first
    // digit is the character skipped, so 10 is read as 0. Text that is no number counts as 0.
    const Case cases[] = {
        {"{10,20,30,40,}", {TVec2(10, 20), TVec2(30, 40)}},
        {"{ 1.5 , -2 ,}", {TVec2(1.5f, -2)}},
        {"{1,2,3,}", {TVec2(1, 2)}},
        {"{1,2,3,4}", {TVec2(1, 2)}},
        {"10,20,30,40,", {TVec2(0, 20), TVec2(30, 40)}},
        {"{x,y,}", {TVec2(0, 0)}},
        {"{}", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        const std::vector<TVec2> got = QLNGameplayArea::ParseOutline(c.text);
        // The sizes must agree before the loop, which indexes the expected points by the count
        // that was parsed.
        ASSERT_EQ(got.size(), c.points.size()) << c.text;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].x, c.points[i].x) << c.text;
            EXPECT_EQ(got[i].y, c.points[i].y) << c.text;
        }
    }
}

// The node's point for one particle.
std::vector<float> Sample(TParticleFunction& node) {
    // The stack holds no storage of its own here: it points at these local arrays, one for the
    // floats and one for the size of each entry. The result is copied out before they go.
    float data[TParticleStack::kMaxFloats] = {};
    uint8_t sizes[TParticleStack::kMaxEntries] = {};
    TParticleStack stack;
    stack.data = data;
    stack.sizes = sizes;
    stack.capacity = TParticleStack::kMaxEntries;
    stack.dataCapacity = TParticleStack::kMaxFloats;
    TParticleContext context;
    TParticleCursor cursor;
    cursor.stack = &stack;
    // A node that fails gives an empty vector, which no caller here can mistake for a point, as a
    // point has two floats. On success sizes[0] is the number of floats in the first entry.
    if (!node.Evaluate(context, cursor)) return {};
    return std::vector<float>(data, data + sizes[0]);
}

TEST_F(EntityTest, TheElementsParticlesFallUniformlyAlongTheOutlineByLength) {
    // A 100 px edge, then a 300 px one.
    QLNGameplayArea altar(
        *Table(kAreaInfo),
        *Table("{ name = 'altar', outlinepath = '{0,0,100,0,100,300,}', events = { magic_fire = 'f' } }"));
    ASSERT_TRUE(altar.GetElementParticles());
    EXPECT_EQ(std::string(altar.GetElementParticles()->GetScript().CStr()), "fx/fireoutline.lua");
    int first = 0, second = 0;
    // The edges are 100 and 300 long, so about 1000 of 4000 points should fall on the first and
    // 3000 on the second, a ratio of 3. The tolerance of 0.3 lets the first edge have roughly 930
    // to 1081. Choosing edges evenly instead of by length would give a ratio near 1.
    for (int i = 0; i < 4000; ++i) {
        const std::vector<float> p = Sample(altar.GetOutline());
        ASSERT_EQ(p.size(), 2u);
        // Both ends of the first edge have y = 0, so an exact comparison is enough. The shared
        // corner 100, 0 counts as part of the first edge.
        const bool onFirst = p[1] == 0.0f;
        if (onFirst)
            EXPECT_TRUE(p[0] >= 0.0f && p[0] <= 100.0f);
        else
            EXPECT_TRUE(p[0] == 100.0f && p[1] > 0.0f && p[1] <= 300.0f) << p[0] << "," << p[1];
        (onFirst ? first : second) += 1;
    }
    EXPECT_NEAR(double(second) / double(first), 3.0, 0.3);

    // No length at all: every point is the first.
    QLNGameplayArea still(
        *Table(kAreaInfo),
        *Table("{ name = 'still', outlinepath = '{7,9,7,9,7,9,}', events = { magic_fire = 'f' } }"));
    for (int i = 0; i < 50; ++i) EXPECT_EQ(Sample(still.GetOutline()), (std::vector<float>{7, 9}));

    // Text that gives no point: no particles run along it.
    QLNGameplayArea none(*Table(kAreaInfo),
                         *Table("{ name = 'none', outlinepath = '{}', events = { magic_fire = 'f' } }"));
    // An outline without points is treated like a missing one, with no element particles made, but
    // it is also logged under the area's name.
    EXPECT_EQ(none.GetElementParticles(), nullptr);
    EXPECT_TRUE(LogHas("Area none: its outlinepath gives no point; no particles run along it"));
}

// --- the factory ---------------------------------------------------------------------

const char* const kScene =
    "{ items = { { name = 'i1', inventoryparts = { 1 }, [1] = { depth = 5 } }, "
    "            { name = 'i2', inventoryparts = { 1 }, [1] = { depth = 1 } } }, "
    "  areatooltips = { { name = 't1' } }, "
    "  areas = { { name = 'a1', depth = 5, events = { default = 'd' } } }, "
    "  layers = { { name = 'l1', depth = 9 }, { name = 'l2' } }, "
    "  text = { { name = 'x1', depth = 3 } }, "
    "  particles = { { name = 'p1', script = 'fx/dust.lua' } } }";

// Builds the description tables with one left out; an empty name matches no key, so all five are
// present. The comma left after the last entry is valid in a Lua table. The scene's particles have
// no description table, hence five names for six lists.
std::string Info(const std::string& omit) {
    std::string t = "{ ";
    for (const char* k : {"iteminfo", "areatooltipinfo", "areainfo", "layerinfo", "textinfo"})
        if (omit != k) t += std::string(k) + " = {}, ";
    return t + "}";
}

std::vector<std::string> Names(const std::vector<std::shared_ptr<GameplayEntity>>& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e->GetName().CStr());
    return out;
}

TEST_F(EntityTest, TheFactoryMakesTheSixListsInOrderAndStopsAtAMissingDescriptionTable) {
    struct Case {
        const char* omit;
        std::vector<std::string> names;
        const char* report;
    };
    // Each missing table ends the work at its own list: what was made before it stays, and nothing
    // after it is made. Without areainfo, for example, i1, i2 and t1 remain, and the layers, text
    // and particles are absent although their own tables are fine.
    const Case cases[] = {
        {"", {"i1", "i2", "t1", "a1", "l1", "l2", "x1", "p1"}, nullptr},
        {"iteminfo",
         {},
         "ERROR:Cannot find 'iteminfo' table for QLNGameplayFactory!   FILE:qlngameplayfactory LINE:30"},
        {"areatooltipinfo",
         {"i1", "i2"},
         "ERROR:Cannot find 'areatooltipinfo' table for QLNGameplayFactory!   FILE:qlngameplayfactory "
         "LINE:51"},
        {"areainfo",
         {"i1", "i2", "t1"},
         "ERROR:Cannot find 'areainfo' table for QLNGameplayFactory!   FILE:qlngameplayfactory LINE:73"},
        {"layerinfo",
         {"i1", "i2", "t1", "a1"},
         "ERROR:Cannot find 'layerinfo' table for QLNGameplayFactory!   FILE:qlngameplayfactory LINE:95"},
        {"textinfo",
         {"i1", "i2", "t1", "a1", "l1", "l2"},
         "ERROR:Cannot find 'textinfo' table for QLNGameplayFactory!   FILE:qlngameplayfactory LINE:117"},
    };
    QLNGameplayFactory factory;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.omit);
        // A new vector for each case, so the names compared are those of this run alone.
        std::vector<std::shared_ptr<GameplayEntity>> made;
        factory.CreateEntities(made, *Table(kScene), *Table(Info(c.omit)));
        EXPECT_EQ(Names(made), c.names);
        if (c.report) {
            EXPECT_TRUE(LogHas(c.report));
        }
    }
    std::vector<std::shared_ptr<GameplayEntity>> made;
    // A scene without any lists is valid and simply gives no entities. The vector is still empty
    // afterwards, so the next call can use it again.
    factory.CreateEntities(made, *Table("{}"), *Table(Info("")));
    EXPECT_TRUE(made.empty());
    // The kinds are the game's own items and areas.
    factory.CreateEntities(made, *Table(kScene), *Table(Info("")));
    // Guards the fixed positions used next: 0 is i1, 3 is a1 and 4 is l1.
    ASSERT_EQ(made.size(), 8u);
    EXPECT_TRUE(dynamic_cast<QLNGameplayItem*>(made[0].get()));
    EXPECT_TRUE(dynamic_cast<QLNGameplayArea*>(made[3].get()));
    EXPECT_EQ(made[4]->GetKind(), GameplayEntity::kLayerKind);
}

TEST_F(EntityTest, AnItemAndAnAreaOfOneDepthKeepTheFactorysOrderInTheScenesList) {
    QLNGameplayFactory factory;
    // Items and areas share one list here. i1 and a1 both have depth 5, and i1 comes first because
    // the factory made it first. l2 and p1 are given no depth and stand last, again in the order
    // they were made.
    zvlib::GameplayEntityList list(*Table(kScene), *Table(Info("")), factory);
    // Greatest depth first; the tooltip always stands at 100.
    EXPECT_EQ(Names(list.GetEntities()),
              (std::vector<std::string>{"t1", "l1", "i1", "a1", "x1", "i2", "l2", "p1"}));
}

}  // namespace
}  // namespace velmora::test
