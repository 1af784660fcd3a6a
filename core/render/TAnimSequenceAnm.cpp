// The packed ".anm" animation description reader of TAnimSequence.

#include <cstring>

#include "core/foundation/Log.h"
#include "core/foundation/WholeFile.h"
#include "core/render/TAnimSequence.h"

namespace VO50 {

namespace {

// Reads little-endian values from a block, never past its end; a read that
// does not fit fails and leaves the cursor where it was.
class AnmCursor {
public:
    AnmCursor(const uint8_t* data, size_t size) : mData(data), mSize(size) {}

    size_t Left() const { return mSize - mPos; }

    bool Tag(const char* tag) {
        if (Left() < 4 || std::memcmp(mData + mPos, tag, 4) != 0) return false;
        mPos += 4;
        return true;
    }
    bool Int(int32_t* v) {
        if (Left() < 4) return false;
        const uint8_t* p = mData + mPos;
        *v = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        mPos += 4;
        return true;
    }
    bool Float(float* v) {
        int32_t bits;
        if (!Int(&bits)) return false;
        std::memcpy(v, &bits, 4);
        return true;
    }
    // An int32 byte count and that many bytes; a count of 0 or below is the
    // empty text.
    bool String(str* out) {
        const size_t start = mPos;
        int32_t n;
        if (!Int(&n)) return false;
        if (n <= 0) {
            *out = str();
            return true;
        }
        if (size_t(n) > Left()) {
            mPos = start;
            return false;
        }
        *out = str::FromBytes(reinterpret_cast<const char*>(mData + mPos), n);
        mPos += size_t(n);
        return true;
    }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};

// Bytes of a frame record before its name and anchors: six int32 and six
// floats; version 2 and later add the alpha. The name count and the anchor
// count follow (4 bytes each).
size_t MinFrameBytes(int32_t version) {
    return 48 + (version >= 2 ? 4 : 0) + 8;
}
constexpr size_t kMinAnchorBytes = 12;

bool InAnmRange(int32_t v, int32_t lo, int32_t hi) {
    return v >= lo && v <= hi;
}

}  // namespace

bool TAnimSequence::ReadAnm(const str& file) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(file, kMaxFileBytes, &bytes)) {
        WriteLog(str::Format("Animation %s could not be read", name.CStr()));
        Fail();
        return false;
    }
    return ReadAnmBytes(bytes.data(), bytes.size());
}

bool TAnimSequence::ReadAnmBytes(const uint8_t* data, size_t size) {
    AnmCursor in(data, data ? size : 0);
    auto fail = [&](const char* what) {
        WriteLog(str::Format("Animation %s is not a valid packed animation: %s", name.CStr(), what));
        Fail();
        return false;
    };

    int32_t ignored, version;
    if (!in.Tag("ANIM")) return fail("no ANIM tag");
    if (!in.Int(&ignored) || !in.Int(&version)) return fail("truncated header");
    if (!in.String(&sequenceName) || !in.String(&source)) return fail("truncated header");
    if (!in.Tag("IMGN")) return fail("no IMGN tag");
    if (!in.Int(&regX) || !in.Int(&regY) || !in.Int(&imageWidth) || !in.Int(&imageHeight))
        return fail("truncated image record");
    if (version == 1) {
        float unused;
        for (int i = 0; i < 4; ++i)
            if (!in.Float(&unused)) return fail("truncated image record");
    }
    if (!in.String(&imageName) || !in.String(&maskName)) return fail("truncated image record");
    if (!in.Tag("FRMS")) return fail("no FRMS tag");

    int32_t count;
    if (!in.Int(&count)) return fail("truncated frame count");
    if (count < 0) return fail("negative frame count");
    // Every frame takes at least MinFrameBytes, so a count that the bytes
    // left cannot hold is refused before anything is allocated.
    if (size_t(count) > in.Left() / MinFrameBytes(version)) return fail("frame count beyond the data");
    frames.assign(size_t(count), TAnimFrame());
    frameCount = count;
    maxFrameWidth = 0;
    maxFrameHeight = 0;
    for (int i = 0; i < count; ++i) {
        TAnimFrame& f = frames[size_t(i)];
        if (!in.Int(&f.regX) || !in.Int(&f.regY) || !in.Int(&f.x) || !in.Int(&f.y) || !in.Int(&f.w) ||
            !in.Int(&f.h))
            return fail("truncated frame");
        if (!InAnmRange(f.x, 0, kMaxCoordinate) || !InAnmRange(f.y, 0, kMaxCoordinate) ||
            !InAnmRange(f.w, 0, kMaxCoordinate) || !InAnmRange(f.h, 0, kMaxCoordinate) ||
            !InAnmRange(f.regX, -kMaxCoordinate, kMaxCoordinate) ||
            !InAnmRange(f.regY, -kMaxCoordinate, kMaxCoordinate))
            return fail("bad frame rectangle");
        f.alpha = 1.0f;
        if (version >= 2 && !in.Float(&f.alpha)) return fail("truncated frame");
        for (float& v : f.xform)
            if (!in.Float(&v)) return fail("truncated frame");
        if (!in.String(&f.name)) return fail("truncated frame");
        if (!in.Int(&f.anchorCount)) return fail("truncated frame");
        if (f.anchorCount < 0) return fail("negative anchor count");
        if (size_t(f.anchorCount) > in.Left() / kMinAnchorBytes) return fail("anchor count beyond the data");
        f.anchors.assign(size_t(f.anchorCount), TAnimAnchor());
        for (TAnimAnchor& a : f.anchors)
            if (!in.Int(&a.x) || !in.Int(&a.y) || !in.String(&a.name)) return fail("truncated anchor");
        if (f.w > maxFrameWidth) maxFrameWidth = f.w;
        if (f.h > maxFrameHeight) maxFrameHeight = f.h;
    }

    timelines.clear();
    if (in.Tag("SCRP")) {
        // Old descriptions drive themselves from their script: no time line.
        if (!in.String(&script)) return fail("truncated script");
    } else {
        BuildDefaultTimeline();
    }
    return true;
}

}  // namespace VO50
