// Both places played by a player who wanders: between the steps that move
// the story on, seeded detours on whatever is drawn and can be clicked now,
// Escape (the front end's own pause), the journal looked through, a leave
// to the menu and back; after every step the player's checks (Explorer.h). The story's steps are goals
// (the first half of the spire found, the spire set, the earth charged...):
// each is taken from wherever the detours left the player, and a goal that
// never comes means the player is stuck there.
//
// A few seeds run here; scripts/soak-explorer.sh runs thousands
// (ZV_EXPLORER_SEEDS names them).

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game/journal/JournalMagicTab.h"
#include "game/magic/JournalMagicColor.h"
#include "game/play/MagicDialog.h"
#include "game/play/QLNGameplay.h"
#include "game/play/QLNGameplayHud.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayItem.h"
#include "tests/game/play/BoardSolver.h"
#include "tests/game/play/Explorer.h"
#include "tests/game/play/Location01Walk.h"
#include "tests/game/play/Location02Walk.h"

namespace velmora::test {
namespace {

using zvlib::GameplayEntity;

// The seeds CI plays in each place; the sanitizer build plays fewer.
#ifdef ZV_SANITIZE
const std::vector<uint32_t> kFirstPlaceSeeds = {1};
// One seed makes one test, so this build runs a single wandering player in each place. The lists
// are only the starting point: ExplorerSeeds takes them below and decides what is really played.
const std::vector<uint32_t> kSecondPlaceSeeds = {1};
#else
const std::vector<uint32_t> kFirstPlaceSeeds = {1, 2, 3};
const std::vector<uint32_t> kSecondPlaceSeeds = {2};
#endif

// A portal of a scene: the area clicked and the scene it leads to; "plaque"
// is a puzzle's way out (its plaque in the top left corner).
struct Portal {
    // Both are plain pointers to text, filled here from string literals, so a Portal can be copied
    // freely. Anything else put in them must outlive the Portal. Comparing them with == would
    // compare addresses, which is why the walk wraps them in std::string first.
    const char* area;
    const char* to;
};

// What the goal-driven walk shares between the places: the portals, the
// goals and their attempts, the magic board solved from its live state.
template <class Walk>
class GoalWalk : public Explorer<Walk> {
protected:
    using Point = VO50::TPoint;
    using Explorer<Walk>::gp;
    using Explorer<Walk>::data;

    // The front end's own answers to the play screen: Escape opens its
    // pause, and the magic tab asks its questions on the front end's scroll.
    void StartMainLoop() override {
        // The Lua loop has no end of its own, so it answers the play screen for as long as the
        // test keeps it going. An ASSERT that fails here leaves only this method; callers learn of
        // it through HasFatalFailure.
        ASSERT_EQ(this->Start("dofile('scripts/mainloop.lua') while true do AnswerPlayScreen() end"), 0);
    }

    // One step of the story. done only looks at the state and is asked several times per attempt,
    // so it must have no effect. act does the walking and may fail and be tried again; what it
    // returns goes into the report, while done alone decides whether the goal was reached. The
    // test bodies capture their locals by reference in both, so a Goal must not outlive the body
    // that made it.
    struct Goal {
        std::string name;
        std::function<bool()> done;
        std::function<::testing::AssertionResult()> act;
    };

    // The goals in order; each tried from wherever the player stands, with
    // detours before each attempt. A goal never reached fails the run.
    void PlayGoals(const std::vector<Goal>& goals, int detoursPerGoal) {
        // ZV_EXPLORER_DETOURS: at most that many detours before a goal.
        if (const char* most = std::getenv("ZV_EXPLORER_DETOURS")) detoursPerGoal = std::atoi(most);
        // The goals are taken strictly in order, and an act may rely on what the earlier goals
        // opened or gave. A goal that a detour has already met is passed over without calling its
        // act.
        for (const Goal& goal : goals) {
            std::string why, lastWhy;
            for (int attempt = 0; attempt < 5 && !goal.done(); ++attempt) {
                // The bound is one more than the most detours wanted: 5 for a most of 4. With
                // ZV_EXPLORER_DETOURS set to 0, or to text that atoi cannot read and turns into 0,
                // the bound is 1.
                this->Detours(this->Random(detoursPerGoal + 1));
                // A fatal failure inside a called method ends that method only, so it is asked for
                // after each call that may raise one. Without this the walk would go on over a
                // broken state and bury the first failure under later ones.
                if (::testing::Test::HasFatalFailure()) return;
                // Asked again here and once more after settling, because either may have met the
                // goal: a detour can pick up the very item, and settling closes boxes and follows
                // tutorials. An act run after that would look for something already gone.
                if (goal.done()) break;
                Settle();
                if (goal.done()) break;
                const ::testing::AssertionResult r = goal.act();
                // Each failed try is kept with its step number, so that the final report shows the
                // whole history. The number is stepNo + 1 because the Step for this try is only
                // taken below.
                if (!r)
                    why += std::string(why.empty() ? "" : "; ") + "step " + std::to_string(this->stepNo + 1) +
                           ": " + r.message();
                this->Step("walk: " + goal.name);
                if (::testing::Test::HasFatalFailure()) return;
                // The same failure twice running: the player is stuck there.
                if (!r && r.message() == lastWhy) break;
                // A try that succeeds clears the memory, so only two equal failures in a row end
                // the attempts early. Failures A, A stop after the second try; A, B, A go on until
                // the five attempts are used up.
                lastWhy = r ? "" : r.message();
            }
            // The state has the last word: a goal that came true although its act reported a
            // failure still counts, and one whose acts all succeeded without bringing it about
            // still fails.
            if (!goal.done()) {
                // FAIL returns from this method alone, so the test bodies check HasFatalFailure
                // after PlayGoals. The casts to int make the masks print as numbers whatever their
                // width; earth (1) and air (2) owned together read as 3.
                FAIL() << "the player is stuck: " << goal.name << " never came"
                       << (why.empty() ? "" : " (the tries: " + why + ")") << "; magics owned "
                       << int(data->record.magicsOwned) << ", charged " << int(this->Hud()->GetChargedMask())
                       << ", in hand "
                       << (gp->GetHeldInventory() ? gp->GetHeldInventory()->GetName().CStr() : "nothing")
                       << " " << this->Where() << "\nlog since the start: " << this->NewLog();
            }
        }
    }

    // --- settling: input taken, no box open, nothing held ---------------------
    bool TakesInput() const {
        // This has to hold before a click can count. It is a pure question, also asked inside
        // waits, and a play window that is gone simply means no.
        if (!gp || !this->Settled()) return false;
        const int s = gp->GetStateWord();
        const int c = this->ConversationState();
        // While a conversation floats or animates, the screen is not ready, whatever the state
        // word says.
        if (c == zvlib::ConversationController::kFloating || c == zvlib::ConversationController::kAnimating)
            return false;
        // In state 3 the tutorial controller decides: input is taken when there is one and it is
        // not busy. A tutorial at rest therefore counts as taking input, which is why Settle looks
        // for tutorials before it asks this.
        if (s == 3) {
            auto* t = gp->GetTutorialController();
            return t && !t->IsBusy();
        }
        // Every state other than 3 and kPlay refuses input.
        return s == zvlib::Gameplay::kPlay;
    }
    // Boxes closed, conversations read out, a tutorial followed; then the
    // screen takes input.
    void Settle() {
        // Each round removes one obstacle and then looks again from the start, since closing one
        // thing may bring up another. The way out is a round that finds nothing to do. After 40
        // rounds it returns without a failure of its own, and the caller's next click or wait has
        // to report what is wrong.
        for (int round = 0; round < 40; ++round) {
            this->CloseBoxes();
            if (::testing::Test::HasFatalFailure()) return;
            // This comes before the question whether input is taken: a tutorial at rest would
            // answer yes, and the walk would go on with the tutorial's step still undone.
            if (this->TutorialShown() || this->MagicTabTutorialShown()) {
                FollowTutorial();
                this->Frames(10);
                continue;
            }
            if (TakesInput() && !this->OverlayModal() && !this->JournalShown()) {
                // False means the hand is empty, or that no free point was found; either way there
                // is nothing more to do here. True only means that a click was made, so the next
                // round checks whether the hand is really empty.
                if (!PutAwayWhatIsInHand()) return;
                this->Frames(30);
                continue;
            }
            this->Frames(25);
        }
    }
    // Something in hand (a magic, a thing of the strip) is put away, as a
    // player does before going on: a click where nothing takes it.
    bool PutAwayWhatIsInHand() {
        // Returns whether a click was made, not whether it worked. With nothing held, or no scene
        // to click in, there is none to make.
        if (!gp->GetHeldInventory() || !gp->GetCurrentScene()) return false;
        // The screen is searched on a coarse grid, row by row from the top left: y runs 40, 77,
        // ... 484 and x runs 40, 93, ... 994, so 13 rows of 19 points. The first free point wins,
        // which keeps the choice the same for the same scene.
        for (int y = 40; y < 520; y += 37)
            for (int x = 40; x < 1000; x += 53) {
                const VO50::TVec2 p{float(x), float(y)};
                // A point is free when neither the HUD nor an active area nor an active item would
                // take the click. Otherwise putting a thing away could use it, walk through a
                // portal or pick something up. Inactive areas and items do not count.
                bool free = !(gp->GetHud() && gp->GetHud()->HitTest(p));
                for (zvlib::GameplayArea* a : gp->GetCurrentScene()->GetAreas())
                    free = free && !(a->HasFlag(zvlib::GameplayEntity::kActive) && a->HitTest(p));
                // Items are tested with a default draw spec, that is, with no extra placement
                // passed in from here.
                for (zvlib::GameplayItem* i : gp->GetCurrentScene()->GetItems())
                    free = free &&
                           !(i->HasFlag(zvlib::GameplayEntity::kActive) && i->HitTest(VO50::TDrawSpec(), p));
                if (!free) continue;
                this->ClickPoint(Point(x, y));
                this->Step("what was in hand put away at " + this->At(Point(x, y)));
                return true;
            }
        return false;
    }
    // The step a tutorial asks for (the places define them).
    virtual void FollowTutorial() {}

    // --- moving about --------------------------------------------------------
    ::testing::AssertionResult AwaitOn(const char* scene) {
        // Stricter than TakesInput alone: the named scene must be the current one and no info box
        // may be up. It only waits and does nothing to get there, so the caller must already have
        // set out.
        return this->Await(
            std::string("play on ") + scene,
            [&] { return this->InScene(scene) && TakesInput() && !this->InfoBoxShown(); }, 4000);
    }
    // Walked by the active portals, the shortest way.
    ::testing::AssertionResult GoTo(const char* scene) {
        // Each round settles, reads the scene afresh and plans again, so a tutorial or a box that
        // moved the player on the way does no harm. Arrival is noticed at the top of the following
        // round, so at most five hops can succeed; the longest ways in the tables here take three,
        // such as grimoire, keepertower, whisperingwood, mirrortarn.
        for (int hop = 0; hop < 6; ++hop) {
            Settle();
            const std::string here = this->SceneName();
            if (here == scene) return ::testing::AssertionSuccess();
            const std::optional<Portal> next = NextPortal(here, scene);
            if (!next) return ::testing::AssertionFailure() << "no way from " << here << " to " << scene;
            // The plaque is no area of the scene and cannot be found by name, so it is clicked at
            // its fixed place on the screen.
            if (std::string(next->area) == "plaque") {
                this->ClickPoint(Point(71, 61), 10);
            } else if (::testing::AssertionResult r = this->ClickArea(next->area); !r) {
                return r;
            }
            // The next round must not start while the old scene is still current, or it would plan
            // from there and click the same portal again.
            if (::testing::AssertionResult r = this->Await(
                    std::string("the scene ") + next->to,
                    [&] { return this->InScene(next->to) && this->Settled(); }, 1000);
                !r)
                return r;
        }
        return ::testing::AssertionFailure() << "too many hops to " << scene;
    }
    // A breadth-first search over the portals that are open now. It returns only the first portal
    // to take, as GoTo plans again after each hop. With from equal to to it finds nothing, because
    // the start is marked as seen; GoTo checks for arrival before it asks.
    std::optional<Portal> NextPortal(const std::string& from, const std::string& to) {
        // For each scene reached, the portal out of the starting scene that begins the way there.
        // From crystalpuzzle to rockyoutcropping, crystalcavern gets chamberexit, greengrotto
        // inherits it, and so does rockyoutcropping: chamberexit is the answer.
        std::map<std::string, Portal> first;
        std::deque<std::string> queue{from};
        std::map<std::string, bool> seen{{from, true}};
        while (!queue.empty()) {
            const std::string at = queue.front();
            queue.pop_front();
            for (const auto& [scene, portal] : Portals()) {
                if (scene != at) continue;
                // Portals that are not active yet are left out, so the way never leads through a
                // door the story has still to open. The plaque is exempt because it is not an area
                // and Active would say no to it.
                if (std::string(portal.area) != "plaque" && !Active(portal.area)) continue;
                // Asking with [] adds a missing scene as false, which is just what is wanted here.
                // Skipping seen scenes keeps the two-way portals from looping for ever.
                if (seen[portal.to]) continue;
                seen[portal.to] = true;
                // A neighbour of the start records its own portal; a scene further on takes over
                // the one of the scene it was reached from. That entry is there, since a scene is
                // queued only after its entry is written.
                first[portal.to] = at == from ? portal : first[at];
                if (portal.to == to) return first[portal.to];
                queue.push_back(portal.to);
            }
        }
        // Nothing open leads there, or the starting scene has no entry in the table.
        return std::nullopt;
    }
    // The scene a portal lies in, paired with the portal. It is a list and not a map because a
    // scene may have several portals. The order matters only between equally short ways, where the
    // earlier entry wins.
    virtual std::vector<std::pair<std::string, Portal>> Portals() const = 0;

    // FindArea hands back the name of the scene too, which is not needed here. An area that is not
    // found counts as not active. The area need not lie in the current scene's row of the portal
    // table: NextPortal asks about portals several scenes away.
    bool Active(const char* area) const {
        VO50::str scene;
        zvlib::GameplayArea* a = gp->FindArea(area, scene);
        return a && a->HasFlag(GameplayEntity::kActive);
    }
    // As with Active, an area that is not found reads as not complete, so a misspelt name shows up
    // as a goal that never comes.
    bool Complete(const char* area) const {
        VO50::str scene;
        zvlib::GameplayArea* a = gp->FindArea(area, scene);
        return a && a->HasFlag(GameplayEntity::kComplete);
    }
    // Parts count from 0 while the item names count from 1: part 0 of amberspire goes with the
    // item amberspire_1. The size is checked first, so a part beyond the list is simply not found.
    bool Found(const char* inventory, size_t part) const {
        zvlib::GameplayInventory* g = gp ? gp->FindInventory(inventory) : nullptr;
        return g && g->GetPartsFound().size() > part && g->GetPartsFound()[part];
    }
    // The hand's name is compared, so this works for magics such as magic_earth as well as for
    // things from the strip. Unlike Found, it needs a live play window.
    bool Holding(const char* name) const {
        return gp->GetHeldInventory() && gp->GetHeldInventory()->GetName() == VO50::str(name);
    }
    // The named thing from the strip in hand (something else held is put
    // back first, by a click on the strip).
    ::testing::AssertionResult TakeFromStrip(const char* name) {
        // Clicking a thing that is already in hand could put it back, so the strip is left alone
        // then.
        if (Holding(name)) return ::testing::AssertionSuccess();
        if (::testing::AssertionResult r = this->ClickStrip(name); !r) return r;
        return this->Await(
            std::string(name) + " in hand", [&] { return Holding(name); }, 200);
    }
    // A magic gem of the HUD pressed where it is drawn.
    ::testing::AssertionResult TakeMagic(const char* magic) {
        if (Holding(magic)) return ::testing::AssertionSuccess();
        this->Frames(100);
        zvlib::KTButton* gem = this->Button(magic);
        // Fails both when the HUD has no such button and when the press cannot be made, for
        // instance while the gem is not there to be pressed.
        if (!gem || !this->PressDrawn(gem, false)) return ::testing::AssertionFailure() << "no gem " << magic;
        return this->Await(
            std::string(magic) + " in hand", [&] { return Holding(magic); }, 100);
    }

    // --- the magic board, solved from its live state ---------------------------
    JournalMagicTab* Tab() const { return gp->GetJournal() ? gp->GetJournal()->GetMagicTab() : nullptr; }
    ::testing::AssertionResult ChargeOnTheBoard() {
        // Opens the tab if need be, waits for the board, gets past its tutorial, then makes one
        // solver click at a time until the puzzle is solved, and last waits for the journal to
        // close. It can be called again on a half-solved board, because nothing is remembered
        // between calls.
        JournalMagicTab* tab = Tab();
        if (!tab) return ::testing::AssertionFailure() << "no magic tab";
        // The star is clicked only if the tab is not already up, as it may be after an earlier try
        // or a detour.
        if (!this->JournalShown() || !tab->visible) {
            this->ClickPoint(this->StarPoint());
            if (!this->Await(
                    "the journal on the magic tab", [&] { return this->JournalShown() && tab->visible; },
                    300))
                return ::testing::AssertionFailure() << "the star did not open the magic tab";
        }
        // An already solved board counts as at rest, or a call that comes during its closing scene
        // would wait in vain for the idle state.
        if (!this->Await(
                "the board at rest",
                [&] {
                    return tab->state == JournalMagicTab::kIdle || tab->state == JournalMagicTab::kTutorial ||
                           tab->puzzleSolved;
                },
                3000))
            return ::testing::AssertionFailure() << "the board never came to rest";
        // The tutorial holds the board until its start cell is clicked. The cell is asked from the
        // board, so the click follows wherever this board begins.
        if (tab->state == JournalMagicTab::kTutorial) {
            const VO50::TVec2 start = tab->CellScreenPoint(tab->Board().startCell);
            this->Frames(40);
            this->ClickPoint(Point(int(start.x), int(start.y)));
        }
        // One round is one click on a cell. The 256 rounds only stop an endless run when solver
        // and board disagree; the normal ways out are the solved board or a solver with nothing
        // left to click.
        for (int guard = 0; guard < 256 && !tab->puzzleSolved && tab->state != JournalMagicTab::kSolved;
             ++guard) {
            // The solver reads the live tiles, so it must not look while they still turn or
            // appear, or its answer would fit a board that is about to change.
            if (!this->Await(
                    "the board at rest",
                    [&] { return (!tab->IsBusy() && !tab->pentagramAnimating) || tab->puzzleSolved; },
                    3000)) {
                // Adds up the rotating marks, so that the message tells tiles stuck in turning
                // from tiles stuck in appearing.
                int turning = 0;
                for (const auto& tile : tab->Tiles()) turning += tile->rotating;
                return ::testing::AssertionFailure()
                       << "the board stayed busy (state " << tab->state << ", tiles growing in "
                       << tab->pendingAppear << ", turning " << turning << ")";
            }
            // The wait also ends when the puzzle gets solved, and the journal may have closed
            // meanwhile. Another click would then land on the scene behind.
            if (tab->puzzleSolved || !this->JournalShown()) break;
            const std::optional<BoardSolver::Click> click = BoardSolver::NextClick(*tab);
            // No click left is not judged here: if the board is really done, the journal closes
            // and the wait at the end succeeds, otherwise that wait reports the failure.
            if (!click) break;
            // The colour has to be chosen before the cell is clicked. With kAnyColour the present
            // colour will do, and the button is left alone.
            if (click->colour != BoardSolver::kAnyColour) {
                const std::optional<Point> button = Walk::ColourPoint(*tab, click->colour);
                if (!button) return ::testing::AssertionFailure() << "no button for colour " << click->colour;
                this->ClickPoint(*button, 1);
            }
            const VO50::TVec2 p = tab->CellScreenPoint(MagicCell{click->cell.first, click->cell.second});
            this->ClickPoint(Point(int(p.x), int(p.y)), 1);
        }
        // The journal closing is the sign that the board was finished. Whether the magic is now
        // charged is for the goal's done to say.
        return this->Await(
            "the journal closed after the board", [&] { return !this->JournalShown(); }, 6000);
    }
    // The active areas of the scene under the point, by name.
    std::string AreasAt(Point p) const {
        // Serves only the failure text, to show which areas compete for a click. Empty when no
        // active area lies there or no scene is current.
        std::string out;
        if (zvlib::GameplayScene* scene = gp->GetCurrentScene())
            for (zvlib::GameplayArea* a : scene->GetAreas())
                if (a->HasFlag(GameplayEntity::kActive) && a->HitTest(VO50::TVec2(float(p.x), float(p.y))))
                    out += std::string(out.empty() ? "" : ", ") + a->GetName().CStr();
        return out;
    }
    // The dialog that gives a magic, taken (the box check presses its OK).
    ::testing::AssertionResult TakeGift(unsigned bit) {
        // bit is the magic's place in magicsOwned. Owning it already ends the wait as well, since
        // a detour or settling may have pressed the dialog's OK before this was called; the rest
        // then passes straight through.
        if (!this->Await(
                "the magic dialog",
                [&] { return this->MagicDialogShown() || (data->record.magicsOwned & bit); }, 1500))
            return ::testing::AssertionFailure() << "no magic dialog came";
        this->CloseBoxes();
        return this->Await(
            "the magic owned", [&] { return (data->record.magicsOwned & bit) != 0; }, 4000);
    }
};

// --- the first place -----------------------------------------------------------

class FirstPlaceExplorerGlTest : public GoalWalk<Location01Walk>,
                                 public ::testing::WithParamInterface<uint32_t> {
protected:
    void Reopen() override { ASSERT_NE(OpenFirstLocation(), nullptr) << Where(); }
    std::vector<std::pair<std::string, Portal>> Portals() const override {
        // A line of scenes: rockyoutcropping, greengrotto, crystalcavern, crystalpuzzle. The
        // puzzle is left by an ordinary area here, chamberexit, whereas the scene of the same name
        // in the second place is left by its plaque.
        return {{"greengrotto", {"cavernenter", "crystalcavern"}},
                {"greengrotto", {"outcroppingpath", "rockyoutcropping"}},
                {"crystalcavern", {"cavernexit", "greengrotto"}},
                {"crystalcavern", {"innerchamber", "crystalpuzzle"}},
                {"crystalpuzzle", {"chamberexit", "crystalcavern"}},
                {"rockyoutcropping", {"outcroppingexit", "greengrotto"}}};
    }
    // The step each tutorial asks for, as the designer's walk takes it.
    void FollowTutorial() override {
        // The magic tab's tutorial is shown on the board, not on the scroll, so it is dealt with
        // first and has no name to look up below.
        if (MagicTabTutorialShown()) {
            JournalMagicTab* tab = Tab();
            const VO50::TVec2 start = tab->CellScreenPoint(tab->Board().startCell);
            ClickPoint(Point(int(start.x), int(start.y)));
            return;
        }
        // As the designer's walk does: the scroll read once it has unrolled.
        auto* scroll = gp->GetTutorialController();
        // No scroll at all counts as at rest, so the wait ends at once then.
        Await(
            "the scroll at rest", [&] { return !scroll || !scroll->IsBusy(); }, 200);
        const std::string name = TutorialName();
        if (name == "tutorial_portal") {
            // The results of these clicks are not looked at. If one misses, the tutorial is still
            // shown and Settle comes back here in its next round.
            ClickArea("cavernenter");
        } else if (name == "tutorial_openjournal") {
            if (zvlib::KTButton* book = Button("book")) PressDrawn(book, false);
            Await(
                "the journal open", [&] { return JournalShown(); }, 200);
        } else if (name == "tutorial_item") {
            ClickItem("amberspire_1");
        } else if (name == "tutorial_hint") {
            // The meter fills with time, so this is the long wait of the tutorials; a hint asked
            // for earlier would not be given.
            Await(
                "the hint meter charged", [&] { return Hud()->GetHintMeter()->IsCharged(); }, 4000);
            if (const auto hint = HintPoint()) ClickPoint(*hint);
        } else if (name == "tutorial_hintselect") {
            ClickStrip("amberspire");
        } else if (name == "tutorial_itemtwo") {
            // The second half is clicked only after the trail has arrived, so the hint has run its
            // course before the item disappears.
            Await("the hint's trail landed", [&] { return !gp->IsHintTrailFlying(); });
            ClickItem("amberspire_2");
        } else if (name == "tutorial_inventory") {
            ClickStrip("amberspire");
        } else if (name == "tutorial_solve") {
            ClickArea("plinth");
        } else if (name == "tutorial_chargemagic") {
            ClickPoint(StarPoint());
        } else if (name == "tutorial_pickupmagic") {
            if (zvlib::KTButton* gem = Button("magic_earth")) PressDrawn(gem, false);
        } else if (name == "tutorial_usemagic") {
            ClickArea("brokenpath");
        }
        // Also taken for a name that matches none of the steps above, so the player's checks run
        // and the record shows which tutorial came.
        Step("walk: followed " + name);
    }
};

// The story as goals, each depending on those before: the two halves make the spire, the spire on
// the plinth brings the earth magic, and the charged magic mends the path that ends the place.
TEST_P(FirstPlaceExplorerGlTest, ANewPlayerWhoWandersStillFinishesTheFirstPlace) {
    BeginExploring(GetParam());
    ASSERT_NE(OpenFirstLocation(), nullptr);
    Step("the place opened");
    using R = ::testing::AssertionResult;
    const std::vector<Goal> goals = {
        {"the first half of the spire found", [&] { return Found("amberspire", 0); },
         [&]() -> R {
             // Each act walks there by itself, because the detours may have left the player in any
             // scene. A failed part is returned at once, so the report names the part that went
             // wrong.
             if (R r = GoTo("crystalcavern"); !r) return r;
             if (R r = ClickItem("amberspire_1"); !r) return r;
             return Await(
                 "the first half", [&] { return Found("amberspire", 0); }, 150);
         }},
        {"the second half of the spire found", [&] { return Found("amberspire", 1); },
         [&]() -> R {
             if (R r = GoTo("crystalcavern"); !r) return r;
             if (R r = ClickItem("amberspire_2"); !r) return r;
             return Await(
                 "the second half", [&] { return Found("amberspire", 1); }, 150);
         }},
        {"the spire set on the plinth", [&] { return Complete("plinth"); },
         [&]() -> R {
             // TakeFromStrip comes after the walk, since GoTo settles at each hop and settling
             // puts away whatever is in hand.
             if (R r = GoTo("crystalpuzzle"); !r) return r;
             if (R r = TakeFromStrip("amberspire"); !r) return r;
             if (R r = ClickArea("plinth"); !r) return r;
             return Await(
                 "the plinth complete", [&] { return Complete("plinth"); }, 300);
         }},
        {"the earth magic owned", [&] { return (data->record.magicsOwned & 1u) != 0; },
         [&]() -> R { return TakeGift(1u); }},
        {"the earth magic charged", [&] { return (Hud()->GetChargedMask() & 1u) != 0; },
         [&]() -> R { return ChargeOnTheBoard(); }},
        {"the broken path mended", [&] { return Complete("brokenpath"); },
         [&]() -> R {
             if (R r = GoTo("rockyoutcropping"); !r) return r;
             if (R r = TakeMagic("magic_earth"); !r) return r;
             // The hand takes its time from the gem to the path, and a
             // scroll that comes with the magic in hand has unrolled
             // before the click (while it unrolls it takes none).
             Frames(15);
             if (R r = Await(
                     "the screen takes input", [&] { return TakesInput(); }, 200);
                 !r)
                 return r;
             // The player's checks see the scroll that came.
             Step("the earth magic in hand");
             // Read before the click: once the click has led elsewhere, the scene and its areas
             // are no longer those that were clicked.
             const std::optional<Point> at = AreaPoint("brokenpath");
             const std::string under = at ? AreasAt(*at) : "";
             if (R r = ClickArea("brokenpath"); !r) return r;
             // Ends on either outcome, the path mended or the scene left, because a portal lying
             // under the same point may take the click. The check below turns the second one into
             // a message that names the areas in competition.
             Within(1000, [&] { return Complete("brokenpath") || !InScene("rockyoutcropping"); });
             if (!InScene("rockyoutcropping"))
                 return ::testing::AssertionFailure()
                        << "the earth cast on the broken path at " << (at ? At(*at) : "?") << " led to "
                        << SceneName() << " (the areas there: " << under << "), holding "
                        << (gp->GetHeldInventory() ? gp->GetHeldInventory()->GetName().CStr() : "nothing");
             return Await(
                 "the path mended", [&] { return Complete("brokenpath"); }, 300);
         }},
        {"the place finished",
         // Left while its last lines showed, the place is done as well.
         [&] { return gp->IsLocationFinished() || data->record.currentLocation >= 1u; },
         [&]() -> R {
             // The ending plays by itself, so there is nothing to click, only to wait for.
             return Await(
                 "the place finished", [&] { return gp->IsLocationFinished(); }, 1000);
         }},
    };
    PlayGoals(goals, 4);
    // PlayGoals ends at its first stuck goal by returning here, and waiting for the record would
    // then only add a second failure.
    if (HasFatalFailure()) return;
    // The place's end recorded once its last lines are read out.
    EXPECT_TRUE(Await(
        "the next place recorded", [&] { return data->record.currentLocation == 1u; }, 500))
        << Where();
}

// The seed is part of the test's name, so a failing run can be picked by a filter. GoogleTest
// wants these names unique, so a seed must not be listed twice.
INSTANTIATE_TEST_SUITE_P(Seeds, FirstPlaceExplorerGlTest,
                         ::testing::ValuesIn(ExplorerSeeds(kFirstPlaceSeeds)),
                         [](const auto& info) { return "seed" + std::to_string(info.param); });

// --- the second place ----------------------------------------------------------

class SecondPlaceExplorerGlTest : public GoalWalk<Location02Walk>,
                                  public ::testing::WithParamInterface<uint32_t> {
protected:
    void Reopen() override { ASSERT_NE(OpenSecondLocation(), nullptr) << Where(); }
    std::vector<std::pair<std::string, Portal>> Portals() const override {
        // whisperingwood joins the three other scenes of the place. The puzzles are listed with
        // their way out only, so GoTo can leave a puzzle but never plans a way into one;
        // PlayPuzzle and the goals click those entrances themselves.
        return {{"whisperingwood", {"ridgepath", "windridge"}},
                {"whisperingwood", {"shorepath", "mirrortarn"}},
                {"whisperingwood", {"towerenter", "keepertower"}},
                {"windridge", {"ridgeexit", "whisperingwood"}},
                {"mirrortarn", {"tarnexit", "whisperingwood"}},
                {"keepertower", {"towerexit", "whisperingwood"}},
                {"horns", {"plaque", "windridge"}},
                {"cloudgathering", {"plaque", "windridge"}},
                {"crystalpuzzle", {"plaque", "mirrortarn"}},
                {"firealtar", {"plaque", "keepertower"}},
                {"planetary", {"plaque", "keepertower"}},
                {"grimoire", {"plaque", "keepertower"}},
                {"healingritual", {"plaque", "mirrortarn"}},
                {"wayofmagic", {"plaque", "keepertower"}}};
    }
    using R = ::testing::AssertionResult;
    // Into a puzzle by its portal, played by its solver from its live
    // state; out by its plaque unless it leads out by itself.
    template <class Scene, class Solve>
    R PlayPuzzle(const char* from, const char* portal, Point fallback, const char* puzzle, Solve solve) {
        // A detour or an earlier try may have left the player inside the puzzle. It is then played
        // on from where it stands, with no walk out and in again.
        if (!InScene(puzzle)) {
            if (R r = GoTo(from); !r) return r;
            ClickPoint(AreaPointOr(portal, fallback));
            // Asks for kPlay itself, not TakesInput, so that a tutorial at rest does not pass for
            // a puzzle ready to be played.
            if (R r = Await(
                    std::string("the puzzle ") + puzzle,
                    [&] { return InScene(puzzle) && gp->GetStateWord() == zvlib::Gameplay::kPlay; }, 1000);
                !r)
                return r;
            Frames(30);
        }
        // The solver needs the puzzle's own class to read its live state. The cast gives null for
        // any other scene, and that becomes a failure with a message instead of a crash.
        auto* scene = dynamic_cast<Scene*>(gp->GetCurrentScene());
        if (!scene) return ::testing::AssertionFailure() << "not in " << puzzle;
        return solve(*scene);
    }
    R CastOnArea(const char* scene, const char* magic, const char* area) {
        // The walk has to come first: GoTo settles on its way, and a magic already in hand would
        // be put away again.
        if (R r = GoTo(scene); !r) return r;
        return CastOn(magic, area);
    }
    std::string Puzzle() const { return SceneName(); }
};

TEST_P(SecondPlaceExplorerGlTest, APlayerWhoWandersStillFinishesTheSecondPlace) {
    BeginExploring(GetParam());
    // The player is made at the second place without having played the
    // first, whose lines would have started the conversation log.
    allowedLog.push_back("Conversation log user:conversations_Ann.log cannot be read");
    ASSERT_NE(OpenSecondLocation(), nullptr);
    Step("the place opened");
    // One bit for each magic, the same in the owned and the charged mask; earth is 1 and has no
    // name here. With earth and air owned the mask is 3, so 3 & 2 is true for air and 3 & 4 is
    // false for water.
    const unsigned kAir = 2u, kWater = 4u, kFire = 8u, kAether = 16u;
    auto owned = [&](unsigned bit) { return (data->record.magicsOwned & bit) != 0; };
    auto charged = [&](unsigned bit) { return (Hud()->GetChargedMask() & bit) != 0; };
    auto solved = [&](const char* puzzle, const std::function<bool()>& done,
                      const std::function<R()>& play) -> R {
        // Playing and being solved are told apart: a solver that reports success must still be
        // followed by done within the wait, otherwise the try fails.
        if (R r = play(); !r) return r;
        if (R r = Await(std::string(puzzle) + " solved", done, 3000); !r) return r;
        // Out by the plaque, where the puzzle does not lead out itself.
        Frames(300);
        if (std::string(SceneName()) == puzzle) ClickPoint(Point(71, 61), 10);
        return ::testing::AssertionSuccess();
    };
    // Several done tests accept a later sign too. The stair of cloud counts as raised when
    // skyenter is active or when tarnfilled is already on, so a goal still reads as met after the
    // story has moved past it and closed its entrance.
    const std::vector<Goal> goals = {
        {"the crescent found", [&] { return Found("moonkey", 0); },
         [&]() -> R {
             if (R r = GoTo("whisperingwood"); !r) return r;
             if (R r = ClickItem("moonkey_1"); !r) return r;
             return Await(
                 "the crescent", [&] { return Found("moonkey", 0); }, 150);
         }},
        {"the shaft found", [&] { return Found("moonkey", 1); },
         [&]() -> R {
             if (R r = GoTo("windridge"); !r) return r;
             if (R r = ClickItem("moonkey_2"); !r) return r;
             return Await(
                 "the shaft", [&] { return Found("moonkey", 1); }, 150);
         }},
        {"the horns played", [&] { return LayerOn("hornsawake"); },
         [&]() -> R {
             return solved(
                 "fivehorns", [&] { return LayerOn("hornsawake"); },
                 [&]() -> R {
                     return PlayPuzzle<FiveHornsScene>("windridge", "hornaltar", Point(720, 495), "horns",
                                                       [&](FiveHornsScene& s) -> R {
                                                           if (R r = WakeTheHorns(s); !r) return r;
                                                           return SolveFiveHorns(hand, s);
                                                       });
                 });
         }},
        {"the air stone taken", [&] { return owned(kAir); },
         [&]() -> R {
             // The stone may already have been picked, by a detour or an earlier try, with its
             // dialog still up. Walking off to click the stone would then fail, so only the dialog
             // is answered. The other stones are taken the same way.
             if (!MagicDialogShown()) {
                 if (R r = GoTo("windridge"); !r) return r;
                 if (R r = ClickItem("airstone_1"); !r) return r;
             }
             return TakeGift(kAir);
         }},
        {"the air charged", [&] { return charged(kAir); }, [&]() -> R { return ChargeOnTheBoard(); }},
        {"the stair of cloud raised", [&] { return Active("skyenter") || LayerOn("tarnfilled"); },
         [&]() -> R { return CastOnArea("windridge", "magic_air", "cloudaltar"); }},
        {"the clouds gathered", [&] { return LayerOn("tarnfilled"); },
         [&]() -> R {
             return solved(
                 "cloudgathering", [&] { return LayerOn("tarnfilled"); },
                 [&]() -> R {
                     return PlayPuzzle<CloudGatheringScene>(
                         "windridge", "skyenter", Point(248, 158), "cloudgathering",
                         [&](CloudGatheringScene& s) { return SolveCloudGathering(hand, s); });
                 });
         }},
        {"the key's bit found", [&] { return Found("moonkey", 2); },
         [&]() -> R {
             if (R r = GoTo("mirrortarn"); !r) return r;
             if (R r = ClickItem("moonkey_3"); !r) return r;
             return Await(
                 "the key whole", [&] { return Found("moonkey", 2); }, 150);
         }},
        {"the water stone taken", [&] { return owned(kWater); },
         [&]() -> R {
             if (!MagicDialogShown()) {
                 if (R r = GoTo("mirrortarn"); !r) return r;
                 if (R r = ClickItem("waterstone_1"); !r) return r;
             }
             return TakeGift(kWater);
         }},
        {"the water charged", [&] { return charged(kWater); }, [&]() -> R { return ChargeOnTheBoard(); }},
        {"the tower door opened", [&] { return Active("towerenter"); },
         [&]() -> R {
             // Needs the three parts of moonkey from the goals above. Opening the door makes
             // towerenter active, and only from then on does NextPortal find a way to keepertower.
             if (R r = GoTo("whisperingwood"); !r) return r;
             if (R r = TakeFromStrip("moonkey"); !r) return r;
             if (R r = ClickArea("towerdoor"); !r) return r;
             return Await(
                 "the door open", [&] { return Active("towerenter"); }, 300);
         }},
        {"the grotto opened", [&] { return Complete("grottomouth"); },
         [&]() -> R { return CastOnArea("mirrortarn", "magic_water", "grottomouth"); }},
        {"the crystals woken", [&] { return Active("firealtarenter") || owned(kFire); },
         [&]() -> R {
             return solved(
                 "crystalpuzzle", [&] { return Active("firealtarenter"); },
                 [&]() -> R {
                     return PlayPuzzle<CrystalPuzzleScene>(
                         "mirrortarn", "grottoenter", Point(760, 372), "crystalpuzzle",
                         [&](CrystalPuzzleScene& s) { return SolveCrystalPuzzle(hand, s); });
                 });
         }},
        {"the fire altar lit", [&] { return !Active("firealtarenter") || owned(kFire); },
         [&]() -> R {
             // Lit is read from firealtarenter being inactive. That is also so before the crystals
             // are woken, so this goal has to stay behind the one that makes the entrance active.
             return solved(
                 "firealtar", [&] { return !Active("firealtarenter"); },
                 [&]() -> R {
                     return PlayPuzzle<FireAltarScene>(
                         "keepertower", "firealtarenter", Point(200, 440), "firealtar",
                         [&](FireAltarScene& s) { return SolveFireAltar(hand, s); });
                 });
         }},
        {"the fire stone taken", [&] { return owned(kFire); },
         [&]() -> R {
             if (!MagicDialogShown()) {
                 if (R r = GoTo("keepertower"); !r) return r;
                 if (R r = ClickItem("firestone_1"); !r) return r;
             }
             return TakeGift(kFire);
         }},
        {"the fire charged", [&] { return charged(kFire); }, [&]() -> R { return ChargeOnTheBoard(); }},
        {"the brazier lit", [&] { return Complete("brazier"); },
         [&]() -> R { return CastOnArea("keepertower", "magic_fire", "brazier"); }},
        {"the orrery turned",
         [&] { return Active("vaultdoor") || Active("gladeenter") || LayerOn("grimoire_openbook"); },
         [&]() -> R {
             // The wait inside asks only for vaultdoor, the direct result of this puzzle. The
             // goal's own test also takes the later signs, for a player who is already further on.
             return solved(
                 "planetary", [&] { return Active("vaultdoor"); },
                 [&]() -> R {
                     return PlayPuzzle<PlanetaryScene>(
                         "keepertower", "orreryenter", Point(760, 180), "planetary",
                         [&](PlanetaryScene& s) { return SolvePlanetary(hand, s); });
                 });
         }},
        {"the grimoire opened", [&] { return Active("gladeenter") || LayerOn("gladehealed"); },
         [&]() -> R {
             return solved(
                 "grimoire", [&] { return Active("gladeenter"); },
                 [&]() -> R {
                     return PlayPuzzle<GrimoireScene>(
                         "keepertower", "vaultdoor", Point(510, 220), "grimoire",
                         [&](GrimoireScene& s) { return SolveGrimoire(hand, s); });
                 });
         }},
        {"the glade healed", [&] { return LayerOn("gladehealed"); },
         [&]() -> R {
             return solved(
                 "healingritual", [&] { return LayerOn("gladehealed"); },
                 [&]() -> R {
                     return PlayPuzzle<HealingRitualScene>(
                         "mirrortarn", "gladeenter", Point(100, 450), "healingritual",
                         [&](HealingRitualScene& s) { return SolveHealingRitual(hand, s); });
                 });
         }},
        {"the aether stone taken", [&] { return owned(kAether); },
         [&]() -> R {
             if (!MagicDialogShown()) {
                 if (R r = GoTo("mirrortarn"); !r) return r;
                 if (R r = ClickItem("aetherstone_1"); !r) return r;
             }
             return TakeGift(kAether);
         }},
        {"the aether charged", [&] { return charged(kAether); }, [&]() -> R { return ChargeOnTheBoard(); }},
        {"the stones set on the way of magic",
         [&] {
             // The four stones only. The earth socket belongs to the next goal, as it takes a cast
             // of magic_earth and not a thing from the strip.
             return Complete("waysocket_air") && Complete("waysocket_water") && Complete("waysocket_fire") &&
                    Complete("waysocket_aether");
         },
         [&]() -> R {
             // No entry of the portal table leads to wayofmagic, so GoTo brings the player to
             // keepertower and the last step is clicked here.
             if (!InScene("wayofmagic")) {
                 if (R r = GoTo("keepertower"); !r) return r;
                 ClickPoint(AreaPointOr("wayenter", Point(310, 575)));
                 if (R r = AwaitOn("wayofmagic"); !r) return r;
             }
             // The names are built from the element: air gives the thing airstone and the socket
             // waysocket_air.
             for (const char* el : {"air", "water", "fire", "aether"}) {
                 const std::string stone = std::string(el) + "stone", socket = std::string("waysocket_") + el;
                 // Sockets filled in an earlier try are passed over, so a try that broke off after
                 // two stones goes on with the third.
                 if (Complete(socket.c_str())) continue;
                 if (R r = AwaitOn("wayofmagic"); !r) return r;
                 if (R r = TakeFromStrip(stone.c_str()); !r) return r;
                 if (R r = ClickArea(socket.c_str()); !r) return r;
                 // Waits for this socket before the next stone is fetched, so that two stones are
                 // never under way at once and a failure names its socket.
                 if (R r = Await(
                         socket + " set", [&] { return Complete(socket.c_str()); }, 300);
                     !r)
                     return r;
             }
             return ::testing::AssertionSuccess();
         }},
        {"the star lit", [&] { return LayerOn("waylit"); },
         [&]() -> R {
             // The same way in as for the stones, needed again because the detours before this
             // goal may have led out of the scene.
             if (!InScene("wayofmagic")) {
                 if (R r = GoTo("keepertower"); !r) return r;
                 ClickPoint(AreaPointOr("wayenter", Point(310, 575)));
                 if (R r = AwaitOn("wayofmagic"); !r) return r;
             }
             if (R r = CastOn("magic_earth", "waysocket_earth"); !r) return r;
             return Await(
                 "the star lit", [&] { return LayerOn("waylit"); }, 300);
         }},
        {"the place finished", [&] { return gp->IsLocationFinished() || data->record.currentLocation >= 2u; },
         [&]() -> R {
             return Await(
                 "the place finished", [&] { return gp->IsLocationFinished(); }, 1000);
         }},
    };
    // Up to three detours before each attempt, one fewer than in the first place, whose list of
    // goals is much shorter.
    PlayGoals(goals, 3);
    if (HasFatalFailure()) return;
    // The place's end recorded once its last lines are read out.
    EXPECT_TRUE(Await(
        "the next place recorded", [&] { return data->record.currentLocation == 2u; }, 500))
        << Where();
}

INSTANTIATE_TEST_SUITE_P(Seeds, SecondPlaceExplorerGlTest,
                         ::testing::ValuesIn(ExplorerSeeds(kSecondPlaceSeeds)),
                         [](const auto& info) { return "seed" + std::to_string(info.param); });

}  // namespace
}  // namespace velmora::test
