// The HUD's inventory strip: the layout table, adding, removing and
// scrolling, the scroll buttons, the four steps of hint mode, the progress
// fill read back from the GL device, and the HUD and inventory records.

#include <gtest/gtest.h>

#include "core/foundation/Log.h"
#include "core/script/windows/TWindowStyle.h"
#include "lib/adventure/ConversationController.h"
#include "lib/adventure/GameplayHud.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayItem.h"
#include "lib/adventure/HudState.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/TextObject.h"
#include "tests/lib/adventure/AdventureTestSupport.h"
#include "tests/lib/frame/LibTestSupport.h"
#include "tests/lib/frame/WidgetGlSupport.h"

namespace zvlib::test {
namespace {

using namespace VO50;

// Checks the inventory strip from its bare arithmetic up to pixels and saved bytes. LayoutStrip is
// tested alone through a table, where each row gives widths, a visible range and a step count, and
// expects a new range and target positions. The HUD tests then queue objects in the waiting list,
// let the HUD take them into the strip, and advance time in frames. Animations run in Frame, while
// the deferred steps of hint mode run in the HUD's Update, so a test calls the two separately when
// it must see the state in between. The record tests need no window and compare saved bytes
// directly.
struct LayoutCase {
    const char* name;
    std::vector<int32_t> widths;
    StripGeometry geometry;
    size_t first, last;
    int steps;
    size_t wantFirst, wantLast;
    std::vector<float> wantX;
};

// Targets are centres, cut to whole numbers. Two entries of 30 in bounds of 100 need 30 + 30 + 3 *
// 10 = 90. The spare 10 is shared by the three gaps, making each 13.33, so the centres 28.33 and
// 71.67 become 28 and 71. Entries outside the range wait at their width plus the gap beyond the
// bounds: 0 - 30 - 10 = -40 or 100 + 30 + 10 = 140. Negative steps move towards the end, positive
// ones towards the start, and both stop at the last entry there.
TEST(LayoutStripTable, RangesAndTargets) {
    const LayoutCase cases[] = {
        {"one entry whatever the steps", {30}, {0, 100, 10, 20, 7}, 0, 0, -5, 0, 0, {50}},
        {"a tie goes to the end side", {20, 20, 20}, {0, 70, 10, 0, 7}, 1, 1, 0, 1, 2, {-30, 20, 50}},
        {"an exact fit leaves no spare", {30, 30}, {0, 90, 10, 0, 7}, 0, 0, -1, 0, 1, {25, 65}},
        {"narrow entries take the minimum slot", {5, 5}, {0, 100, 10, 20, 7}, 0, 0, 0, 0, 1, {30, 70}},
        {"revealing the end hides the start",
         {30, 30, 30, 30},
         {0, 100, 10, 0, 7},
         0,
         0,
         -3,
         2,
         3,
         {-40, -40, 28, 71}},
        {"one step back towards the start",
         {30, 30, 30, 30},
         {0, 100, 10, 0, 7},
         2,
         3,
         1,
         1,
         2,
         {-40, 28, 71, 140}},
        {"scrolling past the start recomputes in place",
         {30, 30, 30, 30},
         {0, 100, 10, 0, 7},
         0,
         1,
         1,
         0,
         1,
         {28, 71, 140, 140}},
        {"an entry wider than the bounds shows alone",
         {30, 200, 30},
         {0, 100, 10, 0, 7},
         0,
         0,
         -1,
         1,
         1,
         {-40, 110, 140}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        // LayoutStrip changes both indices in place, so it works on copies and the case keeps its
        // input.
        size_t first = c.first, last = c.last;
        std::vector<TVec2> targets;
        LayoutStrip(c.widths, first, last, c.steps, c.geometry, targets);
        EXPECT_EQ(first, c.wantFirst);
        EXPECT_EQ(last, c.wantLast);
        // This has to be an ASSERT: the loop indexes wantX by the size of targets and would read
        // past its end if the sizes differed.
        ASSERT_EQ(targets.size(), c.wantX.size());
        for (size_t i = 0; i < targets.size(); ++i) {
            // Exact float comparison is fine here because the expected targets are whole numbers.
            EXPECT_EQ(targets[i].x, c.wantX[i]) << "entry " << i;
            EXPECT_EQ(targets[i].y, 7.0f);
        }
    }
}

// A HUD of 100 x 40 with a 40 x 4 red progress bar at (0, 30), strip
// bounds 0..100, gap 10, entries 30 wide (four fit two at a time).
class HudTest : public WidgetGl {
protected:
    HudTest() : WidgetGl(100, 40) {}
    void SetUp() override {
        WidgetGl::SetUp();
        // Background and foreground are fully transparent, so the pixel tests see only the
        // progress bar or the log.
        world.AddPng("hud_bg.png", 100, 40, [](uint32_t, uint32_t) { return 0u; });
        world.AddPng("hud_fg.png", 4, 4, [](uint32_t, uint32_t) { return 0u; });
        world.AddPng("hud_pb.png", 40, 4, [](uint32_t, uint32_t) { return 0xFFFF0000u; });
        world.AddPng("btn.png", 10, 10, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; });
        for (const char* n : {"a", "b", "c", "d"}) {
            auto inv = std::make_unique<GameplayInventory>(str(n));
            inv->GetTransform().width = 30;
            inventory.push_back(std::move(inv));
        }
    }
    // The HUD goes first because its lists hold raw pointers to the inventory objects. Both go
    // before the base class takes down its window.
    void TearDown() override {
        hud.reset();
        inventory.clear();
        WidgetGl::TearDown();
    }
    GameplayHud& Make(bool buttons = false) {
        std::string keys =
            "background = { image = 'hud_bg.png' }, foreground = { image = 'hud_fg.png', x = 96 },"
            " progressbar = { image = 'hud_pb.png', x = 0, y = 30 },"
            " inventorybounds = { x = 0, y = 0, w = 100, h = 30 }, inventoryminhorzgap = 10,"
            " inventoryvertplacement = 15, inventoryhidedelay = 50, growtime = 100";
        // A second call replaces the HUD, so a reference returned by an earlier Make is dangling
        // from here on.
        hud = std::make_unique<GameplayHud>();
        hud->Init(&Style("{ w = 100, h = 40, " + keys + " }"));
        if (buttons)
            for (const char* name : {"inventoryleft", "inventoryright"}) {
                auto* b = new KTButton;
                TWindowStyle& style =
                    Style(std::string("{ name = '") + name +
                          "', w = 10, h = 10, disabledalpha = 0.5,"
                          " buttongraphics = { 'btn.png', 'btn.png', 'btn.png', 'btn.png' } }");
                b->Init(&style);
                b->PostChildrenInit(&style);
                // The buttons are added before PostChildrenInit, so they are already among the
                // HUD's children when it looks for its left and right button. Nothing in the
                // fixture deletes them after this hand-over.
                hud->AddChild(b, false);
            }
        hud->PostChildrenInit(&Style("{ w = 100, h = 40, " + keys + " }"));
        return *hud;
    }
    TWindowStyle& Style(const std::string& expression) {
        // Each style is held by its own pointer, so references returned earlier stay valid when
        // the vector grows.
        styles.push_back(std::make_unique<TWindowStyle>(&lua(expression)));
        return *styles.back();
    }
    // This only queues the objects. The strip does not change until the test calls
    // AddNewInventory.
    void Add(std::initializer_list<int> which) {
        for (int i : which) hud->GetWaitingList().push_back(inventory[size_t(i)].get());
    }
    // Update follows the frame, so a deferred action that the frame's animations recorded is
    // carried out in the same Tick.
    void Tick(uint32_t ms) {
        Frame(ms);
        hud->Update();
    }
    std::vector<std::string> Names(const GameplayHud::InventoryList& list) {
        std::vector<std::string> out;
        for (GameplayInventory* e : list) out.push_back(e->GetName().CStr());
        return out;
    }

    LogFolder log;
    LuaTables lua;
    std::vector<std::unique_ptr<TWindowStyle>> styles;
    std::vector<std::unique_ptr<GameplayInventory>> inventory;
    std::unique_ptr<GameplayHud> hud;
};

TEST_F(HudTest, AddingEndsWithTheLastEntryVisible) {
    GameplayHud& h = Make();
    EXPECT_FALSE(h.AddNewInventory(false, nullptr));
    Add({0, 1, 2});
    EXPECT_TRUE(h.AddNewInventory(false, nullptr));
    EXPECT_TRUE(h.GetWaitingList().empty());
    // Only two of the three entries fit, and adding reveals the end, so the range becomes 1..2 and
    // entry 0 waits on the left.
    EXPECT_EQ(h.GetFirstVisible(), 1u);
    EXPECT_EQ(h.GetLastVisible(), 2u);
    EXPECT_FALSE(h.IsAtStart());
    EXPECT_TRUE(h.IsAtEnd());
    // The mask makes the check require these two bits only; other flags may be set.
    EXPECT_EQ(inventory[2]->GetFlags() & 0x81, 0x81);
    EXPECT_EQ(inventory[2]->GetTransform().GetX(), 71.0f);  // placed at once
    EXPECT_EQ(inventory[0]->GetStripPosition().x, -40.0f);
    Add({3});
    h.AddNewInventory(false, nullptr);
    EXPECT_EQ(h.GetFirstVisible(), 2u);
    EXPECT_EQ(h.GetLastVisible(), 3u);
    EXPECT_TRUE(h.ContainsInventory("d"));
    EXPECT_FALSE(h.ContainsInventory("e"));
}

TEST_F(HudTest, RemovingKeepsTheRangeAndReportsAStranger) {
    GameplayHud& h = Make();
    Add({0, 1, 2});
    h.AddNewInventory(false, nullptr);  // visible b, c
    h.RemoveInventory(inventory[1].get());
    EXPECT_EQ(Names(h.GetStrip()), (std::vector<std::string>{"a", "c"}));
    // Entries a and c fit together, so the old range 1..2 becomes 0..1 over the shorter strip.
    EXPECT_EQ(h.GetFirstVisible(), 0u);
    EXPECT_EQ(h.GetLastVisible(), 1u);
    EXPECT_EQ(inventory[1]->GetFlags(), 0x80);
    EXPECT_TRUE(h.IsAtStart() && h.IsAtEnd());

    // This object never entered the strip. Its flags must still be reset to 0x80, while the strip
    // keeps its two entries and the error is logged.
    inventory[3]->SetFlags(0x91);
    h.RemoveInventory(inventory[3].get());
    EXPECT_EQ(inventory[3]->GetFlags(), 0x80);
    EXPECT_TRUE(log.Has(
        "ERROR:Attempted to remove inventory from HUD that wasn't in HUD.   FILE:gameplayhud LINE:280"));
    EXPECT_EQ(h.GetStrip().size(), 2u);

    h.RemoveInventory(inventory[0].get());
    h.RemoveInventory(inventory[2].get());
    EXPECT_TRUE(h.GetStrip().empty());
    // An empty strip counts as being at both ends, so there is nothing to scroll to either way.
    EXPECT_TRUE(h.IsAtStart() && h.IsAtEnd());
    EXPECT_EQ(h.GetInventoryAt(TVec2(50, 15)), nullptr);
}

TEST_F(HudTest, ScrollButtonsFollowTheRangeAndTheEnabledFlag) {
    GameplayHud& h = Make(true);
    ASSERT_TRUE(h.GetLeftButton() && h.GetRightButton());
    EXPECT_TRUE(h.GetLeftButton()->IsDisabled() && h.GetRightButton()->IsDisabled());
    Add({0, 1, 2, 3});
    h.AddNewInventory(false, nullptr);
    EXPECT_FALSE(h.GetLeftButton()->IsDisabled());
    EXPECT_TRUE(h.GetRightButton()->IsDisabled());
    // True scrolls towards the start: from 2..3 to 1..2, and with the next call to 0..1, where the
    // left button goes off.
    h.Scroll(true, 1, nullptr);
    EXPECT_EQ(h.GetFirstVisible(), 1u);
    h.Scroll(true, 1, nullptr);
    EXPECT_EQ(h.GetFirstVisible(), 0u);
    EXPECT_TRUE(h.GetLeftButton()->IsDisabled());
    EXPECT_FALSE(h.GetRightButton()->IsDisabled());
    h.SetEnabled(false);
    EXPECT_TRUE(h.GetLeftButton()->IsDisabled() && h.GetRightButton()->IsDisabled());
    // The point lies on the centre of the first visible entry, so the null comes from the disabled
    // input and not from a miss.
    EXPECT_EQ(h.GetInventoryAt(TVec2(28, 15)), nullptr);  // input off
    h.SetEnabled(true);
    // Enabling goes by the range again: at 0..1 of four entries only the right button has
    // somewhere to go.
    EXPECT_FALSE(h.GetRightButton()->IsDisabled());
    // Scrolling to an entry beyond the end of the range; an absent one goes to the end.
    h.ScrollToInventory(inventory[2].get());
    EXPECT_EQ(h.GetLastVisible(), 2u);
    h.ScrollToInventory(nullptr);
    EXPECT_EQ(h.GetLastVisible(), 3u);
    Tick(0);
    Tick(1);
    EXPECT_EQ(inventory[3]->GetTransform().GetX(), 71.0f);
}

TEST_F(HudTest, HintModeOverAnEmptyStripDoesNothing) {
    GameplayHud& h = Make();
    CountingCallback done;
    h.BeginHintChoice({inventory[0].get()}, &done.record);
    EXPECT_FALSE(h.IsHintMode());
    EXPECT_TRUE(h.IsEnabled());
    h.ArrangeInventory(&done.record, nullptr);
    EXPECT_FALSE(h.IsRestoring());
    // Neither call reports back when the strip is empty, so a caller must not wait for the
    // callback in that case.
    EXPECT_EQ(done.calls, 0);
}

TEST_F(HudTest, HintModeSwapsTheStripInFourSteps) {
    GameplayHud& h = Make();
    Add({0, 1, 2});
    h.AddNewInventory(false, nullptr);  // a hidden left, b and c visible
    CountingCallback shown, restored;
    h.BeginHintChoice({inventory[3].get()}, &shown.record);
    EXPECT_TRUE(h.IsHintMode());
    EXPECT_FALSE(h.IsEnabled());
    EXPECT_EQ(inventory[0]->GetTransform().GetX(), -40.0f);  // placed out at once
    // A single choice is centred in the bounds, at 100 / 2 = 50. This is only its target; the
    // object is not in the strip yet.
    EXPECT_EQ(inventory[3]->GetStripPosition().x, 50.0f);    // the choice's target
    Tick(0);
    // Frame is called without Update so that the recorded action can be seen before it is carried
    // out. The 60 ms outlast the inventoryhidedelay of 50.
    Frame(60);  // the staggered slide-out ends; its end only records the action
    EXPECT_EQ(h.GetDeferredAction(), 1);
    EXPECT_EQ(Names(h.GetStrip()), (std::vector<std::string>{"a", "b", "c"}));
    h.Update();  // ShowHintChoices
    EXPECT_EQ(Names(h.GetStrip()), (std::vector<std::string>{"d"}));
    // Input was off during the slide-out and comes back with the choices, since one of them has to
    // be clicked.
    EXPECT_TRUE(h.IsEnabled());
    EXPECT_EQ(inventory[3]->GetTransform().GetX(), 140.0f);  // in from the right
    Tick(0);
    Tick(1);
    // The callback comes only when the choice has arrived at its target, not when the strip is
    // swapped.
    EXPECT_EQ(shown.calls, 1);
    EXPECT_EQ(inventory[3]->GetTransform().GetX(), 50.0f);

    h.ArrangeInventory(&restored.record, inventory[0].get());
    EXPECT_TRUE(h.IsRestoring());
    EXPECT_FALSE(h.IsHintMode());
    // The range moves as soon as the restore begins, although the original entries return to the
    // strip only in the later Update.
    EXPECT_EQ(h.GetFirstVisible(), 0u);  // brought a into view
    EXPECT_EQ(h.GetLastVisible(), 1u);
    h.ScrollToInventory(inventory[2].get());  // waits for the restore
    // The scroll is remembered and not applied, since the strip does not hold its own entries
    // again yet. It shows in the last visible index of 2 after the restore.
    EXPECT_EQ(h.GetFirstVisible(), 0u);
    Frame(0);
    Frame(1);
    EXPECT_EQ(h.GetDeferredAction(), 2);
    h.Update();  // RestoreStrip, then the deferred scroll
    EXPECT_FALSE(h.IsRestoring());
    EXPECT_EQ(Names(h.GetStrip()), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(h.GetLastVisible(), 2u);
    Tick(0);
    Tick(200);
    EXPECT_EQ(restored.calls, 1);
}

TEST_F(HudTest, ProgressFillsItsSourceRectangle) {
    GameplayHud& h = Make();
    legend = {{0xFFFF0000u, 'r'}};
    // With a total of 0 there is no fraction to compute, so the fill must stay at 0 instead of
    // dividing by zero.
    h.SetProgress(3);  // no total yet: fills 0
    Tick(0);
    Tick(100);
    EXPECT_EQ(h.GetFillTransform().GetX(), 0.0f);
    EXPECT_EQ(h.GetProgressSprite().spec.sourceRect[2], 0);
    h.SetProgressTotal(4);
    h.SetProgress(2);
    Tick(0);
    Tick(100);
    // Two of four is half of the 40-pixel bar, so the source rectangle is cut to 20 pixels.
    // Tick(100) covers the growtime of 100.
    EXPECT_EQ(h.GetProgressSprite().spec.sourceRect[2], 20);
    auto px = Render([&] { h.Draw(); });
    EXPECT_EQ(Row(px, 31, 0, 24), "rrrrrrrrrrrrrrrrrrrr....");
    EXPECT_TRUE(h.HitTestProgressBar(TVec2(39, 33)));  // the whole bar, not the fill
    // The right edge is exclusive: a bar of 40 pixels at x 0 ends with pixel 39.
    EXPECT_FALSE(h.HitTestProgressBar(TVec2(40, 33)));

    GameplayItem coin(lua("{name='coin', inventory='b', inventoryparts={2, 1}}"), lua("{}"));
    Add({1});
    h.AddNewInventory(false, nullptr);
    // Three slots are set by hand so that the item's parts 2 and 1 have a place. Parts count from
    // 1 in the script and from 0 in this vector, which leaves only index 2 false.
    inventory[1]->PartsFound().assign(3, false);
    h.AddItemParts(coin);
    // The item raises the HUD's progress by one as well, from 2 to 3, however many parts it
    // brings.
    EXPECT_EQ(h.GetProgressCount(), 3);
    EXPECT_EQ(inventory[1]->GetPartsCounted(), 1);  // one item counts once
    EXPECT_EQ(inventory[1]->GetPartsFound(), (std::vector<bool>{true, true, false}));
}

TEST_F(HudTest, TheHudRecordKeepsTheLowBytes) {
    GameplayHud& h = Make();
    h.SetProgressTotal(300);
    EXPECT_TRUE(log.Has("The HUD's progress total 300 does not fit its saved record (0..255)"));
    h.SetProgressTotal(7);
    h.SetProgress(5);
    std::vector<uint8_t> blob;
    h.SaveState(blob);
    // The record is two bytes, the total first and the count second, which is why a total of 300
    // is reported above.
    EXPECT_EQ(blob, (std::vector<uint8_t>{7, 5}));
    GameplayHud& again = Make();
    // A record that is too short is refused as a whole: the total byte is present, but the total
    // stays 0.
    EXPECT_FALSE(again.LoadState(blob.data(), 1));
    EXPECT_EQ(again.GetProgressTotal(), 0);
    ASSERT_TRUE(again.LoadState(blob.data(), blob.size()));
    EXPECT_EQ(again.GetProgressTotal(), 7);
    EXPECT_EQ(again.GetProgressCount(), 5);
}

// A log of one 8-pixel entry whose frame rests at y 30 of the 40-pixel
// screen: the red block over rows 22..29, the green band from row 30.
const char* kLogDescription =
    "{dialogtext={font={'fonts/test.mvec',10,{1,1,1,1}}, w=0, h=8}, heightbuffer=0, collisionwidth=20,"
    " backgroundwidth=20, backgroundcolors={{1,0,0,1},{0,1,0,1}}, maxinternalheight=100,"
    " bottominternaly=30, bottomframey=40, framex=4, framewidth=30, cliprectwidth=30, bottomrendery=30,"
    " scrimcolor={0,0,0,0}, dialogbuttonhide='Hide', dialogbuttonshow='Log', logbuttonoffset=2,"
    " timeconversationadjust=50}";

TEST_F(HudTest, TheHudDrawsItsConversationLogAndHandsItTheLogButton) {
    GameplayHud& h = Make();
    auto* button = new KTButton;
    TWindowStyle& style = Style(
        "{ name = 'log', w = 10, h = 10, text = 'Log', font = {'fonts/test.mvec', 10, {1, 1, 1, 1}},"
        " buttongraphics = { 'btn.png', 'btn.png', 'btn.png', 'btn.png' } }");
    button->Init(&style);
    button->PostChildrenInit(&style);
    h.AddChild(button, false);
    auto controller = std::make_shared<ConversationController>(nullptr, lua("{x={}}"), &lua(kLogDescription),
                                                               GameplayCallback());
    h.SetConversationController(controller, button);
    controller->AddToLog("x");
    legend = {{0xFFFF0000u, 'r'}, {0xFF00FF00u, 'g'}};
    // Idle: the HUD draws no log.
    auto px = Render([&] { h.Draw(); });
    EXPECT_EQ(Row(px, 25, 0, 30), "..............................");

    // The resting height is read before the log opens, because the button moves with the frame and
    // has to come back to exactly this value.
    const float buttonY = button->GetTransform()->GetY();
    ASSERT_TRUE(controller->OpenLog());
    // The label changes with the call itself, before the log has begun to rise.
    EXPECT_EQ(button->GetShownText()->GetText(), str("Hide"));
    for (int i = 0; i < 20 && controller->GetState() != ConversationController::kLogOpen; ++i) {
        controller->Update(true, TDrawSpec());
        Tick(10);
    }
    ASSERT_EQ(controller->GetState(), ConversationController::kLogOpen);
    // The button rose with the frame: the log's height and its offset.
    EXPECT_EQ(button->GetTransform()->GetY(), buttonY - (8.0f + 2.0f));
    px = Render([&] { h.Draw(); });
    // The entry is 20 pixels wide from x 4, and row 25 lies in its red block. Row 35 crosses the
    // green band, which has the full frame width of 30.
    EXPECT_EQ(Row(px, 25, 0, 30), "....rrrrrrrrrrrrrrrrrrrr......");
    EXPECT_EQ(Row(px, 35, 0, 36), "....gggggggggggggggggggggggggggggg..");

    controller->CloseLog();
    EXPECT_EQ(button->GetShownText()->GetText(), str("Log"));
    // The close needs no controller Update from the test; the HUD's ticks carry it through.
    for (int i = 0; i < 20 && controller->GetState() != ConversationController::kIdle; ++i) Tick(10);
    EXPECT_EQ(button->GetTransform()->GetY(), buttonY);
    // The HUD and its button go; the controller it leaves behind holds no button.
    hud.reset();
    // The test's own shared pointer keeps the controller alive. Opening and closing would normally
    // set the button's label, so a button pointer kept after the HUD is gone would be used here.
    controller->OpenLog();
    controller->CloseLog();
}

TEST(InventoryRecord, BytesOfAnObject) {
    LuaTables lua;
    GameplayInventory purse(lua("{name='purse', partcount=3, x=-12.7, y=3.9}"));
    purse.PartsFound()[0] = purse.PartsFound()[2] = true;
    purse.SetPartsCounted(2);
    purse.SetFlags(0x10);
    std::vector<uint8_t> blob;
    purse.SaveState(blob);
    // The bytes are the flags, the parts as bits, the parts counted, then x and y as big-endian
    // 32-bit integers. Parts 0 and 2 give 1 + 4 = 0x05. The fraction is cut towards zero, so -12.7
    // is saved as -12, which is 0xFFFFFFF4, and 3.9 as 3.
    EXPECT_EQ(blob, (std::vector<uint8_t>{0x10, 0x05, 2, 0xFF, 0xFF, 0xFF, 0xF4, 0, 0, 0, 3}));

    GameplayInventory back(lua("{name='purse', partcount=3}"));
    // The record has 11 bytes. With one missing the load must fail before it changes anything,
    // which the unchanged position shows.
    EXPECT_FALSE(back.LoadState(blob.data(), 10));
    EXPECT_EQ(back.GetStripPosition().x, 0.0f);
    ASSERT_TRUE(back.LoadState(blob.data(), blob.size()));
    EXPECT_EQ(back.GetPartsFound(), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(back.GetFlags(), 0x10);
    EXPECT_EQ(back.GetStripPosition().x, -12.0f);
    EXPECT_EQ(back.GetStripPosition().y, 3.0f);

    // Used up: complete and counted whatever the rest says.
    const std::vector<uint8_t> used{0x02, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(back.LoadState(used.data(), used.size()));
    EXPECT_EQ(back.GetFlags(), 0x02);
    // The saved part bits and the count are both 0, yet the flag 0x02 alone sets all three parts
    // and takes the count from the object's own partcount.
    EXPECT_EQ(back.GetPartsCounted(), 3);
    EXPECT_EQ(back.GetPartsFound(), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(back.GetStripPosition().x, -12.0f);  // not read
}

TEST(InventoryRecord, MoreThanEightPartsAreReportedAtLoad) {
    // The log has to exist before the objects, because they report while they are being
    // constructed.
    LogFolder log;
    LuaTables lua;
    GameplayInventory big(lua("{name='map', partcount=9}"));
    EXPECT_TRUE(log.Has("Inventory map has 9 parts: its saved record keeps only the first 8"));
    GameplayInventory far(lua("{name='far', x=1e12}"));
    EXPECT_TRUE(log.Has("Inventory far: its position (1e+12, 0) does not fit a saved record"));
    big.PartsFound().assign(9, true);
    std::vector<uint8_t> blob;
    big.SaveState(blob);
    EXPECT_EQ(blob[1], 0xFF);
    GameplayInventory back(lua("{name='map', partcount=9}"));
    back.LoadState(blob.data(), blob.size());
    // Eight parts fill the byte as 0xFF and the ninth has no bit, so it comes back as not found
    // and the object cannot be complete.
    EXPECT_FALSE(back.GetPartsFound()[8]);
    EXPECT_FALSE(back.GetFlags() & GameplayInventory::kComplete);
}

}  // namespace
}  // namespace zvlib::test
