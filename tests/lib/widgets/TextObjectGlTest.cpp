// A text object rendered into its texture on the GL device: the texture
// holds the text's pixels, and drawing it shows the text where the live
// text would be.

#include <gtest/gtest.h>

#include "core/render/TSprite.h"
#include "core/script/text/TTextSprite.h"
#include "lib/frame/TM_Transform.h"
#include "lib/frame/WindowManager.h"
#include "lib/widgets/TextObject.h"
#include "tests/lib/frame/LibTestSupport.h"
#include "tests/lib/frame/WidgetGlSupport.h"

namespace zvlib::test {
namespace {

using namespace VO50;

class TextObjectGl : public WidgetGl {
protected:
    TextObjectGl() : WidgetGl(64, 32) {}
    std::shared_ptr<TextObject> Make(bool toTexture, int flags, int w = 40, int h = 16) {
        auto object = std::make_shared<TextObject>();
        object->Init(true, "fonts/test.mvec", w, h, flags, 10, "ab", 0, toTexture, 1.0f, false,
                     TColor(1, 1, 1, 1), TColor(0, 0, 0, 0.5f));
        return object;
    }
    static bool Lit(uint32_t p) { return ((p >> 8) & 0xFF) > 0xC0; }
};

TEST_F(TextObjectGl, TheTextureHoldsTheTextAndDrawsWhereTheLiveTextWould) {
    for (int flags : {0, 5, 2 | 8}) {
        auto live = Make(false, flags);
        auto baked = Make(true, flags);
        for (auto* o : {live.get(), baked.get()}) o->transform->SetPosition(12, 8, 1);
        std::shared_ptr<TTexture> texture = baked->GetTextureSprite()->GetTexture();
        ASSERT_TRUE(texture) << flags;
        EXPECT_EQ(texture->GetWidth(), 40u);
        EXPECT_EQ(texture->GetHeight(), 16u);

        // White ink in the texture, transparent around it.
        const std::vector<uint32_t> pixels = VO50::test::ReadPixels(*texture);
        ASSERT_EQ(pixels.size(), 40u * 16u);
        int ink = 0, clear = 0;
        for (uint32_t p : pixels) {
            if (Lit(p) && (p >> 24) > 0xC0) ++ink;
            if (p == 0) ++clear;
        }
        EXPECT_GT(ink, 20) << flags;
        EXPECT_GT(clear, 300) << flags;

        // On screen the two agree on every solid pixel of the text.
        const auto a = Render([&] { live->Draw(TDrawSpec()); });
        const auto b = Render([&] { baked->Draw(TDrawSpec()); });
        int solid = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            if (((a[i] >> 8) & 0xFF) > 0xF0) {
                ++solid;
                EXPECT_TRUE(Lit(b[i])) << flags << " at " << i % kW << "," << i / kW;
            }
            if ((a[i] & 0xFFFFFF) == 0) {
                EXPECT_EQ(b[i] & 0xFFFFFF, 0u) << flags << " at " << i % kW << "," << i / kW;
            }
        }
        EXPECT_GT(solid, 20) << flags;
    }
}

TEST_F(TextObjectGl, AFailedTextureIsReportedAndRetriedAtTheNextHeartbeat) {
    WindowManager* heartbeat = WindowManager::Create();
    auto object = Make(true, 0, 0, 0);  // no size: no texture can be made
    EXPECT_FALSE(object->GetTextureSprite()->GetTexture());
    EXPECT_TRUE(heartbeat->IsRefreshPending());
    std::ifstream in(world.files.Folder() + "/log/logfile.txt");
    const std::string logText((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(logText.find("ERROR:TTexture::Create failed   FILE:textobject LINE:198"), std::string::npos)
        << logText;
    // Drawing an object without its texture draws nothing.
    const auto px = Render([&] { object->Draw(TDrawSpec()); });
    for (uint32_t p : px) ASSERT_EQ(p & 0xFFFFFFu, 0u);
    WindowManager::Destroy();

    // Inside a frame the target is refused: reported, the old content kept.
    auto baked = Make(true, 0);
    ASSERT_TRUE(world.renderer->BeginDraw());
    EXPECT_FALSE(baked->RenderToTexture());
    world.renderer->EndDraw();
    std::ifstream again(world.files.Folder() + "/log/logfile.txt");
    const std::string later((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_NE(later.find("ERROR:BeginRenderTarget failed.   FILE:textobject LINE:207"), std::string::npos);
    EXPECT_TRUE(baked->GetTextureSprite()->GetTexture());
    EXPECT_TRUE(Make(false, 0)->RenderToTexture());  // nothing to do
}

}  // namespace
}  // namespace zvlib::test
