#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/foundation/TColor.h"
#include "core/foundation/TRect.h"
#include "core/foundation/TVec.h"
#include "core/foundation/str.h"

namespace VO50 {
class TAnimatedSprite;
class TLuaTable;
class TSprite;
class TTextSprite;
}  // namespace VO50

namespace zvlib {

using VO50::str;
using VO50::TVec2;

class GameplayInventory;
class GameplayItem;
class RenderBox;
class TM_Transform;
class TM_Transform2D;

// The picture tooltip of an inventory object in the HUD strip: a box with
// a fixed line of text and a row of the inventory's item pictures,
// rendered once into a texture, growing out of the inventory when shown
// and shrinking back into it when hidden. Held by a shared pointer; main
// thread only.
class GameplayToolTip {
public:
    enum State : int { kShown = 0, kGrowing = 1, kShrinking = 2, kHidden = 3 };
    // The most text measurements one Show spends on line breaking.
    static constexpr int kWrapBudget = 4096;

    explicit GameplayToolTip(const VO50::TLuaTable& table);
    ~GameplayToolTip();
    GameplayToolTip(const GameplayToolTip&) = delete;
    GameplayToolTip& operator=(const GameplayToolTip&) = delete;

    // Each frame while an inventory is hovered; colour packed as 0xAARRGGBB.
    void Update(uint32_t color, bool atOnce, GameplayInventory* anchor,
                const std::vector<GameplayItem*>& items);
    void Hide(bool atOnce);
    void Draw();
    // Renders the box into the root sprite's texture; true at once when
    // hidden.
    bool CreateTextures();
    // The text with k of its spaces turned into line breaks so that its box
    // is as narrow as possible; within the wrap budget (the best found so
    // far once it is spent).
    str WrapText(const str& text, int k);

    int GetState() const { return mState; }
    bool IsSuppressed() const { return mSuppressed; }
    int32_t GetTimer() const { return mTimer; }
    GameplayInventory* GetAnchor() const { return mAnchor; }
    const VO50::TRect& GetBox() const { return mBox; }
    VO50::TSprite& GetRootSprite() { return *mRoot; }
    TM_Transform2D& GetRootTransform() { return *mRootTransform; }
    VO50::TTextSprite& GetTextSprite() { return *mText; }
    const std::vector<std::shared_ptr<VO50::TAnimatedSprite>>& GetItemPictures() const { return mItems; }
    const VO50::TColor& GetBackgroundColor() const { return mBackgroundColor; }
    // The text measurements the last Show spent.
    int GetWrapWork() const { return mWrapWork; }
    // A usable tooltip (its "font" table was there).
    bool IsValid() const { return mText != nullptr; }

    static void OnIntroDone(void* self, TM_Transform*, int);
    static void OnOutroDone(void* self, TM_Transform*, int);

private:
    void Show(GameplayInventory* anchor, const std::vector<GameplayItem*>& items);
    int32_t TextWidth(const str& text);
    str Wrap(const str& text, int k);

    bool mSuppressed = false;
    int mState = kHidden;
    std::shared_ptr<VO50::TSprite> mRoot;
    std::unique_ptr<TM_Transform2D> mRootTransform;
    GameplayInventory* mAnchor = nullptr;
    std::vector<std::shared_ptr<VO50::TAnimatedSprite>> mItems;
    std::shared_ptr<VO50::TTextSprite> mText, mShadow;
    VO50::TRect mBox;
    VO50::TColor mBackgroundColor{0.0f, 0.0f, 0.0f, 0.0f};
    std::shared_ptr<VO50::TSprite> mBackground;
    VO50::TColor mItemShadowColor{0.0f, 0.0f, 0.0f, 0.0f};
    int32_t mItemShadowOffsetX = 0, mItemShadowOffsetY = 0;
    int32_t mMinimumWidth = 0, mWidthPerLine = 0;
    uint32_t mSound = 0;
    TVec2 mPosition;
    str mTextMask;
    int32_t mTimeIntro = 0, mTimeOutro = 0, mInitialWait = 0, mTimeVisible = 0;
    int32_t mTimer = 0;
    int32_t mItemDistance = 0, mBorderWidth = 0, mBorderHeight = 0;
    std::shared_ptr<RenderBox> mBorder;
    int32_t mBorderOffsetX = 0, mBorderOffsetY = 0;
    int mWrapWork = 0;
};

}  // namespace zvlib
