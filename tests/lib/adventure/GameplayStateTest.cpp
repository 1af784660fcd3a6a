// The play window's saved state: the stream's bytes, the play-time refresh,
// a location saved mid-way and restored into a fresh window, and damaged
// streams that are dropped whole so that the location starts fresh.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/script/lua/TScript.h"
#include "lib/adventure/ConversationController.h"
#include "lib/adventure/Conversation.h"
#include "lib/adventure/GameplayAnimation.h"
#include "lib/adventure/GameplayHud.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayScene.h"
#include "tests/lib/adventure/GameplayTestSupport.h"

namespace zvlib::test {
namespace {

using namespace VO50;
using Bytes = std::vector<uint8_t>;

// The test window with the members a saved state records in the test's
// hands, and a game part of the test's choosing.
class StateGameplay : public TestGameplay {
public:
    // The window manager creates windows through a plain function that returns the base type.
    // SetUp registers this one under "StateGameplay", which is what makes the downcast in Begin
    // valid.
    static TWindow* Create() { return new StateGameplay(); }
    void SetLastClickedArea(GameplayArea* area) { lastClickedArea = area; }
    void SetPendingConversation(const str& name) { pendingConversation = name; }
    const str& GetPendingConversation() const { return pendingConversation; }
    // StartedIndices and StartedLayers run in parallel: entry i of one belongs with entry i of the
    // other, so indices {1, 0} with layers {"torch", "torch"} mean two animations, both on the
    // torch layer.
    const std::vector<uint8_t>& StartedIndices() const { return startedAnimationIndices; }
    const std::vector<str>& StartedLayers() const { return startedAnimationLayers; }
    // Appends, because out already holds the location's part when this runs; assigning here would
    // wipe the header and the records before it.
    void SaveGameState(std::vector<uint8_t>& out) override {
        out.insert(out.end(), gamePart.begin(), gamePart.end());
    }
    // Keeps a copy of the bytes and counts the calls, so that a test can tell an empty game part
    // from one that was not handed over.
    void LoadGameState(const uint8_t* bytes, size_t size) override {
        loadedGamePart.assign(bytes, bytes + size);
        ++gamePartLoads;
    }
    // What every window of this kind writes as the game's part.
    static inline Bytes gamePart;
    // Unlike the static gamePart, this belongs to one window: after a restore it shows what that
    // window was given, not what an earlier one wrote.
    Bytes loadedGamePart;
    int gamePartLoads = 0;
};

// Two scenes; the hall's table takes the key (it may hold it), the
// cellar's shelf holds the cup; the coin's home scene does not exist.
const char* const kLocation =
    "gameplayinstructions = { conversations = { hello = { text = 'Hi' } },"
    " scenes = {"
    "  hall = {"
    "   areas = { { name = 'door', depth = 9, events = { default = 'Knock' } },"
    "             { name = 'table', depth = 8, events = { key = 'PutKey' },"
    "               holdableinventory = { 'key' } },"
    "             { name = 'window', depth = 7, events = { default = 'Look' },"
    "               rolloverevent = 'Peek' } },"
    "   layers = { { name = 'lamp', depth = 1 } } },"
    "  cellar = {"
    "   areas = { { name = 'shelf', depth = 9, events = { cup = 'PutCup' },"
    "               holdableinventory = { 'cup' } },"
    "             { name = 'crate', depth = 8, events = { default = 'Open' } } },"
    "   layers = { { name = 'torch', depth = 1 } } } },"
    " inventory = { { name = 'key', homescene = 'hall' }, { name = 'cup', homescene = 'cellar' },"
    "               { name = 'coin', homescene = 'attic' } },"
    " animations = { { name = 'glow', layer = 'lamp' }, { name = 'burn', layer = 'torch' } },"
    " events = { start = 'gStarted = (gStarted or 0) + 1' }, initial_event = 'start',"
    " active_scene = 'hall' }";

// Fixture for saving in one window and restoring in the next. A test leaves a stream in
// TestGameplay::savedState, and the next Begin picks it up. Midway and Fresh supply the two
// reference streams, and both close their window before returning.
class GameplayState : public GameplayInPlay {
protected:
    // The base comes first because it provides the manager used here. kLocation has to run before
    // a window opens, since the window is built from the Lua table it defines.
    void SetUp() override {
        GameplayInPlay::SetUp();
        manager->RegisterWindowType("StateGameplay", &StateGameplay::Create);
        ASSERT_EQ(Exec(kLocation), "");
    }
    // gamePart is static and outlives the fixture. Left filled, it would add bytes to the end of
    // the next test's streams, and the offsets counted back from the end would then be wrong.
    void TearDown() override {
        StateGameplay::gamePart.clear();
        GameplayInPlay::TearDown();
    }
    // Opens the location (restoring TestGameplay::savedState when set) and
    // runs its first update.
    StateGameplay* Begin() {
        // The cast holds because the second argument names the type registered in SetUp. The
        // result can be null, so callers check it before use.
        return static_cast<StateGameplay*>(Start("inventoryinfo = {}", "StateGameplay"));
    }
    void Close() { manager->PopModal(); }
    // Reads the counter that the location's initial event raises. If the event has not run, the
    // global is nil, lua_tonumber turns that into 0, and no separate check is needed. The pop
    // leaves the Lua stack as it was found.
    static int Started(StateGameplay* gp) {
        lua_State* LS = gp->GetLocationScript()->GetState();
        lua_getglobal(LS, "gStarted");
        const int n = int(lua_tonumber(LS, -1));
        lua_pop(LS, 1);
        return n;
    }
    // FindArea also reports the scene it found the area in; that answer is dropped here, so area
    // names in kLocation have to differ between the scenes.
    static GameplayArea* Area(StateGameplay* gp, const char* name) {
        str scene;
        return gp->FindArea(name, scene);
    }
    static std::vector<std::string> Strip(StateGameplay* gp) {
        std::vector<std::string> out;
        for (GameplayInventory* i : gp->GetHud()->GetStrip()) out.push_back(i->GetName().CStr());
        return out;
    }
    // A location played part of the way: the key in the strip and held,
    // the cup put on the cellar's shelf, the door complete, the window's
    // rollover fired, the hello conversation heard and waiting again, an
    // event waiting, the cellar shown with its crate last clicked.
    Bytes Midway() {
        StateGameplay* gp = Begin();
        if (!gp) return {};
        GameplayInventory* key = gp->FindInventory("key");
        GameplayInventory* cup = gp->FindInventory("cup");
        GameplayScene* cellar = gp->FindScene("cellar");
        // The key takes the HUD's own route, from the waiting list into the strip through
        // AddNewInventory, instead of being written into the strip directly.
        gp->GetHud()->GetWaitingList().push_back(key);
        gp->GetHud()->AddNewInventory(false, nullptr);
        // Being held is recorded in two places, the object's flag and the window's pointer. Both
        // are set so that the saved state is consistent.
        key->SetFlags(key->GetFlags() | GameplayInventory::kHeld);
        gp->SetHeldInventory(key);
        // A placed object is known to the scene's list and to the area that holds it. Both are
        // set, and the restore test checks them separately.
        cellar->PlaceInventory(cup, TVec2(40, 50), false);
        Area(gp, "shelf")->Hold(*cup);
        Area(gp, "door")->Complete(false, nullptr);
        Area(gp, "window")->SetRolloverFired(true);
        gp->GetConversationController()->AddToLog("hello");
        gp->SetPendingConversation("hello");
        // No update follows before the save, so the event is still waiting when the stream is
        // written.
        gp->NextEvent("Knock");
        gp->SetCurrentScene(cellar);
        // Index 1 is the crate. The header stores the position plus one, so this is written as 2.
        gp->SetLastClickedArea(cellar->GetAreas()[1]);
        // 5000 is 0x1388, so the stream begins 00 00 13 88.
        gp->AddPlayTime(5000);
        gp->SaveState(false);
        // Copied before Close, so that the bytes do not depend on the window that wrote them.
        Bytes stream = gp->GetStateStream();
        Close();
        return stream;
    }
    // The stream a location writes when it starts with nothing restored.
    Bytes Fresh() {
        // Gives a true fresh start only while TestGameplay::savedState is empty; otherwise Begin
        // would restore that stream first.
        StateGameplay* gp = Begin();
        if (!gp) return {};
        gp->SaveState(false);
        Bytes stream = gp->GetStateStream();
        Close();
        return stream;
    }
    // Counts occurrences by searching again one character after each hit, so overlapping matches
    // count too: "aa" is found twice in "aaa".
    static size_t Count(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
};

TEST_F(GameplayState, TheHeaderHoldsPlayTimeMostSignificantFirstSceneIndexAndLastClickedArea) {
    StateGameplay* gp = Begin();
    ASSERT_NE(gp, nullptr);
    // 258 is 0x0102, which gives different values in the two low bytes and so shows their order.
    gp->AddPlayTime(258);
    gp->SaveState(false);
    const Bytes& s = gp->GetStateStream();
    ASSERT_GE(s.size(), 6u);
    EXPECT_EQ(Bytes(s.begin(), s.begin() + 4), (Bytes{0x00, 0x00, 0x01, 0x02}));
    const auto& scenes = gp->GetScenes();
    // The position is looked up by name because the scenes come from a Lua table with string keys,
    // whose iteration order is not fixed. If the hall were missing, this would equal the scene
    // count and the check below would fail.
    const size_t hall = size_t(std::find_if(scenes.begin(), scenes.end(),
                                            [](const auto& sc) { return sc->GetName() == str("hall"); }) -
                               scenes.begin());
    EXPECT_EQ(s[4], hall);
    EXPECT_EQ(s[5], 0);  // nothing clicked yet

    struct Case {
        const char* area;  // the last clicked area
        uint8_t field;
    };
    const auto& areas = gp->GetCurrentScene()->GetAreas();
    ASSERT_EQ(areas.size(), 3u);
    // The field is the area's position in the current scene plus one, which leaves 0 free for
    // "none": the third area gives 3 and the first gives 1. Names are taken from the list itself,
    // so the cases do not depend on how the scene orders its areas.
    const Case cases[] = {{nullptr, 0},
                          {areas[2]->GetName().CStr(), 3},
                          {areas[0]->GetName().CStr(), 1},
                          {"shelf", 0}};  // another scene's area counts as none
    for (const Case& c : cases) {
        // The hall stays the current scene throughout. The shelf is a real area, but it belongs to
        // the cellar, so the hall has no position to write for it.
        gp->SetLastClickedArea(c.area ? Area(gp, c.area) : nullptr);
        gp->SaveState(false);
        EXPECT_EQ(gp->GetStateStream()[5], c.field) << (c.area ? c.area : "none");
    }
}

TEST_F(GameplayState, APlayTimeRefreshWritesTheWholeStreamOnlyWhenThereIsNone) {
    StateGameplay* gp = Begin();
    ASSERT_NE(gp, nullptr);
    // Opening a fresh location writes no stream, which is the starting point this test needs for
    // the first refresh.
    ASSERT_TRUE(gp->GetStateStream().empty());
    gp->AddPlayTime(7);
    // With true, SaveState refreshes the play time alone if a stream exists. Here there is none,
    // and four bytes alone could not be restored, so a full one is expected.
    gp->SaveState(true);
    // A copy, since the following saves replace the window's stream.
    const Bytes first = gp->GetStateStream();
    gp->SaveState(false);
    EXPECT_EQ(first, gp->GetStateStream());  // the whole stream, not four bytes
    ASSERT_GT(first.size(), 4u);

    gp->NextEvent("Knock");  // a change only a full save would write
    // Seven milliseconds are already counted, so the total becomes exactly 0x01020304: four
    // different bytes that would expose a wrong order.
    gp->AddPlayTime(0x01020304 - 7);
    gp->SaveState(true);
    // Everything after the first four bytes has to stay as it was. In particular, the pending
    // "Knock" must not appear, although a full save at this point would write it.
    Bytes expected = first;
    expected[0] = 1, expected[1] = 2, expected[2] = 3, expected[3] = 4;
    EXPECT_EQ(gp->GetStateStream(), expected);

    // No time has passed since the last save, so this refresh has to leave the same bytes.
    gp->RefreshSavedState();
    EXPECT_EQ(gp->GetStateStream(), expected);
}

// A place played for 24.8 days stops counting at the largest time the
// stream holds: frames after a restore at or just under it neither wrap the
// time negative nor make the next restore drop the place.
TEST_F(GameplayState, APlayTimeAtTheTopOfItsRangeStaysThereAndTheLocationStillRestores) {
    const Bytes midway = Midway();
    ASSERT_GT(midway.size(), 4u);
    const Bytes top = {0x7F, 0xFF, 0xFF, 0xFF};
    // The largest signed 32-bit value, then 1, 15 and 999 below it. The last is the furthest start
    // that one frame of 1000 ms still carries over the edge: 0x7FFFFC18 + 1000 is 0x80000000,
    // which would read back as negative.
    for (const uint32_t saved : {0x7FFFFFFFu, 0x7FFFFFFEu, 0x7FFFFFF0u, 0x7FFFFC18u}) {
        SCOPED_TRACE(saved);
        Bytes stream = midway;
        // Overwrites the play time in place, high byte first: the shifts are 24, 16, 8 and 0. The
        // rest of the midway stream stays valid.
        for (int k = 0; k < 4; ++k) stream[size_t(k)] = uint8_t(saved >> (24 - 8 * k));
        TestGameplay::savedState = stream;
        StateGameplay* gp = Begin();
        ASSERT_NE(gp, nullptr);
        ASSERT_FALSE(gp->IsSavedStateDropped()) << Log();
        // More than one frame, so that a time already at the top is also shown to stay there when
        // further frames are added.
        for (int frame = 0; frame < 3; ++frame) {
            Clock().delta = 1000;
            gp->Update();
        }
        EXPECT_EQ(gp->GetPlayTime(), 0x7FFFFFFF);
        gp->RefreshSavedState();
        const Bytes written = gp->GetStateStream();
        ASSERT_GE(written.size(), 4u);
        EXPECT_EQ(Bytes(written.begin(), written.begin() + 4), top);
        Close();

        // The second restore uses what the window itself wrote, which shows that a time held at
        // the top is accepted again along with the scene that goes with it.
        TestGameplay::savedState = written;
        gp = Begin();
        ASSERT_NE(gp, nullptr);
        EXPECT_FALSE(gp->IsSavedStateDropped()) << Log();
        EXPECT_EQ(gp->GetPlayTime(), 0x7FFFFFFF);
        EXPECT_EQ(gp->GetCurrentScene()->GetName(), str("cellar"));
        Close();
    }
    // The log covers the whole loop, so this one check rules out a drop in each of the eight
    // restores.
    EXPECT_EQ(Log().find("Saved state of the location dropped"), std::string::npos) << Log();
}

TEST_F(GameplayState, ALocationSavedMidwayIsRestoredIntoAFreshWindow) {
    const Bytes saved = Midway();
    ASSERT_FALSE(saved.empty());
    // The next window that opens reads its state from here; the window that wrote the stream is
    // already closed.
    TestGameplay::savedState = saved;
    StateGameplay* gp = Begin();
    ASSERT_NE(gp, nullptr);
    EXPECT_FALSE(gp->IsSavedStateDropped()) << Log();
    EXPECT_EQ(Log().find("Saved state of the location dropped"), std::string::npos) << Log();

    EXPECT_EQ(gp->GetPlayTime(), 5000);
    ASSERT_NE(gp->GetCurrentScene(), nullptr);
    EXPECT_EQ(gp->GetCurrentScene()->GetName(), str("cellar"));
    EXPECT_EQ(gp->GetLastClickedArea(), Area(gp, "crate"));
    // The initial event belongs to a fresh start only.
    EXPECT_EQ(Started(gp), 0);
    EXPECT_EQ(gp->GetPendingEvent(), str("Knock"));
    EXPECT_EQ(gp->GetPendingConversation(), str("hello"));

    // The strip: the key back (and on the pointer: the table may hold it);
    // the cup in its home scene on the shelf.
    EXPECT_EQ(Strip(gp), (std::vector<std::string>{"key"}));
    GameplayInventory* key = gp->FindInventory("key");
    GameplayInventory* cup = gp->FindInventory("cup");
    EXPECT_EQ(gp->GetHeldInventory(), key);
    EXPECT_EQ(gp->FindScene("cellar")->GetPlacedInventory(), (std::vector<GameplayInventory*>{cup}));
    EXPECT_EQ(Area(gp, "shelf")->GetHeldInventory(), cup);
    // The position given to PlaceInventory comes back through the object's strip position, which
    // also serves for an object lying in a scene.
    EXPECT_EQ(cup->GetStripPosition(), TVec2(40, 50));

    // Area flags.
    EXPECT_TRUE(Area(gp, "door")->HasFlag(GameplayEntity::kComplete));
    EXPECT_FALSE(Area(gp, "door")->HasFlag(GameplayEntity::kEnabled));
    EXPECT_TRUE(Area(gp, "window")->IsRolloverFired());
    EXPECT_FALSE(Area(gp, "crate")->IsRolloverFired());

    const auto& log = gp->GetConversationController()->GetLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]->GetName(), str("hello"));

    // The restored window saved at once, and writes what it was given.
    EXPECT_EQ(gp->GetStateStream(), saved);
    gp->SaveState(false);
    EXPECT_EQ(gp->GetStateStream(), saved);
}

// The cup held when the pause saved: the only area wanting it (the
// crate, through an event) cannot hold it, so it comes back to the strip
// rather than being lost.
TEST_F(GameplayState, AnObjectHeldWhenSavedThatNoAreaCanHoldComesBackToTheStrip) {
    // Changes the Lua table before the window is built from it. Lua counts from 1, so areas[1] is
    // the shelf, which no longer wants the cup, and areas[2] is the crate, which wants it but has
    // no holdableinventory.
    ASSERT_EQ(Exec("gameplayinstructions.scenes.cellar.areas[1].events = {}; "
                   "gameplayinstructions.scenes.cellar.areas[2].events = { cup = 'OpenWithCup' }"),
              "");
    StateGameplay* gp = Begin();
    ASSERT_NE(gp, nullptr);
    GameplayInventory* cup = gp->FindInventory("cup");
    gp->GetHud()->GetWaitingList().push_back(cup);
    gp->GetHud()->AddNewInventory(false, nullptr);
    cup->SetFlags(cup->GetFlags() | GameplayInventory::kHeld);
    gp->SetHeldInventory(cup);
    gp->SaveState(false);
    TestGameplay::savedState = gp->GetStateStream();
    Close();

    gp = Begin();
    ASSERT_NE(gp, nullptr);
    EXPECT_FALSE(gp->IsSavedStateDropped()) << Log();
    EXPECT_EQ(Strip(gp), (std::vector<std::string>{"cup"}));
    // Looked up again because the old pointer refers to an object of the closed window.
    cup = gp->FindInventory("cup");
    EXPECT_EQ(gp->GetHeldInventory(), nullptr);
    // Back in the strip means both halves: the held flag is cleared and the in-HUD flag is set.
    // Leaving kHeld on would contradict the window's empty held pointer.
    EXPECT_EQ(cup->GetFlags() & GameplayInventory::kHeld, 0);
    EXPECT_NE(cup->GetFlags() & GameplayInventory::kInHud, 0);
}

TEST_F(GameplayState, AnAnimationStartedTwiceIsWrittenOnceWithItsLastLayer) {
    Bytes stream = Fresh();
    ASSERT_GE(stream.size(), 3u);
    // The fresh stream ends with no started animation, no pending
    // conversation and no pending event.
    ASSERT_EQ(Bytes(stream.end() - 3, stream.end()), (Bytes{0, 0, 0}));
    // Removes the three closing zero bytes so that a list of started animations can take the place
    // of the empty one.
    stream.resize(stream.size() - 3);
    // A count of 3, then entries of animation index, name length and layer name: 0 on lamp, 1 on
    // torch, and 0 again on torch.
    const Bytes started = {3,   0,   4,   'l', 'a', 'm', 'p', 1,   5,   't', 'o',
                           'r', 'c', 'h', 0,   5,   't', 'o', 'r', 'c', 'h'};
    stream.insert(stream.end(), started.begin(), started.end());
    // Zero lengths for the pending conversation and the pending event, which the stream still
    // needs after the list.
    stream.insert(stream.end(), {0, 0});
    TestGameplay::savedState = stream;
    StateGameplay* gp = Begin();
    ASSERT_NE(gp, nullptr);
    ASSERT_FALSE(gp->IsSavedStateDropped()) << Log();
    // The repeated start of animation 0 removes its first entry and adds a new one at the end.
    // That is why 1 now comes first and lamp is gone.
    EXPECT_EQ(gp->StartedIndices(), (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(gp->StartedLayers(), (std::vector<str>{"torch", "torch"}));
    EXPECT_TRUE(gp->FindAnimation("glow")->IsStarted());
    gp->SaveState(false);
    const Bytes& s = gp->GetStateStream();
    // The same layout with two entries, followed by the two empty names. Comparing the tail is
    // enough, since what precedes it is not under test here.
    const Bytes once = {2, 1, 5, 't', 'o', 'r', 'c', 'h', 0, 5, 't', 'o', 'r', 'c', 'h', 0, 0};
    ASSERT_GE(s.size(), once.size());
    EXPECT_EQ(Bytes(s.end() - long(once.size()), s.end()), once);
}

TEST_F(GameplayState, ANameTooLongForItsCountByteIsLeftOutNeverShortened) {
    StateGameplay* gp = Begin();
    ASSERT_NE(gp, nullptr);
    // One byte more than a count byte can express. Cut to eight bits, 256 would become 0, and the
    // letters after it would be read as something else.
    gp->NextEvent(str(std::string(256, 'x').c_str()));
    gp->SetPendingConversation(str(std::string(255, 'y').c_str()));  // the longest that fits
    gp->SaveState(false);
    const Bytes stream = gp->GetStateStream();
    EXPECT_NE(Log().find("Saved state: the pending event's name (256 bytes) is too long and is left out"),
              std::string::npos);
    // The tail is a count byte, 255 letters and the zero of the empty event, 257 bytes together,
    // so the conversation's count sits 257 bytes from the end.
    ASSERT_GT(stream.size(), 258u);
    EXPECT_EQ(stream.back(), 0);  // an empty pending event
    EXPECT_EQ(stream[stream.size() - 257], 255);
    Close();
    TestGameplay::savedState = stream;
    gp = Begin();
    ASSERT_NE(gp, nullptr);
    EXPECT_FALSE(gp->IsSavedStateDropped()) << Log();
    EXPECT_EQ(gp->GetPendingEvent(), str(""));
    EXPECT_EQ(gp->GetPendingConversation(), str(std::string(255, 'y').c_str()));
}

TEST_F(GameplayState, TheGamesPartFollowsTheLocationsAndIsHandedBackWhole) {
    // The zero in the middle shows that the part is handled by size and does not end at a zero
    // byte.
    StateGameplay::gamePart = {0xAB, 0x00, 0xCD};
    const Bytes saved = Midway();
    ASSERT_GE(saved.size(), 3u);
    EXPECT_EQ(Bytes(saved.end() - 3, saved.end()), StateGameplay::gamePart);
    TestGameplay::savedState = saved;
    StateGameplay* gp = Begin();
    ASSERT_NE(gp, nullptr);
    EXPECT_FALSE(gp->IsSavedStateDropped()) << Log();
    // One load per restore, with the bytes compared below; a second call would overwrite
    // loadedGamePart and hide the first.
    EXPECT_EQ(gp->gamePartLoads, 1);
    EXPECT_EQ(gp->loadedGamePart, StateGameplay::gamePart);
}

// --- records that the game extends ---------------------------------------------------------

// Bytes of the game's own after a library record: a count, then the bytes.
void PutOwn(std::vector<uint8_t>& out, const Bytes& own) {
    // The count is a single byte, so own may hold at most 255 bytes. An empty own still writes its
    // count of 0.
    out.push_back(uint8_t(own.size()));
    out.insert(out.end(), own.begin(), own.end());
}
// The game's bytes at bytes[at]: their length with the count, 0 when they
// do not fit the size.
size_t OwnLength(const uint8_t* bytes, size_t size, size_t at) {
    // The first test keeps bytes[at] from being read past the end. With size 5 and at 2, a count
    // of 2 just fits (2 + 1 + 2 = 5) and gives 3; a count of 3 gives 0. An empty but present
    // record gives 1, so 0 can stand for failure.
    if (at >= size || at + 1 + bytes[at] > size) return 0;
    return 1 + size_t(bytes[at]);
}
Bytes GetOwn(const uint8_t* bytes, size_t at) {
    // Does no bounds check of its own; the record has to have passed OwnLength beforehand.
    return Bytes(bytes + at + 1, bytes + at + 1 + bytes[at]);
}

// A HUD, a conversation controller and scenes that save bytes of their own
// after the library's part of their records, as the game's do. What they
// save is set per object; what they read back is kept.
class OwnHud : public GameplayHud {
public:
    static TWindow* Create() { return new OwnHud(); }
    void SaveState(std::vector<uint8_t>& out) override {
        GameplayHud::SaveState(out);
        PutOwn(out, own);
    }
    // Has to agree with what SaveState appends: the library's part, one count byte and the bytes
    // themselves.
    uint32_t GetStateSize() override { return GameplayHud::GetStateSize() + 1 + uint32_t(own.size()); }
    bool CheckState(const uint8_t* bytes, size_t size, size_t& used) override {
        if (!GameplayHud::CheckState(bytes, size, used)) return false;
        // The library's HUD record is two bytes long, so the game's count stands at offset 2.
        // LoadState below relies on the same offset.
        used = 2;
        const size_t n = OwnLength(bytes, size, used);
        used += n;
        return n > 0;
    }
    // Reads the own bytes without checking their length again, so it depends on CheckState having
    // accepted the same record first.
    bool LoadState(const uint8_t* bytes, size_t size) override {
        if (!GameplayHud::LoadState(bytes, size)) return false;
        loaded = GetOwn(bytes, 2);
        return true;
    }
    // own is what this object will save, loaded is what it read back. Kept apart, a restored
    // window cannot pass by showing bytes that a test put there.
    Bytes own, loaded;
};

class OwnController : public ConversationController {
public:
    using ConversationController::ConversationController;
    void SaveState(std::vector<uint8_t>& out) override {
        ConversationController::SaveState(out);
        PutOwn(out, own);
    }
    int GetStateSize() override { return ConversationController::GetStateSize() + 1 + int(own.size()); }
    bool CheckState(const uint8_t* data, size_t size, size_t& used, std::string& problem) override {
        if (!ConversationController::CheckState(data, size, used, problem)) return false;
        // The conversation record varies in length, so the game's bytes start where the library's
        // check says its part ended, not at a fixed offset as in the HUD.
        const size_t n = OwnLength(data, size, used);
        used += n;
        if (n == 0) problem = "the game's bytes do not fit";
        return n > 0;
    }
    void LoadState(const uint8_t* data, size_t size) override {
        ConversationController::LoadState(data, size);
        size_t used = 0;
        std::string problem;
        // LoadState does not say how much it read, so the library's check is run again to find the
        // end of its part. The call is qualified on purpose: the override would count the game's
        // bytes into used and point past them.
        if (ConversationController::CheckState(data, size, used, problem)) loaded = GetOwn(data, used);
    }
    Bytes own, loaded;
};

// A scene's own bytes go after the library's part, or before it (as the
// game's puzzle scenes write them) when leading is set.
class OwnScene : public GameplayScene {
public:
    using GameplayScene::GameplayScene;
    void SaveState(std::vector<uint8_t>& out) override {
        if (leading) PutOwn(out, own);
        GameplayScene::SaveState(out);
        if (!leading) PutOwn(out, own);
    }
    uint32_t GetStateSize() override { return GameplayScene::GetStateSize() + 1 + uint32_t(own.size()); }
    bool ReadState(const uint8_t* bytes, size_t size, SceneState& state, size_t& used,
                   size_t animationCount) override {
        // With the own bytes in front, the library's reader has to start behind them. For four own
        // bytes, lead is 5: the count and the bytes.
        const size_t lead = leading ? OwnLength(bytes, size, 0) : 0;
        if (leading && lead == 0) return false;
        if (!GameplayScene::ReadState(bytes + lead, size - lead, state, used, animationCount)) return false;
        // The library counts from where it was started, so the leading bytes are added to make
        // used relative to the whole record. The next scene is found from this sum.
        used += lead;
        if (leading) return true;
        const size_t n = OwnLength(bytes, size, used);
        used += n;
        return n > 0;
    }
    bool LoadState(const uint8_t* bytes, size_t size, size_t& used) override {
        const size_t lead = leading ? OwnLength(bytes, size, 0) : 0;
        if (leading && lead == 0) return false;
        if (!GameplayScene::LoadState(bytes + lead, size - lead, used)) return false;
        used += lead;
        // In front, the count is at offset 0; behind, it is at used, the end of the library's
        // part. In the second case used then moves on by the count byte and the bytes.
        loaded = GetOwn(bytes, leading ? 0 : used);
        if (!leading) used += 1 + loaded.size();
        return true;
    }
    // Shared by all scenes, so the window that saves and the window that restores agree on the
    // order. It must not change between the two.
    static inline bool leading = false;
    Bytes own, loaded;
};

// Puts the extended controller and scenes in place through the window's creation hooks. The HUD is
// not made here but comes from the type name in the window's table, which BeginOwn changes.
class OwnGameplay : public StateGameplay {
public:
    static TWindow* Create() { return new OwnGameplay(); }
    std::shared_ptr<ConversationController> CreateConversationController(
        const TLuaTable& windowTable, const TLuaTable& conversations, const TLuaTable& characterInfo,
        const GameplayCallback* closed) override {
        // TWindowStyle takes a pointer to a non-const table, while this hook receives a const one.
        const TWindowStyle style(const_cast<TLuaTable*>(&windowTable));
        // closed may be null; an empty callback is passed on in that case.
        return std::make_shared<OwnController>(&style, conversations, &characterInfo,
                                               closed ? *closed : GameplayCallback());
    }
    std::shared_ptr<GameplayScene> CreateScene(const str& name, const TLuaTable& table,
                                               GameplayFactory& factory, const TLuaTable& entityInfo,
                                               const TLuaTable* playlist, const TLuaTable* sceneInfo,
                                               const str&) override {
        return std::make_shared<OwnScene>(name, factory, table, entityInfo, playlist, sceneInfo);
    }
    // These casts rely on the hooks above and on the table naming OwnHud. Scene also dereferences
    // what FindScene returns, so the name has to be one that kLocation defines.
    OwnHud& Hud() { return *static_cast<OwnHud*>(GetHud()); }
    OwnController& Controller() { return *static_cast<OwnController*>(GetConversationController().get()); }
    OwnScene& Scene(const char* name) { return *static_cast<OwnScene*>(FindScene(name)); }
};

class GameplayOwnRecords : public GameplayState {
protected:
    void SetUp() override {
        GameplayState::SetUp();
        manager->RegisterWindowType("OwnGameplay", &OwnGameplay::Create);
        manager->RegisterWindowType("OwnHud", &OwnHud::Create);
    }
    OwnGameplay* BeginOwn() {
        // Adapts the shared table by editing its text: the window's type at the very start, then
        // the HUD's type, then an extra field two characters before the end. It therefore depends
        // on how WindowTable begins and closes its text.
        std::string table = WindowTable("");
        table.replace(0, std::strlen("TestGameplay"), "OwnGameplay");
        table.replace(table.find("GameplayHud {"), std::strlen("GameplayHud"), "OwnHud");
        table.insert(table.size() - 2, ", inventoryinfo = {}");
        OwnGameplay* gp = static_cast<OwnGameplay*>(Open(table));
        if (!gp || !gp->IsInitialised()) {
            ADD_FAILURE() << Log();
            return nullptr;
        }
        // Runs the first update by hand, as Begin gets from Start, so that both kinds of window
        // are compared at the same point.
        gp->Update();
        return gp;
    }
};

TEST_F(GameplayOwnRecords, TheGamesBytesInTheHudConversationAndSceneRecordsComeBack) {
    // Covers both places for a scene's own bytes, as the offsets in ReadState and LoadState differ
    // between them.
    for (const bool leading : {false, true}) {
        SCOPED_TRACE(leading ? "the scenes' own bytes first" : "the scenes' own bytes last");
        // Set before the window opens, so that saving and both later restores in this pass use one
        // order.
        OwnScene::leading = leading;
        OwnGameplay* gp = BeginOwn();
        ASSERT_NE(gp, nullptr);
        // Lengths that differ from a fresh window's: the readers must say them.
        gp->Hud().own = {7, 8};
        gp->Controller().own = {1, 2, 3};
        gp->Scene("hall").own = {0xAA};
        gp->Scene("cellar").own = {0xBB, 0xCC, 0xDD, 0xEE};
        // The library's part of each scene's record holds something to find.
        str where;
        GameplayInventory* cup = gp->FindInventory("cup");
        gp->FindScene("cellar")->PlaceInventory(cup, TVec2(40, 50), false);
        gp->FindArea("shelf", where)->Hold(*cup);
        gp->FindArea("door", where)->Complete(false, nullptr);
        gp->GetConversationController()->AddToLog("hello");
        gp->AddPlayTime(1234);
        gp->SaveState(false);
        const Bytes stream = gp->GetStateStream();
        Close();

        TestGameplay::savedState = stream;
        OwnGameplay* back = BeginOwn();
        ASSERT_NE(back, nullptr);
        EXPECT_FALSE(back->IsSavedStateDropped()) << Log();
        EXPECT_EQ(back->GetPlayTime(), 1234);
        EXPECT_EQ(back->Hud().loaded, (Bytes{7, 8}));
        EXPECT_EQ(back->Controller().loaded, (Bytes{1, 2, 3}));
        EXPECT_EQ(back->Scene("hall").loaded, (Bytes{0xAA}));
        EXPECT_EQ(back->Scene("cellar").loaded, (Bytes{0xBB, 0xCC, 0xDD, 0xEE}));
        EXPECT_EQ(back->FindArea("shelf", where)->GetHeldInventory(), back->FindInventory("cup"));
        EXPECT_TRUE(back->FindArea("door", where)->HasFlag(GameplayEntity::kComplete));
        ASSERT_EQ(back->GetConversationController()->GetLog().size(), 1u);
        Close();

        // The game's readers still refuse what does not fit: a scene's count
        // that runs past the stream drops it whole.
        Bytes damaged = stream;
        // The stream ends with three zero bytes, for no started animation and two empty names.
        // Taking five also removes two bytes of the last scene's record.
        damaged.resize(damaged.size() - 5);
        TestGameplay::savedState = damaged;
        OwnGameplay* dropped = BeginOwn();
        ASSERT_NE(dropped, nullptr);
        EXPECT_TRUE(dropped->IsSavedStateDropped());
        // The damage lies late in the stream, yet nothing may have been loaded: the records are
        // checked before the first one is applied.
        EXPECT_TRUE(dropped->Scene("cellar").loaded.empty());
        Close();
        // Otherwise the second pass would open its first window on the damaged stream.
        TestGameplay::savedState.clear();
    }
    OwnScene::leading = false;
}

TEST_F(GameplayState, AnObjectPlacedInASceneThatDoesNotExistIsReportedAndLeftOut) {
    Bytes stream = Fresh();
    // Header 6, HUD 2, an empty conversation record 2, then key, cup, coin.
    const size_t coin = 6 + 2 + 2 + 2 * 11;
    ASSERT_GT(stream.size(), coin + 11);
    // Claims that the coin lies in its home scene, the attic, which kLocation does not define. The
    // stream is well formed, so only this object is left out and the rest is restored.
    stream[coin] = GameplayInventory::kInHud | GameplayInventory::kPlacedInScene;
    TestGameplay::savedState = stream;
    StateGameplay* gp = Begin();
    ASSERT_NE(gp, nullptr);
    EXPECT_FALSE(gp->IsSavedStateDropped()) << Log();
    EXPECT_NE(Log().find("ERROR:Cannot add GameplayInventory to GameplayScene.   FILE:gameplay LINE:2032"),
              std::string::npos)
        << Log();
    EXPECT_TRUE(Strip(gp).empty());
    for (const auto& scene : gp->GetScenes()) EXPECT_TRUE(scene->GetPlacedInventory().empty());
}

// A damaged stream: what is done to a good one.
struct Damage {
    // Also used as the test's name suffix, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    std::function<void(Bytes&)> apply;
};

void Cut(Bytes& s, size_t keep) {
    // Limited to the present size, because resize would otherwise lengthen the stream with zeros.
    s.resize(std::min(s.size(), keep));
}

// The midway stream ends: ... started count 0, 5 "hello", 5 "Knock".
constexpr size_t kTail = 13;

// Each entry spoils one thing in the midway stream. Counted from the end, "Knock" has its length
// at 6 and "hello" at 12. A length of 6 for "Knock" reaches one byte past the end, and 4 leaves
// the last letter over; 0x85 asks for 133 bytes. Scene indices are 0 and 1, so 2 is out of range,
// and the cellar has two areas, so a clicked field of 3 is too. A first byte of 0x80 sets the sign
// bit of the play time.
const Damage kDamages[] = {
    {"CutInThePlayTime", [](Bytes& s) { Cut(s, 3); }},
    {"CutAfterTheHeader", [](Bytes& s) { Cut(s, 6); }},
    {"CutInTheHudRecord", [](Bytes& s) { Cut(s, 7); }},
    {"CutInTheConversationRecord", [](Bytes& s) { Cut(s, 12); }},
    {"CutInTheInventoryRecords", [](Bytes& s) { Cut(s, 30); }},
    {"CutInTheSceneRecords", [](Bytes& s) { Cut(s, s.size() - kTail - 3); }},
    {"CutBeforeTheStartedAnimations", [](Bytes& s) { Cut(s, s.size() - kTail); }},
    {"CutInThePendingEvent", [](Bytes& s) { Cut(s, s.size() - 1); }},
    {"EventLengthRunsPastTheEnd", [](Bytes& s) { s[s.size() - 6] = 6; }},
    {"EventLengthLeavesABytebehind", [](Bytes& s) { s[s.size() - 6] = 4; }},
    {"ConversationLengthFlipped", [](Bytes& s) { s[s.size() - 12] = 0x85; }},
    {"SceneIndexOutOfRange", [](Bytes& s) { s[4] = 2; }},
    {"LastClickedAreaOutOfRange", [](Bytes& s) { s[5] = 3; }},
    {"StartedAnimationIndexOutOfRange",
     [](Bytes& s) {
         // Raises the started count to 1 and inserts one entry right behind it. Animations 0 and 1
         // exist, so index 2 is the first bad one, while the layer name is a good one.
         s[s.size() - kTail] = 1;
         const Bytes entry = {2, 4, 'l', 'a', 'm', 'p'};
         s.insert(s.end() - long(kTail) + 1, entry.begin(), entry.end());
     }},
    {"StartedAnimationOnNoLayer",
     [](Bytes& s) {
         // Here the index is valid, so the layer name alone has to cause the drop.
         s[s.size() - kTail] = 1;
         const Bytes entry = {0, 4, 'd', 'o', 'o', 'r'};  // an area, not a layer
         s.insert(s.end() - long(kTail) + 1, entry.begin(), entry.end());
     }},
    {"ExtraBytes", [](Bytes& s) { s.push_back(0); }},
    {"NegativePlayTime", [](Bytes& s) { s[0] = 0x80; }},
};

class GameplayDamagedState : public GameplayState, public ::testing::WithParamInterface<Damage> {};

TEST_P(GameplayDamagedState, IsDroppedWithOneLogLineAndTheLocationStartsFresh) {
    // Taken before savedState is set, as the yardstick for the last check of this test.
    const Bytes fresh = Fresh();
    Bytes stream = Midway();
    ASSERT_GT(stream.size(), 40u);
    // Guards the offsets used by the damages: if the layout of the tail changed, they would hit
    // other bytes and could pass for the wrong reason.
    ASSERT_EQ(Bytes(stream.end() - long(kTail), stream.end()),
              (Bytes{0, 5, 'h', 'e', 'l', 'l', 'o', 5, 'K', 'n', 'o', 'c', 'k'}));
    GetParam().apply(stream);
    TestGameplay::savedState = stream;
    // Counted as a difference, so lines logged while the two reference streams were made do not
    // matter.
    const size_t before = Count(Log(), "Saved state of the location dropped");
    StateGameplay* gp = Begin();
    ASSERT_NE(gp, nullptr);
    EXPECT_TRUE(gp->IsSavedStateDropped());
    EXPECT_EQ(Count(Log(), "Saved state of the location dropped"), before + 1) << Log();
    EXPECT_NE(Log().find("; the location starts fresh"), std::string::npos);

    // Nothing of it was applied: the window is the one a fresh start makes.
    EXPECT_EQ(Started(gp), 1);
    EXPECT_EQ(gp->GetPlayTime(), 0);
    EXPECT_EQ(gp->GetCurrentScene()->GetName(), str("hall"));
    EXPECT_TRUE(Strip(gp).empty());
    EXPECT_EQ(gp->GetHeldInventory(), nullptr);
    EXPECT_TRUE(gp->GetConversationController()->GetLog().empty());
    EXPECT_FALSE(Area(gp, "door")->HasFlag(GameplayEntity::kComplete));
    // Comparing whole streams also covers state that the checks above do not name, such as area
    // flags and placed objects.
    gp->SaveState(false);
    EXPECT_EQ(gp->GetStateStream(), fresh);
}

INSTANTIATE_TEST_SUITE_P(Streams, GameplayDamagedState, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) { return info.param.name; });

TEST_F(GameplayState, EveryShorterStreamIsDropped) {
    const Bytes stream = Midway();
    ASSERT_FALSE(stream.empty());
    // Starts at 1 because an empty stream means that there is nothing to restore, and stops before
    // the full length, which is valid. The last record reaches to the final byte, so even a stream
    // one byte short is incomplete.
    for (size_t n = 1; n < stream.size(); ++n) {
        TestGameplay::savedState.assign(stream.begin(), stream.begin() + long(n));
        StateGameplay* gp = Begin();
        ASSERT_NE(gp, nullptr);
        EXPECT_TRUE(gp->IsSavedStateDropped()) << n << " bytes";
        EXPECT_EQ(gp->GetPlayTime(), 0) << n << " bytes";
        Close();
    }
}

}  // namespace
}  // namespace zvlib::test
