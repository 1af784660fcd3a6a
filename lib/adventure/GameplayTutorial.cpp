/*
 * Builds one tutorial message from a Lua table and animates it through TransformManager. The
 * constructor binds transforms to the draw specs of the dialog, text and arrow; Draw reads those
 * specs while tweens change them. Show starts the dialog and text tweens and a looping arrow
 * bounce, and the dialog tween's callback leads to OnShown, which fades the arrow in. Hide fades
 * out the dialog or just the text, and its callback OnHidden fires the caller's callback. mValid
 * stays false when a needed table is absent, which turns Draw, Show and Hide into no-ops.
 */
#include "lib/adventure/GameplayTutorial.h"
#include "lib/frame/Numbers.h"

#include <algorithm>
#include <cmath>

#include "core/foundation/TStringTable.h"
#include "core/platform/TPlatform.h"
#include "core/render/TSprite.h"
#include "core/render/TTexture.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/text/TTextSprite.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TM_Transform.h"
#include "lib/frame/TransformManager.h"

namespace zvlib {

using VO50::TLuaTable;
using VO50::TSprite;
using VO50::TTextSprite;
using VO50::TTexture;

namespace {

// One full turn in radians, 2 pi rounded to float precision.
constexpr double kTurn = 6.2831854820251465;

// Without a platform or a string table the text is empty rather than an error.
str PlatformText(const str& name) {
    VO50::TPlatform* platform = VO50::TPlatform::Instance();
    VO50::TStringTable* table = platform ? platform->GetStringTable() : nullptr;
    return table ? table->GetString(name) : str();
}

TutorialTextSource gTextSource = &PlatformText;

TransformManager* Manager() {
    return TransformManager::Instance();
}

}  // namespace

// Null brings back the string table lookup. The constructor asks the source once, so a change
// reaches just the tutorials built afterwards.
void SetTutorialTextSource(TutorialTextSource source) {
    gTextSource = source ? source : &PlatformText;
}

GameplayTutorial::GameplayTutorial(const str&, const TLuaTable& t, const std::shared_ptr<TSprite>& dialog,
                                   TDrawSpec* parentSpec)
    : mParentSpec(parentSpec ? parentSpec : &mOwnSpec), mArrow(TSprite::Create(0)) {
    // The transforms are made before the early returns below, so the transform getters and the
    // destructor also work on an invalid tutorial. The parent spec is held by plain pointer and
    // must outlive this object.
    mDialogTransform = std::make_unique<TM_Transform2D>(mParentSpec);
    mTextTransform = std::make_unique<TM_Transform2D>(&mTextSpec);
    mArrowTransform = std::make_unique<TM_Transform2D>(&mArrow->spec);
    mName = t.GetString("name", str());
    mIndex = t.GetInt("index", 0);
    mFadeTime = t.GetInt("fadetime", 0);
    mArrowTime = t.GetInt("arrowtime", 0);
    mArrowDistance = float(t.GetNumber("arrowdist", 0.0));
    std::unique_ptr<TLuaTable> bounds{t.GetTable("bounds")};
    if (!bounds) {
        ReportError("No bounds table.", "gameplaytutorial", 43, true);
        return;
    }
    std::unique_ptr<TLuaTable> font{t.GetTable("font")};
    if (!font) {
        ReportError("No font table.", "gameplaytutorial", 51, true);
        return;
    }
    mDialog = dialog ? dialog : TSprite::Create(0, TTexture::Get(t.GetString("dialog", str())));
    mDialogPosition = TVec2(float(t.GetNumber("dialogx", 0.0)), float(t.GetNumber("dialogy", 0.0)));
    // The font table is read by position: 1 is the font name, 2 the size, 3 the colour.
    mFontSize = font->GetIntAt(2, 0);
    const float rotation = float(t.GetNumber("arrowrotation", 0.0));
    mFadeOff = t.GetBool("fadeoff", false);
    mFadeOn = t.GetBool("fadeon", false);
    mArrow->SetTexture(TTexture::Get(t.GetString("arrowimage", str())));
    const float arrowX = float(t.GetNumber("arrowx", 0.0)), arrowY = float(t.GetNumber("arrowy", 0.0));
    const float centerY = float(t.GetNumber("arrowcentery", 0.0)),
                centerX = float(t.GetNumber("arrowcenterx", 0.0));
    const VO50::TColor color = font->GetColorAt(3, VO50::TColor(0.0f, 0.0f, 0.0f, 0.0f));
    const str fontName = font->GetStringAt(1, str());
    const int32_t h = bounds->GetInt("h", 0), w = bounds->GetInt("w", 0);
    const float x = float(bounds->GetNumber("x", 0.0)), y = float(bounds->GetNumber("y", 0.0));

    mDialog->spec.flags |= VO50::kDrawOrigin;
    // The origin is the picture's centre, so dialogx and dialogy place the centre. Halves are
    // whole pixels: a width of 301 gives 150, and GetDialogCorner rounds the same way.
    if (const auto texture = mDialog->GetTexture())
        mDialog->spec.origin = TVec2(float(texture->GetWidth() / 2), float(texture->GetHeight() / 2));
    mArrowTransform->SetX(arrowX);
    mArrowTransform->SetY(arrowY);
    mArrow->spec.origin = TVec2(centerX, centerY);
    mArrow->spec.flags |= VO50::kDrawOrigin;
    mArrowTransform->SetRotationZ(-rotation);
    mArrowTransform->SetAlpha(0.0f);

    mText = TTextSprite::Create(w, h, 0, fontName, std::max(mFontSize, kMinFontSize), color, 0);
    mText->spec.matrix.m[2][0] = x;
    mText->spec.matrix.m[2][1] = y;
    mText->SetText(gTextSource(mName));
    mTextTransform->SetAlpha(0.0f);
    mDialogTransform->SetAlpha(0.0f);
    // Smaller until the text fits its box, never below the floor.
    mFontSize = std::max(mFontSize, kMinFontSize);
    // A text that never fits ends at the floor: from size 6 it tries 5, then 4, and stops there
    // still overflowing.
    while (mFontSize > kMinFontSize && mText->GetMaxScrollLine(TDrawSpec()) > 0)
        mText->SetFontSize(--mFontSize);
    mText->SetAlignment(5);

    mArrowRest = TVec2(mArrowTransform->GetX(), mArrowTransform->GetY());
    // The rotation is in turns, and the arrow's far point lies along it. With arrowrotation 0.25
    // and arrowdist 20 the angle is a quarter turn, so a rest of (100, 50) gives a far point of
    // about (100, 70).
    const double a = double(rotation) * kTurn;
    mArrowFar = TVec2(mArrowRest.x + mArrowDistance * float(std::cos(a)),
                      mArrowRest.y + mArrowDistance * float(std::sin(a)));
    mValid = true;
}

// The manager was given plain pointers to the transforms and callbacks holding this object, so its
// tweens must go before the members do.
GameplayTutorial::~GameplayTutorial() {
    if (TransformManager* m = Manager()) {
        m->RemoveTarget(mDialogTransform.get());
        m->RemoveTarget(mTextTransform.get());
        m->RemoveTarget(mArrowTransform.get());
    }
}

void GameplayTutorial::Draw() {
    if (!mValid) return;
    mDialog->Draw(*mParentSpec, -1);
    TDrawSpec text;
    // The text is composed with the dialog's spec and so follows the dialog. The arrow is drawn
    // with a fresh spec, which keeps its coordinates independent of the dialog.
    mTextSpec.Compose(text, *mParentSpec);
    mText->Draw(text, -1);
    mArrow->Draw(TDrawSpec(), -1);
}

void GameplayTutorial::Show(const TVec2& point) {
    if (!mValid) return;
    if (point.x != 0.0f || point.y != 0.0f) {
        // The whole path moves, keeping its length and direction: rest (100, 50) and far (100, 70)
        // with point (300, 200) become (300, 200) and (300, 220).
        const TVec2 offset(mArrowFar.x - mArrowRest.x, mArrowFar.y - mArrowRest.y);
        mArrowRest = point;
        mArrowFar = TVec2(point.x + offset.x, point.y + offset.y);
    }
    mBusy = true;
    TransformManager* m = Manager();
    if (mFadeOn) {
        // The text is opaque at once because the dialog's own fade brings it in.
        mTextTransform->SetAlpha(1.0f);
        mDialogTransform->SetX(mDialogPosition.x);
        mDialogTransform->SetY(mDialogPosition.y);
        if (m) {
            TM_Step* step = new TM_Step;
            step->Add(new TM_Alpha(zvlib::MsOrZero(mFadeTime), 0, 1.0f, 0.0f));
            m->Add(mDialogTransform.get(), step, new TM_CallBack{this, &OnShownEnd});
        }
    } else if (m) {
        // Without a dialog fade, the dialog slides from wherever it stands now to this tutorial's
        // place while the text alone fades in. This is how a chain hands over one shared dialog.
        TM_Step* move = new TM_Step;
        move->Add(new TM_Move(zvlib::MsOrZero(mFadeTime), true, TVec2(kCurrentValue, kCurrentValue),
                              mDialogPosition, 0, 3));
        m->Add(mDialogTransform.get(), move, new TM_CallBack{this, &OnShownEnd});
        TM_Step* fade = new TM_Step;
        fade->Add(new TM_Alpha(zvlib::MsOrZero(mFadeTime), 0, 1.0f, 0.0f));
        m->Add(mTextTransform.get(), fade);
    }
    StartArrowBounce();
    mState = kShowing;
}

void GameplayTutorial::StartArrowBounce() {
    TransformManager* m = Manager();
    if (!m) return;
    // A second Show replaces the running bounce instead of stacking another.
    if (mBounceSequence) m->RemoveSequence(mBounceSequence);
    // The loop runs far to rest, then rest to far, so it ends where it starts and does not jump.
    // An arrowtime of 400 makes a full cycle of 800.
    TM_Step* in = new TM_Step;
    in->Add(new TM_Move(zvlib::MsOrZero(mArrowTime), true, mArrowFar, mArrowRest, 0, 3));
    TM_Step* out = new TM_Step;
    out->Add(new TM_Move(zvlib::MsOrZero(mArrowTime), true, mArrowRest, mArrowFar, 0, 3));
    mBounceSequence = m->Add(mArrowTransform.get(), in);
    if (mBounceSequence) {
        m->AppendStep(mBounceSequence, out);
        m->SetLoop(mBounceSequence);
    } else {
        // With no sequence to append to, this step was never handed over and is still ours to
        // free.
        delete out;
    }
}

void GameplayTutorial::OnShownEnd(void* p, TM_Transform*, int) {
    static_cast<GameplayTutorial*>(p)->OnShown();
}

// The arrow has been bouncing unseen since Show; it becomes visible once the dialog has arrived.
void GameplayTutorial::OnShown() {
    mBusy = false;
    mState = kShown;
    FadeArrow(true);
}

void GameplayTutorial::FadeArrow(bool in) {
    if (TransformManager* m = Manager()) {
        TM_Step* step = new TM_Step;
        // TM_Alpha takes the end value before the start value: fading in goes to 1 from 0.
        step->Add(new TM_Alpha(zvlib::MsOrZero(mFadeTime), 0, in ? 1.0f : 0.0f, in ? 0.0f : 1.0f));
        m->Add(mArrowTransform.get(), step);
    }
}

// The callback may be null. It is kept as a plain pointer, so it must stay alive until OnHidden
// fires it.
void GameplayTutorial::Hide(const GameplayCallback* callback, bool whole) {
    if (!mValid) return;
    mBusy = true;
    if (TransformManager* m = Manager()) {
        // Fading the text alone leaves the dialog on screen for the next tutorial.
        TM_Transform2D* target = mFadeOff || whole ? mDialogTransform.get() : mTextTransform.get();
        TM_Step* step = new TM_Step;
        step->Add(new TM_Alpha(zvlib::MsOrZero(mFadeTime), 0, 0.0f, 1.0f));
        m->Add(target, step, new TM_CallBack{this, &OnHidden});
    }
    FadeArrow(false);
    mState = kHiding;
    mPendingCallback = callback;
}

void GameplayTutorial::OnHidden(void* p, TM_Transform*, int) {
    auto* self = static_cast<GameplayTutorial*>(p);
    self->mBusy = false;
    self->mState = kHidden;
    if (const GameplayCallback* cb = self->mPendingCallback) {
        // Cleared before firing, so a callback that calls Hide again does not have its new pending
        // callback wiped.
        self->mPendingCallback = nullptr;
        cb->Fire(0);
    }
}

void GameplayTutorial::Pause() {
    if (TransformManager* m = Manager()) {
        m->Pause(mDialogTransform.get());
        m->Pause(mArrowTransform.get());
    }
}

void GameplayTutorial::Resume() {
    if (TransformManager* m = Manager()) {
        m->Resume(mDialogTransform.get());
        m->Resume(mArrowTransform.get());
    }
}

// Row 2 of the matrix holds the translation. With a shared parent spec this is the dialog's
// present place, even in mid-slide, not this tutorial's own target.
TVec2 GameplayTutorial::GetPosition() const {
    return TVec2(mParentSpec->matrix.m[2][0], mParentSpec->matrix.m[2][1]);
}

TVec2 GameplayTutorial::GetDialogCorner() const {
    const auto texture = mDialog ? mDialog->GetTexture() : nullptr;
    const int w = texture ? int(texture->GetWidth()) : 0, h = texture ? int(texture->GetHeight()) : 0;
    return TVec2(mDialogPosition.x - float(w / 2), mDialogPosition.y - float(h / 2));
}

}  // namespace zvlib
