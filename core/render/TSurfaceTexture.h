#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/render/TTexture.h"
#include "core/render/TTextureData.h"

namespace VO50 {

class TMutex;

// An image file or a blank (procedural or render-target) texture, backed by
// one TTextureData that holds the device texture and the pixel logic.
//
// File textures start not loaded (state 0); the loader runs Process. Anything
// that needs the pixels or the size while the state is 0 loads first (urgent).
// Lock keeps the renderer lock held until Unlock.
class TSurfaceTexture : public TTexture {
public:
    TSurfaceTexture();
    ~TSurfaceTexture() override;

    static TTypeId TypeId();
    const char* GetClassName() const override { return "TSurfaceTexture"; }
    bool IsClass(TTypeId id) const override { return id == TypeId() || TTexture::IsClass(id); }

    // The texture of a name: from the cache, or a new one registered and
    // queued (loaded before returning when immediate). Empty when the name
    // resolves to no image, when the cached asset is not a surface texture,
    // or when an immediate load failed. "noqueue": neither cached nor queued.
    static std::shared_ptr<TSurfaceTexture> Get(const str& name, bool immediate);
    // Cached under name + "?mask=" + maskName; not queued (loads on first
    // use) unless immediate.
    static std::shared_ptr<TSurfaceTexture> GetWithMask(const str& name, const str& maskName, bool immediate);
    // kind: 1 render target, 2 dynamic, 3 slow, 4 keep surface, 5 keep
    // surface and dynamic, anything else plain. Registered under
    // "<address>:tex:r" unless unregistered. Empty when no texture is made.
    static std::shared_ptr<TSurfaceTexture> CreateBlank(unsigned width, unsigned height, bool alpha, int kind,
                                                        bool unregistered, bool clear);
    // The texture itself, or the page of an atlas rectangle (recursively).
    static std::shared_ptr<TSurfaceTexture> GetSurfaceTexture(const std::shared_ptr<TTexture>& texture);

    // While a hold is set on this thread, a picture asked for the first time
    // through Get (not immediate) is made, sized from its file's header and
    // put in the list, but neither decoded nor queued until ReleaseHeld (or
    // loaded at once by its first use that needs the pixels). Null ends it.
    static void SetLoadHold(std::vector<std::weak_ptr<TSurfaceTexture>>* held);
    static std::vector<std::weak_ptr<TSurfaceTexture>>* GetLoadHold();
    // Sends a held picture to the loader (its decode starting on a worker);
    // false when it was not waiting for that any more.
    bool ReleaseHeld();
    bool IsHeld() const { return mHeld.load(std::memory_order_acquire); }
    // Ends the hold without loading: a later use that needs the pixels loads it.
    void DropHold() { mHeld.store(false, std::memory_order_release); }

    // Forgets the cached "softwaretextureculling" setting (read again at the
    // next draw). For a restart of the engine and for tests.
    static void ResetCachedSettings();

    void Draw(const TDrawSpec& spec) override;
    void DrawWith(const TDrawSpec& spec, uint32_t flags, const int32_t sourceRect[4]) override;
    void CopyTo(int x, int y, const int32_t* sourceRect,
                const std::shared_ptr<TTexture>& destination) override;
    bool Lock(uint32_t** pixels, int* pitch, int mode) override;
    void Unlock() override;
    bool IsLocked() const override;
    unsigned GetWidth() const override;
    unsigned GetHeight() const override;
    str GetName() const override;
    bool IsSlow() const override;
    bool IsRenderTarget() const override;
    bool HasAlpha() const override;
    void Clear() override;
    bool Save(const str& fileName, float quality) override;
    bool IsNoRotate() const override;
    bool GetSourceRect(float rect[4], bool* rotated) const override;
    gpu::GpuTexture* GetDeviceTexture() override;
    void GetSurfaceSize(unsigned* width, unsigned* height) const override;

    void OnDeviceLost() override;
    void OnDeviceRestored() override;
    bool Process() override;

    // After a successful load or blank creation; nothing here.
    virtual void OnLoaded() {}

    TTextureData* GetData() const { return mData.get(); }

private:
    // Urgent load when not loaded yet (state 0). Callable from const getters:
    // loading is not a visible change of the texture.
    void LoadIfNeeded() const;
    // The size of a picture still waiting for the loader, from its file's
    // header (read once), so that asking a queued picture's size does not
    // load it ahead of its turn; false when the header cannot stand in for
    // the load (the caller then loads).
    bool SizeBeforeLoad(unsigned& width, unsigned& height) const;
    void UpdateSourceRect();

    std::unique_ptr<TTextureData> mData;
    str mUniqueName;              // the cache name of a registered blank texture
    TMutex* mHeldLock = nullptr;  // the renderer lock held while locked
    static constexpr uint64_t kHeaderUnread = ~uint64_t(0);
    // Width << 32 | height from the header, 0 when it cannot be used.
    mutable std::atomic<uint64_t> mHeaderSize{kHeaderUnread};
    // Made under a load hold and not sent to the loader since.
    std::atomic<bool> mHeld{false};
};

}  // namespace VO50
