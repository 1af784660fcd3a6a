#pragma once

// The second place brought to a pressable thing drawn at rest, and pressed
// as a hand presses on a machine too busy to draw more than a frame every
// quarter of a second to three seconds: each row names what is pressed
// first and second and what the frames drawn after must show.
//
// Played on the second place, which has the magic board (its earth left
// uncharged here), hot spots, items and the strip; more objects than the
// strip shows are added as an author adds them, and a few things an author
// could lay one over another (an item over a hot spot, a door that opens
// into a way in). The first place as shipped for the spire's half that
// lies over the cavern's way out.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "game/journal/GameplayJournal.h"
#include "game/journal/JournalMagicTab.h"
#include "game/puzzles/FireAltarScene.h"
#include "game/screens/QLNGameplayTutorialController.h"
#include "lib/adventure/GameplayHud.h"
#include "lib/widgets/CursorOverlay.h"
#include "lib/widgets/Settings.h"
#include "tests/game/play/Location02Walk.h"

namespace velmora::test::between_frames {

using namespace VO50;

enum class Target {
    kRune,               // the board's top rune, pressed twice (or three times)
    kRuneBesideNothing,  // the board's top rune, a cell above the board, the rune again
    kStartTile,          // the board's start tile under its tutorial, pressed twice
    kHotSpot,            // the fire altar's topaz socket, after its obsidian one (then its fire opal one)
    kItem,               // the water stone by the tarn, after the key's third piece
    kStripObject,        // a lantern in the strip, after the key's first piece
    kStripArrow,         // the strip's right arrow, after itself or after the key's first piece
    kAltarWand,          // a wand of the fire altar, pressed twice: each turn is waited for
    // What the second press was made on goes with the first answer, and
    // what takes its place there must not take the press:
    kItemOverArea,       // the key's first piece, lying over a hot spot, pressed twice
    kStripObjectUsedUp,  // a lantern held used on the stones, its empty slot pressed
    kDoorOpened,         // the tower's door, whose click opens the way in in its place, pressed twice
    kSpireHalf,          // the first place's second spire half, over the cavern's way out, pressed twice
};

struct Row {
    const char* name;
    Target target;
    // Frames drawn between the two presses; -1: the first press is another
    // target's (an item's, for the arrow).
    int framesBetween;
    // The second answer is drawn once the place's own steps have run, a
    // frame each (a click's event runs at the update after the click, a
    // wait ends at the update after its tween), and the two answers' own
    // times (turns, fades, flights) have passed.
    int steps;
    uint32_t ownMs;
    // Presses in all: with three, the third follows the second before a
    // frame is drawn.
    int presses = 2;
};

inline void PrintTo(const Row& r, std::ostream* os) {
    *os << r.name;
}

struct Pace {
    const char* name;
    std::vector<uint32_t> frames;  // ms, repeated
};

inline void PrintTo(const Pace& p, std::ostream* os) {
    *os << p.name;
}

class PressesBetweenFrames : public Location02Walk {
protected:
    PressesBetweenFrames(Row r, std::vector<uint32_t> f) : row(r), pace(std::move(f)) {}

    // More objects for the strip, whole from the start, as an author adds
    // them: a lantern has the air stone's picture.
    static constexpr const char* kLanterns =
        "for i = 1, 8 do local t = {} for k, v in pairs(gameplayinstructions.inventory[2]) do t[k] = v end "
        "t.name = 'lantern' .. i; t.partcount = nil; t.event = nil; t.homescene = nil; t.scenelayer = nil "
        "table.insert(gameplayinstructions.inventory, t) end";
    static constexpr int kNoColourTutorial = 20, kColourTutorial = 21;

    // The rows whose second press goes nowhere: what it was made on went.
    bool SecondGoesNowhere() const { return row.target >= Target::kItemOverArea; }
    int LocationNumber() const { return row.target == Target::kSpireHalf ? 1 : 2; }
    const char* FirstScene() const { return LocationNumber() == 1 ? "greengrotto" : "whisperingwood"; }
    // The place as its author would have made it for the row.
    std::string Change() const {
        if (LocationNumber() == 1) return "";
        std::string change = kLanterns;
        switch (row.target) {
            case Target::kItemOverArea:
                // The stones' picture laid under the key's first piece; a
                // click on it shows the key placed.
                change +=
                    " table.insert(gameplayinstructions.scenes.whisperingwood.areas, { name = 'keystones', "
                    "image = 'images/location02/areas/standingstones', x = 590, y = 440, xcenter = 0, "
                    "ycenter = 0, depth = 10, startactive = true, actualname = 'loc02_standingstones', "
                    "cursor = 'pointer', events = { default = 'stepped_on' } }) "
                    "gameplayinstructions.events.stepped_on = \"ActivateLayer('moonkeyplaced')\"";
                break;
            case Target::kStripObjectUsedUp:
                change +=
                    " for _, a in ipairs(gameplayinstructions.scenes.whisperingwood.areas) do "
                    "if a.name == 'standingstones' then a.events.lantern1 = 'lantern_used' end end "
                    "gameplayinstructions.events.lantern_used = \"ActivateLayer('moonkeyplaced')\"";
                break;
            case Target::kDoorOpened:
                change +=
                    " gameplayinstructions.events.door_locked = \"DeactivateArea('towerdoor') "
                    "ActivateArea('towerenter')\"";
                break;
            default:
                break;
        }
        return change;
    }

    bool OnTheBoard() const {
        return row.target == Target::kRune || row.target == Target::kRuneBesideNothing ||
               row.target == Target::kStartTile;
    }
    // The board's rows find the earth uncharged, so the star opens the
    // board; the start tile's row has not seen the board's tutorials.
    void PrepareRecord(PlayerDataRecord& record) override {
        Location02Walk::PrepareRecord(record);
        if (row.target == Target::kStartTile)
            record.tutorialsShown &= ~(TutorialBit(kNoColourTutorial) | TutorialBit(kColourTutorial));
    }
    void Opened() override {
        if (OnTheBoard()) {
            opened = true;
            return;
        }
        Location02Walk::Opened();
    }

    // One frame of the pace, drawn as the program's loop draws each one.
    void LongFrame() {
        FrameAt(now += pace[drawn++ % pace.size()]);
        world->manager.Update();
        ASSERT_TRUE(manager->Draw());
    }
    // A press and its release, as the player's hand makes them between two
    // frames.
    void PressAt(const Point& p) {
        PointerTo(p.x, p.y);
        Press(p.x, p.y);
        Release(p.x, p.y);
    }
    static std::string Cursor() {
        zvlib::Settings* settings = zvlib::Settings::Instance();
        zvlib::CursorOverlayController* c = settings ? settings->GetCursorOverlay() : nullptr;
        if (!c || !c->active || !c->GetCurrent()) return "(none)";
        return c->GetCurrent()->GetName().CStr();
    }
    void Run(const std::string& code) { gp->GetLocationScript()->DoLuaString(code.c_str()); }

    JournalMagicTab* Tab() const { return gp->GetJournal() ? gp->GetJournal()->GetMagicTab() : nullptr; }
    // The star opens the board; it stands once its tiles have all come
    // (under its tutorial, for the start tile's row).
    void OpenTheBoard() {
        ASSERT_TRUE(Hud()->HasUnchargedMagic());
        // As the gift of a magic asks it: the board opens on the earth's
        // page, which charges it, and says how it is played the first time.
        if (row.target == Target::kStartTile) Run("ShowJournalMagicPage('magic_earth')");
        ClickPoint(StarPoint());
        ASSERT_TRUE(Await("the journal open on the magic tab",
                          [&] { return gp->GetStateWord() == 10 && Tab() && Tab()->visible; }));
        const int rest =
            row.target == Target::kStartTile ? JournalMagicTab::kTutorial : JournalMagicTab::kIdle;
        ASSERT_TRUE(Await(
            "the board at rest",
            [&] { return Tab()->state == rest && !Tab()->pentagramAnimating && Tab()->pendingAppear == 0; },
            3000));
        if (rest == JournalMagicTab::kTutorial) {
            ASSERT_EQ(Tab()->Tutorials().GetCurrentName(), str("tutorial_magicnocolor"));
        }
    }
    // The quarter turns the tile is drawn turned by since the angle given.
    static int QuarterTurnsSince(const JournalMagicTile& tile, float from) {
        const float turns = (from - tile.GetTurn()) / 0.25f;
        return ((int(std::lround(turns)) % 4) + 4) % 4;
    }
    // Whether the tile is drawn part way through a turn.
    static bool DrawnTurning(const JournalMagicTile& tile, float from) {
        const float turns = std::fabs(from - tile.GetTurn()) / 0.25f;
        return std::fabs(turns - std::round(turns)) > 1e-3f;
    }

    // The eight lanterns in the strip, which then holds more than it
    // shows, scrolled back to its start.
    void FillTheStrip() {
        Run("for i = 1, 8 do ActivateInventory('lantern' .. i) end");
        zvlib::GameplayHud* hud = gp->GetHud();
        ASSERT_TRUE(Await("the lanterns in the strip", [&] {
            return hud->GetStrip().size() == 9 && gp->GetStateWord() == Gameplay::kPlay && !gp->IsHudBusy();
        }));
        const auto left = ButtonPoint("inventoryleft");
        ASSERT_TRUE(left);
        ASSERT_TRUE(Await("the strip scrolled back", [&] {
            if (hud->GetFirstVisible() > 0 && !gp->IsHudBusy()) ClickPoint(*left);
            return hud->GetFirstVisible() == 0 && !gp->IsHudBusy();
        }));
    }

    // The presses of a row and what shows their answers (c: a row's third).
    struct Presses {
        Point a, b, c;
        std::function<bool()> aAnswered, bAnswered, cAnswered;
        const std::function<bool()>& LastAnswered(int presses) const {
            return presses == 3 ? cAnswered : bAnswered;
        }
    };
    // The place brought to the row's targets, drawn at rest.
    void Stage(Presses& p) {
        switch (row.target) {
            case Target::kRune:
            case Target::kRuneBesideNothing:
            case Target::kStartTile: {
                ASSERT_NO_FATAL_FAILURE(OpenTheBoard());
                JournalMagicTab* tab = Tab();
                const MagicCell cell =
                    row.target == Target::kStartTile ? tab->Board().startCell : MagicCell{2, 0};
                tile = tab->TileAt(cell);
                ASSERT_NE(tile, nullptr);
                ASSERT_FALSE(tile->model->flag) << "a box tile takes no turn";
                const TVec2 c = tab->CellScreenPoint(cell);
                p.a = p.b = p.c = Point(int(c.x), int(c.y));
                const float before = tile->GetTurn();
                const int model = tile->model->rotation;
                const JournalTilePtr t = tile;
                // Turned n times, as drawn and in the board's rules, and at
                // rest; before the last press's answer, at least that far.
                auto turned = [this, t, before, model, last = row.presses](int n) -> std::function<bool()> {
                    if (n < last) return [t, before, n] { return QuarterTurnsSince(*t, before) >= n; };
                    return [this, t, before, model, n] {
                        return QuarterTurnsSince(*t, before) == n &&
                               ((t->model->rotation - model) % 4 + 4) % 4 == n && !DrawnTurning(*t, before) &&
                               Tab()->state == JournalMagicTab::kIdle;
                    };
                };
                p.aAnswered = turned(1);
                p.bAnswered = turned(2);
                p.cAnswered = turned(3);
                if (row.target == Target::kRuneBesideNothing) {
                    // A press one cell above the top row, on nothing, between
                    // the two: it turns nothing and holds nothing up.
                    const TVec2 above = tab->CellScreenPoint(MagicCell{2, -1});
                    p.b = Point(int(above.x), int(above.y));
                    p.bAnswered = p.aAnswered;
                    p.cAnswered = [this, t, before, model] {
                        return QuarterTurnsSince(*t, before) == 2 &&
                               ((t->model->rotation - model) % 4 + 4) % 4 == 2 && !DrawnTurning(*t, before) &&
                               Tab()->state == JournalMagicTab::kIdle;
                    };
                }
                break;
            }
            case Target::kHotSpot: {
                Run("ActivateArea('firealtarenter'); ActivateScene('firealtar'); ShowScene('keepertower')");
                ASSERT_TRUE(AwaitOn("keepertower"));
                ASSERT_NE(
                    EnterPuzzle<FireAltarScene>(AreaPointOr("firealtarenter", Point(200, 440)), "firealtar"),
                    nullptr);
                const auto a = AreaPoint("obsidianhole"), b = AreaPoint("topazhole");
                ASSERT_TRUE(a && b);
                p.a = *a;
                p.b = *b;
                // The socket set: its gem drawn in it.
                p.aAnswered = [this] { return Complete("obsidianhole") && LayerOn("gem_obsidian"); };
                p.bAnswered = [this] { return Complete("topazhole") && LayerOn("gem_topaz"); };
                if (const auto c = AreaPoint("fireopalhole")) p.c = *c;
                p.cAnswered = [this] { return Complete("fireopalhole") && LayerOn("gem_fireopal"); };
                break;
            }
            case Target::kAltarWand: {
                // The gems set, the altar takes the wands' turns; the play
                // screen waits for each turn, which a press begins at once.
                Run("ActivateArea('firealtarenter'); ActivateScene('firealtar'); ShowScene('keepertower')");
                ASSERT_TRUE(AwaitOn("keepertower"));
                auto* altar =
                    EnterPuzzle<FireAltarScene>(AreaPointOr("firealtarenter", Point(200, 440)), "firealtar");
                ASSERT_NE(altar, nullptr);
                for (const char* hole : {"obsidianhole", "topazhole", "fireopalhole"}) {
                    ASSERT_TRUE(ClickArea(hole));
                    ASSERT_TRUE(
                        Await(hole, [&] { return Complete(hole) && gp->GetStateWord() == Gameplay::kPlay; }));
                }
                ASSERT_TRUE(
                    Await("the altar ready", [&] { return altar->GetStage() == FireAltarScene::kReady; }));
                const auto wand = Middle([&](const TVec2& q) { return altar->FindWandAt(q) == 0; });
                ASSERT_TRUE(wand);
                p.a = p.b = *wand;
                const int from = altar->GetWandFrame(0);
                p.aAnswered = [altar, from] { return altar->GetWandFrame(0) != from; };
                // Two turns on, the altar and the place at rest.
                p.bAnswered = [this, altar, from] {
                    return altar->GetWandFrame(0) == from + 10 &&
                           altar->GetStage() == FireAltarScene::kReady &&
                           gp->GetStateWord() == Gameplay::kPlay;
                };
                break;
            }
            case Target::kItem: {
                ASSERT_NO_FATAL_FAILURE(GoTo("mirrortarn"));
                // The water stone lies by the tarn once the clouds have rained.
                Run("ActivateInventory('waterstone')");
                ASSERT_TRUE(AwaitOn("mirrortarn"));
                const auto a = ItemPoint("moonkey_3"), b = ItemPoint("waterstone_1");
                ASSERT_TRUE(a && b);
                p.a = *a;
                p.b = *b;
                p.aAnswered = [this] { return bool(Key()->GetPartsFound()[2]); };
                p.bAnswered = [this] {
                    zvlib::GameplayInventory* stone = gp->FindInventory("waterstone");
                    return stone && stone->GetPartsCounted() == 1;
                };
                break;
            }
            case Target::kStripObject: {
                Run("ActivateInventory('lantern1')");
                ASSERT_TRUE(Await("the lantern in the strip", [&] {
                    return gp->GetHud()->GetStrip().size() == 2 && gp->GetStateWord() == Gameplay::kPlay;
                }));
                const auto a = ItemPoint("moonkey_1"), b = StripPoint("lantern1");
                ASSERT_TRUE(a && b);
                p.a = *a;
                p.b = *b;
                p.aAnswered = [this] { return bool(Key()->GetPartsFound()[0]); };
                // Taken up: on the pointer, the hand that holds it drawn.
                p.bAnswered = [this] {
                    return gp->GetHeldInventory() && gp->GetHeldInventory()->GetName() == str("lantern1") &&
                           Cursor() == "pickup";
                };
                break;
            }
            case Target::kItemOverArea: {
                zvlib::GameplayItem* key = gp->GetCurrentScene()->FindItem("moonkey_1");
                zvlib::GameplayArea* stones = gp->GetCurrentScene()->FindArea("keystones");
                ASSERT_TRUE(key && stones);
                const auto at = Middle(
                    [&](const TVec2& q) { return key->HitTest(TDrawSpec(), q) && stones->HitTest(q); });
                ASSERT_TRUE(at) << "the key's piece does not lie over the stones";
                p.a = p.b = *at;
                p.aAnswered = [this] { return bool(Key()->GetPartsFound()[0]); };
                // The piece taken once, the stones under it never clicked.
                p.bAnswered = [this] {
                    return bool(Key()->GetPartsFound()[0]) && !LayerOn("moonkeyplaced") &&
                           gp->GetStateWord() == Gameplay::kPlay;
                };
                break;
            }
            case Target::kStripObjectUsedUp: {
                // The lantern used leaves its slot to the next.
                ASSERT_NO_FATAL_FAILURE(FillTheStrip());
                zvlib::GameplayHud* hud = gp->GetHud();
                const auto slot = StripPoint("lantern1"), stones = AreaPoint("standingstones");
                ASSERT_TRUE(slot && stones);
                ClickPoint(*slot);
                ASSERT_TRUE(Await("the lantern taken up", [&] {
                    return gp->GetHeldInventory() && gp->GetHeldInventory()->GetName() == str("lantern1");
                }));
                // The lantern used on the stones; then the slot it left.
                p.a = *stones;
                p.b = *slot;
                p.aAnswered = [this, hud] {
                    return !hud->ContainsInventory("lantern1") && LayerOn("moonkeyplaced");
                };
                // Nothing taken up in its place: the next lantern stays in
                // the strip.
                p.bAnswered = [this, hud] {
                    return !hud->ContainsInventory("lantern1") && LayerOn("moonkeyplaced") &&
                           !gp->GetHeldInventory() && hud->ContainsInventory("lantern2") &&
                           gp->GetStateWord() == Gameplay::kPlay;
                };
                break;
            }
            case Target::kDoorOpened: {
                zvlib::GameplayArea* door = gp->GetCurrentScene()->FindArea("towerdoor");
                zvlib::GameplayArea* way = gp->GetCurrentScene()->FindArea("towerenter");
                ASSERT_TRUE(door && way);
                const auto at = AreaPoint("towerdoor");
                ASSERT_TRUE(at);
                p.a = p.b = *at;
                p.aAnswered = [way] { return way->HasFlag(GameplayEntity::kActive); };
                // Open, and the player still before it.
                p.bAnswered = [this, way] {
                    return way->HasFlag(GameplayEntity::kActive) && InScene("whisperingwood") &&
                           gp->GetStateWord() == Gameplay::kPlay;
                };
                break;
            }
            case Target::kSpireHalf: {
                Run("ShowScene('crystalcavern')");
                ASSERT_TRUE(AwaitOn("crystalcavern"));
                zvlib::GameplayItem* half = gp->GetCurrentScene()->FindItem("amberspire_2");
                zvlib::GameplayArea* exit = gp->GetCurrentScene()->FindArea("cavernexit");
                ASSERT_TRUE(half && exit);
                // The cavern's first showing lays the halves out, and the
                // spirit's call has been heard.
                ASSERT_TRUE(Await("the halves laid out", [&] {
                    return half->HasFlag(GameplayEntity::kActive) && gp->GetStateWord() == Gameplay::kPlay &&
                           ConversationState() == ConversationController::kIdle;
                }));
                const auto at =
                    Middle([&](const TVec2& q) { return half->HitTest(TDrawSpec(), q) && exit->HitTest(q); });
                ASSERT_TRUE(at) << "the spire's half does not lie over the way out";
                p.a = p.b = *at;
                zvlib::GameplayInventory* spire = gp->FindInventory("amberspire");
                ASSERT_NE(spire, nullptr);
                p.aAnswered = [spire] { return bool(spire->GetPartsFound()[1]); };
                // The half taken, the player still in the cavern.
                p.bAnswered = [this, spire] {
                    return bool(spire->GetPartsFound()[1]) && InScene("crystalcavern") &&
                           gp->GetStateWord() == Gameplay::kPlay;
                };
                break;
            }
            case Target::kStripArrow: {
                // Scrolled back to its start, where the key's place shows.
                ASSERT_NO_FATAL_FAILURE(FillTheStrip());
                zvlib::GameplayHud* hud = gp->GetHud();
                const auto right = ButtonPoint("inventoryright");
                ASSERT_TRUE(right);
                ASSERT_GT(hud->GetStrip().size(), hud->GetLastVisible() + 2);
                p.a = p.b = *right;
                size_t steps = 2;
                p.aAnswered = [hud] { return hud->GetFirstVisible() >= 1; };
                if (row.framesBetween < 0) {
                    const auto key = ItemPoint("moonkey_1");
                    ASSERT_TRUE(key);
                    p.a = *key;
                    p.aAnswered = [this] { return bool(Key()->GetPartsFound()[0]); };
                    steps = 1;
                }
                // The strip moved on by the arrow's steps and at rest.
                p.bAnswered = [this, hud, steps] {
                    return hud->GetFirstVisible() == steps && !gp->IsHudBusy();
                };
                break;
            }
        }
    }

    const Row row;
    const std::vector<uint32_t> pace;
    size_t drawn = 0;  // frames of the pace drawn
    JournalTilePtr tile;
};

}  // namespace velmora::test::between_frames
