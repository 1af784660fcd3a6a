/*
 * Draws a tree of textured sprites, measures its bounds and decides whether a point hits it. Each
 * sprite composes its own spec with the one from its parent and hands the result down, so
 * placement accumulates from root to leaf. Parents own children through shared pointers in a list
 * kept in layer order, while the link back up is a raw pointer that must be cleared whenever a
 * child leaves. A hit test goes from cheap to costly: the bounding box, then a remembered alpha,
 * then drawing the subtree into a tiny shared target and reading one pixel back.
 */
#include "core/render/TSprite.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "core/foundation/Settings.h"
#include "core/foundation/SettingKeys.h"
#include "core/foundation/TColor.h"
#include "core/render/TAnimatedSprite.h"
#include "core/render/TAnimatedTexture.h"
#include "core/render/TProxyTexture.h"
#include "core/render/TRenderer.h"
#include "core/render/TSurfaceTexture.h"
#include "core/render/TTexture.h"

namespace VO50 {

namespace {

// A plain int changed without a lock, so sprites must be created and destroyed on one thread.
int gSpriteCount = 0;
// The 4x4 render target of the alpha hit test, shared by all sprites; made
// on first use, released with the last sprite.
std::shared_ptr<TTexture> gHitTexture;

void PublishCount() {
    SetSetting(SettingKeys::kCurrentSpriteCount, str::Format("%d", gSpriteCount));
}

// Stops at the first false from fn. A list that yields no iterators is treated as empty.
template <class Fn>
void ForEachChild(TZvLinkList<std::shared_ptr<TSprite>>& list, Fn fn) {
    IteratorHolder<std::shared_ptr<TSprite>> it, end;
    list.Begin(it.Out());
    list.End(end.Out());
    if (!it || !end) return;
    for (; !it->Equals(*end); it->Next())
        if (!fn(*it->Get())) return;
}

// Copies the object's raw bytes, padding included. Differing padding can only make two keys
// unequal, which costs a fresh pixel read but never a wrong match.
template <class T>
void AppendBytes(std::vector<unsigned char>& key, const T& value) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    key.insert(key.end(), bytes, bytes + sizeof(T));
}

// Only pictures whose drawn pixels follow from their texels (and, for an
// animation, the frame shown) can have a remembered hit.
bool AppendTextureKey(std::vector<unsigned char>& key, const std::shared_ptr<TTexture>& texture) {
    AppendBytes(key, texture.get());
    if (!texture) return true;
    const char* kind = texture->GetClassName();
    if (std::strcmp(kind, "TSurfaceTexture") == 0 || std::strcmp(kind, "TNullTexture") == 0) return true;
    if (std::strcmp(kind, "TProxyTexture") == 0)
        return TSurfaceTexture::GetSurfaceTexture(texture) != nullptr;
    if (std::strcmp(kind, "TAnimatedTexture") == 0) {
        const auto& animated = static_cast<const TAnimatedTexture&>(*texture);
        AppendBytes(key, animated.GetFrame());
        const std::shared_ptr<TTexture> frame = animated.GetCurrentFrameTexture();
        AppendBytes(key, frame.get());
        // A frame that is the animated texture itself ends the recursion here, which would
        // otherwise not stop.
        return !frame || frame.get() == texture.get() || AppendTextureKey(key, frame);
    }
    return false;
}

// The subtree as Draw walks it. An animated sprite below the top sets its
// shared texture's frame as it draws, which a remembered answer would skip:
// such a subtree is read every time.
bool AppendSpriteKey(std::vector<unsigned char>& key, TSprite& sprite, bool top, int depth) {
    // On a false return the key is incomplete and must not be compared or stored.
    AppendBytes(key, &sprite);
    AppendBytes(key, sprite.IsVisible());
    // A hidden sprite draws neither itself nor its children, so its address and flag are enough.
    if (!sprite.IsVisible()) return true;
    const char* kind = sprite.GetClassName();
    if (std::strcmp(kind, "TAnimatedSprite") == 0) {
        if (!top) return false;
        AppendBytes(key, static_cast<const TAnimatedSprite&>(sprite).GetFrame());
    } else if (std::strcmp(kind, "TSprite") != 0) {
        return false;
    }
    AppendBytes(key, sprite.spec);
    AppendBytes(key, sprite.GetLayer());
    if (!AppendTextureKey(key, sprite.GetTexture())) return false;
    if (depth == 0) return true;
    bool known = true;
    int count = 0;
    ForEachChild(sprite.GetChildren(), [&](const std::shared_ptr<TSprite>& child) {
        ++count;
        known = AppendSpriteKey(key, *child, false, depth - 1);
        return known;
    });
    // The count closes each child list, so different nestings give different bytes. With no depth
    // limit, A holding B holding C writes the counts 0, 1, 1, while A holding both B and C writes
    // 0, 0, 2.
    AppendBytes(key, count);
    return known;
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

// The function's own address is the id, so no numbers have to be handed out.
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

// With noSort the parent's list stays in its old order until SortChildren runs; Draw depends on
// that order.
void TSprite::SetLayer(int layer, bool noSort) {
    if (layer == mLayer) return;
    mLayer = layer;
    if (mParent && !noSort) mParent->SortChildren();
}

// A sprite has one parent at a time, so it is taken from the old one before joining this list.
// Null, the sprite itself and an existing child are ignored.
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
    // Cleared before Erase, because child may refer to the very pointer stored in the list, which
    // Erase destroys.
    child->mParent = nullptr;
    mChildren.Erase(*found);
    return true;
}

// The links are cleared first: a child owned elsewhere outlives the list and would keep pointing
// at this sprite.
void TSprite::RemoveAllChildren() {
    ForEachChild(mChildren, [](const std::shared_ptr<TSprite>& c) {
        c->mParent = nullptr;
        return true;
    });
    mChildren.Clear();
}

// Depth counts the levels of children still to draw: 0 draws this sprite alone, and a negative
// value never reaches 0, so it means no limit.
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
            // The local copy owns the child until its Draw returns, even if that call takes it out
            // of the list.
            std::shared_ptr<TSprite> child = *it->Get();
            child->Draw(s, depth - 1);
        }
    }
    DrawSelf(s);
    if (depth != 0 && it && end) {
        // Carries on where the first loop stopped, which is why the list must be sorted. Layers
        // -2, -1, 0, 3 draw the first two, then this sprite, then 0 and 3.
        for (; !it->Equals(*end); it->Next()) {
            std::shared_ptr<TSprite> child = *it->Get();
            child->Draw(s, depth - 1);
        }
    }
}

// Visibility is not consulted, so hidden children widen the box too.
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
        // Casting NaN or an out-of-range float to an integer is undefined, hence the two guards.
        // 3.9 gives 3 and -3.9 gives -3.
        auto toInt = [](float v) {
            // Truncation toward zero, kept inside int32.
            if (!(v == v)) return int32_t(0);
            return int32_t(std::fmax(std::fmin(v, 2.0e9f), -2.0e9f));
        };
        out = TRect(toInt(minX), toInt(minY), toInt(maxX), toInt(maxY));
    } else {
        // Inside out on purpose: in a union by minimum and maximum, a sprite without a picture
        // then adds no extent of its own.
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
    // A negative threshold asks for the box test alone, with no pixel read.
    if (alphaThreshold < 0) return true;
    // A hover asks the same question frame after frame; the answer holds
    // until the pointer, a placement, a picture or some texels change.
    // Inside a frame no pixel can be read: that answer stays false.
    TRenderer* renderer = TRenderer::Peek();
    std::vector<unsigned char> key;
    const bool keyed = renderer && !renderer->IsDrawing() && BuildHitKey(key, x, y, parentSpec, depth);
    // The memo holds the alpha rather than the verdict, so one reading serves different
    // thresholds: 128 passes 100 and fails 200.
    if (keyed && mHitMemo && mHitMemo->key == key) return mHitMemo->alpha >= alphaThreshold;
    int alpha = 0;
    if (!ReadHitPixel(x, y, parentSpec, depth, &alpha)) return false;
    // Kept only when nothing moved while the pixel was drawn and read.
    std::vector<unsigned char> after;
    if (keyed && BuildHitKey(after, x, y, parentSpec, depth) && after == key) {
        if (!mHitMemo) mHitMemo = std::make_unique<HitMemo>();
        mHitMemo->key = std::move(key);
        mHitMemo->alpha = alpha;
    }
    return alpha >= alphaThreshold;
}

// Starts with what lies outside the subtree but can change the pixel, then adds the subtree. The
// threshold is left out because it is compared afresh each time.
bool TSprite::BuildHitKey(std::vector<unsigned char>& key, int x, int y, const TDrawSpec& parentSpec,
                          int depth) {
    key.clear();
    AppendBytes(key, TTexture::GetTexelsSerial());
    AppendBytes(key, TRenderer::Peek());
    AppendBytes(key, x);
    AppendBytes(key, y);
    AppendBytes(key, depth);
    AppendBytes(key, parentSpec);
    return AppendSpriteKey(key, *this, true, depth);
}

// On a false return *alpha is untouched, and the caller remembers nothing.
bool TSprite::ReadHitPixel(int x, int y, const TDrawSpec& parentSpec, int depth, int* alpha) {
    TRenderer* renderer = TRenderer::Peek();
    if (!renderer) return false;
    if (!gHitTexture) {
        gHitTexture = TTexture::Create(4, 4, true, 1);
        if (gHitTexture) gHitTexture->SetScratchTarget(true);
    }
    if (!gHitTexture) return false;
    // Keep the target alive even if drawing destroys the last other sprite.
    const std::shared_ptr<TTexture> target = gHitTexture;
    if (!renderer->BeginRenderTarget(target)) return false;
    // The target is reused between tests, so the one pixel that will be read is cleared of its
    // earlier content first.
    renderer->FillRect(TRect(1, 1, 2, 2), TColor(0.0f, 0.0f, 0.0f, 0.0f), nullptr);
    {
        // The inner block ends the guard's life before EndRenderTarget is called.
        Begin2dGuard guard(renderer->Begin2d());
        // Target point (x, y) lands on pixel (1, 1); alpha adds up over the subtree.
        TDrawSpec s = parentSpec;
        // For x = 200 and y = 80 the shift is -199 and -79, which puts both coordinates at 1. Only
        // the local copy of the spec is moved.
        s.matrix.m[2][0] -= float(x - 1);
        s.matrix.m[2][1] -= float(y - 1);
        s.blendMode = 6;
        Draw(s, depth);
    }
    renderer->EndRenderTarget();

    uint32_t* pixels = nullptr;
    int pitch = 0;
    // The pitch is used in pixels, not bytes: with a pitch of 4, index 5 is column 1 of row 1. The
    // top byte is its alpha, 0 to 255.
    if (!target->Lock(&pixels, &pitch, 1)) return false;
    *alpha = int(pixels[pitch + 1] >> 24);
    target->Unlock();
    return true;
}

}  // namespace VO50
