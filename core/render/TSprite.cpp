#include "core/render/TSprite.h"

#include <atomic>
#include <cmath>

#include "core/foundation/Settings.h"
#include "core/foundation/SettingKeys.h"
#include "core/foundation/TColor.h"
#include "core/render/TRenderer.h"
#include "core/render/TTexture.h"

namespace VO50 {

namespace {

int gSpriteCount = 0;
// The 4x4 render target of the alpha hit test, shared by all sprites; made
// on first use, released with the last sprite.
std::shared_ptr<TTexture> gHitTexture;

void PublishCount() {
    SetSetting(SettingKeys::kCurrentSpriteCount, str::Format("%d", gSpriteCount));
}

template <class Fn>
void ForEachChild(TZvLinkList<std::shared_ptr<TSprite>>& list, Fn fn) {
    IteratorHolder<std::shared_ptr<TSprite>> it, end;
    list.Begin(it.Out());
    list.End(end.Out());
    if (!it || !end) return;
    for (; !it->Equals(*end); it->Next())
        if (!fn(*it->Get())) return;
}

}  // namespace

bool TZvListLess<std::shared_ptr<TSprite>>::operator()(const std::shared_ptr<TSprite>& a,
                                                       const std::shared_ptr<TSprite>& b) const {
    return a->GetLayer() < b->GetLayer();
}

std::shared_ptr<TSprite> TSprite::Create(int layer, const std::shared_ptr<TTexture>& texture) {
    auto sprite = std::make_shared<TSprite>(layer);
    if (texture) sprite->SetTexture(texture);
    return sprite;
}

TSprite::TSprite(int layer) : mLayer(layer) {
    ++gSpriteCount;
    PublishCount();
}

TSprite::~TSprite() {
    RemoveAllChildren();
    --gSpriteCount;
    if (gSpriteCount == 0) gHitTexture.reset();
    PublishCount();
}

TTypeId TSprite::TypeId() {
    return reinterpret_cast<TTypeId>(&TSprite::TypeId);
}

int TSprite::GetSpriteCount() {
    return gSpriteCount;
}

void TSprite::SetTexture(const std::shared_ptr<TTexture>& texture) {
    mTexture = texture;
}

void TSprite::SortChildren() {
    mChildren.Sort();
}

void TSprite::DrawSelf(const TDrawSpec& s) {
    if (mTexture) mTexture->Draw(s);
}

void TSprite::SetLayer(int layer, bool noSort) {
    if (layer == mLayer) return;
    mLayer = layer;
    if (mParent && !noSort) mParent->SortChildren();
}

void TSprite::AddChild(const std::shared_ptr<TSprite>& child, bool noSort) {
    if (!child || child.get() == this || child->mParent == this) return;
    if (child->mParent) child->mParent->RemoveChild(child);
    mChildren.PushBack(child);
    if (!noSort) mChildren.Sort();
    child->mParent = this;
}

bool TSprite::RemoveChild(const std::shared_ptr<TSprite>& child) {
    IteratorHolder<std::shared_ptr<TSprite>> first, last;
    mChildren.Begin(first.Out());
    mChildren.End(last.Out());
    if (!first || !last) return false;
    IteratorHolder<std::shared_ptr<TSprite>> found(FindInList(*first, *last, child));
    if (!found || found->Equals(*last)) return false;
    child->mParent = nullptr;
    mChildren.Erase(*found);
    return true;
}

void TSprite::RemoveAllChildren() {
    ForEachChild(mChildren, [](const std::shared_ptr<TSprite>& c) {
        c->mParent = nullptr;
        return true;
    });
    mChildren.Clear();
}

void TSprite::Draw(const TDrawSpec& parentSpec, int depth) {
    if (!mVisible) return;
    TDrawSpec s;
    spec.Compose(s, parentSpec);
    // Keep this sprite alive while its children draw: a draw may change the tree.
    IteratorHolder<std::shared_ptr<TSprite>> it, end;
    mChildren.Begin(it.Out());
    mChildren.End(end.Out());
    if (depth != 0 && it && end) {
        for (; !it->Equals(*end) && (*it->Get())->GetLayer() < 0; it->Next()) {
            std::shared_ptr<TSprite> child = *it->Get();
            child->Draw(s, depth - 1);
        }
    }
    DrawSelf(s);
    if (depth != 0 && it && end) {
        for (; !it->Equals(*end); it->Next()) {
            std::shared_ptr<TSprite> child = *it->Get();
            child->Draw(s, depth - 1);
        }
    }
}

void TSprite::GetBoundingRect(TRect& out, const TDrawSpec& parentSpec, int depth) {
    TDrawSpec s;
    spec.Compose(s, parentSpec);
    out = TRect();
    if (mTexture) {
        TVec2 c[4];
        mTexture->BuildQuad(s, c, nullptr);
        float minX = c[0].x, minY = c[0].y, maxX = c[0].x, maxY = c[0].y;
        for (int i = 1; i < 4; ++i) {
            minX = std::min(minX, c[i].x);
            minY = std::min(minY, c[i].y);
            maxX = std::max(maxX, c[i].x);
            maxY = std::max(maxY, c[i].y);
        }
        auto toInt = [](float v) {
            // Truncation toward zero, kept inside int32.
            if (!(v == v)) return int32_t(0);
            return int32_t(std::fmax(std::fmin(v, 2.0e9f), -2.0e9f));
        };
        out = TRect(toInt(minX), toInt(minY), toInt(maxX), toInt(maxY));
    } else {
        out = TRect(10000000, 10000000, -10000000, -10000000);
    }
    if (depth == 0) return;
    ForEachChild(mChildren, [&](const std::shared_ptr<TSprite>& child) {
        TRect r;
        child->GetBoundingRect(r, s, depth - 1);
        out.Union(out, r);
        return true;
    });
}

bool TSprite::HitTest(int x, int y, const TDrawSpec& parentSpec, int alphaThreshold, int depth) {
    if (!mVisible) return false;
    TRect r;
    GetBoundingRect(r, parentSpec, depth);
    if (!r.Contains(x, y)) return false;
    if (alphaThreshold < 0) return true;
    int alpha = 0;
    if (!ReadHitPixel(x, y, parentSpec, depth, &alpha)) return false;
    return alpha >= alphaThreshold;
}

bool TSprite::ReadHitPixel(int x, int y, const TDrawSpec& parentSpec, int depth, int* alpha) {
    TRenderer* renderer = TRenderer::Peek();
    if (!renderer) return false;
    if (!gHitTexture) gHitTexture = TTexture::Create(4, 4, true, 1);
    if (!gHitTexture) return false;
    // Keep the target alive even if drawing destroys the last other sprite.
    const std::shared_ptr<TTexture> target = gHitTexture;
    if (!renderer->BeginRenderTarget(target)) return false;
    renderer->FillRect(TRect(1, 1, 2, 2), TColor(0.0f, 0.0f, 0.0f, 0.0f), nullptr);
    {
        Begin2dGuard guard(renderer->Begin2d());
        // Target point (x, y) lands on pixel (1, 1); alpha adds up over the subtree.
        TDrawSpec s = parentSpec;
        s.matrix.m[2][0] -= float(x - 1);
        s.matrix.m[2][1] -= float(y - 1);
        s.blendMode = 6;
        Draw(s, depth);
    }
    renderer->EndRenderTarget();

    uint32_t* pixels = nullptr;
    int pitch = 0;
    if (!target->Lock(&pixels, &pitch, 1)) return false;
    *alpha = int(pixels[pitch + 1] >> 24);
    target->Unlock();
    return true;
}

}  // namespace VO50
