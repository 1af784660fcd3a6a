/*
 * Runs a tooltip that is laid out and rendered once into a texture, then animated as a single
 * sprite. Update drives it from hidden through a waiting time to Show, which lays out text and
 * pictures, calls CreateTextures and starts the intro; the transform manager's callbacks then move
 * the state on to shown and, after Hide, back to hidden. mTimer is shared: it counts the wait
 * while hidden and the visible time while shown, so each change of phase sets it to 0. mBox and
 * the sprites' matrices keep the layout, so CreateTextures can render again without another Show.
 */
#include "lib/adventure/GameplayToolTip.h"
#include "lib/frame/Numbers.h"

#include <algorithm>
#include <cmath>

#include "core/render/TAnimatedSprite.h"
#include "core/render/TAnimatedTexture.h"
#include "core/render/TRenderer.h"
#include "core/render/TSprite.h"
#include "core/render/TTexture.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/text/TTextSprite.h"
#include "lib/adventure/GameplayAudio.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayItem.h"
#include "lib/frame/DeltaTime.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TM_Transform.h"
#include "lib/frame/TransformManager.h"
#include "lib/frame/WindowManager.h"
#include "lib/visuals/RenderBox.h"

namespace zvlib {

using VO50::TAnimatedSprite;
using VO50::TDrawSpec;
using VO50::TLuaTable;
using VO50::TRect;
using VO50::TRenderer;
using VO50::TSprite;
using VO50::TTextSprite;
using VO50::TTexture;

namespace {

constexpr int kRenderTargetKind = 1;
// The text box is large enough never to wrap by itself: only "<br>" breaks.
constexpr int32_t kTextBox = 4096;

// Gives 0 without a clock or for a delta that is not positive, so the timers can stand still but
// never run backwards.
int32_t FrameMs() {
    const DeltaTime* clock = DeltaTime::Instance();
    return clock && clock->delta > 0 ? clock->delta : 0;
}

// The font table is read by position: 1 is the name, 2 the size, 3 the colour.
std::shared_ptr<TTextSprite> MakeText(const TLuaTable& font) {
    const str name = font.GetStringAt(1, str());
    const int32_t size = font.GetIntAt(2, 0);
    const VO50::TColor color = font.GetColorAt(3, VO50::TColor(0.0f, 0.0f, 0.0f, 0.0f));
    return TTextSprite::Create(kTextBox, kTextBox, 5, name, size, color, 0);
}

}  // namespace

GameplayToolTip::GameplayToolTip(const TLuaTable& t) : mRoot(TSprite::Create(0)) {
    mRootTransform = std::make_unique<TM_Transform2D>(&mRoot->spec);
    mBackgroundColor = t.GetColor("backgroundcolor", VO50::TColor(0.0f, 0.0f, 0.0f, 0.0f));
    mItemShadowColor = t.GetColor("itemdropshadowcolor", VO50::TColor(0.0f, 0.0f, 0.0f, 0.0f));
    mItemShadowOffsetX = t.GetInt("itemdropshadowoffsetx", 0);
    mItemShadowOffsetY = t.GetInt("itemdropshadowoffsety", 0);
    mMinimumWidth = t.GetInt("minimumwidth", 0);
    mWidthPerLine = t.GetInt("widthperline", 0);
    mPosition.y = float(t.GetNumber("y", 0.0));
    mPosition.x = float(t.GetNumber("x", 0.0));
    mTextMask = t.GetString("textmask", str());
    mTimeIntro = t.GetInt("timeintro", 0);
    mTimeOutro = t.GetInt("timeoutro", 0);
    mInitialWait = t.GetInt("timeinitialwait", 0);
    mTimeVisible = t.GetInt("timevisible", 0);
    mItemDistance = t.GetInt("distancebetweenitems", 0);
    mBorderWidth = t.GetInt("borderwidth", 0);
    mBorderHeight = t.GetInt("borderheight", 0);
    const str borderImage = t.GetString("borderimage", str());
    // The offsets are read only once the border image has loaded. Otherwise they stay 0 and the
    // background starts at the texture's corner.
    if (borderImage.IsNotEmpty()) {
        if (auto image = VO50::TAnimatedTexture::Get(borderImage, true)) {
            mBorder = CreateRenderBox(false, image);
            mBorderOffsetX = t.GetInt("borderoffsetx", 0);
            mBorderOffsetY = t.GetInt("borderoffsety", 0);
        }
    }
    mRootTransform->SetX(mPosition.x);
    mRootTransform->SetY(mPosition.y);
    mRoot->spec.flags |= VO50::kDrawOrigin;
    const str sound = t.GetString("sound", str());
    if (sound.IsNotEmpty()) mSound = AudioLoad(sound);
    std::unique_ptr<TLuaTable> font{t.GetTable("font")};
    // Without a font mText stays null. Update and CreateTextures then return early, so Show, which
    // uses mText unchecked, is never reached.
    if (!font) {
        ReportError("fontTable", "gameplaytooltip", 64, true);
        return;
    }
    mText = MakeText(*font);
    std::unique_ptr<TLuaTable> shadow{t.GetTable("fontdropshadow")};
    if (shadow) {
        // As a child of mText the shadow is drawn along with it, but its string is its own: Show
        // has to set both.
        mShadow = MakeText(*shadow);
        mText->AddChild(mShadow);
    }
    const str background = t.GetString("backgroundimage", str());
    if (background.IsNotEmpty()) {
        mBackground = TSprite::Create(0, TTexture::Get(background));
        mBackground->spec.alpha = float(t.GetNumber("backgroundalpha", 0.0));
        mBackground->spec.flags |= VO50::kDrawOrigin;
        // With the origin in the top left corner, the stretching in CreateTextures grows the
        // picture right and down from there.
        mBackground->spec.origin = TVec2(0.0f, 0.0f);
    }
    // Row 2 of the matrix is the translation, so a thickness of 2 moves the shadow by 2 on both
    // axes relative to the text.
    if (shadow) {
        const float d = float(t.GetNumber("dropshadowthickness", 0.0));
        mShadow->spec.matrix.m[2][0] = d;
        mShadow->spec.matrix.m[2][1] = d;
    }
}

GameplayToolTip::~GameplayToolTip() {
    AudioRelease(mSound);
    // A running animation holds the raw transform pointer and, in its callback, this object; both
    // must be out of the manager before they are freed.
    if (TransformManager* m = TransformManager::Instance()) m->RemoveTarget(mRootTransform.get());
}

// The new colour shows up only at the next CreateTextures, because the box on screen is an already
// rendered texture.
void GameplayToolTip::Update(uint32_t color, bool atOnce, GameplayInventory* anchor,
                             const std::vector<GameplayItem*>& items) {
    mBackgroundColor = VO50::TColor::FromColor32(VO50::TColor32(color));
    if (!mText) return;
    if (mState == kHidden) {
        if (mSuppressed) return;
        // The frame that completes the wait also shows the box: with a wait of 500 and frames of
        // 16 ms, the 32nd call brings mTimer to 512 and goes on to Show.
        if (!atOnce && mTimer < mInitialWait) mTimer += FrameMs();
        if (atOnce || mTimer >= mInitialWait) Show(anchor, items);
    } else if (anchor != mAnchor) {
        Hide(false);
    } else if (mState == kShown) {
        // A visible time of 0 means no limit: the box stays until the anchor changes or Hide is
        // called.
        if (mTimeVisible != 0 && mTimer >= mTimeVisible) {
            Hide(false);
            // Must follow Hide, which clears the flag. It keeps the box from coming back under the
            // same hover; the next call of Hide lifts it.
            mSuppressed = true;
        } else {
            mTimer += FrameMs();
        }
    }
}

// Measuring overwrites the string in mText, so a caller must set the final text again afterwards.
// Each call counts against the wrap budget.
int32_t GameplayToolTip::TextWidth(const str& text) {
    ++mWrapWork;
    mText->SetText(text);
    TRect r;
    mText->GetTextBounds(r, TDrawSpec());
    return r.right - r.left;
}

// Tries each space as a break and lets the recursion place the other k - 1, keeping the narrowest
// result; on a tie the first one found stays. If characters were equally wide, "a bb ccc" with k =
// 1 would give widths 6 and 4, so "a bb<br>ccc" wins. The cost explodes with k: ten spaces and k =
// 4 need 10 * 9 * 8 * 7 = 5040 measurements at the innermost level alone, which is more than the
// budget allows.
str GameplayToolTip::Wrap(const str& text, int k) {
    if (text.IsEmpty()) return str();
    str best = text;
    int32_t bestWidth = 999999;
    const str space(" "), br("<br>");
    for (int at = text.Find(space, {}, 0); at >= 0; at = text.Find(space, {}, at + 1)) {
        if (mWrapWork >= kWrapBudget) break;
        str candidate = text;
        candidate.Erase(at, 1);
        candidate.Insert(at, br);
        if (k > 1) candidate = Wrap(candidate, k - 1);
        // The inner search may have been cut short, so its result is dropped and the best finished
        // candidate stands. If there is none, the text comes back unchanged, which also ends the
        // loop in Show.
        if (mWrapWork >= kWrapBudget && k > 1) break;
        const int32_t w = TextWidth(candidate);
        if (w < bestWidth) {
            bestWidth = w;
            best = candidate;
        }
    }
    return best;
}

str GameplayToolTip::WrapText(const str& text, int k) {
    if (!mText) return text;
    return Wrap(text, k);
}

void GameplayToolTip::Show(GameplayInventory* anchor, const std::vector<GameplayItem*>& items) {
    mRoot->SetTexture(nullptr);
    mText->SetText(mTextMask);
    mItems.clear();
    // Has to change before CreateTextures is called below, since that renders nothing while the
    // state is kHidden.
    mState = kGrowing;
    mAnchor = anchor;
    if (mShadow) mShadow->SetText(mTextMask);

    // Starts with the border on both sides; each picture then adds its width and one distance.
    // With border 10, distance 5 and pictures 40 and 60 wide this gives 20 + 45 + 65 = 130.
    int32_t rowHeight = 0, rowWidth = 2 * mBorderWidth;
    for (GameplayItem* item : items) {
        auto picture = TAnimatedSprite::Create(0);
        // A null item or one without a texture still gets a sprite of width 0, so it takes up a
        // gap in the row.
        const auto texture = item ? item->GetAnimatedTexture() : nullptr;
        picture->SetTexture(texture);
        picture->SetFrame(1);
        const int32_t w = texture ? int32_t(texture->GetWidth()) : 0,
                      h = texture ? int32_t(texture->GetHeight()) : 0;
        rowHeight = std::max(rowHeight, h);
        rowWidth += w + mItemDistance;
        mItems.push_back(picture);
    }

    // Line breaking, within the budget; a pass that changes nothing ends it.
    mWrapWork = 0;
    str text = mTextMask;
    int n = std::max(mText->GetLineCount(), 1);
    for (;;) {
        const int64_t limit = int64_t(n) * mWidthPerLine + std::max(mMinimumWidth, rowWidth);
        if (TextWidth(text) <= limit || mWrapWork >= kWrapBudget) break;
        // Works on the text as already broken, so earlier breaks stay and up to n more are added.
        const str wrapped = Wrap(text, n);
        if (wrapped == text) break;
        text = wrapped;
        ++n;
    }
    // The measuring above left its last candidate in mText, which need not be the chosen text.
    mText->SetText(text);
    if (mShadow) mShadow->SetText(text);

    TRect bounds;
    mText->GetTextBounds(bounds, TDrawSpec());
    const int32_t T = (bounds.right - bounds.left) + 2 * mBorderWidth;
    // Takes off the distance counted after the last picture: 130 becomes 125.
    const int32_t R = rowWidth - mItemDistance;
    const int32_t W = std::max(R, T);
    // When the text is wider than the row, the spare width is shared among the gaps, including
    // both ends. With R = 125, T = 200 and two pictures, extra is 75 / 3 = 25. The + 1 also avoids
    // a division by zero when there are no items.
    const int32_t extra = R < T ? (T - R) / int32_t(mItems.size() + 1) : 0;
    // The row of pictures lies above the text, and each area has its own border at top and bottom.
    // A row 60 high, text 20 high and a border of 10 give 80 + 40 = 120.
    const int32_t rowArea = 2 * mBorderHeight + rowHeight;
    const int32_t textArea = (bounds.bottom - bounds.top) + 2 * mBorderHeight;
    const int32_t height = rowArea + textArea;
    mBox = TRect(0, 0, W, height);
    mText->spec.matrix.m[2][0] = float(W) * 0.5f;
    mText->spec.matrix.m[2][1] = float(rowArea) + float(textArea) * 0.5f;
    // The bottom centre of the box is what sits at mPosition, and the floor keeps it on a whole
    // pixel: a width of 201 gives 100.
    mRoot->spec.origin = TVec2(std::floor(float(W) * 0.5f), float(height));

    // In the example x starts at 35, the pictures are centred at 55 and 135, and the second ends
    // at 165, leaving the same 35 on the right.
    float x = float(mBorderWidth + extra);
    for (auto& picture : mItems) {
        const auto texture = picture->GetTexture();
        const float w = texture ? float(texture->GetWidth()) : 0.0f;
        picture->spec.matrix.m[2][0] = x + w * 0.5f;
        picture->spec.matrix.m[2][1] = float(rowArea) * 0.5f;
        x += w + float(mItemDistance + extra);
    }

    if (!CreateTextures())
        if (WindowManager* heartbeat = WindowManager::Instance()) heartbeat->RequestTextureRefresh();

    // The box grows out of the anchor's place in the strip; without an anchor it grows where it
    // stands.
    const TVec2 from = anchor ? anchor->GetStripPosition() : mPosition;
    if (TransformManager* m = TransformManager::Instance()) {
        m->RemoveTarget(mRootTransform.get());
        const float endScale = W > 1024 ? float(W) / 1024.0f : 1.0f;
        TM_Step* step = new TM_Step;
        // Alpha, move and scale share one step and one duration. The state stays kGrowing until
        // the callback reports the end.
        step->Add(new TM_Alpha(zvlib::MsOrZero(mTimeIntro), 0, 1.0f, 0.0f));
        step->Add(new TM_Move(zvlib::MsOrZero(mTimeIntro), true, from, mPosition, 0, 3));
        step->Add(new TM_Scale(zvlib::MsOrZero(mTimeIntro), endScale, 0.001f));
        m->Add(mRootTransform.get(), step, new TM_CallBack{this, &OnIntroDone});
    }
    AudioPlay(mSound);
}

void GameplayToolTip::OnIntroDone(void* p, TM_Transform*, int) {
    auto* self = static_cast<GameplayToolTip*>(p);
    self->mState = kShown;
    // From here on mTimer measures the visible time.
    self->mTimer = 0;
}

void GameplayToolTip::OnOutroDone(void* p, TM_Transform*, int) {
    auto* self = static_cast<GameplayToolTip*>(p);
    self->mState = kHidden;
    // The wait before the next showing starts from nothing.
    self->mTimer = 0;
}

// While the box is shrinking or hidden this only clears the suppression and the timer, so repeated
// calls do not restart the outro.
void GameplayToolTip::Hide(bool atOnce) {
    mSuppressed = false;
    if (mState == kGrowing || mState == kShown) {
        TransformManager* m = TransformManager::Instance();
        if (m) m->RemoveTarget(mRootTransform.get());
        // Without a manager nobody would call OnOutroDone and the state would stay kShrinking, so
        // the box is hidden directly.
        if (atOnce || !m) {
            // The intro's end must not show it again.
            mState = kHidden;
            mSuppressed = atOnce;
        } else {
            // mAnchor is a raw pointer kept since Show, so the inventory must still exist when the
            // box is hidden.
            const TVec2 to = mAnchor ? mAnchor->GetStripPosition() : mPosition;
            TM_Step* step = new TM_Step;
            step->Add(new TM_Alpha(zvlib::MsOrZero(mTimeOutro), 0, 0.0f));
            // The move starts from the current position, so a box hidden halfway through its intro
            // turns back from where it is.
            step->Add(new TM_Move(zvlib::MsOrZero(mTimeOutro), true, TVec2(kCurrentValue, kCurrentValue), to,
                                  0, 3));
            step->Add(new TM_Scale(zvlib::MsOrZero(mTimeOutro), 0.001f));
            m->Add(mRootTransform.get(), step, new TM_CallBack{this, &OnOutroDone});
            mState = kShrinking;
        }
    }
    mTimer = 0;
}

void GameplayToolTip::Draw() {
    if (mState != kHidden) mRoot->Draw(TDrawSpec(), -1);
}

bool GameplayToolTip::CreateTextures() {
    // Nothing to render counts as success, so a caller can call this in any state.
    if (mState == kHidden || !mText) return true;
    const int32_t w = mBox.right - mBox.left, h = mBox.bottom - mBox.top;
    std::shared_ptr<TTexture> texture =
        w > 0 && h > 0 ? TTexture::Create(unsigned(w), unsigned(h), true, kRenderTargetKind) : nullptr;
    // Also set when creation failed: the root then has no texture rather than an outdated one.
    mRoot->SetTexture(texture);
    TRenderer* renderer = TRenderer::Peek();
    if (!texture || !renderer) {
        ReportError("CreateTextures", "gameplaytooltip", 210, false);
        return false;
    }
    const TRect whole(0, 0, w, h);
    renderer->PushViewport(whole);
    renderer->PushClipRect(whole);
    // From here each way out has to undo both pushes, in reverse order, or later drawing would
    // keep this viewport and clip rectangle.
    if (!renderer->BeginRenderTarget(texture)) {
        renderer->PopClipRect();
        renderer->PopViewport();
        ReportError("BeginRenderTarget", "gameplaytooltip", 221, false);
        return false;
    }
    // Clears to fully transparent first, since the background may be translucent or leave a margin
    // at the border offsets.
    renderer->FillRect(whole, VO50::TColor(0.0f, 0.0f, 0.0f, 0.0f), nullptr);
    {
        // The guard's block closes before EndRenderTarget, so the 2D drawing is finished while the
        // texture is still the target.
        VO50::Begin2dGuard guard(renderer->Begin2d());
        const TVec2 offset = TVec2(float(mBorderOffsetX), float(mBorderOffsetY));
        if (mBackground && mBackground->GetTexture()) {
            const auto picture = mBackground->GetTexture();
            // Stretches the picture to the box: 100 wide in a box of 200 gives a factor of 2. The
            // lower limit of 1 prevents a division by zero.
            const float sx = float(w) / float(std::max(picture->GetWidth(), 1u));
            const float sy = float(h) / float(std::max(picture->GetHeight(), 1u));
            TDrawSpec s(offset, 1.0f, 1.0f, 0);
            s.matrix.m[0][0] = sx;
            s.matrix.m[1][1] = sy;
            mBackground->Draw(s, -1);
        } else {
            renderer->FillRect(TRect(mBorderOffsetX, mBorderOffsetY, mBorderOffsetX + w, mBorderOffsetY + h),
                               mBackgroundColor, nullptr);
        }
        if (mBorder) {
            // The border is inset by its offset on both sides: an offset of 8 in a box 200 wide
            // gives x = 8 and a width of 184.
            mBorder->position->SetX(float(mBorderOffsetX));
            mBorder->position->SetY(float(mBorderOffsetY));
            mBorder->size->SetX(float(w - 2 * mBorderOffsetX));
            mBorder->size->SetY(float(h - 2 * mBorderOffsetY));
            DrawBorderImage(TDrawSpec(), mBorder);
        }
        // Text and pictures come last so that the background and border cannot cover them.
        mText->Draw(TDrawSpec(), -1);
        for (auto& picture : mItems) picture->Draw(TDrawSpec(), -1);
    }
    renderer->EndRenderTarget();
    renderer->PopClipRect();
    renderer->PopViewport();
    if (DeltaTime* clock = DeltaTime::Instance()) clock->Reset();
    return true;
}

}  // namespace zvlib
