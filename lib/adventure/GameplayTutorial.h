#pragma once

#include <cstdint>
#include <memory>

#include "core/foundation/TVec.h"
#include "core/foundation/str.h"
#include "core/render/TDrawSpec.h"
#include "lib/adventure/GameplayCallback.h"

namespace VO50 {
class TLuaTable;
class TSprite;
class TTextSprite;
}  // namespace VO50

namespace zvlib {

using VO50::str;
using VO50::TDrawSpec;
using VO50::TVec2;

class TM_Transform;
class TM_Transform2D;

// Where a tutorial's text comes from: the text of its name in the
// platform's string table by default; tests install their own.
using TutorialTextSource = str (*)(const str& name);
void SetTutorialTextSource(TutorialTextSource source);

// One tutorial message: a dialog picture with its text and an arrow that
// bounces towards what the message talks about. All tutorials of a
// controller share one dialog sprite and one draw spec (the dialog's
// position and alpha), so a chain of them keeps one dialog on screen. The
// game derives its own class. Main thread only.
class GameplayTutorial {
public:
    enum State : int { kShown = 0, kHidden = 1, kShowing = 2, kHiding = 3 };
    // Font fitting never goes below this size.
    static constexpr int32_t kMinFontSize = 4;

    // dialog may be null (the tutorial shows its own "dialog" texture).
    GameplayTutorial(const str& key, const VO50::TLuaTable& table,
                     const std::shared_ptr<VO50::TSprite>& dialog, TDrawSpec* parentSpec);
    virtual ~GameplayTutorial();
    GameplayTutorial(const GameplayTutorial&) = delete;
    GameplayTutorial& operator=(const GameplayTutorial&) = delete;

    virtual void UpdateHook() {}
    virtual void DrawHook() {}
    virtual void Draw();
    // (0, 0) keeps the arrow's own path.
    virtual void Show(const TVec2& point);
    virtual void Hide(const GameplayCallback* callback, bool whole);
    virtual void Pause();
    virtual void Resume();
    virtual TVec2 GetPosition() const;
    virtual void OnShown();

    str GetName() const { return mName; }
    void FadeArrow(bool in);
    void StartArrowBounce();
    // The dialog's top-left corner.
    TVec2 GetDialogCorner() const;

    // A usable tutorial (its "bounds" and "font" tables were there).
    bool IsValid() const { return mValid; }
    int GetState() const { return mState; }
    bool IsBusy() const { return mBusy; }
    bool GetFadeOn() const { return mFadeOn; }
    void SetFadeOn(bool on) { mFadeOn = on; }
    bool GetFadeOff() const { return mFadeOff; }
    int32_t GetIndex() const { return mIndex; }
    int32_t GetFontSize() const { return mFontSize; }
    const TVec2& GetArrowRest() const { return mArrowRest; }
    const TVec2& GetArrowFar() const { return mArrowFar; }
    TM_Transform2D& GetDialogTransform() { return *mDialogTransform; }
    TM_Transform2D& GetTextTransform() { return *mTextTransform; }
    TM_Transform2D& GetArrowTransform() { return *mArrowTransform; }
    VO50::TTextSprite* GetTextSprite() const { return mText.get(); }
    VO50::TSprite& GetArrowSprite() { return *mArrow; }

    static void OnShownEnd(void* self, TM_Transform*, int);
    static void OnHidden(void* self, TM_Transform*, int);

protected:
    // Used when no parent spec is given.
    TDrawSpec mOwnSpec;
    TDrawSpec* mParentSpec;
    TVec2 mDialogPosition;
    bool mFadeOn = false;
    bool mFadeOff = false;
    const GameplayCallback* mPendingCallback = nullptr;
    std::unique_ptr<TM_Transform2D> mDialogTransform;
    TDrawSpec mTextSpec;
    std::unique_ptr<TM_Transform2D> mTextTransform;
    std::shared_ptr<VO50::TSprite> mArrow;
    std::unique_ptr<TM_Transform2D> mArrowTransform;
    std::shared_ptr<VO50::TSprite> mDialog;
    std::shared_ptr<VO50::TTextSprite> mText;
    int mState = kHidden;
    str mName;
    int32_t mIndex = 0;
    int32_t mFadeTime = 0;
    int32_t mArrowTime = 0;
    float mArrowDistance = 0.0f;
    TVec2 mArrowRest, mArrowFar;
    bool mBusy = false;
    bool mValid = false;
    int32_t mFontSize = 0;
    int mBounceSequence = 0;
};

}  // namespace zvlib
