#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <utility>
#include <vector>

#include "core/foundation/TMutex.h"
#include "core/foundation/TRect.h"
#include "core/foundation/str.h"
#include "core/render/TAtlasPacker.h"
#include "core/render/TImageInfo.h"

namespace VO50 {

class TTexture;

// An image to place, with the texture that holds its pixels.
struct TTextureImageInfo : TImageInfo {
    std::shared_ptr<TTexture> texture;
    TRect sourceRect;  // inside texture; all 0 for the whole texture
    str name;          // the name its rectangle is registered under
};

// The build of a texture atlas: image records packed page by page, each page
// composed in system memory (kept for device restores) and written into its
// page texture once, then one rectangle registered per image and per
// duplicate frame.
//
// Runs on the loader thread under its own lock; GetProgress from any thread
// (a stale fraction at worst). Images wider or taller than a page are left
// out with a log line and load on their own. Page creation is retried every
// millisecond for at most kPageAttempts tries, then the build fails.
class TTextureAtlasData {
public:
    static constexpr int kPageAttempts = 2000;

    // What the build needs from the texture layer and the loader.
    struct Hooks {
        // A blank, cleared page texture with alpha; empty when none can be
        // made now.
        std::function<std::shared_ptr<TTexture>(int width, int height)> createPage;
        // Registers the rectangle of a page under the name (the name without
        // the options "slow" and "proxyload"); the returned handle is kept.
        std::function<std::shared_ptr<TTexture>(const str& name, const std::shared_ptr<TTexture>& page,
                                                const TRect& rect, bool rotated)>
            createRectangle;
        // True when the loader thread has been asked to stop.
        std::function<bool()> stopRequested;
        // Waits between page attempts (milliseconds).
        std::function<void(int)> sleep;
    };

    TTextureAtlasData();
    ~TTextureAtlasData();
    TTextureAtlasData(const TTextureAtlasData&) = delete;
    TTextureAtlasData& operator=(const TTextureAtlasData&) = delete;

    void SetHooks(Hooks hooks) { mHooks = std::move(hooks); }

    // A record for a whole texture (its current size).
    void AddTextureImage(const std::shared_ptr<TTexture>& texture, const str& name, bool noRotate);
    // Records for the frames of an animation drawn from one image: frame i is
    // named baseName + "[i]"; frames that show the same source rectangle as
    // an earlier one share its placement. Source rectangles reaching past the
    // image are logged and clamped. Adds frames - 1 steps to the total.
    void AddAnimationFrames(const std::shared_ptr<TTexture>& image, const str& baseName,
                            const std::vector<TRect>& sourceRects, bool noRotate);

    // Packs every record into pages. False when a stop was requested or a
    // page could not be made.
    bool PackAll();

    // Writes the kept pixels back into the pages (after the pages' own
    // device restore).
    void RestorePages();

    float GetProgress(bool started) const;
    void AddTotalSteps(int n) { mTotalSteps += n; }
    void AddCompletedSteps(int n, int below) {
        if (mCompletedSteps < mTotalSteps - below) mCompletedSteps += n;
    }
    void Complete() { mCompletedSteps = mTotalSteps.load(); }

    TMutex& GetLock() { return mLock; }
    const std::vector<std::shared_ptr<TTexture>>& GetPages() const { return mPages; }
    const std::vector<std::shared_ptr<TTexture>>& GetRectangles() const { return mRectangles; }
    const std::vector<std::vector<uint32_t>>& GetPagePixels() const { return mPagePixels; }
    size_t GetPendingCount() const { return mImages.size(); }

    // Logs "Bad TTextureInfo ..." and clamps a source rectangle that reaches
    // outside its texture.
    static void ValidateImageInfo(TTextureImageInfo& record);

    // Copies S of a locked source (pitch in pixels) to (x, y) of a page
    // buffer, clipped to both.
    static void CopyPixels(uint32_t* page, int pageW, int pageH, int x, int y, const uint32_t* src, int srcPitch,
                           int srcW, int srcH, const TRect& s);
    // The same turned by 90 degrees: the source's top row becomes the left
    // column, read from bottom to top. Bad rectangles are logged and clipped.
    static void CopyPixelsRotated(uint32_t* page, int pageW, int pageH, int x, int y, const uint32_t* src,
                                  int srcPitch, int srcW, int srcH, const TRect& s, const str& srcName);

private:
    bool StopRequested() const { return mHooks.stopRequested && mHooks.stopRequested(); }
    // One page from as many records as fit; false to end the build.
    bool PackPage();
    void DropOversize();
    void Register(const str& name, const std::shared_ptr<TTexture>& page, const TImageInfo& placed);

    Hooks mHooks;
    TAtlasPacker::Records mImages;  // TTextureImageInfo records
    // (duplicate record, the record whose placement it shares)
    std::list<std::pair<std::unique_ptr<TTextureImageInfo>, const TImageInfo*>> mDuplicates;
    std::vector<std::shared_ptr<TTexture>> mRectangles;
    std::vector<std::shared_ptr<TTexture>> mPages;
    std::vector<std::vector<uint32_t>> mPagePixels;
    TMutex mLock;
    std::atomic<int32_t> mTotalSteps{0};
    std::atomic<int32_t> mCompletedSteps{0};
};

}  // namespace VO50
