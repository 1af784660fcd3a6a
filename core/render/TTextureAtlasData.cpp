/*
 * Turns queued image records into composed pages and named rectangles. AddTextureImage and
 * AddAnimationFrames fill mImages, with repeated frames set aside in mDuplicates; PackAll then
 * calls PackPage until mImages is empty, and each call places what fits, copies the pixels into a
 * system memory buffer, registers the names and writes the page once. mPages and mPagePixels grow
 * in step, so one index serves both when RestorePages writes the kept pixels back. Duplicates
 * point at records owned by mImages, so they have to be registered or dropped before their record
 * goes.
 */
#include "core/render/TTextureAtlasData.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <thread>

#include "core/foundation/AssetNames.h"
#include "core/foundation/Log.h"
#include "core/render/TTexture.h"

namespace VO50 {

namespace {

// Orders rectangles by left, top, right, then bottom, so two compare as equivalent only when all
// four edges match. (0,0,64,32) and (0,0,64,64) differ in the bottom edge alone and remain
// separate keys.
struct RectLess {
    bool operator()(const TRect& a, const TRect& b) const {
        if (a.left != b.left) return a.left < b.left;
        if (a.top != b.top) return a.top < b.top;
        if (a.right != b.right) return a.right < b.right;
        return a.bottom < b.bottom;
    }
};

// Holds a texture locked for the life of the object.
class TextureLock {
public:
    // A null texture or a refused lock leaves mLocked false, so callers check IsLocked before
    // touching Pixels, and the destructor then unlocks nothing.
    TextureLock(TTexture* t, int mode) : mTexture(t) { mLocked = t && t->Lock(&mPixels, &mPitch, mode); }
    ~TextureLock() {
        if (mLocked) mTexture->Unlock();
    }
    bool IsLocked() const { return mLocked; }
    uint32_t* Pixels() const { return mPixels; }
    int Pitch() const { return mPitch; }

private:
    // Not owned: the texture must outlive this object, since the destructor calls Unlock on it.
    TTexture* mTexture;
    uint32_t* mPixels = nullptr;
    int mPitch = 0;
    bool mLocked = false;
};

}  // namespace

TTextureAtlasData::TTextureAtlasData() = default;

TTextureAtlasData::~TTextureAtlasData() {
    // The same lock that Process holds for a whole build and RestorePages takes for a restore.
    TMutexLock hold(&mLock);
    mImages.clear();
    mDuplicates.clear();
    mPagePixels.clear();
    mRectangles.clear();
    mPages.clear();
}

float TTextureAtlasData::GetProgress(bool started) const {
    const int32_t total = mTotalSteps.load();
    // The zero check also prevents a division by zero when no image was added.
    if (!started || total == 0) return 0.0f;
    return float(mCompletedSteps.load()) / float(total);
}

void TTextureAtlasData::AddTextureImage(const std::shared_ptr<TTexture>& texture, const str& name,
                                        bool noRotate) {
    // The source rectangle is left at all zeros, which PackPage reads as the whole texture. The
    // size is taken now, so the texture has to be loaded before this call; a null texture gives a
    // 0 by 0 record.
    auto r = std::make_unique<TTextureImageInfo>();
    r->right = texture ? int32_t(texture->GetWidth()) : 0;
    r->bottom = texture ? int32_t(texture->GetHeight()) : 0;
    r->noRotate = noRotate;
    r->texture = texture;
    r->name = name;
    mImages.push_back(std::move(r));
}

void TTextureAtlasData::AddAnimationFrames(const std::shared_ptr<TTexture>& image, const str& baseName,
                                           const std::vector<TRect>& sourceRects, bool noRotate) {
    // AddImage already counted the animation once, so only the further frames are added: 8 frames
    // add 7.
    mTotalSteps += int32_t(sourceRects.size()) - 1;
    // Keyed by the rectangle as passed in, before any clamping. The values are plain pointers to
    // heap records, which stay valid while the owning pointers move around in mImages.
    std::map<TRect, const TImageInfo*, RectLess> seen;
    for (size_t f = 0; f < sourceRects.size(); ++f) {
        const TRect& s = sourceRects[f];
        auto r = std::make_unique<TTextureImageInfo>();
        r->right = s.right - s.left;
        r->bottom = s.bottom - s.top;
        r->sourceRect = s;
        r->texture = image;
        r->noRotate = noRotate;
        r->name = str::Format("%s[%d]", baseName.CStr(), int(f));
        ValidateImageInfo(*r);
        auto found = seen.find(s);
        if (found == seen.end()) {
            seen[s] = r.get();
            mImages.push_back(std::move(r));
        } else {
            // A repeated frame takes no room on the page. It waits here with a pointer to the
            // first record and is registered with that record's placement.
            mDuplicates.emplace_back(std::move(r), found->second);
        }
    }
}

void TTextureAtlasData::ValidateImageInfo(TTextureImageInfo& r) {
    const int32_t w = r.texture ? int32_t(r.texture->GetWidth()) : 0;
    const int32_t h = r.texture ? int32_t(r.texture->GetHeight()) : 0;
    TRect& s = r.sourceRect;
    // The all-zero rectangle of a whole texture passes this test, so it keeps its meaning.
    if (s.left >= 0 && s.top >= 0 && s.right <= w && s.bottom <= h) return;
    WriteLog(str::Format("Bad TTextureInfo [%s] sourceRect[%d,%d][%d,%d] sourceTexture %d,%d", r.name.CStr(),
                         s.left, s.top, s.right, s.bottom, w, h));
    s.left = std::max(s.left, 0);
    s.top = std::max(s.top, 0);
    s.right = std::min(s.right, w);
    s.bottom = std::min(s.bottom, h);
}

void TTextureAtlasData::CopyPixels(uint32_t* page, int pageW, int pageH, int x, int y, const uint32_t* src,
                                   int srcPitch, int srcW, int srcH, const TRect& s) {
    // Clip the source rectangle to the source, then the target to the page.
    int sl = std::max(s.left, 0), st = std::max(s.top, 0);
    int sr = std::min(s.right, srcW), sb = std::min(s.bottom, srcH);
    // What was cut from the source's left or top moves the target by the same amount, so the
    // remaining pixels keep their place: with s.left = -2 and x = 10, copying starts at source
    // column 0 and page column 12.
    int dx = x + (sl - s.left), dy = y + (st - s.top);
    if (dx < 0) {
        // dx is negative, so subtracting it skips the source columns that would fall left of the
        // page: dx = -3 moves sl forward by 3.
        sl -= dx;
        dx = 0;
    }
    if (dy < 0) {
        st -= dy;
        dy = 0;
    }
    sr = std::min(sr, sl + (pageW - dx));
    sb = std::min(sb, st + (pageH - dy));
    // Nothing is left after clipping; without this return the negative width would become a huge
    // size_t in the memcpy.
    if (sr <= sl || sb <= st) return;
    for (int row = st; row < sb; ++row)
        std::memcpy(page + size_t(dy + row - st) * size_t(pageW) + size_t(dx),
                    src + size_t(row) * size_t(srcPitch) + sl, size_t(sr - sl) * 4);
}

void TTextureAtlasData::CopyPixelsRotated(uint32_t* page, int pageW, int pageH, int x, int y,
                                          const uint32_t* src, int srcPitch, int srcW, int srcH,
                                          const TRect& s, const str& srcName) {
    // b is the source width and becomes the height on the page; d is the source height and becomes
    // the width there. That is why b is checked against pageH and d against pageW below.
    int b = s.right - s.left;
    int d = s.bottom - s.top;
    // A negative origin is refused outright, while the checks that follow only shorten b or d.
    if (s.left < 0 || s.top < 0 || x < 0 || y < 0) {
        WriteLog(
            str::Format("TTextureAtlasData::CopyPixelsRotated given bad source rect. [%s]", srcName.CStr()));
        return;
    }
    if (srcW < s.right) {
        WriteLog(
            str::Format("TTextureAtlasData::CopyPixelsRotated given bad source rect. [%s]", srcName.CStr()));
        b = srcW - s.left;
    }
    if (srcH < s.bottom) {
        WriteLog(
            str::Format("TTextureAtlasData::CopyPixelsRotated given bad source rect. [%s]", srcName.CStr()));
        d = srcH - s.top;
    }
    if (pageH < y + b) {
        WriteLog(
            str::Format("TTextureAtlasData::CopyPixelsRotated given bad dest rect. [%s]", srcName.CStr()));
        b = pageH - y;
    }
    if (pageW < x + d) {
        WriteLog(
            str::Format("TTextureAtlasData::CopyPixelsRotated given bad dest rect. [%s]", srcName.CStr()));
        d = pageW - x;
    }
    // Source row i becomes page column x + i, and source column k lands on page row y + b - 1 - k.
    // For a source 3 wide and 2 high, its top left pixel goes to (x, y + 2) and its top right
    // pixel to (x, y). Shortened sizes that are zero or negative make the loops copy nothing.
    for (int i = 0; i < d; ++i)
        for (int k = 0; k < b; ++k)
            page[size_t(y + b - 1 - k) * size_t(pageW) + size_t(x + i)] =
                src[size_t(s.top + i) * size_t(srcPitch) + size_t(s.left + k)];
}

void TTextureAtlasData::DropOversize() {
    for (auto it = mImages.begin(); it != mImages.end();) {
        if (!TAtlasPacker::IsOversize(**it)) {
            ++it;
            continue;
        }
        auto* r = static_cast<TTextureImageInfo*>(it->get());
        WriteLog(
            str::Format("TTextureAtlasData: %s (%dx%d) does not fit on an atlas page; it loads on its own",
                        r->name.CStr(), r->Width(), r->Height()));
        // Done before the erase, since these duplicates point at the record about to be freed.
        // They are dropped with it and get no rectangle.
        mDuplicates.remove_if([&](const auto& pair) { return pair.second == r; });
        it = mImages.erase(it);
    }
}

void TTextureAtlasData::Register(const str& name, const std::shared_ptr<TTexture>& page,
                                 const TImageInfo& placed) {
    if (!mHooks.createRectangle) return;
    // The options that AddImage put on the name for loading are taken off again, so the rectangle
    // is found under the name without them.
    auto rect =
        mHooks.createRectangle(RemoveAssetOptions(name, "slow,proxyload"), page,
                               TRect(placed.left, placed.top, placed.right, placed.bottom), placed.rotated);
    if (rect) mRectangles.push_back(std::move(rect));
}

bool TTextureAtlasData::PackAll() {
    // Each successful PackPage removes at least one record or finds none left to place, so the
    // loop ends.
    while (!mImages.empty()) {
        if (!PackPage()) return false;
        AddCompletedSteps(2, 3);
        if (StopRequested()) return false;
    }
    return true;
}

// Returns true with nothing placed when no record is left after the oversize ones are dropped;
// false means a stop or a page that could not be made.
bool TTextureAtlasData::PackPage() {
    DropOversize();
    if (mImages.empty()) return true;
    int w = 0, h = 0;
    const int placed = TAtlasPacker::FitPage(mImages, &w, &h, mHooks.stopRequested);
    if (placed < 0) return false;
    if (placed == 0) {
        // Cannot happen with every image within a page; never loop on it.
        WriteLog(str("TTextureAtlasData::PackPage: nothing fits on a page; the images load on their own"));
        mImages.clear();
        mDuplicates.clear();
        return true;
    }
    AddCompletedSteps(1, 2);

    std::shared_ptr<TTexture> page;
    // A failed attempt waits about a millisecond and tries again, checking for a stop each time so
    // that shutdown need not sit through all the attempts.
    for (int attempt = 0; !page; ++attempt) {
        if (mHooks.createPage) page = mHooks.createPage(w, h);
        if (page) break;
        if (StopRequested()) return false;
        if (attempt + 1 >= kPageAttempts) {
            WriteLog(str::Format("TTextureAtlasData::PackPage: Error! Could not create a %dx%d page", w, h));
            return false;
        }
        if (mHooks.sleep)
            mHooks.sleep(1);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    mPages.push_back(page);
    // Starts as transparent black, so gaps between images, and the area of a source that cannot be
    // locked, stay transparent.
    std::vector<uint32_t> pixels(size_t(w) * size_t(h), 0u);

    bool stopped = false;
    int done = 0;
    // Relies on FitPage having moved the placed records to the front of mImages.
    for (; done < placed; ++done) {
        auto* r = static_cast<TTextureImageInfo*>(mImages[size_t(done)].get());
        ValidateImageInfo(*r);
        TRect s = r->sourceRect;
        // A right edge of 0 marks the whole texture. A rotated record carries its size as placed
        // on the page, so width and height are swapped back: an image of 100 by 40 placed as 40 by
        // 100 is read as (0,0,100,40).
        if (s.right == 0)
            s = r->rotated ? TRect(0, 0, r->Height(), r->Width()) : TRect(0, 0, r->Width(), r->Height());
        {
            // Unlocked before the record, which may hold the last reference
            // to the source, is dropped below.
            TextureLock source(r->texture.get(), 1);
            if (source.IsLocked()) {
                const int sw = int(r->texture->GetWidth()), sh = int(r->texture->GetHeight());
                if (r->rotated)
                    CopyPixelsRotated(pixels.data(), w, h, r->left, r->top, source.Pixels(), source.Pitch(),
                                      sw, sh, s, r->texture->GetName());
                else
                    CopyPixels(pixels.data(), w, h, r->left, r->top, source.Pixels(), source.Pitch(), sw, sh,
                               s);
            }
        }
        // Runs even when the source could not be locked, so each placed name gets its rectangle.
        Register(r->name, page, *r);
        for (auto it = mDuplicates.begin(); it != mDuplicates.end();) {
            if (it->second != r) {
                ++it;
                continue;
            }
            Register(it->first->name, page, *r);
            it = mDuplicates.erase(it);
        }
        // Drops the record's reference to its source at once, so source images need not all stay
        // in memory until the page is done. It comes after the duplicate loop, which still
        // compares against r.
        mImages[size_t(done)].reset();
        AddCompletedSteps(1, 1);
        if (StopRequested()) {
            stopped = true;
            // Counts the record just finished, because break skips the loop's own increment.
            // Otherwise the erase below would leave its emptied pointer in mImages.
            ++done;
            break;
        }
    }

    // One write of the composed page; the copy is kept for device restores.
    {
        // Reached after a stop as well, so the rectangles registered so far show their pixels even
        // though the build then ends.
        TextureLock target(page.get(), 2);
        if (target.IsLocked()) {
            const int pw = std::min(w, int(page->GetWidth())), ph = std::min(h, int(page->GetHeight()));
            for (int row = 0; row < ph; ++row)
                std::memcpy(target.Pixels() + size_t(row) * size_t(target.Pitch()),
                            pixels.data() + size_t(row) * size_t(w), size_t(pw) * 4);
        } else {
            WriteLog(
                str::Format("TTextureAtlasData::PackPage: could not write page %d", int(mPages.size()) - 1));
        }
    }
    // Pushed even if the page could not be written, which keeps the indices in step with mPages
    // and lets a later restore write it.
    mPagePixels.push_back(std::move(pixels));
    mImages.erase(mImages.begin(), mImages.begin() + done);
    return !stopped;
}

void TTextureAtlasData::RestorePages() {
    TMutexLock hold(&mLock);
    for (size_t i = 0; i < mPages.size() && i < mPagePixels.size(); ++i) {
        TTexture* page = mPages[i].get();
        TextureLock target(page, 2);
        if (!target.IsLocked()) continue;
        const std::vector<uint32_t>& kept = mPagePixels[i];
        const size_t w = page->GetWidth(), h = page->GetHeight();
        // Rows are read at the page's current width and height, so a kept buffer too small for
        // that size is skipped instead of being read past its end.
        if (kept.size() < w * h) continue;
        for (size_t row = 0; row < h; ++row)
            std::memcpy(target.Pixels() + row * size_t(target.Pitch()), kept.data() + row * w, w * 4);
    }
}

}  // namespace VO50
