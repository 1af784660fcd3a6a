// A place left for the menu gives its pictures back: once its play window
// has gone and the screen has been drawn again, no picture of the place, of
// its puzzles or of the play screen's HUD is alive in the asset cache (the
// cache holds weak references only, so a picture still there is one
// something else keeps).

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/foundation/TAssetManager.h"
#include "tests/game/play/Location01Walk.h"
#include "tests/game/play/Location02Walk.h"
#include "tests/support/AwaitState.h"

namespace velmora::test {
namespace {

std::vector<std::string> LivePictures(const std::vector<const char*>& folders) {
    std::vector<std::string> live;
    for (const VO50::str& name : VO50::TAssetManager::Instance()->GetLiveNames())
        for (const char* folder : folders)
            if (std::string(name.CStr()).rfind(folder, 0) == 0) live.push_back(name.CStr());
    return live;
}

// Frames as the program runs them: updated, drawn and presented.
template <class Walk>
class Leaving : public Walk {
protected:
    void DrawnFrames(int n) {
        for (int i = 0; i < n; ++i) {
            this->Frames(1);
            this->manager->Draw();
            this->world->device->Present();
        }
    }
    // The pictures under the prefixes still alive after the frames that
    // follow a leave: a decode already in a loader's hands when the place
    // was left lets its picture go once it ends, so the frames go on (with
    // the loader given the time it takes on a busy machine) until none is
    // left.
    std::vector<std::string> LiveAfterLeaving(const std::vector<const char*>& prefixes) {
        DrawnFrames(30);
        std::vector<std::string> live = LivePictures(prefixes);
        VO50::test::AwaitState(
            [&] {
                if (live.empty()) return true;
                DrawnFrames(1);
                live = LivePictures(prefixes);
                return live.empty();
            },
            std::chrono::milliseconds(10));
        return live;
    }
};
using TexturesAfterLeavingFirst = Leaving<Location01Walk>;
using TexturesAfterLeavingSecond = Leaving<Location02Walk>;

TEST_F(TexturesAfterLeavingFirst, ThePlacesPicturesAreGoneOnceItIsLeft) {
    ASSERT_NE(OpenFirstLocation(), nullptr);
    DrawnFrames(5);
    ASSERT_FALSE(LivePictures({"images/location01/", "images/hud/"}).empty());
    ASSERT_NO_FATAL_FAILURE(LeaveToMenu());
    EXPECT_EQ(LiveAfterLeaving({"images/location01/", "images/puzzles/", "images/hud/"}),
              std::vector<std::string>());
}

TEST_F(TexturesAfterLeavingSecond, ThePlacesPicturesAreGoneOnceItIsLeft) {
    ASSERT_NE(OpenSecondLocation(), nullptr);
    DrawnFrames(5);
    ASSERT_FALSE(LivePictures({"images/location02/", "images/puzzles/"}).empty());
    ASSERT_NO_FATAL_FAILURE(LeaveToMenu());
    EXPECT_EQ(LiveAfterLeaving({"images/location02/", "images/puzzles/", "images/hud/"}),
              std::vector<std::string>());
}

}  // namespace
}  // namespace velmora::test
