// The content guide (docs/content.md) against what the code reads: its
// example location, taken from the page as it stands, is opened over the
// files tools/make_test_location.py writes and played to its end by clicks;
// its samples of the sound list and the string table are those files' own
// form, and the names it says the code completes are there.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>

#include "core/foundation/TPlatformEvent.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayScene.h"
#include "tests/lib/adventure/GameplayTestSupport.h"

namespace zvlib::test {
namespace {

using namespace VO50;
namespace fs = std::filesystem;

std::string Guide() {
    std::ifstream in(fs::path(ZV_SOURCE_DIR) / "docs" / "content.md", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The fenced blocks of a language in the page, in order.
std::vector<std::string> Blocks(const std::string& page, const std::string& language) {
    std::vector<std::string> out;
    const std::string open = "```" + language + "\n";
    for (size_t at = page.find(open); at != std::string::npos; at = page.find(open, at)) {
        at += open.size();
        const size_t end = page.find("```", at);
        if (end == std::string::npos) break;
        out.push_back(page.substr(at, end - at));
        at = end + 3;
    }
    return out;
}

class ContentGuide : public GameplayLocationGl {
protected:
    void SetUp() override {
        GameplayLocationGl::SetUp();
        ASSERT_EQ(Exec("gEnds = 0 function LocationComplete() gEnds = gEnds + 1 end "
                       "function MousePointer(over) end"),
                  "");
    }
    static fs::path Location() { return fs::path(ZV_TEST_DATA_DIR) / "location"; }
};

TEST_F(ContentGuide, TheExampleLocationPlaysToItsEnd) {
    const std::vector<std::string> lua = Blocks(Guide(), "lua");
    ASSERT_EQ(lua.size(), 1u) << "the guide's example is its one Lua block";
    ASSERT_EQ(Exec(lua[0]), "");
    ASSERT_EQ(Exec("PushModal('play'); MakeDialog { ExampleLocation(TestGameplay) }"), "");
    TModalWindow* top = manager->GetTopModal();
    auto* gp = top ? WindowCast<TestGameplay>(top->FindChild("gp", -1)) : nullptr;
    ASSERT_NE(gp, nullptr);
    ASSERT_TRUE(gp->IsInitialised()) << Log();
    ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() == Gameplay::kPlay; })) << Log();
    ASSERT_NE(gp->GetCurrentScene(), nullptr);
    EXPECT_EQ(gp->GetCurrentScene()->GetName(), str("hall"));
    // The start event made the hall count for hints and the key findable.
    EXPECT_TRUE(gp->FindScene("hall")->IsActive());
    GameplayInventory* key = gp->FindInventory("key");
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(gp->IsInventoryHintable(key));

    // The door is drawn by the layer under it (an area draws no picture of
    // its own), in the door's brown over the hall's blue.
    const std::vector<uint32_t> hall = Screen();
    EXPECT_EQ(At(hall, 200, 400), 0x784824u);
    EXPECT_EQ(At(hall, 100, 400), 0x3460A0u);

    // The key's hit shape (frame 2) at its place, then the door's mask.
    ClickAfterRest(624, 512);
    ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() == Gameplay::kPlay && !gp->GetItemFlying(); }))
        << Log();
    EXPECT_EQ(key->GetPartsCounted(), 1);
    ClickAfterRest(200, 400);
    ASSERT_TRUE(RunUntil([&] {
        return gp->GetStateWord() == Gameplay::kPlay && gp->GetCurrentScene() &&
               gp->GetCurrentScene()->GetName() == str("cellar");
    })) << Log();

    // The key from the strip onto the chest: the group's event ends it.
    const TVec2 slot = key->GetStripPosition();
    ClickAfterRest(int(slot.x) + 24, int(slot.y) + 12);
    ASSERT_EQ(gp->GetHeldInventory(), key);
    ClickAfterRest(500, 490);
    ASSERT_TRUE(RunUntil([&] { return Eval("gEnds") == "1"; })) << Log();
    EXPECT_TRUE(gp->GetCurrentScene()->FindArea("chest")->HasFlag(GameplayEntity::kComplete));
    EXPECT_TRUE(gp->IsLocationComplete());
    EXPECT_EQ(Log().find("ERROR"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("Missing string"), std::string::npos) << Log();
}

// The page's samples are the files' own form, and the names it says the
// code puts together name files the tool writes.
TEST_F(ContentGuide, ItsSamplesAndNamesMatchTheTestLocation) {
    const std::string page = Guide();
    const std::vector<std::string> text = Blocks(page, "text");
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0], ReadText(Location() / "audio" / "snd.txt"));

    const std::vector<std::string> xml = Blocks(page, "xml");
    ASSERT_EQ(xml.size(), 2u);
    const std::string strings = ReadText(Location() / "strings.xml");
    const std::regex row("<Row><Cell><Data>[^<]*</Data></Cell><Cell><Data>[^<]*</Data></Cell></Row>");
    std::smatch sample;
    ASSERT_TRUE(std::regex_search(xml[0], sample, row)) << xml[0];
    EXPECT_NE(strings.find(sample.str()), std::string::npos) << sample.str();
    for (const char* mark : {"<Workbook>", "<Table>", "</Table>", "</Workbook>"})
        EXPECT_NE(strings.find(mark), std::string::npos) << mark;
    // The animated picture's sample is the key item's description, spaced.
    std::string compact = std::regex_replace(xml[1], std::regex("\\n\\s*"), "");
    EXPECT_EQ(compact + "\n", ReadText(Location() / "images" / "key_item.xml"));

    for (const char* name : {"images/door_m.png", "images/door_h.png", "images/chest_m.png",
                             "images/chest_h.png", "images/key.xml_m.png", "images/avatars/hero_60x60.png",
                             "images/avatars/hero_125x125.png", "audio/1.ogg", "audio/2.ogg", "audio/3.ogg"})
        EXPECT_TRUE(fs::exists(Location() / name)) << name;
}

// One index of the guide's pages, in the README and at the top of the
// guide: an author who reads only those finds every page.
TEST_F(ContentGuide, TheReadmeAndTheGuideNameEveryPageOfTheGuide) {
    const fs::path root(ZV_SOURCE_DIR);
    const std::string readme = ReadText(root / "README.md"), guide = Guide();
    const std::string top = guide.substr(0, guide.find("\n## "));
    int pages = 0;
    for (const auto& entry : fs::directory_iterator(root / "docs")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("content", 0) != 0) continue;
        ++pages;
        EXPECT_NE(readme.find("(docs/" + name + ")"), std::string::npos) << name << " is not in README.md";
        if (name != "content.md") {
            EXPECT_NE(top.find("(" + name + ")"), std::string::npos) << name;
        }
    }
    EXPECT_GE(pages, 5);
    EXPECT_NE(readme.find("(tools/contentkit/README.md)"), std::string::npos);
    EXPECT_NE(top.find("(../tools/contentkit/README.md)"), std::string::npos);
}

}  // namespace
}  // namespace zvlib::test
