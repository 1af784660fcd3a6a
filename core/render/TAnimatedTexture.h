#pragma once

#include <memory>

#include "core/foundation/TRect.h"
#include "core/render/TAnimSequence.h"
#include "core/render/TTexture.h"

namespace VO50 {

class TSurfaceTexture;

// A texture asset that shows one frame of an animation description (XML, or
// a packed ".anm" when the setting "animreadoldscript" is on): frames cut
// from one source image, or taken from atlas rectangles named "name[i]".
// The current frame is one value shared by everyone who draws the texture:
// sprites select theirs right before drawing.
//
// Made while a picture hold is set on this thread (a place's scenes being
// built, TSurfaceTexture::SetLoadHold), an animation reads its description
// at once, so its frames, sizes and registration points are there, and its
// picture is held with the hold's other pictures: decoded once released
// (RequestImage, or the hold's owner), or by the first use that needs its
// pixels.
//
// Process runs on the loader thread (or the caller's, for urgent loads);
// everything else on the main thread.
class TAnimatedTexture : public TTexture {
public:
    explicit TAnimatedTexture(const str& name);
    ~TAnimatedTexture() override;

    static TTypeId TypeId();
    const char* GetClassName() const override { return "TAnimatedTexture"; }
    bool IsClass(TTypeId id) const override { return id == TypeId() || TTexture::IsClass(id); }

    // The animation of a name: cached, or new when its XML description file
    // exists (and a "mask=" option names an image that exists). Empty
    // otherwise. With urgent the new texture is loaded before returning.
    static std::shared_ptr<TAnimatedTexture> Get(const str& name, bool urgent);
    // A new texture registered under the name; the options "keepsurface",
    // "norotate", "image=" and "proxyload" (no load queued) are read. Under
    // a picture hold it is loaded at once with its picture held (urgent or
    // not).
    static std::shared_ptr<TAnimatedTexture> Create(const str& name, bool urgent);
    // The first file of the animation that Get and the loader would not
    // find, looked up as they look it up but without loading anything: its
    // description, or the picture or the mask the description names (said
    // as the loader says it). Empty when they are there, and when that is
    // known only by loading (a description that cannot be read, an ".anm"
    // file). description: whether the missing file is the description.
    static str FindMissingFile(const str& name, bool* description = nullptr);
    // Makes ".xml" and ".anm" asset names load through Get.
    static void RegisterLoaders();
    // Forgets the cached "animreadoldscript" setting (tests, engine restart).
    static void ResetCachedSettings();

    void OnDeviceLost() override;
    void OnDeviceRestored() override;
    bool Process() override;
    void Draw(const TDrawSpec& spec) override;
    void DrawSprite(float x, float y, float alpha, float scale, float rotation, uint32_t flags) override;
    void CopyTo(int x, int y, const int32_t* sourceRect,
                const std::shared_ptr<TTexture>& destination) override;
    bool Lock(uint32_t** pixels, int* pitch, int mode) override;
    void Unlock() override;
    bool IsLocked() const override { return false; }
    unsigned GetWidth() const override;
    unsigned GetHeight() const override;
    str GetName() const override { return mSequence.name; }
    bool IsSlow() const override;
    bool IsRenderTarget() const override;
    bool HasAlpha() const override;
    void Clear() override;
    bool Save(const str& fileName, float quality) override;
    bool IsRotated() const override;
    bool IsNoRotate() const override { return mSequence.noRotate; }
    bool GetSourceRect(float rect[4], bool* rotated) const override { return false; }

    // Loads now (waiting) when not loaded.
    void EnsureLoaded();
    int GetFrameCount();
    // Ignored below -1 and at or beyond the frame count; -1 shows nothing.
    void SetFrame(int index);
    int GetFrame() const { return mSequence.currentFrame; }
    void GetRegistrationPoint(int* x, int* y) const;
    // (0, 0) outside 0..frameCount-1.
    void GetFrameRegistration(int index, int* x, int* y) const;
    TRect GetFrameRect(int index) const;
    TRect GetFrameSourceRect(int index) const;
    // The frame record; null outside the range.
    const TAnimFrame* GetFrameInfo(int index) const;
    std::shared_ptr<TTexture> GetCurrentFrameTexture() const;
    // Looks up the atlas rectangles "name[i]" of every frame.
    void CollectFrameTextures();

    TAnimSequence& GetSequence() { return mSequence; }
    std::shared_ptr<TTexture> GetImage() const { return mSequence.image; }
    // The picture of the frames when its pixels are still to come, sent to
    // the loader now if it was held (or queued if its hold ended unloaded);
    // null when there is nothing to wait for.
    std::shared_ptr<TSurfaceTexture> RequestImage();
    void ReleaseImage() { mSequence.image.reset(); }

private:
    bool LoadDescription(const str& imageOverride, const str& maskOverride);
    // With hold the picture is made held (not decoded), unless it has a mask.
    bool LoadImage(bool hold);
    // The load made under a picture hold, on this thread.
    void LoadHeld();
    void BuildFrameTextures();
    // The frames' rectangles over a held picture are made at their first use:
    // making them reads the picture's size on the device, which loads it.
    void BuildPendingFrames() const;
    TTexture* FrameTexture() const;

    TAnimSequence mSequence;
    TTexture* mLocked = nullptr;
    bool mFramesPending = false;
};

}  // namespace VO50
