// The play screen's metrics: the keys and blocks it writes to the game-state
// store as a location is played, and the lines the metrics handler makes of
// them in the user's metrics file.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/platform/TForeglanceHandler.h"
#include "core/platform/TGameState.h"
#include "game/play/QLNGameplay.h"
#include "game/play/QLNPlayMetrics.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayEntity.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayItem.h"
#include "tests/core/platform/MetricsTestSupport.h"
#include "tests/game/play/PlayTestSupport.h"

namespace velmora::test {
namespace {

using namespace VO50;
using VO50::test::FixedLocalTime;

// Every write that reaches the handlers, as "key=value".
class WriteLog : public TGameStateHandler {
public:
    explicit WriteLog(std::vector<std::string>* log) : mLog(log) {}
    bool SetState(const char* key, const char* value) override {
        mLog->push_back(std::string(key) + "=" + value);
        return false;
    }

private:
    std::vector<std::string>* mLog;
};

// The fields of a metrics line after its tag, date, time and play time.
std::vector<std::string> Values(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
        fields.push_back(line.substr(start, comma - start));
    fields.push_back(line.substr(start));
    return fields.size() > 4 ? std::vector<std::string>(fields.begin() + 4, fields.end())
                             : std::vector<std::string>();
}

const std::vector<std::string> kClickBlock = {"begin-status=ProgressingClick", "add-state=ScreenName",
                                              "add-state=TimeSinceLast",       "add-state=HintClicks",
                                              "add-state=ProgressClickName",   "end-status=ProgressingClick"};

const std::vector<std::string> kGoalBlockHead = {"begin-status=GoalExit", "add-state=GoalName",
                                                 "add-state=PlayTime", "add-state=AdventureEndState"};
const std::vector<std::string> kGoalBlockTail = {"add-state=HintClicks", "add-state=NumProgClicks",
                                                 "end-status=GoalExit"};

std::vector<std::string> GoalBlock(int activeItems) {
    std::vector<std::string> out = kGoalBlockHead;
    out.push_back("add-value=" + std::to_string(activeItems));
    out.insert(out.end(), kGoalBlockTail.begin(), kGoalBlockTail.end());
    return out;
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The play screen of the game on the test location (its hall holds the
// stone "firestone_1" of the inventory "key" and the area "altar"), with
// the writes recorded and the metrics handler writing into a temporary
// user folder.
class PlayMetrics : public PlayLocationGl {
protected:
    void SetUp() override {
        PlayLocationGl::SetUp();
        manager->RegisterWindowType("Gameplay", &QLNGameplay::Create);
        ASSERT_EQ(Exec("function Metered(t) t.tooltiphint = {}; "
                       "for i = 0, 4 do t['flytopositions' .. i] = { x = 0, y = 0 } end; "
                       "return Gameplay(t) end"),
                  "");
        char pattern[] = "/tmp/zvmetricsXXXXXX";
        const char* made = mkdtemp(pattern);
        ASSERT_TRUE(made);
        userFolder = made;
        // A fresh store: an earlier test's play screens wrote to the last.
        TGameState::DeleteInstance();
        // The recorder first: the metrics handler takes the block keys.
        TGameState::AddHandler(new WriteLog(&writes));
        auto* metrics = new TForeglanceHandler();
        metrics->GetData().SetLocalTimeSource(&FixedLocalTime);
        TGameState::AddHandler(metrics);
        TGameState::Instance()->SetState("userdatadir", userFolder.c_str());
    }
    void TearDown() override {
        // The windows first: the play screen writes as it goes.
        PlayLocationGl::TearDown();
        TGameState::DeleteInstance();
        std::error_code ec;
        std::filesystem::remove_all(userFolder, ec);
    }
    QLNGameplay* Open() { return OpenAs<QLNGameplay>("PlayWindow(Metered)"); }
    // One frame ms after the last.
    void Step(uint32_t ms) {
        FrameAt(now += ms);
        world->manager.Update();
    }
    // The writes of the keys given, in order.
    std::vector<std::string> WritesOf(const std::set<std::string>& keys) const {
        std::vector<std::string> out;
        for (const auto& w : writes)
            if (keys.count(w.substr(0, w.find('=')))) out.push_back(w);
        return out;
    }
    // The writes without the time keys written every frame.
    std::vector<std::string> EventWrites() const {
        std::vector<std::string> out;
        for (const auto& w : writes)
            if (w.rfind("TimeSinceLast=", 0) != 0 && w.rfind("PlayTime=", 0) != 0) out.push_back(w);
        return out;
    }
    // The last value written under key before the write at index end.
    std::string LastBefore(const std::string& key, size_t end) const {
        for (size_t i = std::min(end, writes.size()); i-- > 0;)
            if (writes[i].rfind(key + "=", 0) == 0) return writes[i].substr(key.size() + 1);
        return "";
    }
    // The lines of the metrics file.
    std::vector<std::string> MetricsLines() const {
        const std::string text = ReadText(std::filesystem::path(userFolder) / "metrics.txt");
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
            lines.push_back(text.substr(start, end - start));
        return lines;
    }
    static std::string Get(const char* key) { return TGameState::Instance()->GetState(key).CStr(); }

    std::vector<std::string> writes;
    std::string userFolder;
};

TEST_F(PlayMetrics, ASceneBecomingCurrentNamesTheScreenAndItsTimeCountsInWholeSeconds) {
    // The third location: the name counts from 1.
    data->record.currentLocation = 2;
    QLNGameplay* gp = Open();
    ASSERT_TRUE(gp);
    // The window takes the first scene as it is built, the start clears
    // it and then shows it; the screen before the first was never named.
    EXPECT_EQ(WritesOf({"LatestScreen", "ScreenName", "HintClicks"}),
              (std::vector<std::string>{
                  "LatestScreen=", "ScreenName=Location 3 Scene hall", "HintClicks=0",
                  "LatestScreen=Location 3 Scene hall", "ScreenName=Location 3 Scene -1", "HintClicks=0",
                  "LatestScreen=Location 3 Scene -1", "ScreenName=Location 3 Scene hall", "HintClicks=0"}));

    // The same scene made current again starts its time afresh.
    Step(20);
    EXPECT_GT(gp->GetScreenTime(), 0u);
    writes.clear();
    gp->SetCurrentScene(gp->GetCurrentScene());
    EXPECT_EQ(writes, (std::vector<std::string>{"LatestScreen=Location 3 Scene hall",
                                                "ScreenName=Location 3 Scene hall", "HintClicks=0"}));
    EXPECT_EQ(gp->GetScreenTime(), 0u);

    // The play screen's updates with the frame times given.
    struct Frame {
        int32_t ms;
        const char* playTime;
    };
    for (const Frame& f : {Frame{999, "0"}, Frame{1, "1"}, Frame{998, "1"}, Frame{2, "2"}}) {
        const uint32_t sinceLast = gp->GetTimeSinceLast();
        Clock().delta = f.ms;
        gp->Update();
        EXPECT_EQ(Get("PlayTime"), f.playTime) << f.ms;
        EXPECT_EQ(Get("TimeSinceLast"), std::to_string((sinceLast + uint32_t(f.ms)) / 1000)) << f.ms;
    }
    EXPECT_EQ(gp->GetScreenTime(), 2000u);
}

TEST_F(PlayMetrics, HintFindUseCompleteAndCloseWriteTheirBlocksInOrder) {
    QLNGameplay* gp = Open();
    ASSERT_TRUE(gp);
    str scene;
    zvlib::GameplayItem* stone = gp->FindItem("firestone_1", scene);
    zvlib::GameplayArea* altar = gp->FindArea("altar", scene);
    zvlib::GameplayInventory* key = gp->FindInventory("key");
    ASSERT_TRUE(stone && altar && key);
    // The stone waits to be found.
    stone->SetFlags(uint8_t(stone->GetFlags() | zvlib::GameplayEntity::kActive));
    // Two and a half seconds without a progressing click.
    for (int i = 0; i < 125; ++i) Step(20);
    writes.clear();

    // A hint, then the key used on the altar: the click block carries the
    // hint counted by "++HintClicks" and the count of progressing clicks.
    gp->HintItem(stone);
    gp->SetStateWord(zvlib::Gameplay::kPlay);
    const std::string useSeconds = Get("TimeSinceLast");
    EXPECT_EQ(useSeconds, "2");
    gp->UseInventoryOnArea(key, altar);
    // The click starts the time since the last one afresh.
    EXPECT_EQ(gp->GetTimeSinceLast(), 0u);
    for (int i = 0; i < 30; ++i) Step(20);
    // The altar completed while the stone still lies there: one active item.
    const std::string completePlayTime = Get("PlayTime");
    gp->CompleteArea("altar");
    // The stone found: its block comes when it has reached the HUD.
    gp->ItemFound(stone);
    ASSERT_TRUE(RunUntil([&] { return gp->IsItemArrived(); })) << Log();
    size_t foundEnd = 0;
    for (size_t i = 0; i < writes.size(); ++i)
        if (writes[i] == "ProgressClickName=item found") foundEnd = i;
    ASSERT_GT(foundEnd, 0u);
    const std::vector<std::string> played =
        Join({{"HintClicks=1", "ProgressClickName=inventory used", "NumProgClicks=1"},
              kClickBlock,
              {"GoalName=altar", "AdventureEndState=0"},
              GoalBlock(1),
              {"ProgressClickName=item found", "NumProgClicks=2"},
              kClickBlock});
    EXPECT_EQ(EventWrites(), played);

    // The stone fades away and leaves the scene's active items.
    ASSERT_TRUE(RunUntil([&] { return !stone->HasFlag(zvlib::GameplayEntity::kActive); })) << Log();

    // Closing the play screen: a goal exit of the last goal again, ended by
    // the player, with no active item left.
    ASSERT_EQ(Exec("PopModal('play')"), "");
    Frames(3);
    EXPECT_EQ(EventWrites(), Join({played, {"AdventureEndState=1"}, GoalBlock(0)}));

    // What the metrics file says: each block one line, with the values the
    // keys held when it ended.
    const std::vector<std::string> lines = MetricsLines();
    ASSERT_EQ(lines.size(), 4u) << ReadText(std::filesystem::path(userFolder) / "metrics.txt");
    const std::string foundSeconds = LastBefore("TimeSinceLast", foundEnd);
    const std::string playTime = Get("PlayTime");
    EXPECT_EQ(lines[0].rfind("ProgressingClick,05.03.2024,14:07:09,", 0), 0u) << lines[0];
    EXPECT_EQ(Values(lines[0]),
              (std::vector<std::string>{"\"Location 1 Scene hall\"", useSeconds, "1", "\"inventory used\""}));
    EXPECT_EQ(lines[1].rfind("GoalExit,", 0), 0u) << lines[1];
    EXPECT_EQ(Values(lines[1]),
              (std::vector<std::string>{"\"altar\"", completePlayTime, "0", "1", "1", "1"}));
    EXPECT_EQ(lines[2].rfind("ProgressingClick,", 0), 0u) << lines[2];
    EXPECT_EQ(Values(lines[2]),
              (std::vector<std::string>{"\"Location 1 Scene hall\"", foundSeconds, "1", "\"item found\""}));
    EXPECT_EQ(lines[3].rfind("GoalExit,", 0), 0u) << lines[3];
    EXPECT_EQ(Values(lines[3]), (std::vector<std::string>{"\"altar\"", playTime, "1", "0", "1", "2"}));
}

}  // namespace
}  // namespace velmora::test
