// Every native function of a running play window's two Lua states (the
// window script's and the location's own), called with hostile arguments
// between frames: nil, NaN, infinities, numbers no int holds, huge and
// broken strings, tables whose metamethods fail, functions, coroutines and
// userdata of another kind. A call may fail, as a Lua error or with a log
// line; it may not crash, let a C++ exception through, or leave the window
// unable to answer a click. Run it in the AddressSanitizer build as well.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/script/lua/TScript.h"
#include "core/script/windows/TModalWindow.h"
#include "core/script/windows/TWindowScript.h"
#include "lib/adventure/GameplayInventory.h"
#include "tests/lib/adventure/GameplayTestSupport.h"
#include "tests/lib/adventure/HostileCallsSupport.h"

namespace zvlib::test {
namespace {

using namespace VO50;

// Where the test location puts the key in the hall.
constexpr int kKeyItemX = 624, kKeyItemY = 512;

class GameplayHostileCalls : public GameplayLocationGl {
protected:
    void SetUp() override {
        GameplayLocationGl::SetUp();
        ASSERT_EQ(Exec("function MousePointer(over) end"), "");
    }
    // The location shown and in play, in a fresh window when the last one
    // went (a function whose work is to close it was called).
    TestGameplay* Playing() {
        while (manager->GetModalCount() > 1 && !PlayWindow()) {
            manager->PopModal();
            Frame();
        }
        TestGameplay* gp = PlayWindow();
        if (!gp) gp = OpenLocation();
        if (!gp) return nullptr;
        // Dialogs that calls pushed over it go.
        while (manager->GetTopModal() != gp->GetParentModal() && manager->GetModalCount() > 2) {
            manager->PopModal();
            Frame();
        }
        RunUntil(gp, Gameplay::kPlay);
        return gp;
    }
    TestGameplay* PlayWindow() {
        for (TModalWindow* modal = manager->GetTopModal(); modal; modal = modal->GetParentModal())
            if (auto* gp = WindowCast<TestGameplay>(modal->FindChild("gp", -1)))
                if (!manager->IsPendingDestruction(gp) && !gp->IsLocationComplete()) return gp;
        return nullptr;
    }
};

TEST_F(GameplayHostileCalls, EveryNativeFunctionTakesHostileArgumentsAndTheWindowStillAnswersAClick) {
    // GameplayStartAnimation called without its end holds a wait no owner
    // ends: the backstop ends it, with its line.
    backstopExpected = true;
    TestGameplay* gp = Playing();
    ASSERT_NE(gp, nullptr);
    const std::vector<std::string> mainFunctions = NativeFunctions(manager->GetScript()->GetState());
    const std::vector<std::string> locationFunctions = NativeFunctions(gp->GetLocationScript()->GetState());
    ASSERT_GT(mainFunctions.size(), 40u);
    ASSERT_GT(locationFunctions.size(), 40u);

    std::vector<std::string> closers;
    for (int state = 0; state < 2; ++state)
        for (const std::string& name : state == 0 ? mainFunctions : locationFunctions) {
            gp = Playing();
            ASSERT_NE(gp, nullptr) << "before " << name << "\n" << Log();
            lua_State* L =
                state == 0 ? manager->GetScript()->GetState() : gp->GetLocationScript()->GetState();
            ASSERT_NO_FATAL_FAILURE(CallWithHostileArguments(L, name)) << name;
            for (int i = 0; i < 3; ++i) Frame();
            if (!PlayWindow()) closers.push_back(name);
        }

    // The location, in play, still finds the key by a click.
    gp = Playing();
    ASSERT_NE(gp, nullptr) << Log();
    ClickAt(kKeyItemX, kKeyItemY);
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kWaiting);
    EXPECT_TRUE(RunUntil(gp, Gameplay::kPlay)) << Log();
    EXPECT_EQ(gp->FindInventory("key")->GetPartsCounted(), 1);
    std::string closed;
    for (const auto& c : closers) closed += c + " ";
    RecordProperty("closers", closed);
}

}  // namespace
}  // namespace zvlib::test
