#pragma once

#include <cstdint>
#include <memory>

#include "core/script/windows/TWindow.h"

namespace VO50 {

class TTexture;

// The window that shows one texture (the script kind "Bitmap"); buttons
// use it for their state images and sliders for their thumb.
//
// The window takes the texture's size times the scale (width and height
// exchanged when rotated, each rounded). Draw flags are TDrawSpec flags
// ("hflip" 0x11, "vflip" 0x12). A window without a texture draws nothing.
// The opaque flag (0x1000) is kept only while the image covers its window:
// full opacity and a texture without an alpha channel.
//
// Main thread only.
class TImage : public TWindow {
public:
    // With setFlag4 the constructor mark 0x4 is set.
    explicit TImage(bool setFlag4);
    ~TImage() override;

    // The factory of images (makes TImage(true)), and the class identity.
    static TWindow* Create();
    static TWindowClassId Identity() { return &TImage::Create; }

    const char* GetClassName() const override { return "TImage"; }
    bool IsKindOf(TWindowClassId id) const override { return id == Identity() || TWindow::IsKindOf(id); }
    bool IsA(TWindowClassId id) const override { return IsKindOf(id); }

    // Reads "image", "mask", "scale", "alpha", "mipmap", "hflip", "vflip",
    // "rotate" and "autoscale", then lays the window out as any window.
    void Init(TWindowStyle* style) override;
    void Draw() override;

    // Stores both; with a texture the window takes its scaled size. A scale
    // that is not a number or is negative is logged and taken as 1.
    void SetImage(const std::shared_ptr<TTexture>& texture, float scale);
    // Turned by a quarter (clockwise on the screen); resizes with a texture.
    void SetRotated(bool rotated);
    // Opacity 0..1 of the drawn image.
    void SetAlpha(float alpha);
    void SetDrawFlags(int flags);

    const std::shared_ptr<TTexture>& GetTexture() const { return mTexture; }
    float GetScale() const { return mScale; }
    float GetAlpha() const { return mAlpha; }
    int GetDrawFlags() const { return mDrawFlags; }
    bool IsRotated() const { return mRotated; }

private:
    // The window's size from the texture, the scale and the rotation.
    void Resize();

    std::shared_ptr<TTexture> mTexture;
    float mScale = 1.0f;
    float mAlpha = 1.0f;
    int mDrawFlags = 0;
    bool mRotated = false;
};

}  // namespace VO50
