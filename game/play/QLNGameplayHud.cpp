/*
 * Runs the play screen's HUD: five magic buttons around a turning star, the queue of magics, the
 * hint meter, the particle auras and their saved state. PostChildrenInit must come first, as it
 * finds the buttons and reads the style. Tweens of the TransformManager then change specs held by
 * this object, and Update and Draw carry the results over to the buttons. QueueMagic and UseMagic
 * edit the queue, and Update turns the star to the next queued magic once that one is charged. A
 * failed set-up sets mFailed, which stops updating and drawing.
 */
#include "game/play/QLNGameplayHud.h"

#include <algorithm>
#include <cmath>

#include "core/foundation/Log.h"
#include "core/particles/TLuaParticleSystem.h"
#include "core/render/TRenderer.h"
#include "core/render/TSprite.h"
#include "core/render/TTexture.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/windows/TButton.h"
#include "core/script/windows/TWindowStyle.h"
#include "game/base/MagicType.h"
#include "game/base/QLNPlayerData.h"
#include "game/play/GameplayHint.h"
#include "game/play/QLNHudRecord.h"
#include "lib/frame/DeltaTime.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/Numbers.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TransformManager.h"
#include "lib/visuals/ParticleSystem.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/Settings.h"

namespace velmora {

using VO50::TLuaTable;
using VO50::TRect;
using VO50::TSprite;
using VO50::TWindowStyle;
using zvlib::KTButton;
using zvlib::TM_Alpha;
using zvlib::TM_CallBack;
using zvlib::TM_FadeColor;
using zvlib::TM_Move;
using zvlib::TM_Rotate;
using zvlib::TM_Step;
using zvlib::TransformManager;
using zvlib::TruncateFiniteToInt32;

namespace {

// The position in this list is the magic's index everywhere: bit i of the owned, charged, active
// and particle masks, row i of kParticleKeys, and entry i + 1 of mPentagram, whose entry 0 is the
// star. Reordering one list means reordering all of them.
const char* const kButtonNames[5] = {"magic_earth", "magic_air", "magic_water", "magic_fire", "magic_aether"};
const char* const kParticleKeys[5] = {"earthparticles", "airparticles", "waterparticles", "fireparticles",
                                      "aetherparticles"};
constexpr uint8_t kAether = 4;
constexpr float kTurn = 6.28318530717958647692f;

// Clamps a time to what an unsigned 32-bit duration can hold: -5 becomes 0, and a value above
// 0xFFFFFFFF becomes 0xFFFFFFFF instead of wrapping round.
uint32_t Ms(int64_t v) {
    return v > 0 ? uint32_t(std::min<int64_t>(v, 0xFFFFFFFF)) : 0u;
}

TransformManager* HudTransforms() {
    return TransformManager::Instance();
}

// Gives null when the name is not found, when the search returns the root itself, or when the
// window is no KTButton. The kind check must precede the static_cast.
KTButton* FindButton(VO50::TWindow* root, const char* name) {
    VO50::TWindow* w = root->FindChild(name, -1);
    return w && w != root && w->IsKindOf(KTButton::Identity()) ? static_cast<KTButton*>(w) : nullptr;
}

// The angle is counted in whole turns, not radians. A quarter turn (0.25) takes (1, 0) to (0, 1),
// apart from rounding.
TVec2 Rotated(const TVec2& v, float turns) {
    const float a = turns * kTurn, c = std::cos(a), s = std::sin(a);
    return TVec2(v.x * c - v.y * s, v.x * s + v.y * c);
}

}  // namespace

// Each transform is given the address of a spec that lives in this object or in one of its
// sprites. Members are initialised in the order of their declaration, so a sprite must be declared
// before the transform that uses its spec.
QLNGameplayHud::QLNGameplayHud()
    : mRevealTransform(std::make_unique<zvlib::TM_Transform2D>(&mRevealSpec)),
      mStarSprite(TSprite::Create(0)),
      mGlowSprite(TSprite::Create(0)),
      mGlowTransform(std::make_unique<zvlib::TM_Transform2D>(&mGlowSprite->spec)),
      mFadeTransform(std::make_unique<zvlib::TM_Transform2D>(&mFadeSpec)),
      mBracketSprite(TSprite::Create(0)),
      mBracketTransform(std::make_shared<zvlib::TM_Transform2D>(&mBracketSprite->spec)) {
    mPentagram[0] = std::make_shared<zvlib::TM_Transform2D>(&mStarSprite->spec);
    for (size_t i = 0; i < mOrbitSpecs.size(); ++i)
        mPentagram[i + 1] = std::make_shared<zvlib::TM_Transform2D>(&mOrbitSpecs[i]);
}

QLNGameplayHud::~QLNGameplayHud() {
    // The manager holds plain pointers to these transforms, and some tweens call back with this as
    // their argument. They have to be taken out before the members are destroyed.
    if (TransformManager* m = HudTransforms()) {
        m->RemoveTarget(mRevealTransform.get());
        m->RemoveTarget(mGlowTransform.get());
        m->RemoveTarget(mFadeTransform.get());
        m->RemoveTarget(mBracketTransform.get());
        for (const auto& entry : mPentagram) m->RemoveTarget(entry.get());
    }
    // The journal's magic tab may keep the star's transform; the star's
    // spec goes with this HUD, so it no longer drives it.
    mHintMeter.reset();
    for (auto& p : mMagicParticles) p.reset();
}

VO50::TWindow* QLNGameplayHud::Create() {
    return new QLNGameplayHud();
}

// Without player data no magic counts as owned, so callers need no check of their own.
uint32_t QLNGameplayHud::Owned() const {
    const QLNPlayerData* data = QLNPlayerData::Instance();
    return data ? data->record.magicsOwned : 0u;
}

VO50::TPoint QLNGameplayHud::HudOrigin() const {
    const TRect r = ScreenRect();
    return VO50::TPoint(r.left, r.top);
}

// Once mFailed is set, Update returns false and the drawing and hit tests that check it do
// nothing, so the fields that set-up did not reach are not used there.
void QLNGameplayHud::Fail(const char* message, int line) {
    zvlib::ReportError(message, "qlngameplayhud", line, true);
    mFailed = true;
}

// --- set-up -----------------------------------------------------------------------

void QLNGameplayHud::PostChildrenInit(TWindowStyle* style) {
    GameplayHud::PostChildrenInit(style);
    if (!style) return;
    for (int i = 0; i < 5; ++i) mMagicButtons[size_t(i)] = FindButton(this, kButtonNames[i]);
    // The queue starts with the aether as a resting entry. Later steps replace or erase entries
    // but leave at least one, so the front tells which magic the star is turned to.
    mMagicQueue.assign(1, kAether);
    mArrowButtons[0] = FindButton(this, "inventoryleft");
    mArrowButtons[1] = FindButton(this, "inventoryright");
    mJournalButton = FindButton(this, "book");

    mStarPulseTime = TruncateFiniteToInt32(style->GetNumber("starpulsetime", 0.0));
    mRotationTime = TruncateFiniteToInt32(style->GetNumber("pentagramrotationspeed", 0.0));
    const str bracket = style->GetString("brackethighlightimage", str());
    if (bracket.IsNotEmpty()) mBracketSprite->SetTexture(VO50::TTexture::Get(bracket));
    mBracketFadeTime = TruncateFiniteToInt32(style->GetNumber("highlightfadetime", 0.0));
    mBracketTransform->SetX(float(style->GetNumber("highlightx", 0.0)));
    mBracketTransform->SetY(float(style->GetNumber("highlighty", 0.0)));
    mBracketTransform->SetAlpha(0.0f);

    // Entry 5 is the aether's (index 4 plus 1), matching the queue's first entry. OnRotationDone
    // later moves the home position to whichever magic comes to the front.
    mHomePosition = TVec2(mPentagram[5]->GetX(), mPentagram[5]->GetY());

    // With both masks cleared, SwitchMagicParticles cannot take the state as known, so the call in
    // the loop below really writes "gActive" as 0 for each system.
    mParticlesOn = mParticlesSet = 0;
    for (int i = 0; i < 5; ++i) {
        auto system =
            std::make_shared<zvlib::ParticleSystem>(style->GetString(kParticleKeys[i], str()), nullptr, true);
        system->SetVectorComponent("dAlpha", 0, 1.0f);
        if (system->GetScript().IsNotEmpty()) system->Build(true);
        mMagicParticles[size_t(i)] = system;
        SwitchMagicParticles(i, false);
    }

    std::unique_ptr<TLuaTable> hint(style->GetTable("hint"));
    if (!hint) {
        Fail("Cannot find hint table for QLNGameplayHud!", 118);
        return;
    }
    mHintMeter = std::make_shared<GameplayHint>(*hint);
    mHintMeter->SetCharged(true);

    EnableMagicButtons(false);

    std::unique_ptr<TLuaTable> star(style->GetTable("star"));
    if (!star) {
        Fail("Cannot find star table for QLNGameplayHud!", 141);
        return;
    }
    mStarSprite->SetTexture(VO50::TTexture::Get(star->GetString("image", str())));
    mStarSprite->spec.flags |= VO50::kDrawOrigin;
    const float cx = float(star->GetNumber("centerx", 0.0)), cy = float(star->GetNumber("centery", 0.0));
    const float x = float(star->GetNumber("x", 0.0)), y = float(star->GetNumber("y", 0.0));
    mStarSprite->spec.origin = TVec2(cx, cy);
    // The position is moved by the same amount as the origin, so the image stays where x and y put
    // it while it turns about its centre. With x = 10 and centerx = 40 the star's centre lies at
    // 50.
    mPentagram[0]->SetX(x + cx);
    mPentagram[0]->SetY(y + cy);
    mStarCentre = TVec2(x + cx, y + cy);

    mParticleOffset = TVec2(float(style->GetNumber("magicparticleoffsetx", 0.0)),
                            float(style->GetNumber("magicparticleoffsety", 0.0)));
    const str glow = star->GetString("glowimage", str());
    if (glow.IsNotEmpty()) mGlowSprite->SetTexture(VO50::TTexture::Get(glow));
    mGlowSprite->spec.flags |= VO50::kDrawOrigin;
    mGlowTransform->SetX(x - float(star->GetNumber("glowxoffset", 0.0)));
    mGlowTransform->SetY(y - float(star->GetNumber("glowyoffset", 0.0)));
    mGlowTransform->SetAlpha(0.0f);

    mBobTime = TruncateFiniteToInt32(style->GetNumber("bobtime", 0.0));
    mBobHeight = float(style->GetNumber("bobheight", 0.0));
    mPulseColor = style->GetColor("pentagrampulsecolor", VO50::TColor(0.0f, 0.0f, 0.0f, 1.0f));

    // The buttons turn with the star about its centre from where they rest.
    for (int i = 0; i < 5; ++i) mButtonRest[size_t(i)] = ButtonImageCentre(i);

    if (Owned() & 0x1Fu)
        StartStarPulse();
    else
        mStarSprite->spec.color = mPulseColor;
}

// --- per frame ----------------------------------------------------------------------

TVec2 QLNGameplayHud::ButtonImageCentre(int i) const {
    const KTButton* b = mMagicButtons[size_t(i)];
    if (!b) return TVec2(0.0f, 0.0f);
    const TRect hud = ScreenRect();
    const VO50::TWindow* parent = b->GetParent();
    const TRect under = parent ? parent->ScreenRect() : hud;
    TDrawSpec image;
    b->GetGraphicSpec().Compose(image, *b->GetTransform()->GetSpec());
    const TDrawSpec& home = b->GetHomeSpec();
    return TVec2(float(under.left - hud.left) + home.matrix.m[2][0] + image.matrix.m[2][0],
                 float(under.top - hud.top) + home.matrix.m[2][1] + image.matrix.m[2][1]);
}

// Sets each button's offset from its rest position, not its place on the screen. For an arm of (0,
// -100) and a quarter turn, the turned arm is (100, 0), so the offset is (100, 100) plus the
// entry's own x and y, which carry the bobbing.
void QLNGameplayHud::PlaceMagicButtons() {
    if (mFailed) return;
    for (int i = 0; i < 5; ++i) {
        KTButton* b = mMagicButtons[size_t(i)];
        if (!b) continue;
        const zvlib::TM_Transform2D& entry = *mPentagram[size_t(i) + 1];
        const TVec2 rest = mButtonRest[size_t(i)];
        const TVec2 arm(rest.x - mStarCentre.x, rest.y - mStarCentre.y);
        const TVec2 turned = Rotated(arm, entry.GetRotationZ());
        b->GetTransform()->SetX(turned.x - arm.x + entry.GetX());
        b->GetTransform()->SetY(turned.y - arm.y + entry.GetY());
    }
}

void QLNGameplayHud::SetParticleLocus(int i) {
    zvlib::ParticleSystem* p = mMagicParticles[size_t(i)].get();
    if (!p) return;
    const TVec2 at = ButtonImageCentre(i);
    p->SetVectorComponent("dLocus", 0, at.x + mParticleOffset.x);
    p->SetVectorComponent("dLocus", 1, at.y + mParticleOffset.y);
}

void QLNGameplayHud::NoticeLostButtons() {
    for (int i = 0; i < 5; ++i)
        if (mMagicButtons[size_t(i)].TakeLost())
            VO50::WriteLog(str::Format("HUD: its button '%s' was destroyed; the HUD goes on without it",
                                       kButtonNames[i]));
    if (mJournalButton.TakeLost())
        VO50::WriteLog("HUD: its button 'book' was destroyed; the HUD goes on without it");
    // The library's HUD says it of the arrows.
    for (auto& arrow : mArrowButtons) arrow.TakeLost();
    // The hook belongs to mOverlayKeeper. Once the keeper is gone the hook is cleared, so that
    // Draw does not call into a destroyed owner.
    if (mOverlayHook.function && !mOverlayKeeper.Get()) mOverlayHook = JournalCallback();
}

bool QLNGameplayHud::Update() {
    NoticeLostButtons();
    if (mFailed) return false;
    if (mHintMeter) {
        TVec2 pointer(0.0f, 0.0f);
        if (const zvlib::Settings* settings = zvlib::Settings::Instance(); settings && IsEnabled())
            pointer = TVec2(float(settings->mouseX), float(settings->mouseY));
        mHintMeter->Update(pointer);
    }
    // Comes before the particle loop, because SetParticleLocus reads the buttons' positions and
    // would otherwise trail a turning star by one frame.
    PlaceMagicButtons();
    const zvlib::DeltaTime* clock = zvlib::DeltaTime::Instance();
    const int elapsed = clock ? std::max(clock->delta, 0) : 0;
    for (int i = 0; i < 5; ++i) {
        const auto& p = mMagicParticles[size_t(i)];
        if (!p) continue;
        // An aura that was switched off is still updated until its last particle has gone; only
        // then does MagicParticlesIdle let it be skipped.
        if (const auto system = p->GetSystem(); system && !MagicParticlesIdle(i)) system->Update(elapsed);
        if (mRotating || (mActiveMask & (1u << i))) SetParticleLocus(i);
    }
    if (IsEnabled() && !mPaused) {
        // The reveal tween drives mRevealTransform, and the button gets its alpha from there each
        // frame. MatchGemsToStar below does not overwrite it for a newly won magic, as the owned
        // bit is set only when the reveal ends.
        if (mRevealRunning && mRevealIndex < 5)
            if (KTButton* b = mMagicButtons[mRevealIndex]) b->SetAlpha(mRevealTransform->GetAlpha());
        for (KTButton* arrow : mArrowButtons)
            if (arrow) arrow->SetAlpha(arrow->IsDisabled() ? 0.0f : 1.0f);
        AdvanceMagicQueue();
    }
    MatchGemsToStar();
    return GameplayHud::Update();
}

void QLNGameplayHud::Draw() {
    if (mFailed) return;
    GameplayHud::Draw();
    PlaceMagicButtons();
    VO50::TRenderer* renderer = VO50::TRenderer::Peek();
    if (renderer) {
        // Begins the 2D state only when the renderer is not in it already, so the HUD can be drawn
        // inside or outside a 2D pass.
        VO50::Begin2dGuard guard(!renderer->IsIn2d() && renderer->Begin2d());
        if (mBracketSprite->GetTexture()) mBracketSprite->Draw(TDrawSpec(), -1);
        // Its keeper (the journal) may have been destroyed since the update.
        if (mOverlayHook.function && mOverlayKeeper.Get()) mOverlayHook.function(mOverlayHook.owner, 0);
        // Glow and star are both drawn under mFadeSpec, the spec that HideMagicButtons and
        // ShowMagicButtons fade, so they come and go together with the gems.
        if (mGlowSprite->GetTexture()) mGlowSprite->Draw(mFadeSpec, -1);
        mStarSprite->Draw(mFadeSpec, -1);
    }
    MatchGemsToStar();
}

// Gives the owned gems the star's alpha while it pulses and the common fade alpha otherwise. This
// replaces the 0 or 1 that EnableMagicButtons set, so an owned gem shows even while it is
// disabled. Magics not owned are left alone.
void QLNGameplayHud::MatchGemsToStar() {
    const uint32_t owned = Owned();
    const float alpha = mStarPulsing ? mStarSprite->spec.alpha : mFadeSpec.alpha;
    for (int i = 0; i < 5; ++i)
        if ((owned & (1u << i)) && mMagicButtons[size_t(i)]) mMagicButtons[size_t(i)]->SetAlpha(alpha);
}

void QLNGameplayHud::PostDraw() {
    if (mFailed) return;
    VO50::TRenderer* renderer = VO50::TRenderer::Peek();
    if (!renderer) return;
    VO50::Begin2dGuard guard(!renderer->IsIn2d() && renderer->Begin2d());
    // The comparison is exact: during a fade the auras are not drawn at all, and they return when
    // the alpha has reached 1.
    if (mFadeSpec.alpha == 1.0f)
        for (const auto& p : mMagicParticles)
            if (p)
                if (const auto system = p->GetSystem()) system->Draw(TDrawSpec());
    if (mHintMeter) mHintMeter->Draw(TDrawSpec());
}

// --- buttons ------------------------------------------------------------------------

void QLNGameplayHud::EnableMagicButtons(bool flag) {
    const uint32_t owned = Owned();
    for (int i = 0; i < 5; ++i) {
        KTButton* b = mMagicButtons[size_t(i)];
        if (!b) continue;
        const bool on = flag && (owned & (1u << i));
        b->Enable(on, false);
        b->SetAlpha(on ? 1.0f : 0.0f);
        const uint32_t flags = b->GetFlags();
        // While the star pulses, a button that stays off is also made invisible; without a pulse
        // each button is visible. Callers that want the gems seen during a pulse call
        // SetMagicButtonsVisible(true) afterwards.
        b->SetFlags(!mStarPulsing || on ? flags | VO50::kWindowVisible
                                        : flags & ~uint32_t(VO50::kWindowVisible));
    }
}

void QLNGameplayHud::SetMagicButtonsVisible(bool flag) {
    for (KTButton* b : mMagicButtons)
        if (b)
            b->SetFlags(flag ? b->GetFlags() | VO50::kWindowVisible
                             : b->GetFlags() & ~uint32_t(VO50::kWindowVisible));
}

void QLNGameplayHud::SetEnabled(bool on) {
    // Not "pause": the play window enables it on its own (the journal).
    if (mJournalButton) mJournalButton->Enable(on, true);
    mEnabledFlag = on;
    // EnableMagicButtons may hide buttons during a pulse, so the call that makes them visible has
    // to follow it.
    EnableMagicButtons(mChargedMask != 0 && on);
    SetMagicButtonsVisible(true);
    GameplayHud::SetEnabled(on);
    // Stands last so that the lock wins over the enabling done above.
    if (journalLocked && mJournalButton) mJournalButton->Enable(false, false);
}

void QLNGameplayHud::ActivateMagicButton(const str& name) {
    for (int i = 0; i < 5; ++i) {
        KTButton* b = mMagicButtons[size_t(i)];
        // A magic that is not charged is passed over, so activating it changes nothing, not even
        // the mask.
        if (!b || b->GetName() != name || !(mChargedMask & (1u << i))) continue;
        b->Enable(true, false);
        b->StartPulse();
        // While the star pulses the aura stays off, though the button is enabled and its active
        // bit is set.
        if (!mStarPulsing) StartMagicParticles(i);
        mActiveMask |= 1u << i;
        return;
    }
}

void QLNGameplayHud::DeactivateMagicButton(const str& name) {
    for (int i = 0; i < 5; ++i) {
        KTButton* b = mMagicButtons[size_t(i)];
        if (!b || b->GetName() != name) continue;
        b->Enable(false, false);
        b->StopPulse();
        StopMagicParticles(i);
        mActiveMask &= ~(1u << i);
        return;
    }
}

str QLNGameplayHud::GetHoveredMagicName() const {
    const uint8_t i = GetHoveredMagicIndex();
    // An index below 5 is returned only for a button that exists, so the pointer needs no further
    // check. 5 means that no button is hovered and gives an empty name.
    return i < 5 ? mMagicButtons[i]->GetName() : str();
}

uint8_t QLNGameplayHud::GetHoveredMagicIndex() const {
    for (uint8_t i = 0; i < 5; ++i) {
        const KTButton* b = mMagicButtons[i];
        if (b && b->GetButtonState() != VO50::TButton::kNormal) return i;
    }
    return 5;
}

bool QLNGameplayHud::IsMagicButtonHovered() const {
    for (const KTButton* b : mMagicButtons)
        if (b && b->IsShownInTree() && b->GetButtonState() != VO50::TButton::kNormal) return true;
    return false;
}

// Goes from the last button to the first and converts the screen point into the button's own
// coordinates. Buttons whose alpha is not exactly 1 do not count, which leaves out gems that are
// partly faded.
bool QLNGameplayHud::HitTestMagicButtons(const TVec2& point) {
    if (mFailed) return false;
    for (int i = 4; i >= 0; --i) {
        KTButton* b = mMagicButtons[size_t(i)];
        if (!b || b->GetGraphicSpec().alpha != 1.0f) continue;
        const TRect r = b->ScreenRect();
        const VO50::TPoint p(TruncateFiniteToInt32(point.x) - r.left, TruncateFiniteToInt32(point.y) - r.top);
        if (b->HitTestSprite(p)) return true;
    }
    return false;
}

// Adds the HUD's corner to the HUD coordinates of ButtonImageCentre, giving a screen position. An
// unknown name gives (0, 0), which a caller cannot tell from a real position there.
VO50::TPoint QLNGameplayHud::GetMagicButtonPosition(const str& name) const {
    for (int i = 0; i < 5; ++i) {
        const KTButton* b = mMagicButtons[size_t(i)];
        if (!b || b->GetName() != name) continue;
        const VO50::TPoint o = HudOrigin();
        const TVec2 c = ButtonImageCentre(i);
        return VO50::TPoint(o.x + TruncateFiniteToInt32(c.x), o.y + TruncateFiniteToInt32(c.y));
    }
    return VO50::TPoint(0, 0);
}

bool QLNGameplayHud::IsAnyMagicButtonEnabled() const {
    for (const KTButton* b : mMagicButtons)
        if (b && !b->IsDisabled()) return true;
    return false;
}

bool QLNGameplayHud::IsMouseOverStar() {
    const zvlib::Settings* settings = zvlib::Settings::Instance();
    return settings && IsOverStar(TVec2(float(settings->mouseX), float(settings->mouseY)));
}

bool QLNGameplayHud::IsOverStar(const TVec2& point) {
    if (mFailed || !mStarSprite->GetTexture()) return false;
    const VO50::TPoint o = HudOrigin();
    return mStarSprite->HitTest(int(point.x), int(point.y),
                                TDrawSpec(TVec2(float(o.x), float(o.y)), 1.0f, 1.0f, 0), 127, -1);
}

// Unlike IsOverStar this tests the whole bounding rectangle, and only while the star pulses and
// the HUD is enabled. The right and bottom edges are outside.
bool QLNGameplayHud::IsOverPulsingStar(const TVec2& point) {
    if (!mStarPulsing || !mEnabledFlag || !mStarSprite->GetTexture()) return false;
    const VO50::TPoint o = HudOrigin();
    TRect r;
    mStarSprite->GetBoundingRect(r, TDrawSpec(TVec2(float(o.x), float(o.y)), 1.0f, 1.0f, 0), -1);
    return point.x >= float(r.left) && point.x < float(r.right) && point.y >= float(r.top) &&
           point.y < float(r.bottom);
}

void QLNGameplayHud::HideMagicButtons() {
    // A fade still under way has to go first, or its tween would raise the alpha again after it
    // was set to 0.
    if (TransformManager* m = HudTransforms()) m->RemoveTarget(mFadeTransform.get());
    mFadeTransform->SetAlpha(0.0f);
    SetMagicButtonsVisible(false);
}

void QLNGameplayHud::ShowMagicButtons(bool fade) {
    TransformManager* m = HudTransforms();
    if (fade && m) {
        m->RemoveTarget(mFadeTransform.get());
        TM_Step* step = new TM_Step;
        // The target alpha comes before the starting one. Starting from the current value avoids a
        // jump when the gems are shown in the middle of a fade.
        step->Add(new TM_Alpha(Ms(kFadeTime), 0, 1.0f, zvlib::kCurrentValue, 3));
        m->Add(mFadeTransform.get(), step);
    } else {
        if (m) m->RemoveTarget(mFadeTransform.get());
        mFadeTransform->SetAlpha(1.0f);
    }
    SetMagicButtonsVisible(true);
}

// --- magic --------------------------------------------------------------------------

void QLNGameplayHud::StartMagicParticles(int index) {
    SwitchMagicParticles(index, true);
}

void QLNGameplayHud::StopMagicParticles(int index) {
    SwitchMagicParticles(index, false);
}

void QLNGameplayHud::SwitchMagicParticles(int index, bool on) {
    if (index < 0 || index >= 5 || !mMagicParticles[size_t(index)]) return;
    zvlib::ParticleSystem& p = *mMagicParticles[size_t(index)];
    const auto system = p.GetSystem();
    const uint32_t bit = 1u << index;
    // The play screen asks again every frame while a magic can be used: the
    // script's global is written when it changes. A state shared with other
    // systems may have been written by them.
    const bool known = system && system->GetSystemIndex() == 0 && (mParticlesSet & bit);
    // Skips the script call when the system already has the wanted state. For index 3 the bit is
    // 8: set in mParticlesSet, it says that "gActive" was written before, and in mParticlesOn,
    // that the value was 1.
    if (known && ((mParticlesOn & bit) != 0) == on) return;
    p.SetScriptNumber("gActive", on ? 1.0 : 0.0);
    mParticlesSet |= bit;
    mParticlesOn = on ? mParticlesOn | bit : mParticlesOn & ~bit;
}

bool QLNGameplayHud::MagicParticlesIdle(int index) const {
    const auto& p = mMagicParticles[size_t(index)];
    const auto system = p ? p->GetSystem() : nullptr;
    const uint32_t bit = 1u << index;
    // The aura scripts emit only while "gActive" is 1.
    return system && system->GetSystemIndex() == 0 && (mParticlesSet & bit) && !(mParticlesOn & bit) &&
           system->GetParticleCount() == 0;
}

bool QLNGameplayHud::HasUnchargedMagic() const {
    const uint32_t owned = Owned();
    for (int i = 4; i >= 0; --i)
        if ((owned & (1u << i)) && !(mChargedMask & (1u << i))) return true;
    return false;
}

// Charges every owned magic, whatever its state before, then rests the star. The locus is set
// before the particles start, so that the first ones appear at the button.
void QLNGameplayHud::ChargeOwnedMagic() {
    const uint32_t owned = Owned();
    for (int i = 0; i < 5; ++i) {
        if (!(owned & (1u << i))) continue;
        SetParticleLocus(i);
        mChargedMask |= uint8_t(1u << i);
        StartMagicParticles(i);
    }
    ResetStar();
    mPendingAdvance = 0;
    // With the aether at the front this sets mPendingAdvance from 0 to 1, which lets
    // AdvanceMagicQueue move on once another magic is queued. If it waits further back it is only
    // erased, and no advance is pending.
    UseMagic(str(kButtonNames[kAether]));
    StopStarPulse();
}

void QLNGameplayHud::DischargeAllMagic() {
    for (int i = 0; i < 5; ++i) StopMagicParticles(i);
    mChargedMask = 0;
}

// Fades the button in and marks the magic as owned when the fade ends, through OnRevealDone. An
// index of 5 or more is ignored and its callback is not called. Without a manager the reveal ends
// at once.
void QLNGameplayHud::RevealMagic(uint8_t index, const JournalCallback& done) {
    if (index >= 5) return;
    // One reveal at a time: an earlier one ends now, so that its callback
    // is still called once.
    FinishReveal();
    mRevealIndex = index;
    mRevealDone = done;
    mRevealRunning = true;
    if (KTButton* b = mMagicButtons[index]) b->SetAlpha(0.0f);
    mRevealTransform->SetAlpha(0.0f);
    SetEnabled(true);
    if (TransformManager* m = HudTransforms()) {
        m->RemoveTarget(mRevealTransform.get());
        TM_Step* step = new TM_Step;
        step->Add(new TM_Alpha(Ms(kRevealTime), 0, 1.0f, 0.0f, 3));
        m->Add(mRevealTransform.get(), step, new TM_CallBack{this, &QLNGameplayHud::OnRevealDone});
    } else {
        OnRevealDone(this, nullptr, 0);
    }
}

void QLNGameplayHud::FinishReveal() {
    if (!mRevealRunning) return;
    // The tween is removed before OnRevealDone is called by hand, so it cannot report its own end
    // later.
    if (TransformManager* m = HudTransforms()) m->RemoveTarget(mRevealTransform.get());
    mRevealTransform->SetAlpha(1.0f);
    if (mRevealIndex < 5)
        if (KTButton* b = mMagicButtons[mRevealIndex]) b->SetAlpha(1.0f);
    OnRevealDone(this, nullptr, 0);
}

// Closes a reveal, whether its tween ran out or FinishReveal cut it short. The button becomes
// usable only if its magic is charged. Ownership is stored in the player's record: index 2 sets
// the bit of value 4.
void QLNGameplayHud::OnRevealDone(void* p, zvlib::TM_Transform*, int) {
    auto* self = static_cast<QLNGameplayHud*>(p);
    const uint8_t index = self->mRevealIndex;
    if (index >= 5) return;
    if (KTButton* b = self->mMagicButtons[index]) b->Enable((self->mChargedMask & (1u << index)) != 0, true);
    self->mRevealRunning = false;
    if (QLNPlayerData* data = QLNPlayerData::Instance()) data->record.magicsOwned |= 1u << index;
    // The running flag and the index are reset before the callback, which therefore sees the
    // reveal as finished. A second call finds 5 and returns at the top.
    self->mRevealIndex = 5;
    self->mRevealDone.CallOnce(0);
}

// --- the star ---------------------------------------------------------------------

void QLNGameplayHud::ResetStar() {
    mPentagram[0]->SetAlpha(1.0f);
    mStarSprite->spec.color = VO50::TColor(1.0f, 1.0f, 1.0f, 1.0f);
}

void QLNGameplayHud::StartStarPulse() {
    if (mStarPulsing) return;
    mStarPulsing = true;
    if (TransformManager* m = HudTransforms()) {
        // A pulse that was started before (and dropped by a load) goes.
        m->RemoveSequence(mColorSequence);
        m->RemoveSequence(mPulseSequence);
        TM_Step* color = new TM_Step;
        color->Add(new TM_FadeColor(Ms(mStarPulseTime), mPulseColor));
        mColorSequence = m->Add(mPentagram[0].get(), color);
        // The loop consists of two steps, alpha 1 to 0.5 and back to 1, so one full pulse takes
        // twice mStarPulseTime: 1000 ms for a value of 500. The colour fade is a sequence of its
        // own and runs once.
        TM_Step* down = new TM_Step;
        down->Add(new TM_Alpha(Ms(mStarPulseTime), 0, 0.5f, 1.0f, 3));
        mPulseSequence = m->Add(mPentagram[0].get(), down);
        TM_Step* up = new TM_Step;
        up->Add(new TM_Alpha(Ms(mStarPulseTime), 0, 1.0f, 0.5f, 3));
        m->AppendStep(mPulseSequence, up);
        m->SetLoop(mPulseSequence);
    }
    // EnableMagicButtons reads mStarPulsing, now true, and hides the buttons; the next call makes
    // them visible again, disabled as they are.
    EnableMagicButtons(false);
    SetMagicButtonsVisible(true);
}

void QLNGameplayHud::StopStarPulse() {
    if (!mStarPulsing) return;
    // Only the pulse's own tweens: a turn of the star under way goes on.
    if (TransformManager* m = HudTransforms()) {
        m->RemoveSequence(mColorSequence);
        m->RemoveSequence(mPulseSequence);
    }
    mColorSequence = mPulseSequence = 0;
    // Must be false before EnableMagicButtons runs, since that method would otherwise hide the
    // buttons of magics not owned.
    mStarPulsing = false;
    ResetStar();
    EnableMagicButtons(true);
}

// --- the queue and the pentagram ----------------------------------------------------

int QLNGameplayHud::RotationSteps(uint8_t from, uint8_t to) {
    if (from >= 5 || to >= 5) return 0;
    // The remainder of a negative number is negative in C++, hence the added 5. The distance lies
    // between 0 and 4, and anything above 2 is shorter the other way: from position 0 to 4 it is
    // 4, which becomes -1, while from 4 to 1 it is 2.
    const int d = ((int(kPentagramPosition[to]) - int(kPentagramPosition[from])) % 5 + 5) % 5;
    return d <= 2 ? d : d - 5;
}

void QLNGameplayHud::RotatePentagram(int steps, int32_t timeMs) {
    // No steps means the same magic comes up again. The star then makes a full turn backwards, 0.2
    // times -5, so the change can still be seen.
    const int turn = steps == 0 ? -5 : steps;
    const float target = mPentagram[0]->GetRotationZ() + 0.2f * float(turn);
    // timeMs is the time of one step: two steps at 300 ms turn the star by 0.4 and take 600 ms.
    // The product is formed in 64 bits and clamped by Ms, so a long time does not overflow.
    const uint32_t duration = Ms(int64_t(timeMs) * std::abs(turn));
    TransformManager* m = HudTransforms();
    for (size_t i = 0; i < mPentagram.size(); ++i) {
        zvlib::TM_Transform2D* entry = mPentagram[i].get();
        if (!m) {
            entry->SetRotation(target, target, target);
            continue;
        }
        // Clears the tweens already running on the entry, a bobbing gem's loop among them, before
        // the turn is added. The star and all gems get the same target angle and duration, which
        // keeps them in step.
        m->RemoveTarget(entry);
        TM_Step* step = new TM_Step;
        step->Add(
            new TM_Rotate(duration, true, zvlib::TVec3(target, target, target),
                          zvlib::TVec3(zvlib::kCurrentValue, zvlib::kCurrentValue, zvlib::kCurrentValue)));
        // Only the star's tween carries the callback, so OnRotationDone runs once per turn and not
        // once for each entry.
        m->Add(entry, step, i == 0 ? new TM_CallBack{this, &QLNGameplayHud::OnRotationDone} : nullptr);
    }
    // Set before the direct call below, because OnRotationDone clears it. The other way round the
    // star would count as turning for good, and the queue would stop.
    mRotating = true;
    if (!m) OnRotationDone(this, nullptr, 0);
}

void QLNGameplayHud::OnRotationDone(void* p, zvlib::TM_Transform*, int) {
    auto* self = static_cast<QLNGameplayHud*>(p);
    self->mRotating = false;
    if (self->mMagicQueue.empty()) return;
    const uint8_t f = self->mMagicQueue.front();
    // Remembers where the front gem rests, so that UseMagic can put it back there after its
    // bobbing.
    self->mHomePosition = TVec2(self->mPentagram[f + 1u]->GetX(), self->mPentagram[f + 1u]->GetY());
    self->StartBob(f);
}

// Only an active magic bobs. The bracket fades in first and does so even without a manager, where
// there is no movement.
void QLNGameplayHud::StartBob(uint8_t index) {
    if (index >= 5 || !(mActiveMask & (1u << index))) return;
    FadeBracket(1.0f);
    TransformManager* m = HudTransforms();
    if (!m) return;
    zvlib::TM_Transform2D* entry = mPentagram[index + 1u].get();
    const TVec2 h = mHomePosition;
    const uint32_t t = Ms(mBobTime);
    auto move = [&](const TVec2& from, const TVec2& to) {
        TM_Step* step = new TM_Step;
        step->Add(new TM_Move(t, true, from, to, 0, 0));
        return step;
    };
    // The loop runs from home to down, to up, and home again. With a height of 6 and home at 0, y
    // goes 0, 6, -6, 0. Each leg takes mBobTime, so the middle one covers twice the distance in
    // the same time.
    const TVec2 down(h.x, h.y + mBobHeight), up(h.x, h.y - mBobHeight);
    mBobSequence = m->Add(entry, move(h, down));
    m->AppendStep(mBobSequence, move(down, up));
    m->AppendStep(mBobSequence, move(up, h));
    m->SetLoop(mBobSequence);
}

void QLNGameplayHud::FadeBracket(float alpha) {
    TransformManager* m = HudTransforms();
    if (!m) {
        mBracketTransform->SetAlpha(alpha);
        return;
    }
    TM_Step* step = new TM_Step;
    step->Add(new TM_Alpha(Ms(mBracketFadeTime), 0, alpha, zvlib::kCurrentValue, 3));
    m->Add(mBracketTransform.get(), step);
}

void QLNGameplayHud::QueueMagic(uint8_t index) {
    if (index >= 5) {
        repeatedLines->Say("names that name nothing",
                           str::Format("QLNGameplayHud::QueueMagic: %d is no magic; not queued", int(index)));
        return;
    }
    // The limit is the one of the saved record, so the queue built here does not exceed what
    // QLNHudRecord allows. The same magic may be queued more than once.
    if (mMagicQueue.size() >= QLNHudRecord::kMaxQueue) {
        // A script's ActivateArea in a loop queues at every call.
        repeatedLines->Say(
            "magics the queue could not keep",
            str::Format("QLNGameplayHud::QueueMagic: the queue holds %d magics already; %d not queued",
                        int(mMagicQueue.size()), int(index)));
        return;
    }
    mMagicQueue.push_back(index);
}

// Takes the first entry of the named magic off the queue. A name that is unknown or not queued
// changes nothing.
void QLNGameplayHud::UseMagic(const str& name) {
    const int x = MagicNameToIndex(name);
    const auto it = std::find(mMagicQueue.begin(), mMagicQueue.end(), uint8_t(x));
    if (x >= 5 || it == mMagicQueue.end()) return;
    if (it != mMagicQueue.begin()) {
        // A magic still waiting behind the front has no effect on the star, so erasing it is
        // enough.
        mMagicQueue.erase(it);
        return;
    }
    zvlib::TM_Transform2D* entry = mPentagram[size_t(x) + 1].get();
    // Stops the bobbing before the gem is put back; a loop left running would move it away again.
    if (TransformManager* m = HudTransforms()) m->RemoveTarget(entry);
    entry->SetX(mHomePosition.x);
    entry->SetY(mHomePosition.y);
    FadeBracket(0.0f);
    if (mMagicQueue.size() == 1) {
        // RotateToMagic reads the front to learn where the star stands, so the turn home must
        // start before the front becomes the aether. With more entries waiting, the used one stays
        // in front until AdvanceMagicQueue removes it.
        RotateToMagic(true, -1);
        mMagicQueue[0] = kAether;
    }
    // The result has one bit set and is never 0, so AdvanceMagicQueue may move on. From 0 it gives
    // 1, which a single advance shifts back to 0.
    mPendingAdvance = 1u << (mPendingAdvance % 32);
}

void QLNGameplayHud::RotateToMagic(bool home, int32_t timeMs) {
    if (mMagicQueue.empty()) return;
    const uint8_t f = mMagicQueue.front();
    if (f == kAether) return;
    // -1 stands for the style's rotation time. LoadState passes 0 so that the star takes its saved
    // position without a visible turn.
    const int32_t time = timeMs == -1 ? mRotationTime : timeMs;
    if (home) {
        if (mPentagram[0]->GetRotationZ() == 0.0f) return;
        RotatePentagram(RotationSteps(f, kAether), time);
    } else {
        RotatePentagram(RotationSteps(kAether, f), time);
    }
}

void QLNGameplayHud::AdvanceMagicQueue() {
    // Waits until the star is still, a next magic is queued and the front one has been used. If
    // the next magic is not charged yet, the test is simply made again at the next update.
    if (mRotating || mMagicQueue.size() < 2 || mPendingAdvance == 0) return;
    const uint8_t a = mMagicQueue[0], b = mMagicQueue[1];
    if (!(mChargedMask & (1u << b))) return;
    // The used magic is erased before the turn starts, as OnRotationDone takes the front of the
    // queue for the gem to bob. If both entries are the same magic, the steps are 0 and the star
    // makes a full turn.
    mMagicQueue.erase(mMagicQueue.begin());
    RotatePentagram(RotationSteps(a, b), mRotationTime);
    mPendingAdvance >>= 1;
}

// --- the hint meter and hit tests -----------------------------------------------------

bool QLNGameplayHud::HintButtonHitTest(const TVec2& point, bool clicked) {
    if (mFailed || !mHintMeter) return false;
    const TRect& r = mHintMeter->GetBounds();
    const bool inside = float(r.left) <= point.x && point.x < float(r.right) && float(r.top) <= point.y &&
                        point.y < float(r.bottom);
    // Without a click this only answers whether the point is inside, charged or not. A click
    // counts only on a charged meter and also sets hintClicked.
    if (!clicked) return inside;
    if (!mHintMeter->IsCharged() || !inside) return false;
    hintClicked = true;
    return true;
}

void QLNGameplayHud::HintEndNotice(bool used) {
    if (used && mHintMeter) mHintMeter->Drain();
}

TVec2 QLNGameplayHud::GetHintButtonPosition() {
    if (!mHintMeter) return TVec2(0.0f, 0.0f);
    const VO50::TPoint c = mHintMeter->GetCentre();
    return TVec2(float(c.x), float(c.y));
}

bool QLNGameplayHud::SecondHitTest(const TVec2& point) {
    if (mFailed) return false;
    const VO50::TPoint o = HudOrigin();
    // The sprites are tested in the HUD's own coordinates, so the HUD's corner is taken off the
    // screen point. The foreground is tried first, then the background.
    const int x = TruncateFiniteToInt32(point.x) - o.x, y = TruncateFiniteToInt32(point.y) - o.y;
    return mForeground->HitTest(x, y, TDrawSpec(), 127, -1) ||
           mBackground->HitTest(x, y, TDrawSpec(), 127, -1);
}

// --- pause --------------------------------------------------------------------------

void QLNGameplayHud::Pause() {
    // Pauses the HUD's own transforms one by one, so tweens of other windows in the shared manager
    // are not touched here.
    if (TransformManager* m = HudTransforms()) {
        m->Pause(mRevealTransform.get());
        m->Pause(mGlowTransform.get());
        m->Pause(mFadeTransform.get());
        if (mHintMeter) {
            m->Pause(&mHintMeter->GetPulseTransform());
            m->Pause(&mHintMeter->GetHighlightTransform());
            m->Pause(&mHintMeter->GetLevelTransform());
            m->Pause(&mHintMeter->GetProgressTransform());
        }
        for (const auto& entry : mPentagram) m->Pause(entry.get());
    }
    GameplayHud::Pause();
}

void QLNGameplayHud::Resume() {
    // Has to name the same transforms as Pause; one that was paused there and left out here would
    // stand still.
    if (TransformManager* m = HudTransforms()) {
        m->Resume(mRevealTransform.get());
        m->Resume(mGlowTransform.get());
        m->Resume(mFadeTransform.get());
        if (mHintMeter) {
            m->Resume(&mHintMeter->GetPulseTransform());
            m->Resume(&mHintMeter->GetHighlightTransform());
            m->Resume(&mHintMeter->GetLevelTransform());
            m->Resume(&mHintMeter->GetProgressTransform());
        }
        for (const auto& entry : mPentagram) m->Resume(entry.get());
    }
    GameplayHud::Resume();
}

// --- saved state --------------------------------------------------------------------

void QLNGameplayHud::SaveState(std::vector<uint8_t>& blob) {
    QLNHudRecord r;
    r.level = mHintMeter ? uint8_t(mHintMeter->GetLevel()) : 0;
    r.starPulsing = mStarPulsing;
    r.chargedMask = mChargedMask;
    r.activeMask = mActiveMask;
    r.queue = mMagicQueue;
    // The HUD's record goes in front of the base class's state. LoadState relies on this order
    // when it skips the record and passes on the rest.
    r.Write(blob);
    GameplayHud::SaveState(blob);
}

bool QLNGameplayHud::CheckState(const uint8_t* bytes, size_t size, size_t& used) {
    used = QLNHudRecord::Measure(bytes, size);
    return used != 0;
}

// The record is read in full before any field changes, so a refused one leaves the HUD as it was.
// After that the order matters: pulse, masks and queue first, then the turn of the star, and the
// buttons last.
bool QLNGameplayHud::LoadState(const uint8_t* bytes, size_t size) {
    QLNHudRecord r;
    if (!r.Read(bytes, size)) {
        VO50::WriteLog(
            "QLNGameplayHud::LoadState: the saved HUD record is cut short or queues no magic; "
            "the HUD keeps its state");
        return false;
    }
    // The record takes its fixed head plus one byte per queued magic, so three entries make it
    // kHeadSize + 3 bytes long. The base class's state begins there.
    const size_t head = QLNHudRecord::kHeadSize + r.queue.size();
    if (mHintMeter) mHintMeter->LoadLevel(r.level);
    // A pulse that set-up started for owned magic stops when the record
    // says the star did not pulse.
    if (mStarPulsing && !r.starPulsing) StopStarPulse();
    mStarPulsing = r.starPulsing;
    mChargedMask = r.chargedMask;
    mActiveMask = r.activeMask;
    // An empty saved queue is not taken over, which keeps at least the resting entry in place.
    if (!r.queue.empty()) mMagicQueue = r.queue;
    mLoadedQueueCount = uint32_t(r.queue.size());
    if (mActiveMask != 0 || mChargedMask != 0) {
        // A resting aether in front of a charged magic is dropped, as its turn is over: the queue
        // {4, 1} with bit 1 charged becomes {1}. The star is then turned straight to that magic.
        if (mMagicQueue.size() > 1 && mMagicQueue[0] == kAether && (mChargedMask & (1u << mMagicQueue[1])))
            mMagicQueue.erase(mMagicQueue.begin());
        if (!mMagicQueue.empty() && (mChargedMask & (1u << mMagicQueue.front()))) RotateToMagic(false, 0);
        // Charges all owned magics, not just those in the saved mask, and ends a pulse taken from
        // the record. The test of mStarPulsing below therefore has to come after it.
        if (mChargedMask != 0) ChargeOwnedMagic();
    }
    if (!mMagicQueue.empty() && mMagicQueue.front() == kAether) UseMagic(str(kButtonNames[kAether]));
    EnableMagicButtons(false);
    if (mStarPulsing) {
        // StartStarPulse returns at once while the flag is set. It is cleared here so that the
        // tweens, which the record does not hold, are built anew.
        mStarPulsing = false;
        StartStarPulse();
    } else if (Owned() & 1u) {
        StopStarPulse();
    } else {
        mStarSprite->spec.color = mPulseColor;
    }
    return GameplayHud::LoadState(bytes + head, size - head);
}

}  // namespace velmora
