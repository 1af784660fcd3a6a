// The grimoire: its symbol sequence (a wrong click turns back what was
// entered, last first; nothing more once the whole sequence is in; lists
// longer than a byte are refused; a restored book goes on from the symbols
// it shows turned) and where its page texts go; and the
// vault played in the play window: the four keys, the symbols clicked in
// order, the diamond's pulse, the book opened and its pages read.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/puzzles/GrimoireScene.h"
#include "game/puzzles/GrimoireSequence.h"
#include "lib/adventure/GameplayLayer.h"
#include "tests/game/puzzles/PuzzleTestSupport.h"

namespace velmora::test {
namespace {

// --- the sequence ---------------------------------------------------------------------

std::string Turns(const GrimoireSequence::Click& click) {
    std::string out = click.turn.CStr();
    for (const str& back : click.turnBack) out += std::string("<") + back.CStr();
    return out;
}

TEST(GrimoireRules, ARightClickTurnsItsSymbolAndAWrongOneTurnsBackAllEnteredLastFirst) {
    GrimoireSequence sequence;
    ASSERT_TRUE(sequence.SetPattern({"moon", "star", "flame", "star"}));
    struct Step {
        const char* click;
        const char* turns;
        int entries;
    };
    const Step steps[] = {
        {"sun", "", 0},  // wrong with nothing entered: nothing to turn back
        {"moon", "moon", 1},   {"star", "star", 2},
        {"flame", "flame", 3}, {"moon", "<flame<star<moon", 0},  // wrong: the third entry first
        {"moon", "moon", 1},   {"moon", "<moon", 0},             // the same symbol again is wrong too
        {"moon", "moon", 1},   {"star", "star", 2},
        {"flame", "flame", 3}, {"star", "star", 4},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(Turns(sequence.OnClick(s.click)), s.turns) << s.click;
        EXPECT_EQ(sequence.GetEntries(), s.entries) << s.click;
    }
    EXPECT_TRUE(sequence.IsEntered());
    // Complete: no entry is left to compare with, right or wrong.
    for (const char* late : {"sun", "moon", "star"}) {
        EXPECT_EQ(Turns(sequence.OnClick(late)), "") << late;
        EXPECT_EQ(sequence.GetEntries(), 4);
    }
}

// A restored book shows some symbols turned: the first ones of the verse
// take it up after them; any other picture starts it over, its turned
// symbols to be turned back.
TEST(GrimoireRules, ARestoredBookGoesOnFromTheSymbolsShownTurnedOrTurnsThemBack) {
    struct Case {
        std::vector<str> turned;
        int entries;
        const char* turnBack;  // then the next click, and what it turns
        const char* click;
        const char* turns;
    };
    const Case cases[] = {
        {{}, 0, "", "moon", "moon"},
        {{"moon"}, 1, "", "star", "star"},
        {{"star", "moon", "flame"}, 3, "", "eye", "eye"},
        {{"moon", "star", "flame", "eye"}, 4, "", "sun", "sun"},
        // Not the verse's start: every symbol shown goes back.
        {{"star"}, 0, "<star", "moon", "moon"},
        {{"moon", "flame"}, 0, "<flame<moon", "moon", "moon"},
        {{"moon", "wave"}, 0, "<wave<moon", "moon", "moon"},
    };
    for (const Case& c : cases) {
        GrimoireSequence sequence;
        ASSERT_TRUE(sequence.SetPattern({"moon", "star", "flame", "eye", "sun"}));
        GrimoireSequence::Click back;
        back.turnBack = sequence.Resume(c.turned);
        std::string named;
        for (const str& t : c.turned) named += std::string(t.CStr()) + " ";
        EXPECT_EQ(Turns(back), c.turnBack) << named;
        EXPECT_EQ(sequence.GetEntries(), c.entries) << named;
        EXPECT_EQ(Turns(sequence.OnClick(c.click)), c.turns) << named;
    }
}

TEST(GrimoireRules, ASequenceLongerThanAByteCountsIsRefusedAndTheOldOneKept) {
    GrimoireSequence sequence;
    ASSERT_TRUE(sequence.SetPattern({"moon"}));
    EXPECT_FALSE(sequence.SetPattern(std::vector<str>(256, str("sun"))));
    EXPECT_EQ(sequence.GetPattern(), std::vector<str>{str("moon")});
    // 255 symbols are counted to the end: the last one completes it.
    ASSERT_TRUE(sequence.SetPattern(std::vector<str>(255, str("sun"))));
    for (int i = 0; i < 255; ++i) sequence.OnClick("sun");
    EXPECT_EQ(sequence.GetEntries(), 255);
    EXPECT_TRUE(sequence.IsEntered());
    EXPECT_EQ(Turns(sequence.OnClick("sun")), "");
    EXPECT_EQ(sequence.GetEntries(), 255);
}

TEST(GrimoireRules, TheLeftPageTakesHalfTheTextsAndTheRightTheRest) {
    struct Case {
        int count;
        std::string places;  // L<row> or R<row> for texts 1..count
    };
    const Case cases[] = {
        {5, "L1 L2 R1 R2 R3 "}, {4, "L1 L2 R1 R2 "}, {1, "R1 "}, {2, "L1 R1 "}, {3, "L1 R1 R2 "},
    };
    for (const Case& c : cases) {
        std::string places;
        for (int k = 1; k <= c.count; ++k) {
            bool right = false;
            int row = 0;
            GrimoireSequence::PagePlace(c.count, k, right, row);
            places += (right ? "R" : "L") + std::to_string(row) + " ";
        }
        EXPECT_EQ(places, c.places) << c.count;
    }
}

// --- the vault in play ----------------------------------------------------------------

// Where the keyholes and the symbols are clicked (the middle of their
// 64 x 64 pictures).
struct Spot {
    const char* name;
    int x, y;
};
constexpr Spot kKeyholes[] = {{"skullkeyhole", 306, 244},
                              {"talonkeyhole", 718, 244},
                              {"gargoylekeyhole", 306, 556},
                              {"spiderkeyhole", 718, 556}};
constexpr Spot kSigns[] = {{"sym_sun", 512, 288}, {"sym_moon", 618, 344},  {"sym_star", 618, 456},
                           {"sym_eye", 512, 512}, {"sym_flame", 406, 456}, {"sym_wave", 406, 344}};

// The pages' text boxes (the description's columns: 300 x 56 centred on
// their x, a row 56 + 22 pixels below the one above).
struct Box {
    int x, y;
};
constexpr int kRowStep = 56 + 22;
Box PageRow(bool right, int row) {
    return Box{right ? 698 : 326, 230 + kRowStep * (row - 1)};
}

// Pixels of the dark brown ink in a page row.
int Ink(const std::vector<uint32_t>& px, Box b) {
    int n = 0;
    for (int y = b.y; y < b.y + 56; ++y)
        for (int x = b.x - 150; x < b.x + 150; ++x) {
            const uint32_t c = Pixel(px, x, y);
            if (Brightness(c) < 330 && int((c >> 16) & 0xFF) > int(c & 0xFF)) ++n;
        }
    return n;
}

class Vault : public PuzzleLocationGl {
protected:
    void SetUp() override {
        PuzzleLocationGl::SetUp();
        UseGameStrings();
    }
    GrimoireScene* Open() {
        gp = OpenOn("grimoire");
        return gp ? SceneOf<GrimoireScene>(gp, "grimoire") : nullptr;
    }
    void Click(const char* name) {
        ASSERT_TRUE(UntilInPlay(gp)) << name;
        for (const Spot* list : {kKeyholes, kSigns})
            for (size_t i = 0; i < (list == kKeyholes ? 4u : 6u); ++i)
                if (std::string(list[i].name) == name) {
                    ClickAt(list[i].x, list[i].y);
                    return;
                }
        FAIL() << "no spot " << name;
    }
    void InsertKeys(GrimoireScene* scene) {
        for (const Spot& k : kKeyholes) Click(k.name);
        ASSERT_TRUE(Until([&] { return !scene->IsWaitingForKeys(); }));
    }
    // Waits until the events fired since the last check are these, then
    // gives the play window a few frames more to fire anything else.
    std::string NextFired(const std::string& expected) {
        Until([&] { return LocationGlobal(gp, "gFired") == seen + expected; }, 200);
        Frames(5);
        return TakeFired();
    }
    // The events fired since the last call.
    std::string TakeFired() {
        const std::string all = LocationGlobal(gp, "gFired");
        const std::string now = all == "nil" ? "" : all;
        std::string out = now.substr(std::min(seen.size(), now.size()));
        seen = now;
        return out;
    }

    PuzzleGameplay* gp = nullptr;
    std::string seen;
};

TEST_F(Vault, TheKeysTheSymbolsInOrderTheDiamondThenTheBookOpensOnItsPages) {
    GrimoireScene* scene = Open();
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->GetTexts().size(), 5u);
    EXPECT_EQ(scene->GetSequence().GetPattern().size(), 5u);
    EXPECT_EQ(scene->GetSymbolAreas().size(), 6u);
    Frames(2);

    // Before the keys: a symbol clicked turns nothing, no skip bar.
    Click("sym_moon");
    Frames(3);
    EXPECT_TRUE(scene->IsWaitingForKeys());
    EXPECT_FALSE(scene->IsSkipTimerRunning());
    EXPECT_EQ(scene->GetSequence().GetEntries(), 0);
    EXPECT_EQ(TakeFired(), "");

    InsertKeys(scene);
    EXPECT_TRUE(scene->IsSkipTimerRunning());

    // Two right, then a wrong one: both turn back, the star first.
    Click("sym_moon");
    Click("sym_star");
    EXPECT_EQ(NextFired("sym_moon_turn;sym_star_turn;"), "sym_moon_turn;sym_star_turn;");
    EXPECT_EQ(scene->GetSequence().GetEntries(), 2);
    Click("sym_wave");
    EXPECT_EQ(scene->GetSequence().GetEntries(), 0);
    EXPECT_EQ(NextFired("sym_star_turn;sym_moon_turn;"), "sym_star_turn;sym_moon_turn;");
    MoveTo(980, 60);
    std::vector<uint32_t> px = Screen();
    const uint32_t diamondDark = Pixel(px, 512, 400);
    for (const char* lit : {"sym_moon_lit", "sym_star_lit"})
        EXPECT_FALSE(scene->FindLayer(lit)->HasFlag(zvlib::GameplayEntity::kActive)) << lit << " turned back";

    // The whole sequence: the report, the diamond pulses at once, the
    // book opens after the pulse, and its pages after that.
    TakeStateLog();
    for (const char* sign : {"sym_moon", "sym_star", "sym_flame", "sym_eye", "sym_sun"}) Click(sign);
    ASSERT_TRUE(Until([&] { return scene->IsSolved(); }, 3));
    EXPECT_EQ(TakeStateLog(), ExitReport("grimoire"));
    EXPECT_FALSE(scene->IsSkipTimerRunning());
    // A symbol clicked now has nothing left to match.
    Click("sym_wave");
    const std::string all =
        "sym_moon_turn;sym_star_turn;sym_flame_turn;sym_eye_turn;sym_sun_turn;diamondpulse;";
    EXPECT_EQ(NextFired(all), all);
    EXPECT_EQ(scene->GetSequence().GetEntries(), 5);
    px = Screen();
    Shot(px, "grimoire_pulse");
    const uint32_t diamondLit = Pixel(px, 512, 400);
    EXPECT_GT(Brightness(diamondLit), Brightness(diamondDark) + 120)
        << Hex(diamondLit) << " " << Hex(diamondDark);
    EXPECT_FALSE(scene->IsCompletionFired());

    ASSERT_TRUE(Until([&] { return scene->IsCompletionFired(); }, 200));
    EXPECT_EQ(NextFired("grimoirepuzzle_complete;"), "grimoirepuzzle_complete;");
    EXPECT_FALSE(scene->AreTextsShown()) << "the book opens first";
    MoveTo(980, 60);
    px = Screen();
    const int blankLeft = Ink(px, PageRow(false, 1));
    const int blankRight = Ink(px, PageRow(true, 1));

    ASSERT_TRUE(Until([&] { return scene->AreTextsShown(); }, 200));
    MoveTo(980, 60);
    px = Screen();
    Shot(px, "grimoire_pages");
    // Five texts: two rows on the left page, three on the right.
    EXPECT_GT(Ink(px, PageRow(false, 1)), blankLeft + 200);
    EXPECT_GT(Ink(px, PageRow(true, 1)), blankRight + 200);
    for (int row : {2}) EXPECT_GT(Ink(px, PageRow(false, row)), 200) << "left row " << row;
    for (int row : {2, 3}) EXPECT_GT(Ink(px, PageRow(true, row)), 200) << "right row " << row;
    EXPECT_LT(Ink(px, PageRow(false, 3)), 50) << "no third row on the left page";
    EXPECT_EQ(TakeFired(), "");
    EXPECT_TRUE(TakeStateLog().empty());
}

TEST_F(Vault, TheCheatKeySolvesOnceTheKeysAreInWithoutTakingTheKeyAndTheSkipSolvesToo) {
    GrimoireScene* scene = Open();
    ASSERT_TRUE(scene);
    SetSetting("cheatmode", "1");
    Frame();
    EXPECT_FALSE(scene->OnKeyDown(kKeyPageUp, 0));
    EXPECT_FALSE(scene->IsSolved()) << "the keys are not in";
    InsertKeys(scene);
    TakeStateLog();
    EXPECT_FALSE(scene->OnKeyDown(kKeyPageUp, 0)) << "never reported as handled";
    EXPECT_TRUE(scene->IsSolved());
    EXPECT_EQ(scene->GetTimer(), scene->GetDiamondFlashDelay());
    EXPECT_EQ(TakeStateLog(), ExitReport("grimoire"));
    EXPECT_FALSE(scene->OnKeyDown(kKeyPageUp, 0));
    EXPECT_TRUE(TakeStateLog().empty()) << "one report";
    ASSERT_EQ(Exec("PopModal('play')"), "");
    Frames(3);

    SetSetting("cheatmode", "");
    seen.clear();
    scene = Open();
    ASSERT_TRUE(scene);
    InsertKeys(scene);
    TakeStateLog();
    scene->SetSkipPressed();
    Frame();
    EXPECT_TRUE(scene->IsSolved());
    EXPECT_EQ(TakeStateLog(), ExitReport("grimoire"));
}

}  // namespace
}  // namespace velmora::test
