#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/foundation/TColor.h"
#include "core/script/text/TGlyphDevice.h"
#include "core/script/text/TVectorFont.h"

namespace VO50 {

// The glyph rasteriser: turns glyph paths into anti-aliased horizontal spans
// (4 x 4 supersampling, 16 coverage levels), keeps the spans of every glyph
// it has drawn, and sends them to the screen as batched line lists or writes
// them into a pixel target.
//
// Units: pen positions are quarter pixels; scaleX and scaleY are quarter
// pixels per font unit; strokeWidths are pixels. Colour indices 0..255:
// 1 is the text fill, 255 and 254 the first and second stroke.
//
// On the screen, a glyph drawn again in the same colours is copied once
// into the device's atlas (when it has one and the calibration found where
// spans land) and then drawn as textured quads, one a colour slot, with the
// texels the span lines would have blended: the same pixels for far fewer
// primitives. A colour is copied on its second use, so a fade, whose alpha
// changes every frame, keeps drawing lines instead of filling the atlas.
//
// Bounds: a glyph is rasterised only within kMaxGlyphExtent pixels of its
// origin (the rest is clipped), and the glyph and span cache stays under its
// byte limit by being emptied when full, which changes no pixel drawn.
// Main thread only.
class TZvMiniVecDraw {
public:
    static constexpr int kBatchSize = 256;
    static constexpr int kSmallBatchSize = 64;
    static constexpr int kMaxGlyphExtent = 4096;
    static constexpr size_t kDefaultCacheLimit = size_t(16) << 20;
    static constexpr int kCacheBuckets = 2039;
    static constexpr int kSpansPerBlock = 8192;
    // The atlas is pages of this side, made as needed up to the limit; a
    // full atlas empties the page used least recently.
    static constexpr int kAtlasPageSize = 256;
    static constexpr int kAtlasMaxPages = 16;
    // Glyphs wider or taller than this (in pixels) stay lines.
    static constexpr int kAtlasMaxCell = 128;
    static constexpr size_t kAtlasMaxCells = 1u << 16;

    // The rasteriser of the process, made (and calibrated against the
    // device set since, if any) on first use.
    static TZvMiniVecDraw* Instance();
    // The rasteriser of the process when it was made; null otherwise.
    static TZvMiniVecDraw* Peek();
    static void DestroyInstance();

    // Calibrates at once against device (none: the default offsets stay).
    explicit TZvMiniVecDraw(TGlyphDevice* device = nullptr);
    virtual ~TZvMiniVecDraw();
    TZvMiniVecDraw(const TZvMiniVecDraw&) = delete;
    TZvMiniVecDraw& operator=(const TZvMiniVecDraw&) = delete;

    // The device for screen drawing and calibration; not owned, may be null
    // (screen spans are then dropped). Call Calibrate after a change.
    void SetDevice(TGlyphDevice* device);
    TGlyphDevice* GetDevice() const { return mDevice; }

    // Sets the pen to pixel position (x, y) and the target: null draws to
    // the screen. A target other than the current one ends the current one.
    bool Begin(float x, float y, TPixelTarget* target);
    // Colour of an index with its alpha times factor; also sets the coverage
    // ramp of the index's slot.
    void SetColor(int index, const TColor& color, float alphaFactor);
    // Draws a glyph with the fields below; pen in quarter pixels from the
    // Begin point. Cached spans are replayed in the current colours.
    void DrawGlyph(const TGlyphPath& path, int penX, int penY);
    // Sends what is batched.
    void Flush();
    // Flushes and lets go of the target.
    void End();
    // Measures the device's line rasterisation; see TGlyphDevice.
    void Calibrate();

    // Empties the glyph and span cache.
    void ClearCache();
    // Bytes held by the cache (span blocks, entries, buckets).
    size_t GetCacheBytes() const;
    size_t GetCacheLimit() const { return mCacheLimit; }
    // At least one span block; smaller values are raised to it.
    void SetCacheLimit(size_t bytes);

    // Drawing from the atlas (on by default); off, every glyph is lines.
    void SetAtlasEnabled(bool on);
    bool IsAtlasEnabled() const { return mAtlasEnabled; }
    // Forgets the atlas and lets the device free it (device loss, reset).
    void ReleaseAtlas();
    // At least 1, at most kAtlasMaxPages (the default).
    void SetAtlasPageLimit(int pages);
    // Pages in use, pages emptied to make room, glyph colours copied into
    // the atlas and quads drawn from it so far.
    int GetAtlasPageCount() const { return int(mPages.size()); }
    uint64_t GetAtlasEvictions() const { return mAtlasEvictions; }
    size_t GetAtlasCellCount() const { return mAtlasCellsMade; }
    uint64_t GetAtlasQuadCount() const { return mAtlasQuads; }

    bool IsCalibrated() const { return mCalibrated; }
    int GetBatchSize() const { return mBatchSize; }
    // Glyphs rasterised from their paths (cache misses) so far.
    uint64_t GetRasterisedCount() const { return mRasterised; }
    uint32_t GetLevelColor(int index, int level) const;
    uint32_t GetRampColor(int slot, int entry) const;

    // The glyph transform, set by the text code before drawing.
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float strokeWidths[2] = {0.0f, 0.0f};
    bool italic = false;
    float rotationCos = 1.0f;
    float rotationSin = 0.0f;
    // Added to span vertices so the device lights exactly the span's
    // pixels: x of the first end, x of the second end, y.
    float spanOffsets[3] = {0.25f, 0.25f, 0.25f};

private:
    struct Span {
        int16_t x1, x2, y;
        uint8_t level;  // ramp entry; kEndOfGlyph closes a glyph
        uint8_t slot;
    };
    static constexpr uint8_t kEndOfGlyph = 255;

    struct Key {
        const uint8_t* path;
        uint64_t fontId;
        uint8_t phaseX, phaseY;
        bool italic;
        float scaleX, scaleY, stroke0, stroke1, cos, sin;
        bool operator==(const Key& o) const;
        size_t Bucket() const;
    };
    struct Entry {
        Key key;
        uint32_t firstSpan;
        int32_t next;
        uint8_t slots;  // bit s: the glyph has spans of colour slot s
    };
    // A glyph's spans of one slot in one colour, in the atlas.
    struct Cell {
        int16_t atlasX = 0, atlasY = 0;
        int16_t left = 0, top = 0;  // pixels from the glyph's origin
        int16_t width = -1;         // -1: seen once, not copied yet; 0: nothing to draw
        int16_t height = 0;
        uint8_t page = 0;
    };
    struct Shelf {
        int y, height, x;
    };
    struct Page {
        std::vector<Shelf> shelves;
        int bottom = 0;
        uint64_t lastUse = 0;
        // Frame serials: last drawn from, and written after being drawn
        // from in that frame.
        uint64_t drawnFrame = ~uint64_t(0);
        uint64_t changedFrame = ~uint64_t(0);
    };
    struct Edge {
        double x0, y0;  // top end, quarter pixels from the origin
        double slope;   // dx per sub-row
        int firstRow;   // first and last sub-row sampled
        int lastRow;
        int8_t dir;  // +1 upward, -1 downward
        uint8_t color;
        uint8_t layer;
    };

    void Rasterise(const TGlyphPath& path, int originX, int originY, int phaseX, int phaseY);
    void AddSegment(double x0, double y0, double x1, double y1, uint8_t color, uint8_t layer, int phaseX,
                    int phaseY);
    void AddStroke(double x0, double y0, double x1, double y1, float width, uint8_t layer, int phaseX,
                   int phaseY);
    void AddEdge(double x0, double y0, double x1, double y1, uint8_t color, uint8_t layer, int phaseX,
                 int phaseY);
    void EmitRow(int pixelRow, int originX, int originY);
    void EmitSpan(int originX, int originY, int x1, int x2, int y, int level, int slot);
    void DrawSimpleSpan(int a, int b, int row);
    void PushLine(float x1, float x2, float y, uint32_t color);
    void WritePixels();
    void FlushLines();
    void FlushQuads();
    bool DrawFromAtlas(int32_t entry, int originX, int originY);
    const Cell* FindOrMakeCell(int32_t entry, int slot);
    bool PlaceCell(int width, int height, int& page, int& x, int& y);
    static bool PlaceOnPage(Page& page, int width, int height, int& x, int& y);
    bool EmptyPage(int page);
    // Drops the cells; keepSeen keeps the colours seen as seen.
    void ForgetAtlas(bool keepSeen);
    bool CalibrateOnce();
    const Span& SpanAt(uint32_t index) const;
    void CommitGlyph(const Key& key);
    int ColorSlot(int index) const;

    TGlyphDevice* mDevice = nullptr;
    TPixelTarget mTarget{};
    bool mHasTarget = false;

    // Span batch.
    int mBatchSize = kBatchSize;
    std::vector<TSpanVertex> mBatch;
    int mBatchUsed = 0;

    // Pen.
    int mPenX = 0, mPenY = 0, mPhaseX = 0, mPhaseY = 0;

    // Colours.
    std::array<std::array<uint32_t, 4>, 256> mLevels{};
    std::array<std::array<uint32_t, 32>, 4> mRamps{};
    int mColorCount = 0;

    // Rasterising state, reused between glyphs.
    std::vector<Edge> mEdges;
    std::vector<Edge*> mActive;
    std::vector<int32_t> mCoverage[4];
    int mRowMinCol = 0;  // pixel column of mCoverage[s][0]
    int mSlotMin[4] = {0, 0, 0, 0};
    int mSlotMax[4] = {0, 0, 0, 0};
    bool mSlotDirty[4] = {false, false, false, false};
    std::vector<Span> mRecording;
    bool mRecordOverflow = false;
    uint8_t mMaxLayer = 2;

    // Glyph cache and span store.
    std::vector<int32_t> mBuckets;
    std::vector<Entry> mEntries;
    std::vector<std::unique_ptr<std::array<Span, kSpansPerBlock>>> mBlocks;
    uint32_t mSpanCount = 0;
    size_t mCacheLimit = kDefaultCacheLimit;
    uint64_t mRasterised = 0;

    bool mCalibrated = false;
    // The calibration found offsets with which spans light exactly their
    // pixels: only then can a quad stand in for them.
    bool mSpansExact = false;

    // Glyph atlas.
    uint32_t mSlotColors[4] = {0, 0, 0, 0};  // rgb | alpha << 24 of each slot's ramp
    bool mAtlasEnabled = true;
    bool mUseAtlas = false;  // for the screen pass begun last
    int mAtlasPageLimit = kAtlasMaxPages;
    std::vector<Page> mPages;  // made on the device
    uint64_t mAtlasUses = 0;
    uint64_t mAtlasGeneration = 0;  // counts forgotten or emptied pages
    uint64_t mAtlasEvictions = 0;
    std::unordered_map<uint64_t, Cell> mCells;
    size_t mAtlasCellsMade = 0;
    uint64_t mAtlasQuads = 0;
    std::vector<TSpanVertex> mQuads;
    int mQuadsUsed = 0;
    int mQuadPage = 0;
    uint64_t mFrame = 0;  // the device's frame serial at the last Begin
};

}  // namespace VO50
