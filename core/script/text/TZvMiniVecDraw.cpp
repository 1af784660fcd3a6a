/*
 * Rasterises vector glyphs into horizontal spans of graded coverage, caches the spans and sends
 * them out as device lines, as blended pixels in a memory target or as textured quads from a glyph
 * atlas. Begin picks the destination and the pen, DrawGlyph then replays a cached glyph or runs
 * Rasterise, which draws while it records for CommitGlyph, and End flushes and lets go of a
 * target. The transform, stroke and colour state is read when a glyph is drawn, so it must be set
 * before the call. Lines and quads have separate batches, and adding to one flushes the other,
 * which keeps the drawing order. Calibrate finds the span offsets that make the device light
 * exactly the intended pixels; the atlas is used only after it succeeds.
 */
#include "core/script/text/TZvMiniVecDraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/foundation/Log.h"
#include "core/foundation/Settings.h"
#include "core/foundation/SettingKeys.h"

namespace VO50 {

namespace {

std::unique_ptr<TZvMiniVecDraw> gInstance;

constexpr int kCalibrationWidth = 800;
constexpr int kCalibrationHeight = 512;
// One try for each combination of 4 start offsets, 8 end offsets and 4 row offsets. At 4 pixels a
// try they take 512 of the 800 columns.
constexpr int kCalibrationTries = 128;

int16_t ReadGlyphI16(const uint8_t* p) {
    return int16_t(uint16_t(p[0] | (p[1] << 8)));
}

bool Finite(float v) {
    return std::isfinite(v);
}

}  // namespace

bool TZvMiniVecDraw::Key::operator==(const Key& o) const {
    // Bitwise comparison of the floats: a key matches only the very same
    // transform, and NaN never reaches a key.
    return path == o.path && fontId == o.fontId && phaseX == o.phaseX && phaseY == o.phaseY &&
           italic == o.italic && std::memcmp(&scaleX, &o.scaleX, sizeof(float) * 6) == 0;
}

size_t TZvMiniVecDraw::Key::Bucket() const {
    // Every field of the key, so that the variants of one glyph (its
    // phases, sizes and strokes) spread over the buckets rather than chain
    // in the bucket of its path.
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    mix(uint64_t(reinterpret_cast<uintptr_t>(path)));
    mix(fontId);
    mix(uint64_t(phaseX) | uint64_t(phaseY) << 8 | uint64_t(italic) << 16);
    // These are the same six floats that operator== compares; equal keys must land in the same
    // bucket, so the two functions have to change together.
    uint32_t bits[6];
    std::memcpy(bits, &scaleX, sizeof bits);
    for (uint32_t b : bits) mix(b);
    return size_t((h ^ (h >> 32)) % uint64_t(kCacheBuckets));
}

TZvMiniVecDraw* TZvMiniVecDraw::Instance() {
    if (!gInstance) gInstance = std::make_unique<TZvMiniVecDraw>();
    return gInstance.get();
}

TZvMiniVecDraw* TZvMiniVecDraw::Peek() {
    return gInstance.get();
}

void TZvMiniVecDraw::DestroyInstance() {
    gInstance.reset();
}

void TZvMiniVecDraw::SetDevice(TGlyphDevice* device) {
    if (device == mDevice) return;
    // The old device must still be in place here, because releasing draws the pending quads and
    // frees the pages through it. With mSpansExact cleared, Begin leaves the atlas off until a
    // calibration succeeds.
    ReleaseAtlas();
    mDevice = device;
    mSpansExact = false;
}

TZvMiniVecDraw::TZvMiniVecDraw(TGlyphDevice* device)
    : mDevice(device), mBatch(size_t(kBatchSize)), mBuckets(size_t(kCacheBuckets), -1) {
    Calibrate();
}

TZvMiniVecDraw::~TZvMiniVecDraw() = default;

// The colour indices share four coverage slots: 255 and 254, the two strokes, have one each, index
// 1 has slot 3 and the others share slot 2. Within a shared slot the latest SetColor decides the
// colour.
int TZvMiniVecDraw::ColorSlot(int index) const {
    if (index == 255) return 0;
    if (index == 254) return 1;
    if (index == 1) return 3;
    return 2;
}

uint32_t TZvMiniVecDraw::GetLevelColor(int index, int level) const {
    if (index < 0 || index > 255 || level < 0 || level > 3) return 0;
    return mLevels[size_t(index)][size_t(level)];
}

uint32_t TZvMiniVecDraw::GetRampColor(int slot, int entry) const {
    if (slot < 0 || slot > 3 || entry < 0 || entry > 31) return 0;
    return mRamps[size_t(slot)][size_t(entry)];
}

bool TZvMiniVecDraw::Begin(float x, float y, TPixelTarget* target) {
    // Far-off or broken positions are pinned so the integer pen and the
    // float vertices stay exact.
    const float kFar = 1.0e6f;
    x = Finite(x) ? std::clamp(x, -kFar, kFar) : 0.0f;
    y = Finite(y) ? std::clamp(y, -kFar, kFar) : 0.0f;
    // Both the pixel and the phase round towards zero: 10.6 gives pen 10 and phase 42 % 4 = 2,
    // while -1.25 gives pen -1 and phase -1. DrawGlyph folds a negative phase back into the range
    // 0 to 3.
    mPenX = int(x);
    mPenY = int(y);
    mPhaseX = int(4.0f * x) % 4;
    mPhaseY = int(4.0f * y) % 4;
    if (!target && mDevice) mDevice->UseUntextured();
    mUseAtlas = !target && mAtlasEnabled && mSpansExact && mDevice && mDevice->CanDrawAtlas();
    if (mUseAtlas) mFrame = mDevice->GetFrameSerial();

    const bool differs =
        target ? (!mHasTarget || target->pixels != mTarget.pixels || target->width != mTarget.width ||
                  target->height != mTarget.height || target->pitch != mTarget.pitch)
               : mHasTarget;
    if (differs) {
        // What is batched belongs to the old destination and must be drawn before mTarget is
        // overwritten. For a null target this is all, since End also clears mHasTarget. Repeating
        // the same target keeps the batch open.
        End();
        if (target) {
            mTarget = *target;
            // A target that cannot hold its rows takes no pixels at all.
            if (!mTarget.pixels || mTarget.width <= 0 || mTarget.height <= 0 || mTarget.pitch < mTarget.width)
                mTarget.width = mTarget.height = 0;
            mHasTarget = true;
        }
    }
    return true;
}

// Spans take their colour from these tables when they are pushed, so a change affects later spans
// and not the ones already batched.
void TZvMiniVecDraw::SetColor(int index, const TColor& color, float alphaFactor) {
    if (index < 0 || index > 255) return;
    const TColor32 packed = TColor32::FromColor(color);
    float scaled = float(packed.GetAlpha()) * alphaFactor;
    if (!(scaled > 0.0f)) scaled = 0.0f;  // also NaN
    const uint32_t a = uint32_t(std::min(scaled, 255.0f));
    const uint32_t rgb = packed.value & 0x00FFFFFFu;

    static const uint32_t kLevelWeights[4] = {17, 40, 73, 128};
    for (size_t i = 0; i < 4; ++i) mLevels[size_t(index)][i] = rgb | (((a * kLevelWeights[i]) / 256) << 24);
    // Entry 15 is full coverage; entries above take overlapping coverage.
    mSlotColors[ColorSlot(index)] = rgb | (a << 24);
    auto& ramp = mRamps[size_t(ColorSlot(index))];
    // Entry i stands for i + 1 of the 16 samples of a pixel, four sub-rows of four quarter
    // columns. With alpha 200, entry 7 becomes 200 * 128 / 256 = 100, entry 15 keeps 200, and
    // entries 16 to 31 give 199.
    for (uint32_t i = 0; i < 32; ++i) {
        const uint32_t k = i < 16 ? 16 * (i + 1) : 255;
        ramp[i] = rgb | (((a * k) / 256) << 24);
    }
}

// Spans are numbered across blocks, and a glyph may run from one block into the next. Appending
// adds blocks without moving the old ones, so an index stays good until ClearCache.
const TZvMiniVecDraw::Span& TZvMiniVecDraw::SpanAt(uint32_t index) const {
    return (*mBlocks[index / kSpansPerBlock])[index % kSpansPerBlock];
}

void TZvMiniVecDraw::DrawGlyph(const TGlyphPath& path, int penX, int penY) {
    if (path.IsEmpty()) return;
    if (!Finite(scaleX) || !Finite(scaleY) || !Finite(strokeWidths[0]) || !Finite(strokeWidths[1]) ||
        !Finite(rotationCos) || !Finite(rotationSin))
        return;
    // AddStroke divides by both scales, so zero must not get past this line.
    if (scaleX == 0.0f || scaleY == 0.0f) return;

    // The glyph position is in quarter pixels relative to the pen. With pen 10, phase 2 and penX
    // 7, px is 9: origin 10 + 2 = 12 and phase 1, that is 12.25. For negative values the shift
    // rounds down and the mask still gives 0 to 3.
    const int64_t px = int64_t(penX) + mPhaseX;
    const int64_t py = int64_t(penY) + mPhaseY;
    const int64_t ox = int64_t(mPenX) + (px >> 2);
    const int64_t oy = int64_t(mPenY) + (py >> 2);
    // An origin that far away cannot reach any target or screen.
    if (std::llabs(ox) > 4000000 || std::llabs(oy) > 4000000) return;
    const int originX = int(ox), originY = int(oy);
    const int phaseX = int(px & 3), phaseY = int(py & 3);

    Key key{};
    key.path = path.data;
    key.fontId = path.fontId;
    // The phase belongs to the key because the coverage of each pixel depends on it; the
    // whole-pixel origin does not, so one entry serves every origin.
    key.phaseX = uint8_t(phaseX);
    key.phaseY = uint8_t(phaseY);
    key.italic = italic;
    key.scaleX = scaleX;
    key.scaleY = scaleY;
    key.stroke0 = strokeWidths[0];
    key.stroke1 = strokeWidths[1];
    key.cos = rotationCos;
    key.sin = rotationSin;

    const size_t bucket = key.Bucket();
    // A bucket holds the index of its newest entry, and next leads on to older ones until -1.
    for (int32_t e = mBuckets[bucket]; e >= 0; e = mEntries[size_t(e)].next) {
        if (!(mEntries[size_t(e)].key == key)) continue;
        if (mUseAtlas && DrawFromAtlas(e, originX, originY)) return;
        // Cached spans hold a slot and a level instead of a colour, so a replay takes the colours
        // set now. When the atlas declines the glyph, this loop draws all of it.
        for (uint32_t i = mEntries[size_t(e)].firstSpan;; ++i) {
            const Span& s = SpanAt(i);
            if (s.level == kEndOfGlyph) break;
            const uint32_t color = mRamps[s.slot][s.level];
            PushLine(float(originX + s.x1) + spanOffsets[0], float(originX + s.x2) + spanOffsets[1],
                     float(originY + s.y) + spanOffsets[2], color);
        }
        return;
    }

    // A miss is drawn by Rasterise itself while it records; the commit afterwards only stores the
    // spans for the next use.
    mRecording.clear();
    mRecordOverflow = false;
    Rasterise(path, originX, originY, phaseX, phaseY);
    CommitGlyph(key);
}

void TZvMiniVecDraw::CommitGlyph(const Key& key) {
    // The recording is incomplete, although the glyph has been drawn in full. It stays uncached
    // and is rasterised again next time.
    if (mRecordOverflow) {
        mRecording.clear();
        return;
    }
    // The mask tells DrawFromAtlas which slots the glyph uses. It is built before the end marker
    // goes in, as the marker is no real span. A glyph without ink is stored as the marker alone,
    // so it is not rasterised again.
    uint8_t slots = 0;
    for (const Span& s : mRecording) slots = uint8_t(slots | (1u << s.slot));
    mRecording.push_back(Span{0, 0, 0, kEndOfGlyph, 0});
    const size_t blockBytes = sizeof(std::array<Span, kSpansPerBlock>);
    // Predicts the memory use once this glyph is in, counting whole blocks and the doubled entry
    // table. The explicit reserve below follows the same growth rule, 64 entries first and then
    // twice the capacity, so the prediction holds.
    auto bytesAfter = [&]() {
        const size_t spans = size_t(mSpanCount) + mRecording.size();
        const size_t blocks = (spans + kSpansPerBlock - 1) / kSpansPerBlock;
        size_t entryCapacity = mEntries.capacity();
        if (mEntries.size() == entryCapacity) entryCapacity = std::max<size_t>(64, entryCapacity * 2);
        return blocks * blockBytes + entryCapacity * sizeof(Entry) + mBuckets.size() * sizeof(int32_t);
    };
    // A full cache is emptied: what it held is rasterised again when drawn.
    if (bytesAfter() > mCacheLimit) ClearCache();
    // Too big even for an empty cache: the glyph has been drawn already and just goes unstored.
    if (bytesAfter() > mCacheLimit) {
        mRecording.clear();
        return;
    }

    if (mEntries.size() == mEntries.capacity())
        mEntries.reserve(std::max<size_t>(64, mEntries.capacity() * 2));
    const size_t bucket = key.Bucket();
    // The new entry goes to the head of its chain, so the old head must be read before the bucket
    // is overwritten.
    mEntries.push_back(Entry{key, mSpanCount, mBuckets[bucket], slots});
    mBuckets[bucket] = int32_t(mEntries.size() - 1);
    for (const Span& s : mRecording) {
        if (mSpanCount / kSpansPerBlock >= mBlocks.size())
            mBlocks.push_back(std::make_unique<std::array<Span, kSpansPerBlock>>());
        (*mBlocks[mSpanCount / kSpansPerBlock])[mSpanCount % kSpansPerBlock] = s;
        ++mSpanCount;
    }
    mRecording.clear();
}

void TZvMiniVecDraw::ClearCache() {
    // Atlas cells name cache entries.
    ForgetAtlas(false);
    mBlocks.clear();
    mBlocks.shrink_to_fit();
    mEntries.clear();
    // The limit is measured by capacity, so clearing alone would not lower the count.
    mEntries.shrink_to_fit();
    std::fill(mBuckets.begin(), mBuckets.end(), -1);
    // Entry and span numbers start again from 0. This is why the atlas cells had to go first: an
    // old cell would otherwise match a new glyph with the same entry number.
    mSpanCount = 0;
}

size_t TZvMiniVecDraw::GetCacheBytes() const {
    return mBlocks.size() * sizeof(std::array<Span, kSpansPerBlock>) + mEntries.capacity() * sizeof(Entry) +
           mBuckets.size() * sizeof(int32_t);
}

void TZvMiniVecDraw::SetCacheLimit(size_t bytes) {
    // The least limit holds one span block, the first 64 entries and the bucket table, enough for
    // CommitGlyph to store a glyph that fits in one block.
    const size_t least = sizeof(std::array<Span, kSpansPerBlock>) + 64 * sizeof(Entry) +
                         size_t(kCacheBuckets) * sizeof(int32_t);
    mCacheLimit = std::max(bytes, least);
    if (GetCacheBytes() > mCacheLimit) ClearCache();
}

// ---------------------------------------------------------------------------
// Rasterising

void TZvMiniVecDraw::AddEdge(double x0, double y0, double x1, double y1, uint8_t color, uint8_t layer,
                             int phaseX, int phaseY) {
    // Takes font units to quarter pixels. The shear comes first, in font units, where y is
    // negative above the baseline: a point at y = -0.75 moves right by 0.25. The phase comes last,
    // so neither scale nor rotation touches it.
    auto transform = [&](double& x, double& y) {
        if (italic) x -= y / 3.0;
        x *= scaleX;
        y *= scaleY;
        if (rotationSin != 0.0f) {
            const double rx = x * rotationCos - y * rotationSin;
            const double ry = x * rotationSin + y * rotationCos;
            x = rx;
            y = ry;
        }
        x += phaseX;
        y += phaseY;
    };
    transform(x0, y0);
    transform(x1, y1);
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;

    Edge e{};
    e.dir = y0 > y1 ? 1 : -1;  // drawn bottom to top counts +1
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    // Sub-row k samples at k + 0.5; an edge that spans no sample is dropped.
    const double first = std::ceil(y0 - 0.5);
    // An edge from 1.2 to 3.7 has first = 1 and last = ceil(3.2) - 1 = 3, the samples at 1.5, 2.5
    // and 3.5. An edge that goes on from 3.7 starts at row 4, so no sample is counted twice where
    // edges meet. Horizontal edges end here, before the slope would divide by zero.
    const double last = std::ceil(y1 - 0.5) - 1.0;
    if (last < first) return;
    const double window = double(kMaxGlyphExtent) * 4.0;
    if (last < -window || first >= window) return;
    // The window test and the clamping are done in double, so a huge coordinate cannot overflow
    // the conversion to int. The start point is left unclamped, because crossings are computed
    // from it and the slope.
    e.firstRow = int(std::max(first, -window));
    e.lastRow = int(std::min(last, window - 1.0));
    e.x0 = x0;
    e.y0 = y0;
    e.slope = (x1 - x0) / (y1 - y0);
    e.color = color;
    e.layer = layer;
    mEdges.push_back(e);
}

void TZvMiniVecDraw::AddStroke(double x0, double y0, double x1, double y1, float width, uint8_t layer,
                               int phaseX, int phaseY) {
    // The capsule is built where the scales apply (radius 4 w quarter
    // pixels) and taken back to font units, so it stays round and on the
    // right side whatever the signs of the scales.
    const double sx = scaleX, sy = scaleY;
    const double dx = (x1 - x0) * sx, dy = (y1 - y0) * sy;
    const double length = std::sqrt(dx * dx + dy * dy);
    const double radius = 4.0 * width;
    // A segment of no length has no direction; this default turns it into a round dot.
    double ux = radius, uy = 0.0;
    if (length > 0.0 && std::isfinite(length)) {
        ux = dx / length * radius;
        uy = dy / length * radius;
    }
    const double nx = -uy, ny = ux;
    const int steps = width <= 2.0f ? 2 : (width <= 4.0f ? 4 : 6);  // 90, 45 or 30 degree steps

    // Half circle around the far end from +n over the direction to -n, then
    // around the near end from -n over the back direction to +n.
    double px[14], py[14];
    // Each half circle gives steps + 1 points, so six steps make the 14 that the arrays hold. More
    // steps would need larger arrays.
    int n = 0;
    for (int end = 0; end < 2; ++end) {
        const double cx = end == 0 ? x1 : x0, cy = end == 0 ? y1 : y0;
        const double sign = end == 0 ? 1.0 : -1.0;
        for (int i = 0; i <= steps; ++i) {
            const double a = std::numbers::pi * i / steps;
            const double c = std::cos(a), s = std::sin(a);
            px[n] = cx + sign * (nx * c + ux * s) / sx;
            py[n] = cy + sign * (ny * c + uy * s) / sy;
            ++n;
        }
    }
    // Stroke 0 gets colour 255 and stroke 1 gets 254, the two indices that ColorSlot gives slots
    // of their own.
    const uint8_t color = uint8_t(255 - layer);
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        AddEdge(px[i], py[i], px[j], py[j], color, layer, phaseX, phaseY);
    }
}

void TZvMiniVecDraw::AddSegment(double x0, double y0, double x1, double y1, uint8_t color, uint8_t layer,
                                int phaseX, int phaseY) {
    // Each segment brings its own closed capsule for each stroke in use. Capsules of neighbouring
    // segments overlap at the joins, which does no harm since strokes are filled by winding
    // number.
    for (int s = 0; s < 2; ++s)
        if (strokeWidths[s] > 0.0f) AddStroke(x0, y0, x1, y1, strokeWidths[s], uint8_t(s), phaseX, phaseY);
    AddEdge(x0, y0, x1, y1, color, layer, phaseX, phaseY);
}

// Runs in two stages: the byte code is first turned into a list of straight edges, then a sweep
// over quarter-pixel sub-rows turns the edges into coverage, which EmitRow sends out one pixel row
// at a time.
void TZvMiniVecDraw::Rasterise(const TGlyphPath& path, int originX, int originY, int phaseX, int phaseY) {
    ++mRasterised;
    SetColor(0, TColor(0.0f, 0.0f, 0.0f, 0.0f), 1.0f);
    mColorCount = 0;
    mEdges.clear();
    mMaxLayer = 2;

    // Layers 0 and 1 belong to the strokes, so fills start at 2.
    uint8_t layer = 2;
    int colorBase = 0;
    uint8_t leftColor = 0, rightColor = 0;
    double curX = 0.0, curY = 0.0;
    const uint8_t* d = path.data;
    const size_t size = path.size;
    auto coord = [&](size_t at) { return ReadGlyphI16(d + at) / 128.0; };
    // Operand 0 means no colour. Other operands count from the colours defined before the current
    // layer: with two defined by then, operand 1 means index 3.
    auto colorOf = [&](uint8_t operand) -> uint8_t {
        return operand == 0 ? 0 : uint8_t(std::min(int(operand) + colorBase, 255));
    };

    for (size_t at = 0; at < size;) {
        const uint8_t op = d[at];
        const int length = PathOpcodeLength(op);
        // An unknown byte or a cut operand ends the glyph there.
        if (length == 0 || size_t(length) > size - at || op == kPathEnd) break;
        // An edge carries a single colour, the left one if set and otherwise the right one. It is
        // read before the opcode acts, so a colour opcode applies to the segments after it.
        const uint8_t fill = leftColor ? leftColor : rightColor;
        switch (op) {
            case kPathNewLayer:
                if (layer < 255) ++layer;
                mMaxLayer = std::max(mMaxLayer, layer);
                colorBase = mColorCount;
                leftColor = rightColor = 0;
                break;
            case kPathLeftColor:
                leftColor = colorOf(d[at + 1]);
                break;
            case kPathRightColor:
                rightColor = colorOf(d[at + 1]);
                break;
            case kPathMoveTo:
                curX = coord(at + 1);
                curY = coord(at + 3);
                break;
            case kPathLineTo: {
                const double x = coord(at + 1), y = coord(at + 3);
                AddSegment(curX, curY, x, y, fill, layer, phaseX, phaseY);
                curX = x;
                curY = y;
                break;
            }
            case kPathCurveTo: {
                const double cx = coord(at + 1), cy = coord(at + 3);
                const double x = coord(at + 5), y = coord(at + 7);
                double lastX = curX, lastY = curY;
                // A quadratic curve becomes three chords. From 0 over control 1 back to 0, t = 1/3
                // gives 2/3 - 2/9 = 4/9. The start point must stay unchanged during the loop, as
                // the formula needs it for each chord.
                for (int i = 1; i <= 3; ++i) {
                    const double t = i / 3.0;
                    const double qx = curX + 2 * t * (cx - curX) + t * t * (curX - 2 * cx + x);
                    const double qy = curY + 2 * t * (cy - curY) + t * t * (curY - 2 * cy + y);
                    AddSegment(lastX, lastY, qx, qy, fill, layer, phaseX, phaseY);
                    lastX = qx;
                    lastY = qy;
                }
                curX = x;
                curY = y;
                break;
            }
            case kPathDefineColor:
                // Index 0 is kept for no colour, so definitions count from 1, and those beyond 255
                // are skipped.
                if (mColorCount < 255) {
                    ++mColorCount;
                    SetColor(mColorCount,
                             TColor(d[at + 1] / 255.0f, d[at + 2] / 255.0f, d[at + 3] / 255.0f, 1.0f), 1.0f);
                }
                break;
            default:
                break;
        }
        at += size_t(length);
    }
    if (mEdges.empty()) {
        return;
    }

    // Size the coverage rows from the transformed bounds, inside the window.
    double minX = mEdges[0].x0, maxX = mEdges[0].x0;
    int firstRow = mEdges[0].firstRow, lastRow = mEdges[0].lastRow;
    for (const Edge& e : mEdges) {
        // The crossings at the first and last sampled rows bound the edge, since x is linear
        // between them. The end points themselves may lie on no sample.
        const double xa = e.x0 + (e.firstRow + 0.5 - e.y0) * e.slope;
        const double xb = e.x0 + (e.lastRow + 0.5 - e.y0) * e.slope;
        minX = std::min({minX, xa, xb});
        maxX = std::max({maxX, xa, xb});
        firstRow = std::min(firstRow, e.firstRow);
        lastRow = std::max(lastRow, e.lastRow);
    }
    const double window = double(kMaxGlyphExtent);
    const int colLo = int(std::clamp(std::floor(minX / 4.0) - 1.0, -window, window));
    const int colHi = int(std::clamp(std::floor(maxX / 4.0) + 2.0, -window, window));  // exclusive
    if (colHi <= colLo) return;
    mRowMinCol = colLo;
    // Clipped coverage can end at column colHi - colLo, and the difference entries reach one
    // column further, so two spare cells are needed.
    const size_t columns = size_t(colHi - colLo) + 2;
    for (int s = 0; s < 4; ++s) {
        mCoverage[s].assign(columns, 0);
        mSlotDirty[s] = false;
    }

    // In this order the sweep can take in new edges with one advancing index. The sort must come
    // before mActive is filled, since that list points into mEdges.
    std::sort(mEdges.begin(), mEdges.end(),
              [](const Edge& a, const Edge& b) { return a.firstRow < b.firstRow; });
    // The range is widened to whole pixel rows so that each one ends on its fourth sub-row, where
    // EmitRow is called. Sub-rows -5 to 2 become -8 to 3, three pixel rows.
    const int rowStart = int(std::floor(firstRow / 4.0)) * 4;
    const int rowEnd = int(std::floor(lastRow / 4.0)) * 4 + 3;
    const double qLo = double(colLo) * 4.0, qHi = double(colHi) * 4.0;

    struct OnColor {
        uint8_t layer, color;
    };
    std::vector<OnColor> on;
    std::vector<double> xs;
    size_t next = 0;
    mActive.clear();

    // Coverage is kept as differences between columns, so a long span touches four cells at most.
    // Quarter columns 2 to 9 add 2, 2, -3 and -1 to cells 0 to 3; the running sums are 2, 4, 1 and
    // 0, the samples covered in each pixel.
    auto addCoverage = [&](int slot, double xa, double xb) {
        xa = std::clamp(xa, qLo, qHi);
        xb = std::clamp(xb, qLo, qHi);
        const int qa = int(std::ceil(xa - 0.5)) - colLo * 4;
        const int qb = int(std::ceil(xb - 0.5)) - colLo * 4;
        if (qb <= qa) return;
        std::vector<int32_t>& row = mCoverage[slot];
        const int pa = qa >> 2, pb = qb >> 2;
        const int ra = qa & 3, rb = qb & 3;
        if (pa == pb) {
            row[size_t(pa)] += qb - qa;
            row[size_t(pa) + 1] -= qb - qa;
        } else {
            row[size_t(pa)] += 4 - ra;
            row[size_t(pa) + 1] += ra;
            row[size_t(pb)] -= 4 - rb;
            row[size_t(pb) + 1] -= rb;
        }
        // The touched range is remembered so that EmitRow scans and clears no more than it must.
        if (!mSlotDirty[slot]) {
            mSlotDirty[slot] = true;
            mSlotMin[slot] = pa;
            mSlotMax[slot] = pb + 1;
        } else {
            mSlotMin[slot] = std::min(mSlotMin[slot], pa);
            mSlotMax[slot] = std::max(mSlotMax[slot], pb + 1);
        }
    };

    for (int k = rowStart; k <= rowEnd; ++k) {
        while (next < mEdges.size() && mEdges[next].firstRow <= k) mActive.push_back(&mEdges[next++]);
        mActive.erase(
            std::remove_if(mActive.begin(), mActive.end(), [k](const Edge* e) { return e->lastRow < k; }),
            mActive.end());
        if (!mActive.empty()) {
            const double y = k + 0.5;
            // Edges can cross between sub-rows, so the order is made anew for each one.
            std::sort(mActive.begin(), mActive.end(), [y](const Edge* a, const Edge* b) {
                return a->x0 + (y - a->y0) * a->slope < b->x0 + (y - b->y0) * b->slope;
            });
            xs.resize(mActive.size());
            for (size_t i = 0; i < mActive.size(); ++i)
                xs[i] = mActive[i]->x0 + (y - mActive[i]->y0) * mActive[i]->slope;

            int winding[2] = {0, 0};
            on.clear();
            // The last edge opens no interval, so the loop stops before it.
            for (size_t i = 0; i + 1 < mActive.size(); ++i) {
                const Edge& e = *mActive[i];
                if (e.layer < 2) {
                    winding[e.layer] += e.dir;
                } else if (e.color != 0) {
                    // Even-odd per colour on its layer.
                    auto it = std::find_if(on.begin(), on.end(), [&](const OnColor& c) {
                        return c.layer == e.layer && c.color == e.color;
                    });
                    if (it != on.end())
                        on.erase(it);
                    else
                        on.push_back(OnColor{e.layer, e.color});
                }
                // Edges that meet at one x enclose nothing, but their effect on the state above
                // has to be counted first, so the skip stands here and not at the top.
                if (xs[i + 1] <= xs[i]) continue;
                int color = -1, best = -1;
                // The highest layer wins; on the same layer it is the colour switched on last.
                for (const OnColor& c : on)
                    if (int(c.layer) >= best) {
                        best = c.layer;
                        color = c.color;
                    }
                // Strokes show only where no fill covers them, and stroke 1 lies over stroke 0. A
                // non-zero winding number counts as inside, so overlapping capsules leave no
                // holes.
                if (color < 0) {
                    if (winding[1] != 0)
                        color = 254;
                    else if (winding[0] != 0)
                        color = 255;
                }
                if (color >= 0) addCoverage(ColorSlot(color), xs[i], xs[i + 1]);
            }
        }
        // This stands outside the test for active edges: a pixel row whose last sub-rows are empty
        // still has coverage to send.
        if ((k & 3) == 3) EmitRow(k >> 2, originX, originY);
    }
    mActive.clear();
}

// Sums the differences from left to right and sends a span each time the sum changes. Cells are
// zeroed on the way for the next pixel row. At the last touched column the sum is back at 0, so
// the final run is closed inside the loop.
void TZvMiniVecDraw::EmitRow(int pixelRow, int originX, int originY) {
    for (int slot = 0; slot < 4; ++slot) {
        if (!mSlotDirty[slot]) continue;
        std::vector<int32_t>& row = mCoverage[slot];
        int coverage = 0, runStart = 0, runCoverage = 0;
        for (int c = mSlotMin[slot]; c <= mSlotMax[slot]; ++c) {
            coverage += row[size_t(c)];
            row[size_t(c)] = 0;
            if (coverage != runCoverage) {
                if (runCoverage > 0)
                    EmitSpan(originX, originY, runStart + mRowMinCol, c + mRowMinCol, pixelRow,
                             std::min(runCoverage, 32) - 1, slot);
                runStart = c;
                runCoverage = coverage;
            }
        }
        mSlotDirty[slot] = false;
    }
}

void TZvMiniVecDraw::EmitSpan(int originX, int originY, int x1, int x2, int y, int level, int slot) {
    // A recording that outgrows the cache limit is given up for the whole glyph, while the drawing
    // below goes on.
    if (!mRecordOverflow) {
        if (mRecording.size() * sizeof(Span) < mCacheLimit)
            mRecording.push_back(Span{int16_t(x1), int16_t(x2), int16_t(y), uint8_t(level), uint8_t(slot)});
        else
            mRecordOverflow = true;
    }
    PushLine(float(originX + x1) + spanOffsets[0], float(originX + x2) + spanOffsets[1],
             float(originY + y) + spanOffsets[2], mRamps[size_t(slot)][size_t(level)]);
}

// ---------------------------------------------------------------------------
// Batching and output

void TZvMiniVecDraw::PushLine(float x1, float x2, float y, uint32_t color) {
    // Quads batched earlier lie under this line and must be drawn first.
    if (mQuadsUsed) FlushQuads();
    // A line takes two vertices, so the batch is flushed before a pair would be split.
    if (mBatchUsed + 2 > mBatchSize) FlushLines();
    TSpanVertex& a = mBatch[size_t(mBatchUsed++)];
    TSpanVertex& b = mBatch[size_t(mBatchUsed++)];
    a = TSpanVertex{};
    b = TSpanVertex{};
    a.x = x1;
    b.x = x2;
    a.y = b.y = y;
    a.color = b.color = color;
}

void TZvMiniVecDraw::Flush() {
    FlushLines();
    FlushQuads();
}

void TZvMiniVecDraw::FlushLines() {
    if (mBatchUsed == 0) return;
    if (mHasTarget)
        WritePixels();
    else if (mDevice)
        mDevice->DrawLines(mBatch.data(), mBatchUsed);
    mBatchUsed = 0;
}

// Takes the span offsets off again to get back the whole pixels, so the offsets must not change
// between pushing and flushing. Calibrate calls End before it tries others.
void TZvMiniVecDraw::WritePixels() {
    for (int i = 0; i + 1 < mBatchUsed; i += 2) {
        const TSpanVertex& a = mBatch[size_t(i)];
        const TSpanVertex& b = mBatch[size_t(i) + 1];
        const int row = int(std::floor(a.y - spanOffsets[2]));
        if (row < 0 || row >= mTarget.height) continue;
        const int from = std::max(int(std::floor(a.x - spanOffsets[0])), 0);
        const int to = std::min(int(std::floor(b.x - spanOffsets[1])), mTarget.width);
        const uint32_t alpha = a.color >> 24;
        if (alpha == 0) continue;
        // The pitch counts pixels, not bytes.
        uint32_t* p = mTarget.pixels + size_t(row) * size_t(mTarget.pitch);
        for (int x = from; x < to; ++x) {
            const uint32_t old = p[x];
            uint32_t out = old & 0xFF000000u;  // the pixel keeps its alpha
            for (int shift = 0; shift <= 16; shift += 8) {
                const uint32_t s = (a.color >> shift) & 0xFFu, o = (old >> shift) & 0xFFu;
                // Source 200 over 50 with alpha 100 gives (200 * 100 + 50 * 155) / 255 = 108.
                out |= ((s * alpha + o * (255 - alpha)) / 255) << shift;
            }
            p[x] = out;
        }
    }
}

void TZvMiniVecDraw::End() {
    // The flush has to come before mHasTarget is cleared, or the batched lines would go to the
    // device instead of the target.
    Flush();
    if (mHasTarget) {
        mHasTarget = false;
        mTarget = TPixelTarget{};
        if (mDevice) mDevice->RequestRedraw();
    }
}

// ---------------------------------------------------------------------------
// Calibration

void TZvMiniVecDraw::DrawSimpleSpan(int a, int b, int row) {
    // Both ends are quarter columns and inclusive. Columns 2 to 9 give pixel 0 at level 1 for two
    // samples, pixel 1 at level 3 and pixel 2 at level 1; columns 4 to 7 fill pixel 1 alone.
    if (b < a) return;
    const int pa = a >> 2, pb = b >> 2;
    const float y = float(row) + spanOffsets[2];
    auto piece = [&](int from, int to, int level) {
        PushLine(float(from) + spanOffsets[0], float(to) + spanOffsets[1], y, mLevels[0][size_t(level)]);
    };
    if (pa == pb) {
        piece(pa, pa + 1, (b & 3) - (a & 3));
        return;
    }
    piece(pa, pa + 1, 3 - (a & 3));
    if (pb > pa + 1) piece(pa + 1, pb, 3);
    piece(pb, pb + 1, b & 3);
}

// Returns true when the caller should calibrate again with the smaller batch, not as a sign of
// success; mSpansExact tells whether working offsets were found.
bool TZvMiniVecDraw::CalibrateOnce() {
    mCalibrated = true;
    mSpansExact = false;
    if (!mDevice || !mDevice->BeginCalibrationTarget(kCalibrationWidth, kCalibrationHeight)) {
        mCalibrated = false;
        return false;
    }
    mDevice->FillRect(0, 0, kCalibrationWidth, 4, 0xFF000000u);
    SetColor(0, TColor(1.0f, 1.0f, 1.0f, 1.0f), 1.0f);
    float tries[kCalibrationTries][3];
    // The try number holds the end offset in its low three bits, the start offset in the next two
    // and the row offset above them. Try 45 = 32 + 8 + 5 gives -0.75, 0.25 and 0.25.
    for (int v = 0; v < kCalibrationTries; ++v) {
        tries[v][0] = ((v >> 3) & 3) / 4.0f - 1.0f;
        tries[v][1] = (v & 7) / 4.0f - 1.0f;
        tries[v][2] = (v / 32) / 4.0f;
        // PushLine adds the offsets to the vertices at once, so they must be in place before the
        // two test spans and may change right after.
        std::copy(tries[v], tries[v] + 3, spanOffsets);
        DrawSimpleSpan(4 + 16 * v, 7 + 16 * v, 1);
        DrawSimpleSpan(8 + 16 * v, 11 + 16 * v, 2);
    }
    // Remaining test lines must reach the calibration target before it is closed.
    Flush();
    mDevice->EndCalibrationTarget();

    const bool debug = IsSettingTrue(SettingKeys::kDebugTextCalibration);
    if (debug) WriteLog("TEXT CALIBRATION pass 1");

    std::vector<uint32_t> pixels;
    int width = 0, height = 0, pitch = 0;
    const bool readable = mDevice->ReadCalibrationTarget(pixels, width, height, pitch) && pitch >= width &&
                          pixels.size() >= size_t(pitch) * size_t(std::max(height, 0));
    // A target that cannot be read counts as dark everywhere, so all tries become misses.
    auto pixelAt = [&](int x, int y) -> uint32_t {
        if (!readable || x < 0 || y < 0 || x >= width || y >= height) return 0;
        return pixels[size_t(y) * size_t(pitch) + size_t(x)];
    };
    auto lit = [](uint32_t p) { return (p & 0x00FFFFFFu) != 0; };
    auto brightness = [](uint32_t p) { return int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF); };

    int misses = 0;
    bool success[kCalibrationTries] = {};
    int pairBrightness[kCalibrationTries] = {};
    for (int v = 0; v < kCalibrationTries; ++v) {
        uint32_t around[8];
        int litCount = 0;
        for (int i = 0; i < 8; ++i) {
            around[i] = pixelAt(4 * v + (i & 3), 1 + (i >> 2));
            if (lit(around[i])) ++litCount;
        }
        if (debug)
            WriteLog(str::Format(
                "TEXT CALIBRATION PIXELS x1: %f x2: %f y: %f: %08x %08x %08x %08x %08x %08x %08x %08x",
                tries[v][0], tries[v][1], tries[v][2], around[0], around[1], around[2], around[3], around[4],
                around[5], around[6], around[7]));
        if (litCount == 0) {
            ++misses;
            continue;
        }
        // Try v draws pixel 4v + 1 on row 1 and pixel 4v + 2 on row 2, entries 1 and 6 of the 4 by
        // 2 window. Any other lit pixel means that the offsets spill over.
        if (litCount == 2 && lit(around[1]) && lit(around[6])) {
            if (debug)
                WriteLog(
                    str::Format("TEXT CALIBRATION SUCCESS: %f %f %f", tries[v][0], tries[v][1], tries[v][2]));
            success[v] = true;
            pairBrightness[v] = brightness(around[1]) + brightness(around[6]);
        }
    }
    mDevice->ReleaseCalibrationTarget();

    // The brightest pair wins. Among equally bright ones, the try with the
    // fewest failed neighbours (one step in x1, x2 or y) wins. A try at the
    // edge of the working ones may put the span ends exactly where the
    // device's line rule breaks ties; there rounding decides, differently
    // from column to column, so the two pixels tested can pass while glyph
    // spans elsewhere land a pixel off.
    auto failedNeighbours = [&](int v) {
        const int a = (v >> 3) & 3, b = v & 7, c = v / 32;
        int n = 0;
        // Neighbours outside the grid are not counted as failed. There are at most six, so the
        // starting value 7 below loses to any working try.
        auto count = [&](int na, int nb, int nc) {
            if (na >= 0 && na < 4 && nb >= 0 && nb < 8 && nc >= 0 && nc < 4 &&
                !success[nc * 32 + na * 8 + nb])
                ++n;
        };
        count(a - 1, b, c);
        count(a + 1, b, c);
        count(a, b - 1, c);
        count(a, b + 1, c);
        count(a, b, c - 1);
        count(a, b, c + 1);
        return n;
    };
    int best = -1, bestBrightness = -1, bestFailed = 7;
    for (int v = 0; v < kCalibrationTries; ++v) {
        if (!success[v]) continue;
        const int failed = failedNeighbours(v);
        if (pairBrightness[v] > bestBrightness ||
            (pairBrightness[v] == bestBrightness && failed < bestFailed)) {
            best = v;
            bestBrightness = pairBrightness[v];
            bestFailed = failed;
        }
    }

    if (best >= 0) {
        std::copy(tries[best], tries[best] + 3, spanOffsets);
        mSpansExact = true;
        return false;
    }
    // Lines are still drawn with these offsets, but mSpansExact stays false and keeps the atlas
    // off.
    spanOffsets[0] = -0.75f;
    spanOffsets[1] = -0.75f;
    spanOffsets[2] = 0.25f;
    // The batch size test limits this to one repeat: once the small size is in use, the next
    // failure returns false and ends the loop in Calibrate.
    if (misses > 75 && mBatchSize != kSmallBatchSize) {
        // Some drivers drop long line lists; try once more with short ones.
        mCalibrated = false;
        mBatchSize = kSmallBatchSize;
        return true;
    }
    return false;
}

void TZvMiniVecDraw::Calibrate() {
    // Pending spans carry the old offsets and are drawn before new ones are tried.
    End();
    // A new or reset device: its atlas is made again when needed (also
    // pages a rasteriser before this one left there).
    ForgetAtlas(true);
    if (mDevice) mDevice->ReleaseAtlas();
    while (CalibrateOnce()) {
    }
    if (mDevice) mDevice->ClearRootWindow();
}

// ---------------------------------------------------------------------------
// Atlas

void TZvMiniVecDraw::SetAtlasEnabled(bool on) {
    if (on == mAtlasEnabled) return;
    Flush();
    mAtlasEnabled = on;
    // Switching off works at once; switching on waits for the next Begin, which checks the device
    // and the calibration again.
    mUseAtlas = mUseAtlas && on;
}

void TZvMiniVecDraw::SetAtlasPageLimit(int pages) {
    mAtlasPageLimit = std::clamp(pages, 1, kAtlasMaxPages);
    // Too many pages for the new limit: all are dropped, and cells are made again as glyphs are
    // drawn.
    if (int(mPages.size()) > mAtlasPageLimit) ReleaseAtlas();
}

void TZvMiniVecDraw::ForgetAtlas(bool keepSeen) {
    // Batched quads refer to the pages, so they are drawn before the pages are forgotten.
    FlushQuads();
    // Keeping the keys saves a glyph colour from going through its first use as lines again. When
    // entry numbers lose their meaning, as in ClearCache, the keys must go too.
    if (keepSeen) {
        // Copied again at their next use.
        for (auto& cell : mCells) cell.second = Cell{};
    } else {
        mCells.clear();
    }
    // The pages' textures still hold the old texels: made anew when needed.
    mPages.clear();
    mAtlasCellsMade = 0;
    // Tells DrawFromAtlas that cells it has already looked up may be stale.
    ++mAtlasGeneration;
}

void TZvMiniVecDraw::ReleaseAtlas() {
    ForgetAtlas(true);
    if (mDevice) mDevice->ReleaseAtlas();
}

bool TZvMiniVecDraw::EmptyPage(int page) {
    // Quads already batched show the old texels: drawn first, and the page
    // gets a new texture.
    FlushQuads();
    if (!mDevice || !mDevice->MakeAtlasPage(page, kAtlasPageSize)) {
        // Without the page the atlas is given up and stays off until SetAtlasEnabled turns it on
        // again. The page list is empty after this, so callers must not use their page index.
        ForgetAtlas(false);
        if (mDevice) mDevice->ReleaseAtlas();
        mUseAtlas = false;
        mAtlasEnabled = false;
        WriteLog(str::Format("Glyph atlas page of %d x %d could not be made: text is drawn as lines",
                             kAtlasPageSize, kAtlasPageSize));
        return false;
    }
    for (auto& cell : mCells)
        if (cell.second.width > 0 && cell.second.page == page) cell.second = Cell{};
    mPages[size_t(page)] = Page{};
    // Counts as just used, so that a fresh page is not the next one to be emptied.
    mPages[size_t(page)].lastUse = mAtlasUses;
    ++mAtlasGeneration;
    return true;
}

bool TZvMiniVecDraw::PlaceOnPage(Page& page, int width, int height, int& x, int& y) {
    // Shelves: a cell goes on the first shelf at least as tall (and not much
    // taller) with room left, else on a new shelf below the others.
    for (Shelf& shelf : page.shelves) {
        // A shelf of height 16 takes cells from 12 to 16 high; lower ones would waste too much of
        // it.
        if (height > shelf.height || height * 4 < shelf.height * 3) continue;
        if (shelf.x + width > kAtlasPageSize) continue;
        x = shelf.x;
        y = shelf.y;
        shelf.x += width;
        return true;
    }
    // Rounded up to a multiple of 4, so that glyphs of slightly different height can share a
    // shelf: 13 becomes 16.
    const int shelfHeight = (height + 3) & ~3;
    if (page.bottom + shelfHeight > kAtlasPageSize || width > kAtlasPageSize) return false;
    page.shelves.push_back(Shelf{page.bottom, shelfHeight, width});
    x = 0;
    y = page.bottom;
    page.bottom += shelfHeight;
    return true;
}

bool TZvMiniVecDraw::PlaceCell(int width, int height, int& page, int& x, int& y) {
    for (size_t p = mPages.size(); p-- > 0;)
        if (PlaceOnPage(mPages[p], width, height, x, y)) {
            page = int(p);
            return true;
        }
    if (int(mPages.size()) < mAtlasPageLimit) {
        mPages.emplace_back();
        // The page entry must exist before EmptyPage, which writes to it.
        if (!EmptyPage(int(mPages.size()) - 1)) return false;
        page = int(mPages.size()) - 1;
    } else {
        // Full: the page drawn from least recently is emptied.
        page = 0;
        for (size_t p = 1; p < mPages.size(); ++p)
            if (mPages[p].lastUse < mPages[size_t(page)].lastUse) page = int(p);
        if (!EmptyPage(page)) return false;
        ++mAtlasEvictions;
    }
    return PlaceOnPage(mPages[size_t(page)], width, height, x, y);
}

const TZvMiniVecDraw::Cell* TZvMiniVecDraw::FindOrMakeCell(int32_t entry, int slot) {
    // The entry number starts at bit 34, the slot takes two bits and the packed colour the low 32.
    // The same glyph in another colour or alpha is therefore a separate cell.
    const uint64_t id = uint64_t(uint32_t(entry)) << 34 | uint64_t(slot) << 32 | mSlotColors[slot];
    auto found = mCells.find(id);
    // Null means that the glyph is drawn as lines this time. Waiting for a second use keeps
    // colours that appear only once from taking up room on a page.
    if (found == mCells.end()) {
        // First use of this colour: lines this time.
        if (mCells.size() >= kAtlasMaxCells) {
            ForgetAtlas(false);
            if (mDevice) mDevice->ReleaseAtlas();
        }
        mCells.emplace(id, Cell{});
        return nullptr;
    }
    // Width 0 is a finished cell with nothing to draw; a negative width marks a key that has been
    // seen but has no texels yet.
    if (found->second.width >= 0) return &found->second;

    const Entry& e = mEntries[size_t(entry)];
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool any = false;
    for (uint32_t i = e.firstSpan;; ++i) {
        const Span& s = SpanAt(i);
        if (s.level == kEndOfGlyph) break;
        if (s.slot != slot || s.x2 <= s.x1) continue;
        if (!any) {
            minX = s.x1;
            maxX = s.x2;
            minY = maxY = s.y;
            any = true;
        }
        minX = std::min<int>(minX, s.x1);
        maxX = std::max<int>(maxX, s.x2);
        minY = std::min<int>(minY, s.y);
        maxY = std::max<int>(maxY, s.y);
    }
    Cell cell;
    cell.width = 0;
    if (any) {
        const int w = maxX - minX, h = maxY - minY + 1;
        // An oversized glyph keeps its unfinished cell, so it comes back here and is drawn as
        // lines each time.
        if (w > kAtlasMaxCell || h > kAtlasMaxCell) return nullptr;
        // A column and a row of nothing between cells.
        int page = 0, x = 0, y = 0;
        if (!PlaceCell(w + 1, h + 1, page, x, y)) return nullptr;
        uint32_t* texels = nullptr;
        int pitch = 0;
        if (!mDevice->LockAtlasPage(page, texels, pitch)) return nullptr;
        if (!texels || pitch < kAtlasPageSize) {
            mDevice->UnlockAtlasPage(page);
            return nullptr;
        }
        const auto& ramp = mRamps[size_t(slot)];
        for (uint32_t i = e.firstSpan;; ++i) {
            const Span& s = SpanAt(i);
            if (s.level == kEndOfGlyph) break;
            if (s.slot != slot || s.x2 <= s.x1) continue;
            // Offsets from the cell's corner, never negative (minX <= s.x1).
            uint32_t* row = texels + size_t(y + s.y - minY) * size_t(pitch) + size_t(x + s.x1 - minX);
            // The texels hold the final colour and alpha, which is why the quads are drawn in
            // plain white.
            std::fill(row, row + (s.x2 - s.x1), ramp[s.level]);
        }
        mDevice->UnlockAtlasPage(page);
        Page& written = mPages[size_t(page)];
        if (written.drawnFrame == mFrame) written.changedFrame = mFrame;
        cell.page = uint8_t(page);
        cell.atlasX = int16_t(x);
        cell.atlasY = int16_t(y);
        cell.left = int16_t(minX);
        cell.top = int16_t(minY);
        cell.width = int16_t(w);
        cell.height = int16_t(h);
        ++mAtlasCellsMade;
    }
    // The map may have been emptied while a page was made.
    auto placed = mCells.insert_or_assign(id, cell).first;
    return &placed->second;
}

// Returns true when nothing is left to draw, and false when the caller must draw the whole glyph
// as lines. No quad is added before all cells are known, so a glyph is not drawn half by each way.
bool TZvMiniVecDraw::DrawFromAtlas(int32_t entry, int originX, int originY) {
    const uint8_t slots = mEntries[size_t(entry)].slots;
    // Copies, since making a later cell can empty the map that the returned pointers lead into.
    Cell cells[4];
    int count = 0;
    // A renewal while the glyph's cells are looked up drops the ones found
    // before it: once more from the start.
    for (int attempt = 0;; ++attempt) {
        const uint64_t generation = mAtlasGeneration;
        count = 0;
        bool all = true;
        for (int slot = 0; slot < 4; ++slot) {
            // Spans at alpha 0 leave every pixel as it is.
            if (!(slots & (1u << slot)) || (mSlotColors[slot] >> 24) == 0) continue;
            // Every slot is looked up, so that all of a glyph's colours are
            // seen in the same frame.
            const Cell* cell = FindOrMakeCell(entry, slot);
            if (!cell)
                all = false;
            else if (cell->width > 0)
                cells[count++] = *cell;
        }
        if (!all) return false;
        // A page changed after this frame drew from it would make the
        // driver finish those draws before taking the new texels: its
        // glyphs stay lines until the next frame.
        for (int i = 0; i < count; ++i)
            if (mPages[cells[i].page].changedFrame == mFrame) return false;
        if (generation == mAtlasGeneration) break;
        // A second renewal in a row means that the glyph's cells push each other out; it is drawn
        // as lines.
        if (attempt > 0) return false;
    }
    if (count == 0) return true;

    // Lines batched earlier must end up under these quads.
    FlushLines();
    if (mQuads.empty()) mQuads.resize(size_t(kBatchSize) * 3);
    const float scale = 1.0f / float(kAtlasPageSize);
    ++mAtlasUses;
    for (int i = 0; i < count; ++i) {
        const Cell& c = cells[i];
        mPages[c.page].lastUse = mAtlasUses;
        mPages[c.page].drawnFrame = mFrame;
        // A batch draws from one page.
        if (mQuadsUsed > 0 && c.page != mQuadPage) FlushQuads();
        // Six vertices make one quad, so a full buffer is flushed before the quad begins.
        if (mQuadsUsed + 6 > int(mQuads.size())) FlushQuads();
        mQuadPage = c.page;
        // Engine pixel centres are on integers: the quad's edges half a
        // pixel out, each pixel sampling its texel's centre.
        const float x0 = float(originX + c.left) - 0.5f, y0 = float(originY + c.top) - 0.5f;
        // With origin 12, left -1 and width 5 the quad runs from 10.5 to 15.5 and covers the
        // pixels 11 to 15.
        const float x1 = x0 + float(c.width), y1 = y0 + float(c.height);
        const float u0 = float(c.atlasX) * scale, v0 = float(c.atlasY) * scale;
        const float u1 = float(c.atlasX + c.width) * scale, v1 = float(c.atlasY + c.height) * scale;
        auto corner = [&](float x, float y, float u, float v) {
            TSpanVertex& out = mQuads[size_t(mQuadsUsed++)];
            out = TSpanVertex{};
            out.x = x;
            out.y = y;
            out.color = 0xFFFFFFFFu;
            out.u = u;
            out.v = v;
        };
        // Two triangles that share the diagonal from the top left to the bottom right corner.
        corner(x0, y0, u0, v0);
        corner(x1, y0, u1, v0);
        corner(x1, y1, u1, v1);
        corner(x0, y0, u0, v0);
        corner(x1, y1, u1, v1);
        corner(x0, y1, u0, v1);
        ++mAtlasQuads;
    }
    return true;
}

void TZvMiniVecDraw::FlushQuads() {
    if (mQuadsUsed == 0) return;
    if (mDevice) mDevice->DrawAtlasQuads(mQuadPage, mQuads.data(), mQuadsUsed);
    mQuadsUsed = 0;
}

}  // namespace VO50
