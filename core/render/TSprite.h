#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/foundation/TAsset.h"
#include "core/foundation/TRect.h"
#include "core/foundation/TZvLinkList.h"
#include "core/render/TDrawSpec.h"

namespace VO50 {

class TSprite;
class TTexture;

// Children keep the order of their layers; equal layers keep the order in
// which they were added (the list's sort is stable).
template <>
struct TZvListLess<std::shared_ptr<TSprite>> {
    bool operator()(const std::shared_ptr<TSprite>& a, const std::shared_ptr<TSprite>& b) const;
};

// A node of the 2D scene graph: a texture, a local draw record relative to
// the parent, a layer and the children sorted by layer. Negative layers draw
// behind their parent. Always held through shared handles (Create); the
// parent link is a plain pointer, the child list holds the children.
//
// Points are target pixels; rectangles (left, top, right, bottom) with right
// and bottom exclusive. depth limits recursion: 0 this sprite only, each
// level passes depth - 1, -1 the whole subtree. Main thread only.
class TSprite : public std::enable_shared_from_this<TSprite> {
public:
    static std::shared_ptr<TSprite> Create(int layer, const std::shared_ptr<TTexture>& texture = {});

    explicit TSprite(int layer);
    TSprite(const TSprite&) = delete;
    TSprite& operator=(const TSprite&) = delete;

    static TTypeId TypeId();
    virtual const char* GetClassName() const { return "TSprite"; }
    virtual bool IsClass(TTypeId id) const { return id == TypeId(); }
    virtual bool IsKindOf(TTypeId id) const { return IsClass(id); }
    virtual ~TSprite();
    virtual void Draw(const TDrawSpec& parentSpec, int depth);
    // True when the child was found and removed.
    virtual bool RemoveChild(const std::shared_ptr<TSprite>& child);
    // The box of the sprite's quad and, depth allowing, its children's
    // (invisible ones included); (10000000, 10000000, -10000000, -10000000)
    // for a sprite with neither.
    virtual void GetBoundingRect(TRect& out, const TDrawSpec& parentSpec, int depth);
    // Inside the bounding rectangle; with alphaThreshold >= 0 the pixel under
    // the point must also reach that alpha (0..255). False when invisible or
    // when the pixel cannot be read.
    virtual bool HitTest(int x, int y, const TDrawSpec& parentSpec, int alphaThreshold, int depth);
    virtual void SetTexture(const std::shared_ptr<TTexture>& texture);
    virtual void SortChildren();
    virtual void DrawSelf(const TDrawSpec& spec);

    std::shared_ptr<TTexture> GetTexture() const { return mTexture; }
    int GetLayer() const { return mLayer; }
    void SetLayer(int layer, bool noSort = false);
    void AddChild(const std::shared_ptr<TSprite>& child, bool noSort = false);
    void RemoveAllChildren();
    TSprite* GetParent() const { return mParent; }
    TZvLinkList<std::shared_ptr<TSprite>>& GetChildren() { return mChildren; }
    bool IsVisible() const { return mVisible; }
    void SetVisible(bool visible) { mVisible = visible; }

    // The local record; other code sets its fields directly.
    TDrawSpec spec;

    // Live sprites in the process.
    static int GetSpriteCount();

protected:
    // Reads the pixel under (x, y) of this subtree drawn into the shared 4x4
    // target; false when that cannot be done.
    bool ReadHitPixel(int x, int y, const TDrawSpec& parentSpec, int depth, int* alpha);

private:
    // The last alpha read under the pointer and everything that decided it:
    // the point, the placements, the pictures and the texels serial.
    struct HitMemo {
        std::vector<unsigned char> key;
        int alpha = 0;
    };
    // False when some part of the subtree may draw from state the key
    // cannot see (then the pixel is read every time).
    bool BuildHitKey(std::vector<unsigned char>& key, int x, int y, const TDrawSpec& parentSpec, int depth);

    TSprite* mParent = nullptr;
    bool mVisible = true;
    int32_t mLayer;
    std::shared_ptr<TTexture> mTexture;
    TZvLinkList<std::shared_ptr<TSprite>> mChildren;
    std::unique_ptr<HitMemo> mHitMemo;
};

}  // namespace VO50
