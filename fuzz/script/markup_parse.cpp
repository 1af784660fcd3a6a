// Marked-up text from outside (scripts, string tables): the parser and the
// layout must take any bytes, and what they lay out must draw into a small
// texture without reading or writing outside it.
#include <cstdint>
#include <string>
#include <vector>

#include "core/render/TTexture.h"
#include "core/script/text/TTextGraphic.h"

using namespace VO50;

namespace {

class FuzzTexture : public TTexture {
public:
    bool Lock(uint32_t** p, int* pitch, int) override {
        *p = pixels.data();
        *pitch = 40;
        return true;
    }
    void Unlock() override {}
    unsigned GetWidth() const override { return 32; }
    unsigned GetHeight() const override { return 24; }
    bool IsRenderTarget() const override { return false; }
    std::vector<uint32_t> pixels = std::vector<uint32_t>(40 * 24, 0x80000000u);
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const int width = data[0];
    const int flags = data[1] & 31;
    const float scale = 0.25f + float(data[2] & 7) * 0.5f;
    const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
    auto g = TTextGraphic::Create(str(text.c_str()), width, 40, flags, str(), 12, TColor(1, 1, 1, 1));
    (void)g->GetBounds(scale);
    (void)g->GetFirstLineForEnd(scale);
    (void)g->HitTestLink(TVec2(float(width) * 0.5f, 5.0f));
    g->firstLine = float(data[2] >> 4) * 0.5f;
    g->SetRotation(float(data[2]) * 3.0f, 4, 4);
    static const auto texture = std::make_shared<FuzzTexture>();
    g->Draw(TVec2(2.0f, 2.0f), 24, scale, 1.0f, texture);
    return 0;
}
