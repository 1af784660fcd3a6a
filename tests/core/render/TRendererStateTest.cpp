// The facade's frame states, stacks, statistics and state caching, against
// the null device (behind a recording device).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>

#include "tests/core/render/support/RendererTestSupport.h"

using namespace VO50;
using namespace VO50::test;

namespace {

// One row of the table test. The ops run in the order given, and the fields after results describe
// the renderer once the last op has returned. The log is compared whole, so an empty list means
// that the case must log nothing at all.
struct StateCase {
    const char* name;
    std::vector<std::string> ops;
    std::string results;  // one character per op: 1 true, 0 false, - no result
    std::vector<std::string> log;
    bool in2d, in3d, drawing;
    // The test body releases this many holds after its checks, so a row that ends inside an open
    // frame has to state 1 here.
    int holds;     // renderer lock holds at the end
    size_t draws;  // draws that reached the device
};

class RendererStates : public RendererFixture, public ::testing::WithParamInterface<StateCase> {};

TEST_P(RendererStates, LogsAndSkipsOutOfOrderCalls) {
    const StateCase& c = GetParam();
    // Built for each case on the recording device, though the BeginRT op alone uses it.
    auto target = std::make_shared<TestTexture>(*rec, TestTexture::kRenderTarget, 16, 16);
    std::vector<T2dVertex> quad = QuadVertices(0, 0, 4, 4);
    const uint16_t indices[3] = {0, 1, 2};
    // Maps op names to calls, each yielding one result character. The calls without a usable
    // result go through the comma operator, which drops their value and yields '-'. Captures are
    // by reference, so the map must not outlive target, quad and indices.
    const std::map<std::string, std::function<char()>> ops = {
        {"BeginDraw", [&] { return r->BeginDraw() ? '1' : '0'; }},
        {"EndDraw", [&] { return r->EndDraw(), '-'; }},
        {"BeginRT", [&] { return r->BeginRenderTarget(target) ? '1' : '0'; }},
        {"EndRT", [&] { return r->EndRenderTarget(), '-'; }},
        {"Begin2d", [&] { return r->Begin2d() ? '1' : '0'; }},
        {"End2d", [&] { return r->End2d(), '-'; }},
        {"Begin3d", [&] { return r->Begin3d() ? '1' : '0'; }},
        {"End3d", [&] { return r->End3d(), '-'; }},
        {"Draw",
         [&] { return r->DrawVertices(kPrimTriangleList, TVertexSet::From2dVertices(quad.data(), 3)), '-'; }},
        {"DrawIndexed",
         [&] {
             return r->DrawIndexedVertices(kPrimTriangleList, TVertexSet::From2dVertices(quad.data(), 3),
                                           indices, 3),
                    '-';
         }},
        {"Flush", [&] { return cache().Flush(), '-'; }},
        {"Hold", [&] { return data().lock.Lock() ? '1' : '0'; }},
        {"Lose", [&] { return null->SimulateDeviceLoss(), '-'; }},
    };
    std::string results;
    // An op name missing from the map makes at() throw, so a typo in the table fails the case
    // instead of being skipped.
    for (const std::string& op : c.ops) results += ops.at(op)();

    EXPECT_EQ(results, c.results);
    EXPECT_EQ(log.Lines(), c.log);
    EXPECT_EQ(r->IsIn2d(), c.in2d);
    EXPECT_EQ(r->IsIn3d(), c.in3d);
    EXPECT_EQ(r->IsDrawing(), c.drawing);
    EXPECT_EQ(data().lock.GetLockCount(), c.holds);
    // Vertices are batched, so a draw counts once something flushes it. That is why the rows with
    // a refused draw end in Flush: a count of 0 then proves that nothing was queued, not merely
    // that it was still waiting.
    EXPECT_EQ(Draws(), c.draws);
    // Gives back the holds that the case leaves open on purpose, such as the one from a BeginDraw
    // with no EndDraw.
    for (int i = 0; i < c.holds; ++i) data().lock.Unlock();
}

// A refused begin must leave the earlier block as it was: Begin2dIn3d yields "110" and still ends
// in 3D with one hold. EndDraw also closes an open 2D or 3D block, so End2dAfterEndDraw ends with
// in2d false and gets a different message from End2dWithout. TargetInsideFrame is refused without
// a log line, while FrameInsideTarget logs one. In LostDevice the failed BeginDraw must not keep
// the lock, hence 0 holds.
const StateCase kStateCases[] = {
    {"Frame2d", {"BeginDraw", "Begin2d", "Draw", "End2d", "EndDraw"}, "11---", {}, false, false, false, 0, 1},
    // No effect is current before the first 2D block: a 3D draw has no pass.
    {"Frame3dWithoutEffect",
     {"BeginDraw", "Begin3d", "Draw", "End3d", "EndDraw"},
     "11---",
     {},
     false,
     false,
     false,
     0,
     0},
    {"TargetPass2d",
     {"BeginRT", "Begin2d", "Draw", "End2d", "EndRT"},
     "11---",
     {},
     false,
     false,
     false,
     0,
     1},
    {"Begin2dTwice",
     {"BeginDraw", "Begin2d", "Begin2d"},
     "110",
     {"Begin2d called when already in Begin2d state"},
     true,
     false,
     true,
     1,
     0},
    {"Begin2dIn3d",
     {"BeginDraw", "Begin3d", "Begin2d"},
     "110",
     {"Begin2d called when already in Begin3d state"},
     false,
     true,
     true,
     1,
     0},
    {"Begin3dIn2d",
     {"BeginDraw", "Begin2d", "Begin3d"},
     "110",
     {"Begin3d called when already in Begin2d state"},
     true,
     false,
     true,
     1,
     0},
    {"Begin3dTwice",
     {"BeginDraw", "Begin3d", "Begin3d"},
     "110",
     {"Begin3d called when already in Begin3d state"},
     false,
     true,
     true,
     1,
     0},
    {"Begin2dOutsideFrame",
     {"Begin2d"},
     "0",
     {"ERROR: Calling Begin2d outside of a BeginDraw or BeginRenderTarget block!"},
     false,
     false,
     false,
     0,
     0},
    {"Begin3dOutsideFrame",
     {"Begin3d"},
     "0",
     {"ERROR: Calling Begin3d outside of a BeginDraw or BeginRenderTarget block!"},
     false,
     false,
     false,
     0,
     0},
    {"End2dWithout",
     {"BeginDraw", "End2d"},
     "1-",
     {"End2d called when not in Begin2d state"},
     false,
     false,
     true,
     1,
     0},
    {"End3dWithout",
     {"BeginDraw", "End3d"},
     "1-",
     {"End3d called when not in Begin3d state"},
     false,
     false,
     true,
     1,
     0},
    {"End2dAfterEndDraw",
     {"BeginDraw", "Begin2d", "EndDraw", "End2d"},
     "11--",
     {"ERROR: Calling End2d after EndDraw or EndRenderTarget!"},
     false,
     false,
     false,
     0,
     0},
    {"End3dAfterEndDraw",
     {"BeginDraw", "Begin3d", "EndDraw", "End3d"},
     "11--",
     {"Calling End3d after EndDraw or EndRenderTarget!"},
     false,
     false,
     false,
     0,
     0},
    {"DrawOutsideBlock",
     {"BeginDraw", "Draw", "Flush"},
     "1--",
     {"DrawVertices called when not in Begin2d or Begin3d state"},
     false,
     false,
     true,
     1,
     0},
    {"DrawIndexedOutsideBlock",
     {"BeginDraw", "DrawIndexed", "Flush"},
     "1--",
     {"DrawIndexedVertices called when not in Begin2d or Begin3d state"},
     false,
     false,
     true,
     1,
     0},
    {"TargetInsideFrame", {"BeginDraw", "BeginRT"}, "10", {}, false, false, true, 1, 0},
    {"FrameInsideTarget",
     {"BeginRT", "BeginDraw"},
     "10",
     {"BeginDraw called when already drawing"},
     false,
     false,
     true,
     1,
     0},
    {"BeginDrawTwice",
     {"BeginDraw", "BeginDraw"},
     "10",
     {"BeginDraw called when already drawing"},
     false,
     false,
     true,
     1,
     0},
    // The lock held by someone else survives a stray end call.
    {"EndDrawWithoutFrame",
     {"Hold", "EndDraw"},
     "1-",
     {"EndDraw called when not in BeginDraw state"},
     false,
     false,
     false,
     1,
     0},
    {"EndTargetWithoutPass",
     {"Hold", "EndRT"},
     "1-",
     {"EndRenderTarget called when not in BeginRenderTarget state"},
     false,
     false,
     false,
     1,
     0},
    {"EndDrawInsideTarget",
     {"BeginRT", "EndDraw"},
     "1-",
     {"EndDraw called when not in BeginDraw state"},
     false,
     false,
     true,
     1,
     0},
    {"EndTargetTwice",
     {"BeginRT", "EndRT", "EndRT"},
     "1--",
     {"EndRenderTarget called when not in BeginRenderTarget state"},
     false,
     false,
     false,
     0,
     0},
    {"LostDevice",
     {"Lose", "BeginDraw"},
     "-0",
     {"TRenderer::BeginDraw: D3DERR_DEVICELOST on BeginScene"},
     false,
     false,
     false,
     0,
     0},
};

// The row name becomes part of the test name, so it must be unique in the table and use letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, RendererStates, ::testing::ValuesIn(kStateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------ stacks

using RendererStacks = RendererFixture;

TEST_F(RendererStacks, ClipStackKeepsItsLastEntryAndSetsTheScissor) {
    // The stack is still empty here, and the zero rectangle is what an empty stack reports. It is
    // not an entry: after two pushes and two pops below, the first pushed clip is what remains.
    EXPECT_EQ(r->GetClipRect(), TRect(0, 0, 0, 0));
    r->PushClipRect(TRect(1, 2, 30, 40));
    r->PushClipRect(TRect(5, 6, 7, 8));
    EXPECT_EQ(r->GetClipRect(), TRect(5, 6, 7, 8));
    gpu::Rect s = null->GetScissorRect();
    EXPECT_EQ((std::vector<int>{s.left, s.top, s.right, s.bottom}), (std::vector<int>{5, 6, 7, 8}));
    r->PopClipRect();
    EXPECT_EQ(r->GetClipRect(), TRect(1, 2, 30, 40));
    // A pop has to send the uncovered clip to the device again, otherwise drawing would stay cut
    // to the inner rectangle.
    s = null->GetScissorRect();
    EXPECT_EQ((std::vector<int>{s.left, s.top, s.right, s.bottom}), (std::vector<int>{1, 2, 30, 40}));
    r->PopClipRect();  // the single entry stays
    EXPECT_EQ(r->GetClipRect(), TRect(1, 2, 30, 40));
    EXPECT_EQ(data().clipStack.size(), 1u);
}

// A clip that ends before it starts (a roll not yet open, two rectangles
// that miss) reaches the device as an empty scissor, so nothing shows
// through it, and the device has nothing to refuse.
TEST_F(RendererStacks, AClipEndingBeforeItStartsBecomesAnEmptyScissor) {
    r->PushClipRect(TRect(0, 0, 64, 48));
    r->PushClipRect(TRect(13, 35, 49, 4));
    // The stack keeps the rectangle as it was passed in. The correction is made on the way to the
    // device.
    EXPECT_EQ(r->GetClipRect(), TRect(13, 35, 49, 4));
    gpu::Rect s = null->GetScissorRect();
    // The bottom of 4 lies above the top of 35, so it is raised to 35, giving a scissor of zero
    // height. The other three edges pass through unchanged.
    EXPECT_EQ((std::vector<int>{s.left, s.top, s.right, s.bottom}), (std::vector<int>{13, 35, 49, 35}));
    EXPECT_EQ(null->GetRenderState(gpu::RenderState::ScissorTestEnable), 1u);
    // The same on the other axis: the right edge of 20 is raised to the left edge of 30. The
    // expected result also shows that a pushed clip replaces the one beneath it and is not
    // intersected with it.
    r->PushClipRect(TRect(30, 5, 20, 40));
    s = null->GetScissorRect();
    EXPECT_EQ((std::vector<int>{s.left, s.top, s.right, s.bottom}), (std::vector<int>{30, 5, 30, 40}));
    // The streamed front() is evaluated only when the check fails, and then the log has at least
    // one line.
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
}

TEST_F(RendererStacks, ViewportStackPushesTheCurrentViewportAndPopsBackToIt) {
    r->SetViewport(TRect(0, 0, 64, 48));
    r->PushViewport(TRect(10, 10, 40, 30));
    EXPECT_EQ(r->GetViewport(), TRect(10, 10, 40, 30));
    gpu::Viewport v = null->GetViewport();
    // TRect holds edges while the device takes a size: 40 - 10 gives a width of 30 and 30 - 10 a
    // height of 20.
    EXPECT_EQ((std::vector<uint32_t>{v.x, v.y, v.width, v.height}), (std::vector<uint32_t>{10, 10, 30, 20}));
    r->PopViewport();
    EXPECT_EQ(r->GetViewport(), TRect(0, 0, 64, 48));
    r->PopViewport();  // the single entry stays
    EXPECT_EQ(data().viewportStack.size(), 1u);
    EXPECT_EQ(r->GetViewport(), TRect(0, 0, 64, 48));
}

TEST_F(RendererStacks, SameViewportKeepsTheProjectionButReachesTheDeviceAgain) {
    r->SetViewport(TRect(0, 0, 32, 32));
    // Set by hand, since no 2D block has run that could have built the projection. The flag then
    // shows whether SetViewport discards it.
    data().projection2dValid = true;
    rec->calls.clear();
    r->SetViewport(TRect(0, 0, 32, 32));
    EXPECT_TRUE(data().projection2dValid);
    EXPECT_EQ(rec->Count("SetViewport"), 1u);
    // A different size makes the cached 2D projection wrong, so this call has to clear the flag.
    r->SetViewport(TRect(0, 0, 16, 16));
    EXPECT_FALSE(data().projection2dValid);
}

TEST_F(RendererStacks, PerspectiveWithAspectZeroUsesTheViewportShape) {
    r->SetViewport(TRect(0, 0, 40, 20));
    // The last argument is the aspect. Zero asks for the viewport's own ratio, here 40 / 20 = 2,
    // which the expected matrix is given outright.
    r->SetPerspective(1.0f, 100.0f, 1.0f, 0.0f);
    TMat4 expected;
    expected.PerspectiveFov(1.0f, 100.0f, 1.0f, 2.0f);
    const TMat4 got = r->GetProjectionMatrix();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(got.m[i][j], expected.m[i][j], 1e-5f) << i << "," << j;
}

// -------------------------------------------------------------- statistics

class RendererStatistics : public RendererFixture {
protected:
    // One frame ending `step` ms after the previous one.
    void Frame(uint32_t step) {
        // The clock moves before the frame begins, so the first call after start makes a frame at
        // `step` ms, not at 0. A failed ASSERT leaves this helper only, and the calling test runs
        // on.
        platform.Advance(step);
        ASSERT_TRUE(r->BeginDraw());
        r->EndDraw();
    }
    std::vector<std::string> FpsLines() const {
        std::vector<std::string> out;
        for (const std::string& l : log.Lines())
            if (l.rfind("fps:", 0) == 0) out.push_back(l);
        return out;
    }
};

TEST_F(RendererStatistics, FirstLineAfterSixtyFramesWithTheThrashOfTheFirst) {
    // 54525952 is 52 * 1024 * 1024, which the line below reports as 52Mb.
    SetSetting("virtualvram", "54525952");
    // A 64 x 64 texture enters the virtual memory in the first frame only.
    auto texture = std::make_shared<SizedTexture>(64, 64);
    platform.Advance(20);
    ASSERT_TRUE(r->BeginDraw());
    ASSERT_TRUE(r->Begin2d());
    r->Get2dEffect()->SetTexture(texture);
    DrawQuad(0, 0, 8, 8);
    r->End2d();
    r->EndDraw();
    // These 58 frames and the one above make 59, the last at 1,180 ms. A second has passed by
    // then, but 60 frames have not, so no line is due yet.
    for (int i = 1; i < 59; ++i) Frame(20);
    EXPECT_TRUE(FpsLines().empty());
    Frame(20);  // the 60th frame, at 1,200 ms
    char expected[160];
    // Sixty frames span 59 intervals of 20 ms, so the rate is 60000 / 1180, about 50.85. The
    // texture counts as 64 * 64 * 4 = 16384 bytes: 16 kB at the peak, and about 0.3 kB when
    // averaged over 60 frames.
    std::snprintf(expected, sizeof expected,
                  "fps: %5.2f | avg thrash: %9.1fkB  max thrash: %dkB @ virtual VRAM capacity %dMb",
                  60000.0 / 1180.0, 16384.0 / 60.0 / 1024.0, 16, 52);
    EXPECT_EQ(FpsLines(), std::vector<std::string>{expected});
    EXPECT_EQ(data().lastFrameTime, 20);
    EXPECT_NEAR(data().fps, 60000.0f / 1180.0f, 1e-3f);

    // Sixty more frames within a second: fps moves, no new line.
    for (int i = 0; i < 60; ++i) Frame(10);
    EXPECT_EQ(FpsLines().size(), 1u);
    EXPECT_NEAR(data().fps, 60000.0f / 590.0f, 1e-3f);
}

TEST_F(RendererStatistics, NoLineBeforeASecondOrWithTheLogOff) {
    for (int i = 0; i < 60; ++i) Frame(10);  // 600 ms since start
    EXPECT_TRUE(FpsLines().empty());
    EXPECT_NEAR(data().fps, 60000.0f / 590.0f, 1e-3f);
    r->SetOption("fps", "0");
    // Six seconds and 60 frames would be enough for a line, so its absence is due to the option
    // alone.
    for (int i = 0; i < 60; ++i) Frame(100);
    EXPECT_TRUE(FpsLines().empty());
}

TEST_F(RendererStatistics, DebugPanelTextShowsVersionAndCheatMarker) {
    SetSetting("gamename", "Velmora");
    // Only the start of the text is compared, cut to the length of the expected string. The
    // lengths given to substr must change along with the names or the version.
    EXPECT_EQ(std::string(r->GetDebugPanelText().CStr()).substr(0, 31), "Velmora Version 5.0.11.0 <br> 0");
    SetSetting("cheatmode", "1");
    SetSetting("current_sprite_count", "12");
    const std::string text = r->GetDebugPanelText().CStr();
    EXPECT_EQ(text.substr(0, 30), "Velmora Version 5.0.11.0 CHEAT");
    EXPECT_NE(text.find("Sprites: 12<br>"), std::string::npos);
    SetSetting("gamename", "Ashgrove Isle");
    EXPECT_EQ(std::string(r->GetDebugPanelText().CStr()).substr(0, 30), "Ashgrove Isle Version 5.0.11.0");
    // The return value is the state before the call: false while the panel was still off, then
    // true on the second call, which switches it off again.
    EXPECT_FALSE(r->ToggleDebugPanel());  // now on
    EXPECT_TRUE(r->ToggleDebugPanel());
}

// ------------------------------------------------------------- state cache

class RendererCaching : public RendererFixture {
protected:
    void SetUp() override {
        RendererFixture::SetUp();
        // Passes device events on to the renderer, which must hear of a loss or reset to forget
        // its cached states. The listener can fire while no renderer exists, hence the null check.
        null->SetEventListener([](gpu::DeviceEvent e) {
            if (TRenderer* renderer = TRenderer::Peek())
                renderer->GetImpl()->HandleDeviceEvent(static_cast<int>(e));
        });
    }
    void FrameOfQuads(int quads) {
        ASSERT_TRUE(r->BeginDraw());
        ASSERT_TRUE(r->Begin2d());
        // The quads overlap, each one unit to the right of the last, and share their states, so a
        // whole frame fits in one batch.
        for (int i = 0; i < quads; ++i) DrawQuad(float(i), 0, float(i + 4), 4);
        r->End2d();
        r->EndDraw();
    }
};

TEST_F(RendererCaching, UnchangedStatesReachTheDeviceOnceAndAgainAfterAReset) {
    // This string matches the state set to this one value, while the RsAny string below matches
    // AlphaRef set to any value.
    const std::string srcBlend =
        RecordingDevice::Rs(gpu::RenderState::SrcBlend, uint32_t(gpu::Blend::SrcAlpha));
    const std::string alphaRef = RecordingDevice::RsAny(gpu::RenderState::AlphaRef);
    rec->calls.clear();
    FrameOfQuads(3);
    FrameOfQuads(3);
    // One call over two frames: the second frame finds the value in the cache and sends nothing.
    EXPECT_EQ(rec->Count(srcBlend), 1u);
    EXPECT_EQ(rec->Count(alphaRef), 1u);
    EXPECT_EQ(rec->Count("DrawIndexed:"), 2u);  // one batch per frame

    // The cache must not outlive the reset. If it did, the renderer would go on skipping states
    // that the device no longer holds.
    null->SimulateDeviceLoss();
    ASSERT_EQ(null->Reset(), gpu::Result::Ok);
    r->SetOption("initcache", "1");
    // Cleared after the reset and the option call, so the counts below cover the new frame alone.
    // A count of 1 rather than 0 is the proof that the states were sent again.
    rec->calls.clear();
    FrameOfQuads(3);
    EXPECT_EQ(rec->Count(srcBlend), 1u);
    EXPECT_EQ(rec->Count(alphaRef), 1u);
}

TEST_F(RendererCaching, ASetterWithTheSameValueKeepsTheBatchAChangeSplitsIt) {
    ASSERT_TRUE(r->BeginDraw());
    ASSERT_TRUE(r->Begin2d());
    DrawQuad(0, 0, 4, 4);
    r->Get2dEffect()->SetBlendMode(0);
    r->Get2dEffect()->SetFilter(1);
    DrawQuad(4, 0, 8, 4);
    // Both setters repeated the current value, so the two quads are still waiting in one batch.
    EXPECT_EQ(Draws(), 0u);
    r->Get2dEffect()->SetBlendMode(2);
    DrawQuad(8, 0, 12, 4);
    EXPECT_EQ(Draws(), 1u);
    // The change of blend mode sent out the two waiting quads together, 2 * 4 = 8 vertices. The
    // third quad goes out when the block and frame end.
    EXPECT_EQ(null->Draws()[0].vertexCount, 8u);
    r->End2d();
    r->EndDraw();
    EXPECT_EQ(Draws(), 2u);
    EXPECT_EQ(rec->Count(RecordingDevice::Rs(gpu::RenderState::DestBlend, uint32_t(gpu::Blend::One))), 1u);
}

TEST_F(RendererCaching, AChainOfTwoEffectsDrawsTwiceWithAFlushBetween) {
    auto first = std::make_shared<TEffect>();
    auto second = std::make_shared<TEffect>();
    // A blend mode of its own gives the second pass a visible mark: the DestBlend value counted at
    // the end.
    second->SetBlendMode(2);
    first->SetNext(second);
    ASSERT_TRUE(r->BeginDraw());
    ASSERT_TRUE(r->Begin3d());
    r->SetEffect(first);
    std::vector<T2dVertex> v = QuadVertices(0, 0, 4, 4);
    // A single call draws once per effect in the chain. The passes differ in state, so they cannot
    // share a batch.
    r->DrawVertices(kPrimTriangleList, TVertexSet::From2dVertices(v.data(), 3));
    EXPECT_EQ(Draws(), 1u);  // the first pass went out before the second began
    r->End3d();
    r->EndDraw();
    ASSERT_EQ(Draws(), 2u);
    EXPECT_EQ(rec->Count(RecordingDevice::Rs(gpu::RenderState::DestBlend, uint32_t(gpu::Blend::One))), 1u);
}

TEST_F(RendererCaching, SetEffectIsIgnoredInside2d) {
    auto other = std::make_shared<TEffect>();
    ASSERT_TRUE(r->BeginDraw());
    ASSERT_TRUE(r->Begin2d());
    r->SetEffect(other);
    // Inside the block the 2D effect stays current and the call has no effect, not even later: the
    // next SetEffect, after End2d, is the one that counts.
    EXPECT_EQ(r->GetEffect(), std::static_pointer_cast<TEffect>(r->Get2dEffect()));
    r->End2d();
    r->SetEffect(other);
    EXPECT_EQ(r->GetEffect(), other);
    r->EndDraw();
}

TEST_F(RendererCaching, Begin2dGuardClosesTheBlockItOpened) {
    ASSERT_TRUE(r->BeginDraw());
    {
        // The guard takes the result of Begin2d and calls End2d on leaving the scope only if that
        // result was true.
        Begin2dGuard guard(r->Begin2d());
        EXPECT_TRUE(r->IsIn2d());
    }
    EXPECT_FALSE(r->IsIn2d());
    {
        // Stands for a refused Begin2d. The block opened by hand afterwards must survive the
        // guard, or a failed begin would close the caller's block.
        Begin2dGuard guard(false);
        ASSERT_TRUE(r->Begin2d());
    }
    EXPECT_TRUE(r->IsIn2d());  // not the guard's block
    r->End2d();
    r->EndDraw();
}

TEST_F(RendererCaching, OptionsReachTheirOwners) {
    r->SetOption("width", "800");
    r->SetOption("height", "600");
    EXPECT_EQ(data().virtualWidth, 800);
    EXPECT_EQ(data().virtualHeight, 600);
    EXPECT_EQ(r->GetOption("gfxnull"), str("0"));
    // gfxnull is answered from the presence of a device, so removing it turns the answer from 0 to
    // 1 with no option being set.
    r->GetImpl()->SetDevice(nullptr);
    EXPECT_EQ(r->GetOption("gfxnull"), str("1"));
    // This option stores nothing that is checked here; setting it writes the text to the log
    // behind a fixed prefix.
    r->SetOption("failure", "oops");
    EXPECT_TRUE(log.Has("DirectX Failure: oops"));
}

}  // namespace
