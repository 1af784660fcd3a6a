#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/render/TVertexSet.h"
#include "core/script/text/TGlyphDevice.h"

namespace VO50 {

class TTexture;

// The glyph rasteriser's device over the renderer facade: span lines go to
// TRenderer::DrawVertices as a line list of pre-transformed vertices (inside
// the caller's 2D block), the calibration pass renders into a render-target
// texture and reads it back through a read-only lock.
//
// Without a renderer every call does nothing and the calibration target
// cannot be made (the rasteriser keeps its default offsets). Main thread.
class TRendererGlyphDevice : public TGlyphDevice {
public:
    // Makes the calibration target; the default is TTexture::Create with an
    // alpha channel as a render target.
    using TargetFactory = std::function<std::shared_ptr<TTexture>(int width, int height)>;

    explicit TRendererGlyphDevice(TargetFactory factory = {});
    ~TRendererGlyphDevice() override;

    void DrawLines(const TSpanVertex* vertices, int count) override;
    void UseUntextured() override;
    bool BeginCalibrationTarget(int width, int height) override;
    void FillRect(int left, int top, int right, int bottom, uint32_t argb) override;
    void EndCalibrationTarget() override;
    bool ReadCalibrationTarget(std::vector<uint32_t>& pixels, int& width, int& height, int& pitch) override;
    void ReleaseCalibrationTarget() override;

    // Each atlas page is a plain texture with an alpha channel, made through
    // the renderer and registered with the assets like any other, drawn with
    // the default 2D effect.
    bool CanDrawAtlas() override;
    bool MakeAtlasPage(int page, int size) override;
    bool LockAtlasPage(int page, uint32_t*& pixels, int& pitch) override;
    void UnlockAtlasPage(int page) override;
    void DrawAtlasQuads(int page, const TSpanVertex* vertices, int count) override;
    void ReleaseAtlas() override;
    uint64_t GetFrameSerial() override;
    // Pages made and not let go.
    int GetAtlasPageCount() const;

private:
    TargetFactory mFactory;
    std::vector<TTransformedLitVertex> mCopy;
    std::shared_ptr<TTexture> mTarget;
    std::vector<std::shared_ptr<TTexture>> mAtlas;
    bool mInPass = false;
    bool mBegan2d = false;
};

// Gives the process's rasteriser a device over the renderer and calibrates
// it (start-up, and again after a device reset).
void InstallRendererGlyphDevice();
// Lets the process's rasteriser drop its atlas before the device's textures
// go (device loss and destruction); made again when next drawn.
void ReleaseRendererGlyphAtlas();

}  // namespace VO50
