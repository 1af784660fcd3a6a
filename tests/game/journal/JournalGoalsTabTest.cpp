// The goals tab: the book laid out from the conversation log (spreads of
// ten lines a side, the entry on a location's first left side, headers
// still between spreads of one location), a damaged or missing log, the
// main page filled at each open, the activated entries, and the arrows.

#include "game/journal/JournalGoalsTab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/render/TSprite.h"
#include "core/script/windows/TWindowStyle.h"
#include "game/base/ConversationLogFile.h"
#include "game/base/QLNPlayerData.h"
#include "lib/frame/TM_Transform.h"
#include "lib/frame/TransformManager.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/TextObject.h"
#include "tests/game/journal/JournalGlSupport.h"

namespace velmora::test {
namespace {

using namespace VO50;

uint32_t GoalsGrey(uint32_t, uint32_t) {
    return 0xFF808080u;
}

// A button whose picture's alpha the test can read.
class Arrow : public zvlib::KTButton {
public:
    float ImageAlpha() const { return images.empty() ? -1.0f : images[0]->spec.alpha; }
};

constexpr const char* kFont = "font = { 'fonts/default.mvec', 10, { 1, 1, 1, 1 } }";

class GoalsTabTest : public JournalGl {
protected:
    std::vector<std::pair<std::string, std::string>> Strings() const override {
        std::vector<std::pair<std::string, std::string>> rows = {{"char1", "Ann"},
                                                                 {"char2", "Bob"},
                                                                 {"journalentryheader1", "Header one"},
                                                                 {"journalentry1", "Entry one"},
                                                                 {"journalentryheader2", "Header two"},
                                                                 {"journalentry2", "Entry two"},
                                                                 {"journalentryheader3", "Header three"},
                                                                 {"journalentry3", "Entry three"},
                                                                 {"journalrightheader", "Goals"},
                                                                 {"seen_well", "The well is dry."},
                                                                 {"seen_gate", "The gate is shut."}};
        for (int i = 1; i <= 40; ++i) rows.push_back({"l" + std::to_string(i), "line " + std::to_string(i)});
        return rows;
    }
    void SetUp() override {
        JournalGl::SetUp();
        // Portraits 20 pixels high: with a gap of 10 a line takes 30.
        world->AddPng("portraits.png", 30, 20, GoalsGrey);
        AddText("portraits.xml",
                "<sequence><img name=\"portraits.png\"/><framelist>"
                "<frame x=\"0\" y=\"0\" w=\"10\" h=\"20\" regx=\"0\" regy=\"0\"/>"
                "<frame x=\"10\" y=\"0\" w=\"10\" h=\"20\" regx=\"0\" regy=\"0\"/>"
                "<frame x=\"20\" y=\"0\" w=\"10\" h=\"20\" regx=\"0\" regy=\"0\"/>"
                "</framelist></sequence>");
        world->AddPng("arrow.png", 20, 20, GoalsGrey);
    }
    void TearDown() override {
        arrows[0].reset();
        arrows[1].reset();
        styles.clear();
        JournalGl::TearDown();
    }
    // The tab's description; currentlocation as given.
    std::string Description(int currentLocation) const {
        const std::string f = kFont;
        return "{ fadetime = 100, currentlocation = " + std::to_string(currentLocation) +
               ", textcharacterstring = 'char%d', textformatstring = '%s: %s', dialogmaxheight = 400,"
               " tweenspace = 10, image = 'portraits.xml',"
               " dialogtextleft = { x = 100, y = 100, w = 300, h = 40, " +
               f +
               " },"
               " dialogtextright = { x = 600, y = 120, w = 300, h = 40, " +
               f +
               " },"
               " textleftheader = { x = 100, y = 40, w = 300, h = 30, " +
               f +
               " },"
               " textrightheader = { x = 600, y = 40, w = 300, h = 30, " +
               f +
               " },"
               " textleft = { x = 100, y = 100, w = 300, h = 300, " +
               f +
               " },"
               " textright = { x = 600, y = 100, w = 300, h = 300, " +
               f +
               " },"
               " rightheaderstring = 'none yet' }";
    }
    void WriteLog(const std::vector<int>& lineCounts) {
        const str file = QLNPlayerData::Instance()->GetCurrentUserDialogText();
        ASSERT_TRUE(ConversationLogFile::Create(file));
        int label = 1;
        for (int count : lineCounts) {
            ConversationLogBlock block;
            for (int i = 0; i < count; ++i, ++label)
                block.push_back({uint32_t(1 + i % 2), str(("l" + std::to_string(label)).c_str())});
            ASSERT_TRUE(ConversationLogFile::AppendBlock(file, block));
        }
    }
    std::unique_ptr<JournalGoalsTab> Make(int playerLocation, int tabLocation) {
        QLNPlayerData::Instance()->record.currentLocation = uint32_t(playerLocation);
        return std::make_unique<JournalGoalsTab>(Table(Description(tabLocation)), nullptr, nullptr);
    }
    Arrow& MakeArrow(int index) {
        Table("{ w = 20, h = 20, images = { { image = 'arrow.png' } } }");
        styles.push_back(std::make_unique<TWindowStyle>(tables.back().get()));
        arrows[index] = std::make_unique<Arrow>();
        arrows[index]->Init(styles.back().get());
        arrows[index]->PostChildrenInit(styles.back().get());
        return *arrows[index];
    }
    // Runs the tweens until the page turn (fade out, turn, fade in) ends.
    void FinishTurn() {
        for (int i = 0; i < 20; ++i) Tween(20);
    }

    std::unique_ptr<Arrow> arrows[2];
    std::vector<std::unique_ptr<TWindowStyle>> styles;
};

struct Placed {
    int character;
    float x, y;
    std::string text;
};

std::vector<Placed> Items(const GoalPage& page) {
    std::vector<Placed> out;
    for (const JournalGoalItem& item : static_cast<const OldPage&>(page).items)
        out.push_back({item.character, item.text->transform->GetX(), item.text->transform->GetY(),
                       item.text->GetText().CStr()});
    return out;
}

TEST_F(GoalsTabTest, ThirtyLinesWithRoomForTenMakeTwoSpreadsAndTheEntryOpensTheFirst) {
    WriteLog({30, 3});
    auto tab = Make(2, 3);
    ASSERT_EQ(tab->pages.size(), 4u);  // two spreads of location 1, one of location 2, the main page
    EXPECT_EQ(tab->currentPage, 0);
    EXPECT_EQ(tab->pages[0]->GetLocation(), 1);
    EXPECT_EQ(tab->pages[1]->GetLocation(), 1);
    EXPECT_EQ(tab->pages[2]->GetLocation(), 2);
    EXPECT_EQ(tab->pages[3]->GetLocation(), -1);
    EXPECT_STREQ(tab->pages[0]->leftHeader->GetText().CStr(), "Header one");
    EXPECT_STREQ(tab->pages[2]->rightHeader->GetText().CStr(), "Header two");

    // Spread 1: the entry on the left, lines 1-10 down the right side.
    const auto first = Items(*tab->pages[0]);
    ASSERT_EQ(first.size(), 11u);
    EXPECT_EQ(first[0].character, -1);
    EXPECT_EQ(first[0].text, "Entry one");
    EXPECT_FLOAT_EQ(first[0].x, 100.0f);
    for (int i = 1; i <= 10; ++i) {
        EXPECT_EQ(first[size_t(i)].character, 1 + (i - 1) % 2) << i;
        EXPECT_FLOAT_EQ(first[size_t(i)].x, 600.0f) << i;
        EXPECT_FLOAT_EQ(first[size_t(i)].y, 120.0f + 30.0f * float(i - 1)) << i;
    }
    EXPECT_EQ(first[1].text, "Ann: line 1");
    EXPECT_EQ(first[2].text, "Bob: line 2");

    // Spread 2: lines 11-20 on the left, 21-30 on the right.
    const auto second = Items(*tab->pages[1]);
    ASSERT_EQ(second.size(), 20u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_FLOAT_EQ(second[size_t(i)].x, 100.0f) << i;
        EXPECT_FLOAT_EQ(second[size_t(i)].y, 100.0f + 30.0f * float(i)) << i;
        EXPECT_FLOAT_EQ(second[size_t(i + 10)].x, 600.0f) << i;
        EXPECT_FLOAT_EQ(second[size_t(i + 10)].y, 120.0f + 30.0f * float(i)) << i;
    }
    EXPECT_EQ(second[0].text, "Ann: line 11");
    EXPECT_EQ(second[19].text, "Bob: line 30");

    // Location 2 keeps its own entry although the builder moved on.
    const auto third = Items(*tab->pages[2]);
    ASSERT_EQ(third.size(), 4u);
    EXPECT_EQ(third[0].text, "Entry two");
    EXPECT_EQ(third[3].text, "Ann: line 33");
    EXPECT_EQ(first[0].text, "Entry one");

    // The dialog tables end with the "y" they had.
    std::unique_ptr<TLuaTable> left(tables.front()->GetTable("dialogtextleft"));
    std::unique_ptr<TLuaTable> right(tables.front()->GetTable("dialogtextright"));
    EXPECT_EQ(left->GetNumber("y", 0), 100.0);
    EXPECT_EQ(right->GetNumber("y", 0), 120.0);
}

TEST_F(GoalsTabTest, WithoutALogOrWithADamagedOneThePagesBeforeTheDamageStay) {
    {
        auto tab = Make(2, 3);  // no log file at all
        EXPECT_EQ(tab->pages.size(), 1u);
    }
    WriteLog({3, 4});
    {
        // The second block cut in the middle: the first location's page stays.
        const std::string path = UserDir() + "/talk_Ann.log";
        std::filesystem::resize_file(path, std::filesystem::file_size(path) - 5);
        auto tab = Make(2, 3);
        ASSERT_EQ(tab->pages.size(), 2u);
        EXPECT_EQ(tab->pages[0]->GetLocation(), 1);
        EXPECT_EQ(Items(*tab->pages[0]).size(), 4u);
    }
    {
        // The first location played (player location 0): the main page only.
        auto tab = Make(0, 1);
        EXPECT_EQ(tab->pages.size(), 1u);
    }
    {
        // A block without lines gives no page.
        WriteLog({0, 2});
        auto tab = Make(2, 3);
        ASSERT_EQ(tab->pages.size(), 2u);
        EXPECT_EQ(tab->pages[0]->GetLocation(), 2);
    }
}

TEST_F(GoalsTabTest, TheMainPageIsFilledAtEachOpenWithTheActiveEntries) {
    auto tab = Make(0, 2);
    Arrow& left = MakeArrow(0);
    Arrow& right = MakeArrow(1);
    tab->SetArrows(&left, &right);
    tab->ActivateEntry("seen_well");
    tab->ActivateEntry("seen_gate");
    tab->ActivateEntry("seen_well");
    tab->DeactivateEntry("seen_well");
    tab->DeactivateEntry("never_seen");
    tab->OpenWithContext({}, {}, {}, 0, false, nullptr);
    const MainPage& main = tab->GetMainPage();
    EXPECT_STREQ(main.leftHeader->GetText().CStr(), "Header two");
    EXPECT_STREQ(main.leftText->GetText().CStr(), "Entry two");
    EXPECT_STREQ(main.rightHeader->GetText().CStr(), "Goals");
    // Separated by "<br>"; the first "seen_well" was taken out.
    const std::string right_text = main.rightText->GetText().CStr();
    EXPECT_NE(right_text.find("The gate is shut."), std::string::npos) << right_text;
    EXPECT_NE(right_text.find("The well is dry."), std::string::npos) << right_text;
    EXPECT_LT(right_text.find("gate"), right_text.find("well")) << right_text;
    EXPECT_EQ(main.activeEntries, (std::vector<str>{"seen_gate", "seen_well"}));

    // The page drawn live shows its texts (white on black).
    tab->visible = true;
    const auto px = Render([&] { tab->Draw(false); });
    int lit = 0;
    for (int y = 100; y < 130; ++y)
        for (int x = 100; x < 400; ++x) lit += At(px, x, y) != 0;
    EXPECT_GT(lit, 20);
}

// A script that activates an entry in a loop until it is stopped: the page
// keeps the first hundred activations (duplicates and all), says once that
// it is full, and takes one again once one has gone; its open lays out that
// hundred only.
TEST_F(GoalsTabTest, ALoopOfActivationsKeepsAHundredEntriesAndSaysSoOnce) {
    auto tab = Make(0, 2);
    const size_t mark = Log().size();
    for (int i = 0; i < 200000; ++i) tab->ActivateEntry(i % 2 ? "seen_well" : "seen_gate");
    const std::vector<str>& entries = tab->GetMainPage().activeEntries;
    ASSERT_EQ(entries.size(), size_t(100));
    EXPECT_EQ(entries.front(), str("seen_gate"));
    EXPECT_EQ(entries[1], str("seen_well"));
    const std::string line =
        "ActivateJournalEntry: the goals page holds 100 entries; later ones are not added";
    std::string log = Log().substr(mark);
    ASSERT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << log;

    tab->DeactivateEntry("seen_gate");
    tab->ActivateEntry("seen_gate");
    tab->ActivateEntry("seen_gate");
    EXPECT_EQ(entries.size(), size_t(100));
    EXPECT_EQ(entries.front(), str("seen_well"));
    EXPECT_EQ(entries.back(), str("seen_gate"));
    log = Log().substr(mark);
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << log;

    tab->OpenWithContext({}, {}, {}, 0, false, nullptr);
    const std::string right = tab->GetMainPage().rightText->GetText().CStr();
    size_t shown = 0;
    for (size_t at = right.find("<br>"); at != std::string::npos; at = right.find("<br>", at + 1)) ++shown;
    EXPECT_EQ(shown, size_t(100));
}

TEST_F(GoalsTabTest, ArrowsTurnThePagesWithHeadersStillWithinALocation) {
    WriteLog({30, 3});
    auto tab = Make(2, 3);
    Arrow& left = MakeArrow(0);
    Arrow& right = MakeArrow(1);
    tab->visible = true;
    tab->SetArrows(&left, &right);
    tab->OpenWithContext({}, {}, {}, 0, false, nullptr);
    EXPECT_EQ(tab->currentPage, 3);
    EXPECT_FALSE(left.IsDisabled());
    EXPECT_TRUE(right.IsDisabled());
    EXPECT_EQ(left.ImageAlpha(), 0.0f);

    // Left from the main page onto location 2's spread: headers fade.
    ASSERT_EQ(Exec("GoalsTabLeftArrow()"), "");
    EXPECT_TRUE(left.IsDisabled());  // both off while the page fades
    FinishTurn();
    EXPECT_EQ(tab->currentPage, 2);
    EXPECT_TRUE(tab->pages[2]->headerFades);
    EXPECT_FALSE(left.IsDisabled());
    EXPECT_FALSE(right.IsDisabled());
    EXPECT_FLOAT_EQ(tab->drawState.alpha, 1.0f);

    // Between location 1's two spreads the headers stay.
    tab->LeftArrow();
    FinishTurn();
    EXPECT_EQ(tab->currentPage, 1);
    EXPECT_TRUE(tab->pages[1]->headerFades);
    tab->LeftArrow();
    FinishTurn();
    EXPECT_EQ(tab->currentPage, 0);
    EXPECT_FALSE(tab->pages[0]->headerFades);
    EXPECT_FALSE(tab->pages[1]->headerFades);
    // At the first page the left arrow is off and transparent.
    EXPECT_TRUE(left.IsDisabled());
    EXPECT_EQ(left.ImageAlpha(), 0.0f);
    tab->LeftArrow();
    FinishTurn();
    EXPECT_EQ(tab->currentPage, 0);
    EXPECT_TRUE(left.IsDisabled());
    // One turn right brings it back; drawn live, it takes the tab's alpha.
    tab->RightArrow();
    FinishTurn();
    EXPECT_EQ(tab->currentPage, 1);
    EXPECT_FALSE(left.IsDisabled());
    Render([&] { tab->Draw(false); });
    tab->Update();
    EXPECT_FLOAT_EQ(left.ImageAlpha(), 1.0f);

    // A fade-in after a tab switch goes back to the main page.
    tab->FadeIn(nullptr);
    EXPECT_EQ(tab->currentPage, 3);
    // Closing: both arrows off and transparent.
    tab->OnJournalClosing();
    EXPECT_TRUE(left.IsDisabled());
    EXPECT_TRUE(right.IsDisabled());
    EXPECT_EQ(left.ImageAlpha(), 0.0f);
    EXPECT_EQ(right.ImageAlpha(), 0.0f);
}

struct ArrowLoopCase {
    const char* name;
    const char* calls;
};

class GoalsTabArrowLoops : public GoalsTabTest, public ::testing::WithParamInterface<ArrowLoopCase> {};

// A script that presses the arrows in a loop, the journal closed, turns a
// page at a time: the tab holds a fade or two however many calls came, and
// the frames after hold no more.
TEST_P(GoalsTabArrowLoops, LeaveAFadeOrTwo) {
    WriteLog({30, 3});
    auto tab = Make(2, 3);
    Arrow& left = MakeArrow(0);
    Arrow& right = MakeArrow(1);
    tab->visible = true;
    tab->SetArrows(&left, &right);
    tab->OpenWithContext({}, {}, {}, 0, false, nullptr);
    tab->OnJournalClosing();
    zvlib::TransformManager* tweens = zvlib::TransformManager::Instance();
    ASSERT_EQ(Exec(std::string("for i = 1, 100000 do ") + GetParam().calls + " end"), "");
    EXPECT_LE(tweens->GetSequenceCount(tab->GetTransform()), 2u);
    size_t most = 0;
    for (int frame = 0; frame < 60; ++frame) {
        Tween(20);
        most = std::max(most, tweens->GetSequenceCount(tab->GetTransform()));
    }
    EXPECT_LE(most, 2u);
    EXPECT_EQ(tweens->GetSequenceCount(tab->GetTransform()), 0u);
    EXPECT_FLOAT_EQ(tab->drawState.alpha, 1.0f);
    // One turn, to location 2's spread.
    EXPECT_EQ(tab->currentPage, 2);
}

INSTANTIATE_TEST_SUITE_P(Journal, GoalsTabArrowLoops,
                         ::testing::Values(ArrowLoopCase{"Left", "GoalsTabLeftArrow()"},
                                           ArrowLoopCase{"LeftAndRight",
                                                         "GoalsTabLeftArrow() GoalsTabRightArrow()"},
                                           ArrowLoopCase{"InAPcall", "pcall(GoalsTabLeftArrow)"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GoalsTabTest, OnTheFirstLocationTheArrowsStayTransparentAndTheNamesGoWithTheTab) {
    auto tab = Make(0, 1);
    Arrow& left = MakeArrow(0);
    Arrow& right = MakeArrow(1);
    tab->visible = true;
    tab->SetArrows(&left, &right);
    tab->OpenWithContext({}, {}, {}, 0, false, nullptr);
    Render([&] { tab->Draw(false); });
    tab->Update();
    EXPECT_EQ(left.ImageAlpha(), 0.0f);
    EXPECT_EQ(right.ImageAlpha(), 0.0f);
    // A newer tab takes the names over; the older one's end leaves them.
    auto newer = Make(0, 1);
    tab.reset();
    EXPECT_EQ(Exec("assert(GoalsTabLeftArrow ~= nil and GoalsTabRightArrow ~= nil)"), "");
    newer.reset();
    EXPECT_EQ(Exec("assert(GoalsTabLeftArrow == nil and GoalsTabRightArrow == nil)"), "");
}

TEST_F(GoalsTabTest, AMissingTextTableIsReportedAndLeavesAnEmptyText) {
    QLNPlayerData::Instance()->record.currentLocation = 0;
    JournalGoalsTab tab(Table("{ currentlocation = 1, textleft = {}, textright = {}, textrightheader = {} }"),
                        nullptr, nullptr);
    EXPECT_NE(
        Log().find(
            "ERROR:Cannot find 'textleftheader' table for GameplayJournal!   FILE:journalgoalstabpages"),
        std::string::npos);
    EXPECT_STREQ(tab.GetMainPage().leftHeader->GetText().CStr(), "");
}

}  // namespace
}  // namespace velmora::test
