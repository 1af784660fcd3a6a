// Arbitrary bytes through the animation description readers: first as a
// packed ".anm" description, then as XML text. A read either fails and
// leaves no frames, or gives frames whose counts and rectangles agree.
#include <cstdint>
#include <cstdlib>

#include "core/render/TAnimSequence.h"

using namespace VO50;

namespace {

void Check(const TAnimSequence& s, bool ok) {
    if (!ok) {
        if (s.frameCount != 0 || !s.frames.empty()) std::abort();
        return;
    }
    if (s.frameCount < 0 || size_t(s.frameCount) != s.frames.size()) std::abort();
    for (int i = 0; i < s.frameCount; ++i) {
        const TAnimFrame& f = s.frames[size_t(i)];
        if (f.anchorCount != int32_t(f.anchors.size())) std::abort();
        if (f.w > s.maxFrameWidth || f.h > s.maxFrameHeight) std::abort();
        const TRect r = s.GetFrameSourceRect(i);
        if (r.right < r.left || r.bottom < r.top) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        TAnimSequence s("fuzz.anm");
        Check(s, s.ReadAnmBytes(data, size));
    }
    {
        TAnimSequence s("fuzz.xml");
        Check(s, s.ReadXmlText(reinterpret_cast<const char*>(data), size, true));
    }
    return 0;
}
