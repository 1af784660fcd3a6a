/*
 * Makes textures from image files or blank surfaces and draws, locks, copies and saves them
 * through one data object. A factory builds the texture and normally registers it with the asset
 * manager; file pictures then stay unloaded until the loader runs Process or a use that needs the
 * pixels forces the load. Size queries try the file's header first, so that laying out a scene
 * does not pull a queued picture out of turn. A per-thread hold can collect new pictures instead
 * of queuing them, and ReleaseHeld sends them on later. Lock and Unlock have to be paired, because
 * the renderer lock stays taken in between.
 */
#include "core/render/TSurfaceTexture.h"

#include <algorithm>
#include <atomic>

#include "core/foundation/Log.h"
#include "core/foundation/TAssetManager.h"
#include "core/foundation/TMutex.h"
#include "core/foundation/ThreadIndex.h"
#include "core/foundation/Settings.h"
#include "core/foundation/SettingKeys.h"
#include "core/foundation/AssetNames.h"
#include "core/render/ImageCodecs.h"
#include "core/render/TDecodeAhead.h"
#include "core/render/TDxTextureData.h"
#include "core/render/TProxyTexture.h"
#include "core/render/TRenderer.h"

namespace VO50 {

namespace {
// "softwaretextureculling": -1 not read yet, else 0 or 1.
std::atomic<int> gSoftwareCulling{-1};

// The list that pictures made under a hold go to; one per thread, so the
// loader's and the workers' own requests never wait.
thread_local std::vector<std::weak_ptr<TSurfaceTexture>>* tLoadHold = nullptr;

// The search starts behind the '?', so an option word inside the path itself does not count:
// "a.png?noqueue" matches "noqueue", while "noqueue.png" does not.
bool HasOption(const str& name, const char* option) {
    const int q = name.FindChar('?');
    return q >= 0 && name.Find(option, {}, q + 1) >= 0;
}
}  // namespace

// The function's own address serves as the type's id, so there is no table of numbers to keep in
// step.
TTypeId TSurfaceTexture::TypeId() {
    return reinterpret_cast<TTypeId>(&TSurfaceTexture::TypeId);
}

void TSurfaceTexture::ResetCachedSettings() {
    gSoftwareCulling = -1;
}

// A failed allocation leaves mData null instead of throwing, which is why the factories and the
// methods below test it before use.
TSurfaceTexture::TSurfaceTexture() {
    mData.reset(new (std::nothrow) TDxTextureData());
}

TSurfaceTexture::~TSurfaceTexture() {
    // Has to run while mData still exists: Unlock goes through it and then gives back the renderer
    // lock, which would otherwise stay taken after the texture is gone.
    if (mData && mData->HasFlag2(kTexLocked)) Unlock();
    // CreateBlank is what fills mUniqueName. The name is built from this object's address, which a
    // later texture may get again, so the entry must not outlive the object.
    if (mUniqueName.IsNotEmpty())
        if (TAssetManager* manager = TAssetManager::Instance()) manager->RemoveAsset(mUniqueName);
    mData.reset();
}

// -------------------------------------------------------------- factories

std::shared_ptr<TSurfaceTexture> TSurfaceTexture::Get(const str& name, bool immediate) {
    // Used as an existence test: the cache and the texture data get the name as it was asked for,
    // options included, and not the resolved one.
    if (ResolveImageFile(name).IsEmpty()) return {};
    if (TAssetManager* manager = TAssetManager::Instance())
        if (std::shared_ptr<TAsset> cached = manager->FindAsset(name)) {
            // The cast that follows is unchecked, so the class has to be tested first.
            if (!cached->IsClass(TypeId())) return nullptr;
            auto texture = std::static_pointer_cast<TSurfaceTexture>(cached);
            // Asked for outside the hold that made it: wanted as any other.
            if (!tLoadHold || immediate) texture->ReleaseHeld();
            return texture;
        }

    const bool noQueue = HasOption(name, "noqueue");
    auto texture = std::make_shared<TSurfaceTexture>();
    // Tested before the registration, so a texture without data does not get into the cache.
    if (!texture->mData) return {};
    if (!noQueue)
        if (TAssetManager* manager = TAssetManager::Instance()) manager->AddAsset(name, texture, false);
    texture->mData->name = name;
    // Set before any decode is started, because the worker is handed the flags as they stand at
    // that moment.
    texture->mData->SetFlag(kTexAlphaFromImage, true);
    // Immediate and "noqueue" requests pass the hold by, as does a run without an asset manager.
    // The list takes weak pointers, so being held does not by itself keep a picture alive.
    if (!noQueue && !immediate && tLoadHold && TAssetManager::Instance()) {
        texture->mHeld.store(true, std::memory_order_release);
        tLoadHold->push_back(texture);
        return texture;
    }
    // A queued picture starts decoding on a worker at once; its load step
    // then only takes the pixels.
    if (!noQueue && !immediate && TAssetManager::Instance())
        texture->mData->decodeAhead =
            TDecodeAhead::Start(name, str(), texture->mData->flags, texture->mData->flags2);
    if (!noQueue) texture->QueueLoad(immediate);
    // An immediate load has its result by now. A queued one does not, so its caller gets the
    // texture and learns of a failure later, from the state.
    if (immediate && texture->GetState() == kFailed) return {};
    return texture;
}

std::shared_ptr<TSurfaceTexture> TSurfaceTexture::GetWithMask(const str& name, const str& maskName,
                                                              bool immediate) {
    if (ResolveImageFile(name).IsEmpty() || ResolveImageFile(maskName).IsEmpty()) return {};
    // The pair gets its own cache entry: "a.png" with "b.png" is kept as "a.png?mask=b.png", apart
    // from plain "a.png". The data keeps the two names separate, since Process passes them to Load
    // one by one.
    const str key = name + "?mask=" + maskName;
    TAssetManager* manager = TAssetManager::Instance();
    if (manager)
        if (std::shared_ptr<TAsset> cached = manager->FindAsset(key))
            return cached->IsClass(TypeId()) ? std::static_pointer_cast<TSurfaceTexture>(cached) : nullptr;

    auto texture = std::make_shared<TSurfaceTexture>();
    if (!texture->mData) return {};
    if (manager) manager->AddAsset(key, texture, false);
    texture->mData->SetFlag(kTexAlpha, true);
    texture->mData->name = name;
    texture->mData->maskName = maskName;
    if (immediate) {
        texture->LoadIfNeeded();
        if (texture->GetState() == kFailed) return {};
    }
    return texture;
}

// The data's name stays empty here, and that is how OnDeviceRestored and SizeBeforeLoad tell a
// blank texture from a file picture. The flags are set before Create runs, so that it sees the
// kind asked for.
std::shared_ptr<TSurfaceTexture> TSurfaceTexture::CreateBlank(unsigned width, unsigned height, bool alpha,
                                                              int kind, bool unregistered, bool clear) {
    auto texture = std::make_shared<TSurfaceTexture>();
    TTextureData* data = texture->mData.get();
    if (!data) return {};
    if (!unregistered)
        if (TAssetManager* manager = TAssetManager::Instance()) {
            // The address is written in hex, so an object at 0x1f40 becomes "1f40:tex:r". Kept in
            // the member so that the destructor can take the entry out again, also when Create
            // fails below.
            texture->mUniqueName = str::Format(
                "%lx:tex:r", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(texture.get())));
            manager->AddAsset(texture->mUniqueName, texture, false);
        }
    data->SetFlag(kTexAlpha, alpha);
    data->SetFlag2(kTexBlank, true);
    switch (kind) {
        case 1:
            data->SetFlag(kTexRenderTarget, true);
            break;
        case 2:
            data->SetFlag(kTexDynamic, true);
            break;
        case 3:
            data->SetFlag(kTexSlow, true);
            break;
        case 4:
            data->SetFlag(kTexKeepSurface, true);
            break;
        case 5:
            data->SetFlag(kTexKeepSurface | kTexDynamic, true);
            break;
        default:
            break;
    }
    if (!data->Create(width, height, clear)) return {};
    // The state changes last, so whoever sees kLoaded finds the source rectangle set and OnLoaded
    // done.
    texture->UpdateSourceRect();
    texture->OnLoaded();
    texture->SetState(kLoaded);
    return texture;
}

// A proxy may sit on another proxy, so the page is resolved again until a surface texture turns
// up. A missing page ends the recursion with an empty result.
std::shared_ptr<TSurfaceTexture> TSurfaceTexture::GetSurfaceTexture(
    const std::shared_ptr<TTexture>& texture) {
    if (!texture) return {};
    if (texture->IsClass(TypeId())) return std::static_pointer_cast<TSurfaceTexture>(texture);
    if (texture->IsClass(TProxyTexture::TypeId()))
        return GetSurfaceTexture(static_cast<TProxyTexture&>(*texture).GetPage());
    return {};
}

// ------------------------------------------------------------------ state

void TSurfaceTexture::SetLoadHold(std::vector<std::weak_ptr<TSurfaceTexture>>* held) {
    // Just the pointer is kept: the list belongs to the caller and must stay alive until the hold
    // is ended on the same thread.
    tLoadHold = held;
}

std::vector<std::weak_ptr<TSurfaceTexture>>* TSurfaceTexture::GetLoadHold() {
    return tLoadHold;
}

bool TSurfaceTexture::ReleaseHeld() {
    // The exchange lets one caller through when two release the same picture at once, so the
    // decode is not started twice.
    if (!mHeld.exchange(false, std::memory_order_acq_rel)) return false;
    // Loaded meanwhile by a use that could not wait.
    if (GetState() != kNotLoaded || !mData || !TAssetManager::Instance()) return false;
    // Started ahead of the queuing, so that the load step can find the decode under way.
    mData->decodeAhead = TDecodeAhead::Start(mData->name, str(), mData->flags, mData->flags2);
    LoadIfNotLoaded(false);
    return true;
}

void TSurfaceTexture::LoadIfNeeded() const {
    // A failed picture is not in kNotLoaded any more, so later uses do not try the file again and
    // again.
    if (GetState() == kNotLoaded) const_cast<TSurfaceTexture*>(this)->LoadIfNotLoaded();
}

// The rectangle is known to TDxTextureData and not to the base class, hence the cast. It gives
// null for missing data too, and then nothing happens.
void TSurfaceTexture::UpdateSourceRect() {
    if (auto* dx = dynamic_cast<TDxTextureData*>(mData.get())) dx->UpdateSourceRect();
}

bool TSurfaceTexture::SizeBeforeLoad(unsigned& width, unsigned& height) const {
    // Width and height share one atomic, so a reader cannot mix two reads: 640x480 is stored as
    // 640 << 32 | 480. A stored 0 means the header is of no use and keeps the file from being
    // opened again for the next query.
    uint64_t size = mHeaderSize.load(std::memory_order_acquire);
    if (size == kHeaderUnread) {
        size = 0;
        // Only a picture waiting in the loader's queue: anything else loads
        // as before (a blank or "noqueue" texture, one loaded or failed).
        const str& name = mData->name;
        if (GetState() == kNotLoaded && name.IsNotEmpty() && !mData->HasFlag2(kTexBlank) &&
            !HasOption(name, "noqueue")) {
            // The header is read from the resolved file without its options. Formats other than
            // these two leave the size at 0, and the caller then loads the picture.
            const str file = StripAssetOptions(ResolveImageFile(name));
            uint32_t w = 0, h = 0;
            const bool read = file.Find(".png") >= 0   ? PeekPngSize(file, w, h)
                              : file.Find(".jpg") >= 0 ? PeekJpegSize(file, w, h)
                                                       : false;
            // Past the texture limit the load's own rules decide.
            if (read && w <= kMaxTextureSide && h <= kMaxTextureSide) size = uint64_t(w) << 32 | h;
        }
        mHeaderSize.store(size, std::memory_order_release);
    }
    // The state is asked again because the load may have finished while the header was being read;
    // the size in mData then counts.
    if (size == 0 || GetState() != kNotLoaded) return false;
    width = unsigned(size >> 32);
    height = unsigned(size & 0xFFFFFFFFu);
    return true;
}

unsigned TSurfaceTexture::GetWidth() const {
    if (!mData) return 0;
    // With a size in mData this is a plain read. A failed picture falls through both attempts and
    // reports 0.
    if (mData->width == 0 && !IsLoaded()) {
        unsigned w = 0, h = 0;
        if (SizeBeforeLoad(w, h)) return w;
        LoadIfNeeded();
    }
    return mData->width;
}

unsigned TSurfaceTexture::GetHeight() const {
    if (!mData) return 0;
    if (mData->height == 0 && !IsLoaded()) {
        unsigned w = 0, h = 0;
        if (SizeBeforeLoad(w, h)) return h;
        LoadIfNeeded();
    }
    return mData->height;
}

str TSurfaceTexture::GetName() const {
    return mData ? mData->name : str();
}

bool TSurfaceTexture::IsSlow() const {
    LoadIfNeeded();
    return mData && mData->HasFlag(kTexSlow);
}

bool TSurfaceTexture::HasAlpha() const {
    LoadIfNeeded();
    return mData && mData->HasFlag(kTexAlpha);
}

bool TSurfaceTexture::IsRenderTarget() const {
    return mData && mData->HasFlag(kTexRenderTarget);
}
// Does not force a load: Lock asks this before loading, and Unlock must not start one.
bool TSurfaceTexture::IsLocked() const {
    return mData && mData->HasFlag2(kTexLocked);
}
bool TSurfaceTexture::IsNoRotate() const {
    return mData && mData->HasFlag2(kTexNoRotate);
}

// False means that texture coordinates apply unchanged, and rect is then left untouched. Otherwise
// rect holds an offset in its first two values and a scale in the last two, as DrawWith applies
// them.
bool TSurfaceTexture::GetSourceRect(float rect[4], bool* rotated) const {
    if (!mData || !mData->HasFlag(kTexPadded)) return false;
    std::copy(mData->uvRect, mData->uvRect + 4, rect);
    if (rotated) *rotated = false;
    return true;
}

// The size of the device texture, which can be larger than the picture when it is padded. The
// file's header cannot tell it, so this loads where GetWidth might not.
void TSurfaceTexture::GetSurfaceSize(unsigned* width, unsigned* height) const {
    *width = *height = 0;
    if (!mData) return;
    LoadIfNeeded();
    *width = mData->textureWidth;
    *height = mData->textureHeight;
}

gpu::GpuTexture* TSurfaceTexture::GetDeviceTexture() {
    LoadIfNeeded();
    auto* dx = dynamic_cast<TDxTextureData*>(mData.get());
    if (!dx || dx->HasFlag(kTexSlow)) return nullptr;
    return dx->GetSurface();
}

void TSurfaceTexture::OnDeviceLost() {
    if (mData) mData->Release();
}

void TSurfaceTexture::OnDeviceRestored() {
    if (!mData) return;
    mData->Restore();
    // A texture that keeps its surface, or has no file name as with blank ones, has to do with
    // what Restore brings back. The others are decoded from their file again.
    if (!mData->HasFlag(kTexKeepSurface) && mData->name.IsNotEmpty()) {
        // Reloaded now, a held picture is not sent again when released.
        mHeld.store(false, std::memory_order_release);
        QueueLoad(false);
    }
}

// The source rectangle depends on sizes that Load sets, so it is updated afterwards. The state is
// left to the caller, which gets the result.
bool TSurfaceTexture::Process() {
    if (!mData || !mData->Load(mData->name, mData->maskName)) return false;
    UpdateSourceRect();
    OnLoaded();
    return true;
}

// ---------------------------------------------------------------- drawing

void TSurfaceTexture::Draw(const TDrawSpec& spec) {
    // Overridden together with DrawWith so that neither has to copy the draw record, as the base
    // class's DrawWith does.
    DrawWith(spec, spec.flags, spec.sourceRect);
}

void TSurfaceTexture::DrawWith(const TDrawSpec& spec, uint32_t flags, const int32_t sourceRect[4]) {
    LoadIfNeeded();
    TRenderer* renderer = TRenderer::Peek();
    if (!mData || !renderer || !renderer->IsIn2d() || mData->HasFlag(kTexSlow)) return;

    TVec2 corners[4];
    TVec2 points[2];
    BuildQuadWith(spec, flags, sourceRect, corners, points);

    // Looked up at the first draw and remembered, as asking the settings for each quad would cost
    // too much.
    int culling = gSoftwareCulling.load();
    if (culling < 0) {
        culling = IsSettingTrue(SettingKeys::kSoftwareTextureCulling) ? 1 : 0;
        gSoftwareCulling = culling;
    }
    if (culling) {
        TRect clip = renderer->GetClipRect();
        // A clip rectangle without width is taken as no clipping, so the quad is drawn.
        if (clip.right > clip.left) {
            const TRect viewport = renderer->GetViewport();
            // The corners count from the viewport's corner, so the clip is moved there too. With
            // the viewport at 100, a clip from 150 to 300 becomes 50 to 200: a quad starting at
            // 210 is dropped, one starting at 200 is still drawn.
            clip.left -= viewport.left;
            clip.right -= viewport.left;
            clip.top -= viewport.top;
            clip.bottom -= viewport.top;
            // The quad may be turned, so its enclosing box is compared. That can keep a quad which
            // just misses the clip, but does not drop one that reaches into it.
            float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
            for (int i = 1; i < 4; ++i) {
                minX = std::min(minX, corners[i].x);
                maxX = std::max(maxX, corners[i].x);
                minY = std::min(minY, corners[i].y);
                maxY = std::max(maxY, corners[i].y);
            }
            if (minX > float(clip.right) || maxX < float(clip.left) || minY > float(clip.bottom) ||
                maxY < float(clip.top))
                return;
        }
    }
    const std::shared_ptr<T2dEffect>& effect = renderer->Get2dEffect();
    if (!effect) return;
    // No reference counting per quad when the page is bound already.
    if (!effect->HasTexture(this)) effect->SetTexture(std::static_pointer_cast<TTexture>(shared_from_this()));
    // -1 leaves the effect's blend mode as it is. Other values have to switch it around the draw
    // and so cannot take the short path into the open batch.
    const bool ownBlend = spec.blendMode != -1;
    if (!ownBlend) {
        // The usual sprite: written straight into the open batch, with the
        // texture coordinates remapped as the draw cache would copy them.
        if (T2dVertex* out = renderer->AppendQuad2d(this)) {
            TVec2 uv[2] = {points[0], points[1]};
            float r[4];
            if (GetSourceRect(r, nullptr))
                for (TVec2& p : uv) {
                    // Squeezes 0..1 into the used part of a padded texture: with offset 0 and
                    // scale 0.75, u = 1 becomes 0.75, and the padding stays out of the picture.
                    p.x = p.x * r[2] + r[0];
                    p.y = p.y * r[3] + r[1];
                }
            quad_detail::Fill(out, corners, uv,
                              quad_detail::PackColor(spec.alpha, spec.color.r, spec.color.g, spec.color.b));
            return;
        }
    }
    // Reached with an own blend mode or when the batch took no quad. The coordinates go in without
    // the remapping, since the draw cache does that as it copies them.
    T2dVertex v[4];
    BuildQuadVerticesUntransformed(v, corners, points, spec.alpha,
                                   TVec3(spec.color.r, spec.color.g, spec.color.b));
    const int effectBlend = effect->GetBlendMode();
    if (ownBlend) effect->SetBlendMode(spec.blendMode);
    renderer->DrawVertices(kPrimTriangleFan, TVertexSet::From2dVertices(v, 4));
    // Put back so that the quads drawn next do not inherit this one's mode.
    if (ownBlend) effect->SetBlendMode(effectBlend);
}

// ------------------------------------------------------------------ pixels

bool TSurfaceTexture::Lock(uint32_t** pixels, int* pitch, int mode) {
    // Locks do not nest: a second one fails and leaves the first in force.
    if (IsLocked()) return false;
    // Other threads do not start a load here; they lock whatever the data holds.
    if (GetThreadIndex() == 0) LoadIfNeeded();
    if (!mData) return false;
    if (mData->HasFlag(kTexRenderTarget) && mode != 1) return false;
    TMutex* lock = GetRendererLock();
    if (lock) lock->Lock(-1);
    const bool locked = mData->Lock(pixels, pitch, mode);
    mData->SetFlag2(kTexLocked, locked);
    if (locked) {
        // The very lock that was taken is remembered, so Unlock releases that one without asking
        // for the renderer's lock again.
        mHeldLock = lock;
    } else if (lock) {
        lock->Unlock();
    }
    return locked;
}

void TSurfaceTexture::Unlock() {
    if (!IsLocked()) return;
    mData->SetFlag2(kTexLocked, false);
    mData->Unlock();
    // The renderer lock goes last, after the data is finished with the pixels. The member is
    // emptied before that, because another thread may lock this texture and set it as soon as the
    // lock is free.
    TMutex* lock = mHeldLock;
    mHeldLock = nullptr;
    if (lock) lock->Unlock();
}

void TSurfaceTexture::Clear() {
    LoadIfNeeded();
    if (!mData) return;
    if (!mData->HasFlag(kTexRenderTarget)) {
        mData->Clear();
        return;
    }
    // A render target is cleared by drawing transparent black over its full surface, padding
    // included. Without a renderer it keeps its contents.
    if (TRenderer* renderer = TRenderer::Peek())
        renderer->FillRect(TRect(0, 0, int32_t(mData->textureWidth), int32_t(mData->textureHeight)),
                           TColor(0, 0, 0, 0), std::static_pointer_cast<TTexture>(shared_from_this()));
}

void TSurfaceTexture::CopyTo(int x, int y, const int32_t* sourceRect,
                             const std::shared_ptr<TTexture>& destination) {
    LoadIfNeeded();
    if (!mData) return;
    TMutexLock hold(GetRendererLock());
    std::shared_ptr<TSurfaceTexture> target = GetSurfaceTexture(destination);
    if (!target) return;
    TRenderer* renderer = TRenderer::Peek();
    // In the middle of drawing, a copy asked for on thread 0 is dropped, not put off until later.
    if (renderer && renderer->IsDrawing() && GetThreadIndex() == 0) return;

    const int w = int(GetWidth()), h = int(GetHeight());
    int32_t r[4] = {0, 0, w, h};
    if (sourceRect) {
        r[0] = std::max(sourceRect[0], 0);
        r[1] = std::max(sourceRect[1], 0);
        r[2] = std::min(sourceRect[2], w);
        r[3] = std::min(sourceRect[3], h);
    }
    // The part hanging over the left edge is cut from the source instead. A source 100 wide copied
    // to x = -10 starts at column 10 and lands at 0; if the target is 64 wide, the right side is
    // then cut to 74, so columns 10 to 73 fill 0 to 63.
    if (x < 0) {
        r[0] -= x;
        x = 0;
    }
    if (y < 0) {
        r[1] -= y;
        y = 0;
    }
    const int dw = int(target->GetWidth()), dh = int(target->GetHeight());
    if (x + (r[2] - r[0]) > dw) r[2] = dw + r[0] - x;
    if (y + (r[3] - r[1]) > dh) r[3] = dh + r[1] - y;
    // Nothing is left when the rectangle lies outside the source or the target, and the data is
    // not handed an empty or inverted one.
    if (r[2] <= r[0] || r[3] <= r[1]) return;
    mData->CopyTo(x, y, r, target);
}

bool TSurfaceTexture::Save(const str& fileName, float quality) {
    // Lock below takes the renderer lock a second time on this thread, so that mutex has to allow
    // re-entry.
    TMutexLock hold(GetRendererLock());
    LoadIfNeeded();
    const bool jpg = fileName.Find(".jpg") >= 0;
    if (!jpg && fileName.Find(".png") < 0) {
        WriteLog("TSurfaceTexture::Save only supports .jpg and .png files");
        return false;
    }
    uint32_t* pixels = nullptr;
    int pitch = 0;
    // Mode 1 is the one that Lock accepts for render targets as well, so those can be saved too.
    if (!Lock(&pixels, &pitch, 1)) return false;
    // Lock counts the pitch in pixels of four bytes, the encoders in bytes: 128 becomes 512.
    const uint32_t pitchBytes = uint32_t(pitch) * 4;
    const bool ok = jpg ? SaveJpegImage(fileName, quality, GetWidth(), GetHeight(), pitchBytes, pixels)
                        : SavePngImage(fileName, quality, GetWidth(), GetHeight(), pitchBytes, pixels);
    Unlock();
    return ok;
}

}  // namespace VO50
