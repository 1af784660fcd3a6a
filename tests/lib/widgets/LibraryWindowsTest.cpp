// The library's window types made from scripts: the animated bitmap window
// (full screen, paused under another modal window) and the particle window
// (node functions, data vectors, run-ahead, frame clock).

#include <gtest/gtest.h>

#include "core/particles/TLuaParticleSystem.h"
#include "core/script/windows/TModalWindow.h"
#include "core/script/windows/TWindowStyle.h"
#include "lib/visuals/AnimatedBitmap.h"
#include "lib/visuals/AnimatedBitmapWindow.h"
#include "lib/visuals/ParticleNodes.h"
#include "lib/visuals/ParticleSystem.h"
#include "lib/visuals/ParticleSystemWindow.h"
#include "lib/widgets/LibraryWindowTypes.h"
#include "tests/lib/frame/HeartbeatSupport.h"

namespace zvlib::test {
namespace {

using namespace VO50;

// Scripts build the windows here, and the tests then look up the C++ objects by name and drive
// them by hand with frames at absolute times in milliseconds and posted messages. The random seed
// is process-wide state, so it is fixed before a test and released after it.
class LibraryWindows : public HeartbeatFixture {
protected:
    void SetUp() override {
        HeartbeatFixture::SetUp();
        // The window types have to be registered before a test's script names AnimatedBitmap or
        // ParticleWindow.
        RegisterLibraryWindowTypes();
        TLuaParticleSystem::SetRandomSeed(99u);
    }
    void TearDown() override {
        // Cleared so that the fixed seed 99 does not carry over into tests that use other
        // fixtures.
        TLuaParticleSystem::SetRandomSeed(std::nullopt);
        HeartbeatFixture::TearDown();
    }
    template <typename T>
    T* Find(const char* name) {
        // The screen's own tree wins over the top modal window. Call this before pushing a second
        // modal window: of the modal windows only the topmost is searched, so a dialog beneath it
        // may not be found.
        return WindowCast<T>(screen->FindChild(name, -1) ? screen->FindChild(name, -1) : FindAnywhere(name));
    }
    TWindow* FindAnywhere(const char* name) {
        TModalWindow* top = manager->GetTopModal();
        return top ? top->FindChild(name, -1) : nullptr;
    }
};

TEST_F(LibraryWindows, ABitmapWindowCoversTheScreenAndReadsItsKeysThroughItsStyle) {
    ASSERT_EQ(
        Exec(
            "gCurrentDefaultStyle = { initialalpha = 0.25 }\n"
            "PushModal('dlg'); MakeDialog { AnimatedBitmap { name = 'pic', x = 30, y = 40, w = 5, h = 5 } }"),
        "");
    auto* window = Find<AnimatedBitmapWindow>("pic");
    ASSERT_NE(window, nullptr);
    // The w and h of 5 have no effect on the window, and x and y do not move it; they reach the
    // bitmap's transform instead.
    EXPECT_EQ(window->GetRect(), TRect(0, 0, 1024, 768));
    ASSERT_NE(window->GetBitmap(), nullptr);
    EXPECT_FLOAT_EQ(window->GetBitmap()->GetTransform().GetX(), 30.0f);
    // The picture's table has no initialalpha, so 0.25 can only come through the style from
    // gCurrentDefaultStyle.
    EXPECT_FLOAT_EQ(window->GetBitmap()->GetTransform().GetAlpha(), 0.25f);
}

TEST_F(LibraryWindows, ABitmapWindowRestsWhileAnotherModalWindowIsOnTop) {
    ASSERT_EQ(Exec("PushModal('dlg'); MakeDialog { AnimatedBitmap { name = 'pic', "
                   "move = { endx = 1000, duration = 1000 } } }"),
              "");
    auto* window = Find<AnimatedBitmapWindow>("pic");
    ASSERT_NE(window, nullptr);
    AnimatedBitmap* bitmap = window->GetBitmap();
    // Ten frames, 16 to 160 ms, of a move of 1000 in 1000 ms. The bound of 50 is loose, so the
    // test does not depend on the exact start or easing.
    for (uint32_t t = 16; t <= 160; t += 16) FrameAt(t);
    const float x = bitmap->GetTransform().GetX();
    EXPECT_GT(x, 50.0f);

    ASSERT_EQ(Exec("PushModal('over')"), "");
    // The posted message is what pauses the bitmap; the push alone does not, as the end of this
    // test shows.
    Post(kUserMessageBase + 2, "opened");
    EXPECT_TRUE(bitmap->IsPaused());
    // Twenty more frames pass while paused, and x must not change at all.
    for (uint32_t t = 176; t <= 480; t += 16) FrameAt(t);
    EXPECT_FLOAT_EQ(bitmap->GetTransform().GetX(), x);

    // Popped before the message is posted, so the dialog is on top again when the close is
    // handled.
    manager->PopModal();
    Post(kModalClosed, "over");
    EXPECT_FALSE(bitmap->IsPaused());
    for (uint32_t t = 496; t <= 640; t += 16) FrameAt(t);
    // The move goes on from where it rested.
    EXPECT_GT(bitmap->GetTransform().GetX(), x + 50.0f);
    // Other messages leave it as it is.
    ASSERT_EQ(Exec("PushModal('again')"), "");
    Post(kUserMessageBase + 1, "other");
    EXPECT_FALSE(bitmap->IsPaused());
}

TEST_F(LibraryWindows, ABitmapWindowWithoutAParentIgnoresModalMessages) {
    ASSERT_EQ(Exec("gLoose = { name = 'loose' }"), "");
    // Leaves the table on top of the Lua stack, where TLuaTable picks it up. The window is built
    // directly rather than by MakeDialog, so it has no parent.
    lua_getglobal(L, "gLoose");
    TLuaTable table(L);
    TWindowStyle style(&table);
    AnimatedBitmapWindow window;
    window.PostChildrenInit(&style);
    ASSERT_NE(window.GetBitmap(), nullptr);
    ASSERT_EQ(Exec("PushModal('over')"), "");
    Post(kUserMessageBase, "opened");
    Post(kModalClosed, "x");
    EXPECT_FALSE(window.GetBitmap()->IsPaused());
}

// Ten particles a second, at most 500. The pScale line needs fSin, so a window running this script
// must list it in its functions.
const char kTenASecond[] = R"(
pAge = Allocate(1)
SetNumParticles(500)
pAge:Anim(pAge + fAge())
pScale:Init(fSin(0) + 1)
function Update(seconds) CreateParticles(seconds * 10) end
)";

TEST_F(LibraryWindows, AParticleWindowRunsAheadByItsStartTimeAndThenFollowsTheFrameClock) {
    script->SetGlobalString("gScript", kTenASecond);
    ASSERT_EQ(Exec("PushModal('dlg'); MakeDialog { "
                   "ParticleWindow { name = 'fx', script = gScript, initialstarttime = 2000, "
                   "functions = { 'fSin', 'fBogus' }, data = { dTint = { 1, 0.5, 0.5, 1 }, dBig = { 1, 2, 3, "
                   "4, 5 } } },"
                   "ParticleWindow { name = 'fresh', script = gScript, functions = { 'fSin' } } }"),
              "");
    auto* fx = Find<ParticleSystemWindow>("fx");
    auto* fresh = Find<ParticleSystemWindow>("fresh");
    ASSERT_NE(fx, nullptr);
    ASSERT_NE(fresh, nullptr);
    ParticleSystem* effect = fx->GetParticleSystem();
    ASSERT_TRUE(effect && effect->GetSystem());
    // Two seconds at ten a second, all of them two seconds old.
    EXPECT_EQ(effect->GetSystem()->GetParticleCount(), 20) << Log();
    EXPECT_EQ(fresh->GetParticleSystem()->GetSystem()->GetParticleCount(), 0);
    // The unknown name fBogus is dropped without stopping the script, leaving fSin as the only
    // entry.
    EXPECT_EQ(effect->Creators().size(), 1u);
    EXPECT_EQ(effect->Creators().count("fSin"), 1u);

    ParticleVector* tint = effect->GetVector("dTint");
    ASSERT_NE(tint, nullptr);
    EXPECT_EQ(tint->GetComponentCount(), 4);
    EXPECT_FLOAT_EQ(tint->values[1], 0.5f);
    // Five components are too many for a vector: the entry is refused and logged, while dTint
    // beside it is kept.
    EXPECT_EQ(effect->GetVector("dBig"), nullptr);
    EXPECT_NE(Log().find("ParticleSystem::AddVector: 'dBig' refused: 5 components"), std::string::npos);

    // The heartbeat's frames: one second more is ten more particles.
    for (uint32_t t = 16; t <= 1016; t += 20) FrameAt(t);
    EXPECT_EQ(fresh->GetParticleSystem()->GetSystem()->GetParticleCount(), 10);
    EXPECT_EQ(effect->GetSystem()->GetParticleCount(), 30);
}

// Only fNormalize is given, so the script's call to fSin fails. The window is still created, but a
// run-ahead of 1000 ms, otherwise worth 10 particles, yields none.
TEST_F(LibraryWindows, AScriptCallingAFunctionItWasNotGivenFails) {
    script->SetGlobalString("gScript", kTenASecond);
    ASSERT_EQ(Exec("PushModal('dlg'); MakeDialog { ParticleWindow { name = 'fx', script = gScript, "
                   "functions = { 'fNormalize' }, initialstarttime = 1000 } }"),
              "");
    auto* fx = Find<ParticleSystemWindow>("fx");
    ASSERT_NE(fx, nullptr);
    EXPECT_NE(Log().find("fSin"), std::string::npos) << Log();
    EXPECT_EQ(fx->GetParticleSystem()->GetSystem()->GetParticleCount(), 0);
}

}  // namespace
}  // namespace zvlib::test
