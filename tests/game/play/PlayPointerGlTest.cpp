// What the pointer meets on the first location's play screen as the program
// opens it (scripts/play/playwindow.lua over the location's script, every
// file from assets/, on the offscreen GL device): each HUD button takes a
// press where its picture is drawn, the tooltips over areas, the strip and
// the HUD are boxes whose texts read, and the game's own pointer says what
// a click does there.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/foundation/TPlatformEvent.h"
#include "core/particles/TLuaParticleSystem.h"
#include "core/render/TAnimatedSprite.h"
#include "game/base/QLNPlayerData.h"
#include "game/journal/GameplayJournal.h"
#include "game/journal/JournalMagicTab.h"
#include "game/journal/JournalMapTab.h"
#include "game/play/GameplayHint.h"
#include "game/play/QLNGameplay.h"
#include "game/play/QLNGameplayHud.h"
#include "lib/adventure/Conversation.h"
#include "lib/adventure/ConversationController.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayItem.h"
#include "lib/adventure/GameplayScene.h"
#include "lib/widgets/CursorOverlay.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/Settings.h"
#include "lib/widgets/ToolTip.h"
#include "tests/game/play/GameAssets.h"
#include "tests/lib/adventure/GameplayTestSupport.h"
#include "tests/lib/adventure/ScreenShotSupport.h"

namespace velmora::test {
namespace {

using namespace VO50;

class PlayPointerGl : public FirstPlaceGl {
protected:
    // The particles drawn the same on every run.
    void SetUp() override {
        TLuaParticleSystem::SetRandomSeed(4242u);
        FirstPlaceGl::SetUp();
    }
    void TearDown() override {
        FirstPlaceGl::TearDown();
        TLuaParticleSystem::SetRandomSeed(std::nullopt);
    }
    // With drawEachFrame, a frame is drawn as well, as the program draws
    // every frame it updates: what the drawing finds (the magic tab's tile
    // under the pointer) reaches the next update.
    void Frame() override {
        GameplayLocationGl::Frame();
        if (drawEachFrame) manager->Draw();
    }
    bool drawEachFrame = false;
    static void Shot(const std::vector<uint32_t>& px, const char* name) {
        if (const char* folder = std::getenv("ZV_PLAY_SHOTS"))
            zvlib::test::WriteScreenPng(px, kW, kH, std::string(folder) + "/" + name + ".png");
    }

    // Where a picture is drawn: the pixels of the region that differ
    // between the screen with it and the screen without it.
    struct Drawn {
        int n = 0;
        TPoint centre;
        TRect box;
    };
    static Drawn Difference(const std::vector<uint32_t>& with, const std::vector<uint32_t>& without,
                            const TRect& region) {
        Drawn d;
        long sx = 0, sy = 0;
        d.box = TRect(kW, kH, 0, 0);
        for (int y = std::max(0, region.top); y < std::min(kH, region.bottom); ++y)
            for (int x = std::max(0, region.left); x < std::min(kW, region.right); ++x) {
                if (Distance(At(with, x, y), At(without, x, y)) <= 40) continue;
                ++d.n;
                sx += x;
                sy += y;
                d.box.left = std::min(d.box.left, x);
                d.box.top = std::min(d.box.top, y);
                d.box.right = std::max(d.box.right, x + 1);
                d.box.bottom = std::max(d.box.bottom, y + 1);
            }
        if (d.n > 0) d.centre = TPoint(int(sx / d.n), int(sy / d.n));
        return d;
    }

    // The relative luminance of an sRGB colour (0xRRGGBB), and the contrast
    // of two colours as the accessibility guidelines reckon it.
    static double Luminance(uint32_t c) {
        auto linear = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(Channel(c, 16)) + 0.7152 * linear(Channel(c, 8)) +
               0.0722 * linear(Channel(c, 0));
    }
    static double Contrast(uint32_t a, uint32_t b) {
        const double la = Luminance(a), lb = Luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    }
    // A tooltip as drawn: its box's colour (the most common one inside its
    // quad) and its text's (the pixels farthest from the box in luminance,
    // the glyphs' cores), and how many of them there are.
    struct Box {
        uint32_t box = 0, text = 0;
        int textPixels = 0;
    };
    static Box ReadBox(const std::vector<uint32_t>& px, const zvlib::ToolTip& tip) {
        const int l = int(tip.quad[0].x), t = int(tip.quad[0].y), r = int(tip.quad[2].x),
                  b = int(tip.quad[2].y);
        std::vector<uint32_t> inside;
        for (int y = std::max(t + 1, 0); y < std::min(b - 1, kH); ++y)
            for (int x = std::max(l + 1, 0); x < std::min(r - 1, kW); ++x) inside.push_back(At(px, x, y));
        Box box;
        if (inside.empty()) return box;
        std::vector<uint32_t> sorted = inside;
        std::sort(sorted.begin(), sorted.end(),
                  [](uint32_t a, uint32_t c) { return Luminance(a) < Luminance(c); });
        // The box covers most of its quad: its colour is the median's.
        box.box = sorted[sorted.size() / 2];
        const double lb = Luminance(box.box);
        std::vector<uint32_t> far = inside;
        std::sort(far.begin(), far.end(), [&](uint32_t a, uint32_t c) {
            return std::abs(Luminance(a) - lb) > std::abs(Luminance(c) - lb);
        });
        box.text = far.front();
        for (uint32_t p : inside)
            if (Contrast(p, box.box) >= 3.0) ++box.textPixels;
        // The text's colour: the core of its glyphs, a few pixels in.
        if (far.size() > 8) box.text = far[4];
        return box;
    }
    // The scene shown by the location's script, in play, what it says on
    // arrival heard out.
    void ShowScene(QLNGameplay* gp, const char* scene) {
        auto conversation = gp->GetConversationController();
        auto settled = [&] {
            return gp->GetStateWord() == zvlib::Gameplay::kPlay &&
                   conversation->GetState() == zvlib::ConversationController::kIdle;
        };
        if (!gp->GetCurrentScene() || gp->GetCurrentScene()->GetName() != str(scene)) {
            gp->GetLocationScript()->DoLuaString(("ShowScene('" + std::string(scene) + "')").c_str());
            ASSERT_TRUE(RunUntil(
                [&] {
                    return gp->GetCurrentScene() && gp->GetCurrentScene()->GetName() == str(scene) &&
                           settled();
                },
                3000))
                << gp->GetStateWord() << NewLog();
        }
        for (int i = 0; i < 60; ++i) Frame();
        ASSERT_TRUE(RunUntil(settled, 3000));
    }
    // Both halves of the spire found in the cavern: the spire whole in the
    // strip.
    void TakeTheSpire(QLNGameplay* gp) {
        zvlib::GameplayInventory* spire = gp->FindInventory("amberspire");
        ASSERT_NE(spire, nullptr);
        if (spire->GetPartsCounted() == 2) return;
        ShowScene(gp, "crystalcavern");
        ClickAt(260, 570);
        ASSERT_TRUE(RunUntil([&] { return spire->GetPartsCounted() == 1; }, 200));
        ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() == zvlib::Gameplay::kPlay; }, 200));
        ClickAt(620, 610);
        ASSERT_TRUE(RunUntil([&] { return spire->GetPartsCounted() == 2; }, 200));
        ShowScene(gp, "crystalcavern");
    }
    // A point on the first thing in the strip.
    static std::optional<TPoint> StripSlot(QLNGameplay* gp) {
        for (int y = 660; y < 760; y += 4)
            for (int x = 230; x < 760; x += 4)
                if (gp->GetHud()->GetInventoryAt(TVec2(float(x), float(y)))) return TPoint(x + 8, y + 8);
        return std::nullopt;
    }
    // Frames until the tooltip is fully shown.
    bool AwaitShown(const zvlib::ToolTip* tip) {
        return tip && RunUntil([&] { return tip->state == zvlib::ToolTip::kVisible; }, 200);
    }

    // The game's cursor drawn now: its name, "(none)" when the game draws
    // none.
    static std::string Cursor() {
        zvlib::Settings* settings = zvlib::Settings::Instance();
        zvlib::CursorOverlayController* c = settings ? settings->GetCursorOverlay() : nullptr;
        if (!c || !c->active || !c->GetCurrent()) return "(none)";
        return c->GetCurrent()->GetName().CStr();
    }
    // The cursor's picture is on the screen at the pointer: every opaque
    // pixel of the picture, its hot spot on p, as drawn.
    ::testing::AssertionResult DrawnAt(const char* picture, TPoint hot, TPoint p) {
        const Picture cursor = DecodeAsset(picture);
        const std::vector<uint32_t> px = Screen();
        int checked = 0, wrong = 0;
        for (int y = 0; y < int(cursor.height); ++y)
            for (int x = 0; x < int(cursor.width); ++x) {
                const uint32_t c = cursor.At(x, y);
                if (Channel(c, 24) < 255) continue;
                const int sx = p.x - hot.x + x, sy = p.y - hot.y + y;
                if (sx < 0 || sy < 0 || sx >= kW || sy >= kH) continue;
                ++checked;
                wrong += Distance(At(px, sx, sy), c) > 24;
            }
        if (checked > 40 && wrong <= checked / 20) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << picture << " at " << p.x << "," << p.y << ": " << wrong
                                             << " of " << checked << " pixels differ";
    }
};

TEST_F(PlayPointerGl, EveryHudButtonTakesAPressAtTheMiddleOfItsPicture) {
    data->record.magicsOwned = 0x1F;  // every gem in its socket
    QLNGameplay* gp = OpenInPlay();
    ASSERT_NE(gp, nullptr);
    auto* hud = dynamic_cast<QLNGameplayHud*>(gp->GetHud());
    ASSERT_TRUE(hud && hud->GetHintMeter());
    const TPoint away(512, 120);
    MoveTo(away.x, away.y);

    // The hint vial is the HUD's own picture: without it, the HUD's band.
    GameplayHint* meter = hud->GetHintMeter();
    ASSERT_TRUE(meter->IsCharged());
    ASSERT_EQ(gp->GetStateWord(), zvlib::Gameplay::kPlay);
    Frame();
    const std::vector<uint32_t> with = Screen();
    const std::shared_ptr<TTexture> vial = meter->GetSprite().GetTexture();
    meter->GetSprite().SetTexture(nullptr);
    const std::vector<uint32_t> without = Screen();
    meter->GetSprite().SetTexture(vial);
    Shot(with, "hud_vial");
    const Drawn drawn = Difference(with, without, TRect(0, 560, 112, kH));
    ASSERT_GT(drawn.n, 1500);
    // Its middle, and its upper left and lower right parts, each take a
    // click as the vial's.
    const int w = drawn.box.right - drawn.box.left, h = drawn.box.bottom - drawn.box.top;
    for (const TPoint p : {drawn.centre, TPoint(drawn.box.left + w / 4, drawn.box.top + h / 4),
                           TPoint(drawn.box.left + 3 * w / 4, drawn.box.top + 3 * h / 4)}) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        hud->hintClicked = false;
        ClickAt(p.x, p.y);
        EXPECT_TRUE(hud->hintClicked);
        MoveTo(away.x, away.y, 2);
    }
    // Beside the vial the band takes the click: the vial does not.
    hud->hintClicked = false;
    ClickAt(drawn.box.right + 12, drawn.box.bottom - 4);
    EXPECT_FALSE(hud->hintClicked);

    // The buttons, the conversation log's last: its press opens the log
    // over the scene.
    std::vector<std::pair<std::string, zvlib::KTButton*>> buttons;
    for (int i = 0; i < 5; ++i) buttons.emplace_back("gem " + std::to_string(i), hud->GetMagicButton(i));
    buttons.emplace_back("journal", hud->GetJournalButton());
    buttons.emplace_back("strip left", hud->GetArrowButton(0));
    buttons.emplace_back("strip right", hud->GetArrowButton(1));
    buttons.emplace_back("conversation log",
                         dynamic_cast<zvlib::KTButton*>(gp->FindChild("conversationlog", -1)));
    for (const auto& [name, button] : buttons) {
        SCOPED_TRACE(name);
        ASSERT_NE(button, nullptr);
        button->Enable(true, false);
        Frame();
        const std::vector<uint32_t> shown = Screen();
        button->hidden = true;
        const std::vector<uint32_t> hidden = Screen();
        button->hidden = false;
        TRect region = button->ScreenRect();
        region = TRect(region.left - 40, region.top - 40, region.right + 40, region.bottom + 40);
        const Drawn picture = Difference(shown, hidden, region);
        ASSERT_GT(picture.n, 100) << "nothing of it drawn near " << region.left << "," << region.top;
        // A press at the middle of the picture is the button's, and the
        // release away from it leaves it as it was.
        button->Enable(true, false);
        Send(kEventMouseMove, picture.centre.x, picture.centre.y);
        Send(kEventMouseDown, picture.centre.x, picture.centre.y);
        EXPECT_TRUE(button->IsPressed())
            << "pressed at " << picture.centre.x << "," << picture.centre.y << ", its window "
            << button->ScreenRect().left << "," << button->ScreenRect().top;
        Send(kEventMouseMove, away.x, away.y);
        Send(kEventMouseUp, away.x, away.y);
        Frame();
    }
}

// The tooltips of the areas, of the strip and of the HUD: a dark box with
// the light text of the description's font, the text readable on it.
TEST_F(PlayPointerGl, TooltipsAreDarkBoxesWithTheirTextReadableOnThem) {
    QLNGameplay* gp = OpenInPlay();
    ASSERT_NE(gp, nullptr);
    zvlib::ToolTip* basic = gp->GetBasicToolTip();
    ASSERT_NE(basic, nullptr);
    auto check = [&](const char* what, const zvlib::ToolTip* tip) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(AwaitShown(tip)) << "no tooltip shown";
        EXPECT_FALSE(tip->currentText.IsEmpty());
        const std::vector<uint32_t> px = Screen();
        Shot(px, what);
        const Box box = ReadBox(px, *tip);
        // Dark under the cream ink of the description's font.
        EXPECT_LT(Luminance(box.box), 0.1) << std::hex << box.box;
        EXPECT_GE(Contrast(box.text, box.box), 4.5) << std::hex << box.text << " on " << box.box;
        EXPECT_GT(box.textPixels, 40);
    };
    // Over the cave's mouth, its name.
    MoveTo(685, 370, 2);
    check("area tooltip", basic);
    // Over the vial, the hint's word.
    MoveTo(70, 700, 2);
    check("hint tooltip", gp->GetHintToolTip());
    // The spire found in the cavern: over the strip, its name.
    TakeTheSpire(gp);
    const std::optional<TPoint> slot = StripSlot(gp);
    ASSERT_TRUE(slot);
    MoveTo(slot->x, slot->y, 2);
    check("strip tooltip", basic);
}

// The items half hidden in a scene are found, not pointed out: the pointer
// stays the plain arrow over one, and a click there takes it.
TEST_F(PlayPointerGl, AHiddenItemLeavesThePlainArrowAndAClickTakesIt) {
    QLNGameplay* gp = OpenInPlay();
    ASSERT_NE(gp, nullptr);
    gp->GetLocationScript()->DoLuaString("ShowScene('crystalcavern')");
    auto conversation = gp->GetConversationController();
    ASSERT_TRUE(RunUntil(
        [&] {
            return gp->GetCurrentScene() && gp->GetCurrentScene()->GetName() == str("crystalcavern") &&
                   gp->GetStateWord() == zvlib::Gameplay::kPlay &&
                   conversation->GetState() == zvlib::ConversationController::kIdle;
        },
        3000))
        << gp->GetStateWord() << NewLog();
    // The spirit's call, which the cavern starts a moment after it shows,
    // heard out.
    for (int i = 0; i < 60; ++i) Frame();
    ASSERT_TRUE(RunUntil(
        [&] {
            return gp->GetStateWord() == zvlib::Gameplay::kPlay &&
                   conversation->GetState() == zvlib::ConversationController::kIdle;
        },
        3000));
    zvlib::GameplayScene* scene = gp->GetCurrentScene();
    zvlib::GameplayItem* half = scene->FindItem("amberspire_1");
    ASSERT_NE(half, nullptr);
    zvlib::GameplayInventory* spire = gp->FindInventory("amberspire");
    ASSERT_NE(spire, nullptr);
    MoveTo(260, 560, 10);
    EXPECT_EQ(Cursor(), "default") << "over the amber half";
    EXPECT_TRUE(DrawnAt("images/cursors/default.png", TPoint(3, 3), TPoint(260, 560)));
    ClickAt(260, 560);
    EXPECT_TRUE(RunUntil([&] { return bool(spire->GetPartsFound()[0]); }, 300)) << "the half was not taken";
}

// The cavern's second half lies on the way back to the grotto. The pointer
// passing over the half gives it away by nothing: on the half's pixels the
// way shows its hand, its name and its light as it does beside the half.
// A press there still takes the half, not the way.
TEST_F(PlayPointerGl, AnItemLyingOnAWayIsNotTracedByTheWaysHover) {
    QLNGameplay* gp = OpenInPlay();
    ASSERT_NE(gp, nullptr);
    ShowScene(gp, "crystalcavern");
    zvlib::GameplayScene* scene = gp->GetCurrentScene();
    zvlib::GameplayItem* half = scene->FindItem("amberspire_2");
    zvlib::GameplayArea* way = scene->FindArea("cavernexit");
    ASSERT_TRUE(half && way);
    // A point of the half on the way, and one of the way beside the half.
    std::optional<TPoint> onHalf, besideHalf;
    long sx = 0, sy = 0, n = 0;
    for (int y = 0; y < kH; y += 2)
        for (int x = 0; x < kW; x += 2) {
            const TVec2 p{float(x), float(y)};
            if (!way->HitTest(p) || gp->GetHud()->HitTest(p)) continue;
            if (half->HitTest(TDrawSpec(), p)) {
                sx += x, sy += y, ++n;
            } else if (!besideHalf) {
                besideHalf = TPoint(x, y);
            }
        }
    ASSERT_GT(n, 20) << "the half does not lie on the way";
    ASSERT_TRUE(besideHalf);
    onHalf = TPoint(int(sx / n), int(sy / n));
    ASSERT_TRUE(half->HitTest(TDrawSpec(), TVec2(float(onHalf->x), float(onHalf->y))));
    zvlib::ToolTip* basic = gp->GetBasicToolTip();
    ASSERT_NE(basic, nullptr);

    MoveTo(besideHalf->x, besideHalf->y, 2);
    ASSERT_TRUE(AwaitShown(basic));
    EXPECT_EQ(std::string(basic->currentText.CStr()), "Back to the grotto");
    EXPECT_EQ(Cursor(), "pointer") << "over the way";
    EXPECT_TRUE(way->HasFlag(zvlib::GameplayEntity::kHighlighted));

    MoveTo(onHalf->x, onHalf->y, 60);
    EXPECT_EQ(Cursor(), "pointer") << "over the half on the way";
    EXPECT_TRUE(DrawnAt("images/cursors/pointer.png", TPoint(12, 2), *onHalf));
    EXPECT_EQ(basic->state, zvlib::ToolTip::kVisible);
    EXPECT_EQ(std::string(basic->currentText.CStr()), "Back to the grotto");
    EXPECT_TRUE(way->HasFlag(zvlib::GameplayEntity::kHighlighted)) << "the way dark over the half";

    zvlib::GameplayInventory* spire = gp->FindInventory("amberspire");
    ASSERT_NE(spire, nullptr);
    ClickAt(onHalf->x, onHalf->y);
    EXPECT_TRUE(RunUntil([&] { return bool(spire->GetPartsFound()[1]); }, 300)) << "the half was not taken";
    EXPECT_EQ(std::string(gp->GetCurrentScene()->GetName().CStr()), "crystalcavern");
}

// An area lights under the pointer; a press on it opens a box, which
// changes no light: the area stays lit under the box. Once the box's OK has
// closed it with the pointer away, the area is dark. The boxes: the empty
// plinth's own (its event's), and the "Not yet" box that a way pressed
// while the earth is still uncharged brings (the play screen's own, opened
// by the press itself).
TEST_F(PlayPointerGl, ABoxOpenedOverAnAreaLeavesItsLightAndPlayPutsItOut) {
    struct Case {
        const char* what;
        const char* area;
        bool earthUncharged;
        const char* box;  // the conversation the box shows
    };
    const Case cases[] = {
        {"the empty plinth's box", "plinth", false, "loc01_plinth_empty"},
        {"a way before the magic is charged", "chamberexit", true, "play_chargeyourmagic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        data->record.magicsOwned = c.earthUncharged ? 1u : 0u;
        QLNGameplay* gp = OpenInPlay();
        ASSERT_NE(gp, nullptr);
        auto* hud = dynamic_cast<QLNGameplayHud*>(gp->GetHud());
        ASSERT_NE(hud, nullptr);
        ASSERT_EQ(hud->IsStarPulsing(), c.earthUncharged);
        ShowScene(gp, "crystalpuzzle");
        zvlib::GameplayScene* scene = gp->GetCurrentScene();
        zvlib::GameplayArea* area = scene->FindArea(c.area);
        ASSERT_NE(area, nullptr);
        auto conversation = gp->GetConversationController();
        // The area's pixels clear of the HUD; the pointer rests on the top
        // one nearest their middle, so that its tooltip, which opens above
        // and left of it, stays off the area below.
        std::vector<TPoint> pixels;
        long sx = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const TVec2 p{float(x), float(y)};
                if (!area->HitTest(p) || hud->HitTest(p)) continue;
                pixels.emplace_back(x, y);
                sx += x;
            }
        ASSERT_FALSE(pixels.empty());
        const int middle = int(sx / long(pixels.size()));
        TPoint on = pixels.front();
        for (const TPoint& p : pixels)
            if (std::abs(p.x - middle) <= 8 && (std::abs(on.x - middle) > 8 || p.y < on.y)) on = p;
        on.y += 8;
        ASSERT_TRUE(area->HitTest(TVec2(float(on.x), float(on.y))));
        const TPoint away(900, 120);
        MoveTo(away.x, away.y, 40);
        ASSERT_FALSE(area->HasFlag(zvlib::GameplayEntity::kHighlighted));
        const std::vector<uint32_t> dark = Screen();
        MoveTo(on.x, on.y);
        ASSERT_TRUE(RunUntil([&] { return area->GetTransform()->GetAlpha() > 0.9f; }, 200));
        const std::vector<uint32_t> lit = Screen();
        // The area's light: its pixels that the light changes, below the
        // pointer's tip, the pointer's picture left out.
        std::vector<TPoint> light;
        for (const TPoint& p : pixels)
            if (p.y > on.y && (std::abs(p.x - on.x) > 40 || p.y > on.y + 48) &&
                Distance(At(lit, p.x, p.y), At(dark, p.x, p.y)) > 60)
                light.push_back(p);
        ASSERT_GT(light.size(), 300u) << "the area does not light";
        // Of the light's pixels that no box covers, those lit now.
        struct Count {
            size_t lit = 0, seen = 0;
        };
        auto stillLit = [&] {
            const std::vector<uint32_t> now = Screen();
            TRect covered(0, 0, 0, 0);
            if (conversation->GetState() == zvlib::ConversationController::kInfoBox)
                covered = conversation->GetBox().GetScreenRect();
            Count n;
            for (const TPoint& p : light) {
                if (p.x >= covered.left - 8 && p.x < covered.right + 8 && p.y >= covered.top - 8 &&
                    p.y < covered.bottom + 8)
                    continue;
                ++n.seen;
                n.lit += Distance(At(now, p.x, p.y), At(dark, p.x, p.y)) > 60 ? 1 : 0;
            }
            return n;
        };

        ClickAt(on.x, on.y);
        ASSERT_TRUE(RunUntil(
            [&] {
                return conversation->GetState() == zvlib::ConversationController::kInfoBox &&
                       conversation->GetBox().GetState() == 2;
            },
            300));
        ASSERT_TRUE(conversation->GetBox().conversation);
        EXPECT_EQ(std::string(conversation->GetBox().conversation->GetName().CStr()), c.box);
        EXPECT_EQ(std::string(gp->GetCurrentScene()->GetName().CStr()), "crystalpuzzle");
        for (int i = 0; i < 30; ++i) Frame();
        const Count under = stillLit();
        ASSERT_GT(under.seen, light.size() / 4) << "the box covers the area";
        EXPECT_GT(under.lit, under.seen / 2) << "the area's light went out under its box";
        EXPECT_TRUE(area->HasFlag(zvlib::GameplayEntity::kHighlighted));
        // Its light pulses on under the box: up to full within a pulse.
        EXPECT_TRUE(RunUntil([&] { return area->GetTransform()->GetAlpha() > 0.9f; }, 50))
            << "the area's light faded out under its box";

        zvlib::KTButton* ok = dynamic_cast<zvlib::KTButton*>(gp->FindChild("pentagramdialogok", -1));
        ASSERT_NE(ok, nullptr);
        const TRect r = ok->ScreenRect();
        MoveTo((r.left + r.right) / 2, (r.top + r.bottom) / 2, 30);
        ClickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        MoveTo(away.x, away.y, 1);
        ASSERT_TRUE(
            RunUntil([&] { return conversation->GetState() == zvlib::ConversationController::kIdle; }, 300));
        for (int i = 0; i < 30; ++i) Frame();
        EXPECT_LT(stillLit().lit, light.size() / 20) << "the area lit after its box";
        EXPECT_FALSE(area->HasFlag(zvlib::GameplayEntity::kHighlighted));
        EXPECT_LT(area->GetTransform()->GetAlpha(), 0.1f);
        ASSERT_EQ(Exec("PopModal('location')"), "");
        for (int i = 0; i < 3; ++i) Frame();
    }
}

// A tooltip opens left of and above the pointer, as its description
// places it: wherever the pointer rests (by the screen's left edge too,
// where the box is held inside the screen), and with the spire or a magic
// held on the pointer, nothing drawn at the pointer (the pointer's picture
// and the held thing's) hides any of the box's text.
TEST_F(PlayPointerGl, ThePointerHidesNoTooltipsText) {
    data->record.magicsOwned = 1u;
    QLNGameplay* gp = OpenInPlay();
    ASSERT_NE(gp, nullptr);
    auto* hud = dynamic_cast<QLNGameplayHud*>(gp->GetHud());
    ASSERT_NE(hud, nullptr);
    hud->ChargeOwnedMagic();
    enum Held { kNothing, kSpire, kEarthMagic };
    struct Case {
        const char* what;
        const char* scene;
        Held held;
        TPoint at;
        const char* text;  // the tooltip's, when it names the place
    };
    const Case cases[] = {
        {"the cave's mouth", "greengrotto", kNothing, TPoint(685, 370), "Cave mouth"},
        {"the vial", "greengrotto", kNothing, TPoint(70, 700), nullptr},
        {"the vial's top", "greengrotto", kNothing, TPoint(60, 676), nullptr},
        {"the journal", "greengrotto", kNothing, TPoint(146, 706), nullptr},
        {"the earth magic held over the broken path", "rockyoutcropping", kEarthMagic, TPoint(526, 585),
         "Broken path"},
        {"the earth magic held over the broken path's end", "rockyoutcropping", kEarthMagic, TPoint(430, 520),
         "Broken path"},
        {"the spire held over the plinth", "crystalpuzzle", kSpire, TPoint(471, 540), "Stone plinth"},
        {"the spire held over the plinth's top", "crystalpuzzle", kSpire, TPoint(520, 470), "Stone plinth"},
    };
    zvlib::CursorOverlayController* overlay = zvlib::Settings::Instance()->GetCursorOverlay();
    ASSERT_NE(overlay, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // In the case's scene with the case's thing held: what else is held
        // let go of first.
        zvlib::GameplayInventory* want = c.held == kSpire        ? gp->FindInventory("amberspire")
                                         : c.held == kEarthMagic ? gp->FindInventory("magic_earth")
                                                                 : nullptr;
        ASSERT_EQ(want == nullptr, c.held == kNothing);
        if (gp->GetHeldInventory() != want && gp->GetHeldInventory()) {
            ClickAt(512, 100);
            ASSERT_TRUE(RunUntil([&] { return gp->GetHeldInventory() == nullptr; }, 100));
        }
        const bool take = gp->GetHeldInventory() != want;
        if (take && c.held == kSpire) TakeTheSpire(gp);
        ShowScene(gp, c.scene);
        if (take && c.held == kSpire) {
            const std::optional<TPoint> slot = StripSlot(gp);
            ASSERT_TRUE(slot);
            MoveTo(slot->x, slot->y);
            ClickAt(slot->x, slot->y);
        } else if (take && c.held == kEarthMagic) {
            const TRect r = hud->GetMagicButton(0)->ScreenRect();
            ClickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        }
        ASSERT_EQ(gp->GetHeldInventory(), want);
        MoveTo(512, 100, 30);
        MoveTo(c.at.x, c.at.y, 2);
        const zvlib::ToolTip* shown = nullptr;
        ASSERT_TRUE(RunUntil(
            [&] {
                for (const zvlib::ToolTip* tip : {gp->GetBasicToolTip(), gp->GetHintToolTip()})
                    if (tip && tip->state == zvlib::ToolTip::kVisible) shown = tip;
                return shown != nullptr;
            },
            200));
        if (c.text) {
            EXPECT_EQ(std::string(shown->currentText.CStr()), c.text);
        }
        const int l = int(shown->quad[0].x), t = int(shown->quad[0].y), r = int(shown->quad[2].x),
                  b = int(shown->quad[2].y);
        // The text stands inside the box's border.
        const TRect text(l + shown->borderWidth, t + shown->borderHeight, r - shown->borderWidth,
                         b - shown->borderHeight);
        // What is drawn at the pointer: the pixels that change when the
        // pointer and the held thing are left out. A magic's sparks move, so
        // a few frames are read.
        int covered = 0, drawn = 0;
        for (int sample = 0; sample < 6 && covered == 0; ++sample) {
            for (int i = 0; i < 3; ++i) Frame();
            ASSERT_EQ(shown->state, zvlib::ToolTip::kVisible);
            const std::vector<uint32_t> with = Screen();
            zvlib::GameplayInventory* held = gp->GetHeldInventory();
            gp->SetHeldInventory(nullptr);
            const bool active = overlay->active;
            overlay->active = false;
            const std::vector<uint32_t> without = Screen();
            overlay->active = active;
            gp->SetHeldInventory(held);
            if (sample == 0) Shot(with, c.what);
            drawn = std::max(
                drawn,
                Difference(with, without, TRect(c.at.x - 60, c.at.y - 60, c.at.x + 60, c.at.y + 60)).n);
            covered = Difference(with, without, text).n;
        }
        EXPECT_GT(drawn, 40) << "nothing drawn at the pointer";
        EXPECT_EQ(covered, 0) << "what is drawn at the pointer covers " << covered
                              << " pixels of the text of the box " << l << "," << t << "-" << r << "," << b
                              << " (" << shown->currentText.CStr() << ")";
        EXPECT_LE(b, c.at.y) << "the box stands above the pointer";
        EXPECT_GE(l, 0);
        EXPECT_GE(t, 0);
        EXPECT_LE(r, kW);
        EXPECT_LE(b, kH);
    }
}

// The game draws its own pointer, and it says what a click does: the arrow
// over bare scenery, the pointing hand over a way on, the journal and the
// vial (whose tooltip says what a press there does), the busy pointer while a found thing flies to the strip,
// the pointing hand over it in the strip and the closed hand once it is held.
TEST_F(PlayPointerGl, ThePointerSaysWhatAClickDoesOverTheSceneAndTheHud) {
    QLNGameplay* gp = OpenInPlay();
    ASSERT_NE(gp, nullptr);
    MoveTo(512, 100);
    EXPECT_EQ(Cursor(), "default");
    EXPECT_TRUE(DrawnAt("images/cursors/default.png", TPoint(3, 3), TPoint(512, 100)));
    MoveTo(685, 370);
    EXPECT_EQ(Cursor(), "pointer") << "over the cave's mouth";
    EXPECT_TRUE(DrawnAt("images/cursors/pointer.png", TPoint(12, 2), TPoint(685, 370)));
    MoveTo(70, 700);
    EXPECT_EQ(Cursor(), "pointer") << "over the vial, nothing in the strip to find";
    MoveTo(146, 706);
    EXPECT_EQ(Cursor(), "pointer") << "over the journal";
    MoveTo(70, 624);
    EXPECT_EQ(Cursor(), "pointer") << "over the log's button";
    MoveTo(512, 100);
    EXPECT_EQ(Cursor(), "default");

    // Into the cavern; a half of the spire found flies to the strip.
    ClickAt(685, 370);
    ASSERT_TRUE(RunUntil(
        [&] {
            return gp->GetCurrentScene() && gp->GetCurrentScene()->GetName() == str("crystalcavern") &&
                   gp->GetStateWord() == zvlib::Gameplay::kPlay;
        },
        3000));
    auto conversation = gp->GetConversationController();
    for (int i = 0; i < 30; ++i) Frame();
    ASSERT_TRUE(
        RunUntil([&] { return conversation->GetState() == zvlib::ConversationController::kIdle; }, 3000));
    ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() == zvlib::Gameplay::kPlay; }, 100));
    zvlib::GameplayInventory* spire = gp->FindInventory("amberspire");
    ASSERT_NE(spire, nullptr);
    ClickAt(260, 570);
    EXPECT_EQ(Cursor(), "busy") << "while the half flies";
    ASSERT_TRUE(RunUntil([&] { return spire->GetPartsCounted() == 1; }, 200));
    ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() == zvlib::Gameplay::kPlay; }, 200));
    MoveTo(70, 700);
    EXPECT_EQ(Cursor(), "pointer") << "over the vial, the other half to find";
    ClickAt(620, 610);
    ASSERT_TRUE(RunUntil([&] { return spire->GetPartsCounted() == 2; }, 200));
    ASSERT_TRUE(RunUntil(
        [&] {
            return gp->GetStateWord() == zvlib::Gameplay::kPlay &&
                   conversation->GetState() == zvlib::ConversationController::kIdle;
        },
        3000));
    for (int i = 0; i < 60; ++i) Frame();
    const std::optional<TPoint> slot = StripSlot(gp);
    ASSERT_TRUE(slot);
    MoveTo(512, 100);
    ASSERT_EQ(Cursor(), "default");
    MoveTo(slot->x, slot->y);
    EXPECT_EQ(Cursor(), "pointer") << "over the spire in the strip";
    ClickAt(slot->x, slot->y);
    MoveTo(500, 300);
    ASSERT_EQ(gp->GetHeldInventory(), spire);
    EXPECT_EQ(Cursor(), "pickup") << "with the spire held";
    EXPECT_TRUE(DrawnAt("images/cursors/handclosed.png", TPoint(16, 16), TPoint(500, 300)));
}

// The game's pointer is drawn only while the window has the focus and the
// pointer is in it: a copy of the game behind another shows none of its own.
TEST_F(PlayPointerGl, NoPointerIsDrawnWithoutTheFocusOrOutsideTheWindow) {
    QLNGameplay* gp = OpenInPlay();
    ASSERT_NE(gp, nullptr);
    MoveTo(512, 100);
    ASSERT_TRUE(DrawnAt("images/cursors/default.png", TPoint(3, 3), TPoint(512, 100)));
    zvlib::Settings* settings = zvlib::Settings::Instance();
    settings->OnFocusChanged(false);
    EXPECT_FALSE(DrawnAt("images/cursors/default.png", TPoint(3, 3), TPoint(512, 100)))
        << "without the focus";
    settings->OnFocusChanged(true);
    MoveTo(512, 100);
    settings->cursorInWindow = true;  // as the game's event callback keeps it
    EXPECT_TRUE(DrawnAt("images/cursors/default.png", TPoint(3, 3), TPoint(512, 100)));
    Send(kEventMouseLeave, 512, 100);
    settings->OnPointerLeft();
    EXPECT_FALSE(DrawnAt("images/cursors/default.png", TPoint(3, 3), TPoint(512, 100))) << "the pointer gone";
}

// A magic taken from its gem is held with the closed hand.
TEST_F(PlayPointerGl, AMagicTakenFromItsGemIsHeldWithTheClosedHand) {
    data->record.magicsOwned = 1u;
    QLNGameplay* gp = OpenInPlay();
    ASSERT_NE(gp, nullptr);
    auto* hud = dynamic_cast<QLNGameplayHud*>(gp->GetHud());
    ASSERT_NE(hud, nullptr);
    hud->ChargeOwnedMagic();
    zvlib::KTButton* earth = hud->GetMagicButton(0);
    ASSERT_TRUE(earth);
    ASSERT_TRUE(RunUntil([&] { return !earth->IsDisabled(); }, 100)) << "the earth's gem never usable";
    const TRect r = earth->ScreenRect();
    const TPoint gem((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    MoveTo(gem.x, gem.y);
    EXPECT_EQ(Cursor(), "pointer") << "over the charged gem";
    ClickAt(gem.x, gem.y);
    MoveTo(500, 300);
    ASSERT_NE(gp->GetHeldInventory(), nullptr);
    EXPECT_EQ(std::string(gp->GetHeldInventory()->GetName().CStr()), "magic_earth");
    EXPECT_EQ(Cursor(), "pickup");
    EXPECT_TRUE(DrawnAt("images/cursors/handclosed.png", TPoint(16, 16), TPoint(500, 300)));
}

// The journal's map names the places under the pointer: the name shows
// with the pointing hand.
TEST_F(PlayPointerGl, TheJournalsMapNamesAPlaceWithTheHand) {
    QLNGameplay* gp = OpenInPlay();
    ASSERT_NE(gp, nullptr);
    gp->OpenJournal(1, 5);
    ASSERT_TRUE(RunUntil([&] {
        return gp->GetStateWord() == 10 && gp->GetJournal()->GetMapTab() &&
               gp->GetJournal()->GetMapTab()->visible &&
               gp->GetJournal()->GetMode() == GameplayJournal::kOpen;
    }));
    // The seal of the place being played, and a place not reached yet.
    struct Case {
        const char* what;
        TPoint at;
    };
    for (const Case& c :
         {Case{"the place played", TPoint(272, 461)}, Case{"a place ahead", TPoint(388, 423)}}) {
        SCOPED_TRACE(c.what);
        str header;
        ASSERT_TRUE(gp->GetJournal()->GetMapTab()->GetLocationHeaderAt(c.at, header));
        MoveTo(c.at.x, c.at.y);
        EXPECT_EQ(Cursor(), "pointer");
        EXPECT_TRUE(DrawnAt("images/cursors/pointer.png", TPoint(12, 2), c.at));
        ASSERT_TRUE(gp->GetHintToolTip());
        EXPECT_FALSE(gp->GetHintToolTip()->currentText.IsEmpty()) << "the place's name";
    }
}

// In the journal: the pointing hand over a tile that turns and over the
// journal's buttons, the busy pointer while the tiles move, the arrow
// elsewhere.
TEST_F(PlayPointerGl, TheJournalsPointerShowsWhatTurnsAndWhenTheBoardIsBusy) {
    data->record.magicsOwned = 1u;
    QLNGameplay* gp = OpenInPlay();
    ASSERT_NE(gp, nullptr);
    // The journal opened on the magic tab, as the pulsing star opens it for
    // the uncharged earth: its tiles come in.
    gp->OpenJournal(3, 0);
    ASSERT_TRUE(RunUntil([&] {
        return gp->GetStateWord() == 10 && gp->GetJournal()->GetMagicTab() &&
               gp->GetJournal()->GetMagicTab()->visible;
    }));
    JournalMagicTab* tab = gp->GetJournal()->GetMagicTab();
    MoveTo(20, 20, 1);
    ASSERT_TRUE(RunUntil([&] { return tab->state == JournalMagicTab::kBusy; }, 400));
    Frame();
    EXPECT_EQ(Cursor(), "busy") << "while the tiles come in";
    ASSERT_TRUE(
        RunUntil([&] { return tab->state == JournalMagicTab::kIdle && !tab->pentagramAnimating; }, 3000));
    MoveTo(20, 20);
    EXPECT_EQ(Cursor(), "default") << "outside the journal";
    // A tile that turns.
    std::optional<TPoint> tile;
    for (const auto& t : tab->Board().Tiles()) {
        if (t->flag) continue;
        const TVec2 p = tab->CellScreenPoint(MagicCell{t->column, t->row});
        tile = TPoint(int(p.x), int(p.y));
        break;
    }
    ASSERT_TRUE(tile);
    drawEachFrame = true;
    MoveTo(tile->x, tile->y);
    EXPECT_EQ(Cursor(), "pointer") << "over a tile";
    ClickAt(tile->x, tile->y);
    ASSERT_EQ(tab->state, JournalMagicTab::kBusy);
    EXPECT_EQ(Cursor(), "busy") << "while it turns";
    ASSERT_TRUE(RunUntil([&] { return tab->state == JournalMagicTab::kIdle; }, 200));
    Frame();
    EXPECT_EQ(Cursor(), "pointer") << "over the tile, turned";
    // The journal's close button.
    zvlib::KTButton* close = dynamic_cast<zvlib::KTButton*>(gp->FindChild("closebutton", -1));
    ASSERT_NE(close, nullptr);
    const TRect r = close->ScreenRect();
    MoveTo((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    EXPECT_EQ(Cursor(), "pointer") << "over the close button";
}

// The pointer rests where the journal's close button comes in: pressed while
// the journal still flies in, nothing closes it; once the button shows it
// answers the pointer, which turns to the pointing hand without a move of
// the mouse (the button has one picture), and a press there closes the
// journal.
TEST_F(PlayPointerGl, TheJournalsCloseButtonComingInUnderTheRestingPointerShowsTheHand) {
    QLNGameplay* gp = OpenInPlay();
    ASSERT_NE(gp, nullptr);
    auto* close = dynamic_cast<zvlib::KTButton*>(gp->FindChild("closebutton", -1));
    ASSERT_NE(close, nullptr);
    const TRect r = close->ScreenRect();
    const TPoint rest((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    drawEachFrame = true;
    MoveTo(rest.x, rest.y);
    gp->OpenJournal(2, 5);
    ASSERT_TRUE(RunUntil([&] { return gp->GetJournal()->GetMode() == GameplayJournal::kAnimating; }, 100));
    ASSERT_FALSE(close->IsShownInTree());
    Send(kEventMouseDown, rest.x, rest.y);
    Frame();
    Send(kEventMouseUp, rest.x, rest.y);
    ASSERT_TRUE(RunUntil([&] { return gp->GetJournal()->GetMode() == GameplayJournal::kOpen; }, 200));
    EXPECT_EQ(gp->GetStateWord(), 10) << "the press in its flight closed the journal";

    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_TRUE(close->IsRolledOver()) << "the close button does not answer the pointer";
    EXPECT_EQ(Cursor(), "pointer");
    EXPECT_TRUE(DrawnAt("images/cursors/pointer.png", TPoint(12, 2), rest));
    for (int i = 0; i < 100; ++i) Frame();
    EXPECT_TRUE(close->IsRolledOver()) << "the close button does not answer the pointer";
    EXPECT_EQ(Cursor(), "pointer");

    Send(kEventMouseDown, rest.x, rest.y);
    Frame();
    Send(kEventMouseUp, rest.x, rest.y);
    EXPECT_TRUE(RunUntil([&] { return gp->GetStateWord() != 10; }, 200)) << "the press was not taken";
}

// While the elder's welcome floats over the grotto the scene still answers
// the pointer: the cave's name over its mouth, and nothing over his words.
TEST_F(PlayPointerGl, WhileALineFloatsThePointerStillReadsTheSceneAndNothingCoversTheLine) {
    EXPECT_EQ(Exec("PushModal('location'); MakeDialog { LocationPlayWindow(1) }"), "");
    TModalWindow* top = manager->GetTopModal();
    QLNGameplay* gp = top ? WindowCast<QLNGameplay>(top->FindChild("gp", -1)) : nullptr;
    ASSERT_TRUE(gp && gp->IsInitialised()) << NewLog();
    ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() == zvlib::Gameplay::kPlay; }, 400));
    auto conversation = gp->GetConversationController();
    ASSERT_TRUE(conversation);
    ASSERT_TRUE(
        RunUntil([&] { return conversation->GetState() == zvlib::ConversationController::kFloating; }, 200));
    zvlib::ToolTip* basic = gp->GetBasicToolTip();
    zvlib::ToolTip* hint = gp->GetHintToolTip();
    ASSERT_TRUE(basic && hint);
    MoveTo(685, 370, 2);
    ASSERT_TRUE(AwaitShown(basic));
    EXPECT_EQ(std::string(basic->currentText.CStr()), "Cave mouth");
    EXPECT_EQ(Cursor(), "pointer");
    // Over the line itself (it floats at the middle of the screen, above
    // the HUD): no box at all.
    MoveTo(512, 500, 30);
    ASSERT_EQ(conversation->GetState(), zvlib::ConversationController::kFloating);
    EXPECT_EQ(basic->state, zvlib::ToolTip::kHidden);
    EXPECT_EQ(hint->state, zvlib::ToolTip::kHidden) << hint->currentText.CStr();
    EXPECT_EQ(Cursor(), "default");
}

// The first tutorial's pop-up stands over the grotto: its button takes the
// click, and the pointing hand says so, coming from the cave's mouth or
// from bare scenery.
TEST_F(PlayPointerGl, ATutorialsButtonShowsThePointingHand) {
    data->record.tutorialsShown = 0;
    EXPECT_EQ(Exec("PushModal('location'); MakeDialog { LocationPlayWindow(1) }"), "");
    TModalWindow* top = manager->GetTopModal();
    QLNGameplay* gp = top ? WindowCast<QLNGameplay>(top->FindChild("gp", -1)) : nullptr;
    ASSERT_TRUE(gp && gp->IsInitialised()) << NewLog();
    ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() == 3; }, 3000)) << gp->GetStateWord();
    zvlib::KTButton* gotIt = dynamic_cast<zvlib::KTButton*>(gp->FindChild("tutorialskip", -1));
    ASSERT_NE(gotIt, nullptr);
    ASSERT_TRUE(RunUntil([&] { return gotIt->IsShownInTree() && !gotIt->IsDisabled(); }, 400));
    for (int i = 0; i < 60; ++i) Frame();
    const TRect r = gotIt->ScreenRect();
    const TPoint button((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    for (const TPoint from : {TPoint(685, 370), TPoint(512, 100)}) {
        MoveTo(from.x, from.y);
        MoveTo(button.x, button.y);
        EXPECT_EQ(Cursor(), "pointer") << "coming from " << from.x << "," << from.y;
    }
}

// While a tutorial waits for its action every press is the tutorial's: the
// log's button, which would not open the log then, shows no pointing hand,
// and a press on it leaves the tutorial waiting and the log shut. Once the
// tutorials are skipped, the button answers again.
TEST_F(PlayPointerGl, UnderATutorialTheLogsButtonShowsNoHand) {
    data->record.tutorialsShown = 0;
    EXPECT_EQ(Exec("PushModal('location'); MakeDialog { LocationPlayWindow(1) }"), "");
    TModalWindow* top = manager->GetTopModal();
    QLNGameplay* gp = top ? WindowCast<QLNGameplay>(top->FindChild("gp", -1)) : nullptr;
    ASSERT_TRUE(gp && gp->IsInitialised()) << NewLog();
    ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() == 3; }, 3000)) << gp->GetStateWord();
    auto conversation = gp->GetConversationController();
    ASSERT_FALSE(conversation->GetLog().empty()) << "the welcome is in the log";
    for (int i = 0; i < 60; ++i) Frame();
    MoveTo(512, 100);
    MoveTo(70, 624);
    EXPECT_EQ(Cursor(), "default") << "over the log's button";
    ClickAt(70, 624);
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_EQ(gp->GetStateWord(), 3);
    EXPECT_TRUE(conversation->IsLogHidden());

    zvlib::KTButton* skip = dynamic_cast<zvlib::KTButton*>(gp->FindChild("tutorialskip", -1));
    ASSERT_NE(skip, nullptr);
    const TRect r = skip->ScreenRect();
    ClickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() == zvlib::Gameplay::kPlay; }, 400));
    MoveTo(512, 100);
    MoveTo(70, 624);
    EXPECT_EQ(Cursor(), "pointer") << "over the log's button, the tutorials skipped";
    ClickAt(70, 624);
    EXPECT_TRUE(
        RunUntil([&] { return conversation->GetState() == zvlib::ConversationController::kLogOpen; }, 200));
}

// The magic tab's first tutorial asks for a click on the start tile: the
// pointing hand over it.
TEST_F(PlayPointerGl, TheTabsTutorialShowsThePointingHandOverTheTileItAsksFor) {
    data->record.magicsOwned = 1u;
    data->record.tutorialsShown = ~(1u << 20);  // all but "tutorial_magicnocolor"
    QLNGameplay* gp = OpenInPlay();
    ASSERT_NE(gp, nullptr);
    gp->OpenJournal(3, 0);
    ASSERT_TRUE(RunUntil([&] {
        return gp->GetStateWord() == 10 && gp->GetJournal()->GetMagicTab() &&
               gp->GetJournal()->GetMagicTab()->visible;
    }));
    JournalMagicTab* tab = gp->GetJournal()->GetMagicTab();
    ASSERT_TRUE(RunUntil([&] { return tab->state == JournalMagicTab::kTutorial; }, 3000));
    for (int i = 0; i < 40; ++i) Frame();
    const TVec2 start = tab->CellScreenPoint(tab->Board().startCell);
    drawEachFrame = true;
    MoveTo(20, 20);
    EXPECT_EQ(Cursor(), "default");
    MoveTo(int(start.x), int(start.y));
    EXPECT_TRUE(tab->hot);
    EXPECT_EQ(Cursor(), "pointer") << "over the start tile";
}

}  // namespace
}  // namespace velmora::test
