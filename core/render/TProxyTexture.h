#pragma once

#include <memory>

#include "core/render/TTexture.h"

namespace VO50 {

// A rectangle of another texture (an atlas page), possibly stored turned by
// 90 degrees. Draws through its page; has no pixels of its own.
class TProxyTexture : public TTexture {
public:
    static TTypeId TypeId();
    const char* GetClassName() const override { return "TProxyTexture"; }
    bool IsClass(TTypeId id) const override { return id == TypeId() || TTexture::IsClass(id); }

    // Registered under name with aliases and loaded at once. rect is left,
    // top, right, bottom in page pixels. Empty without a page.
    static std::shared_ptr<TProxyTexture> Create(const str& name, const std::shared_ptr<TTexture>& page,
                                                 const int32_t rect[4], bool rotated);
    static std::shared_ptr<TProxyTexture> Find(const str& name);

    void Draw(const TDrawSpec& spec) override;
    void BuildQuad(const TDrawSpec& spec, TVec2 corners[4], TVec2 texturePoints[2]) const override;
    bool Lock(uint32_t**, int*, int) override { return false; }
    void Unlock() override {}
    unsigned GetWidth() const override;
    unsigned GetHeight() const override;
    str GetName() const override { return mName; }
    bool IsSlow() const override;
    bool IsRenderTarget() const override;
    bool HasAlpha() const override;
    bool IsRotated() const override { return mRotated; }
    bool IsNoRotate() const override { return mNoRotate; }
    bool GetSourceRect(float rect[4], bool* rotated) const override;
    std::shared_ptr<TTexture> GetAtlasPage() const override { return mPage; }
    bool Process() override { return false; }

    const std::shared_ptr<TTexture>& GetPage() const { return mPage; }
    const int32_t* GetRect() const { return mRect; }

private:
    std::shared_ptr<TTexture> mPage;
    float mUvRect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    int32_t mRect[4] = {0, 0, 0, 0};
    bool mRotated = false;
    bool mNoRotate = false;
    str mName;
};

}  // namespace VO50
