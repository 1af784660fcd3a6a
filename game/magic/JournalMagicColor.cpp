/*
 * Runs one colour button with its padlock, locked overlay and two particle systems. The
 * constructor reads the table and builds the particles, while textures come and go separately
 * through LoadTextures and ReleaseTextures. Unlock queues the padlock's steps on the tween
 * manager, and their completion callback, OnUnlocked, clears locked, calls the record and starts
 * the button's fade. The locked and selected flags are independent: selection particles are
 * started only when both allow it, whichever changes last. Update prepares textures and script
 * values, and Draw composes everything under buttonSpec.
 */
#include "game/magic/JournalMagicColor.h"

#include <cmath>

#include "core/foundation/Log.h"
#include "core/foundation/TypedFormat.h"
#include "core/particles/TLuaParticleSystem.h"
#include "core/render/TAnimatedSprite.h"
#include "core/render/TAnimatedTexture.h"
#include "core/render/TSprite.h"
#include "core/render/TTexture.h"
#include "core/script/lua/TLuaTable.h"
#include "game/magic/MagicTweens.h"
#include "lib/frame/Numbers.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TM_Transform.h"
#include "lib/visuals/ParticleNodes.h"
#include "lib/visuals/ParticleSystem.h"

namespace velmora {

using namespace VO50;
using zvlib::TruncateOrZero;

namespace {

std::shared_ptr<TTexture> TextureNamed(const str& name) {
    return name.IsEmpty() ? nullptr : TTexture::Get(name);
}

void Advance(const std::shared_ptr<zvlib::ParticleSystem>& particles, int elapsedMs) {
    if (particles && particles->GetSystem()) particles->GetSystem()->Update(elapsedMs);
}

// The live particles at the spec's place (their own alpha is their
// script's business).
void DrawAt(const std::shared_ptr<zvlib::ParticleSystem>& particles, const TDrawSpec& spec) {
    // Only the translation of the spec reaches the particles; its alpha, scale and turn do not,
    // which is why Update passes the parent's alpha to the selection script by itself.
    if (!particles || !particles->GetSystem()) return;
    const TVec3 at(spec.matrix.m[2][0], spec.matrix.m[2][1], 0.0f);
    particles->GetSystem()->Draw(&at);
}

}  // namespace

JournalMagicColor::JournalMagicColor(const TLuaTable& table, int colourIndex)
    : index(std::uint8_t(colourIndex)),
      lockSprite(TAnimatedSprite::Create(0)),
      buttonSprite(TSprite::Create(0)),
      lockedSprite(TSprite::Create(0)) {
    // One transform moves the whole button; the other three are bound to the sprites' own specs,
    // so the padlock can fall and the two button pictures can fade against each other without
    // touching the shared place.
    buttonTransform = std::make_unique<zvlib::TM_Transform2D>(&buttonSpec);
    lockTransform = std::make_unique<zvlib::TM_Transform2D>(&lockSprite->spec);
    buttonSpriteTransform = std::make_unique<zvlib::TM_Transform2D>(&buttonSprite->spec);
    lockedSpriteTransform = std::make_unique<zvlib::TM_Transform2D>(&lockedSprite->spec);

    alphaLocked = float(table.GetNumber("alphalocked", 0));
    hitTestDistance = float(table.GetNumber("hittestdistance", 0));
    lockCrossfadeTime = TruncateOrZero(table.GetNumber("lockcrossfadetime", 0));
    lockWiggleTime = TruncateOrZero(table.GetNumber("lockwiggletime", 0));
    const int wiggles = TruncateOrZero(table.GetNumber("lockwigglecount", 0));
    if (wiggles < 0 || wiggles > kMaxWiggles)
        WriteLog(
            str::Format("JournalMagicColor %d: lockwigglecount %d is outside 0..%d; %d wiggles are played.",
                        colourIndex, wiggles, kMaxWiggles, wiggles < 0 ? 0 : kMaxWiggles));
    // The count is clamped before it becomes unsigned, because a negative one would otherwise turn
    // into a huge number of steps: -3 gives 0 and 100 gives 64.
    lockWiggleCount = unsigned(wiggles < 0 ? 0 : wiggles > kMaxWiggles ? kMaxWiggles : wiggles);
    lockWiggleAmount = float(table.GetNumber("lockwiggleamount", 0));
    lockSwingTime = TruncateOrZero(table.GetNumber("lockswingtime", 0));
    lockSwingAmount = float(table.GetNumber("lockswingamount", 0));
    lockFallTime = TruncateOrZero(table.GetNumber("lockfalltime", 0));
    lockFallHorizontal = float(table.GetNumber("lockfallhorizontal", 0));
    lockFallVertical = float(table.GetNumber("lockfallvertical", 0));
    lockParticleOffset =
        TVec2(float(table.GetNumber("lockparticlex", 0)), float(table.GetNumber("lockparticley", 0)));
    buttonCrossfadeTime = TruncateOrZero(table.GetNumber("buttoncrossfadetime", 0));
    lockImageName = table.GetString("imagelock", str());
    // Two different shifts by one: the Lua list starts at 1, so entry 1 fills slot 0, and the
    // number put into the name is the colour index plus one, so button 0 uses number 1. Without
    // the table the names stay empty and no textures are loaded.
    if (std::unique_ptr<TLuaTable> names{table.GetTable("imagebutton")})
        for (int i = 0; i < 4; ++i)
            buttonImageNames[i] = TypedFormat(names->GetStringAt(i + 1, str()), colourIndex + 1);

    lockParticles =
        std::make_shared<zvlib::ParticleSystem>(table.GetString("lockparticles", str()), nullptr, false);
    lockParticles->AddVector("dLocus", 2);
    lockParticles->Build(true);

    selectedParticles =
        std::make_shared<zvlib::ParticleSystem>(table.GetString("selectedparticles", str()), nullptr, false);
    selectedParticles->AddVector("dAlpha", 1);
    selectedParticles->AddVector("dColor", 1);
    // The script gets a number here, not a colour: the button with index 2 passes 3.
    selectedParticles->SetVectorComponent("dColor", 0, float(colourIndex + 1));
    // The creator is registered before Build, so that it is in place when the script is built.
    selectedParticles->Creators()["GetValueFromIndex"] = &zvlib::ParticleGetValueFromIndex::Create;
    selectedParticles->Build(true);

    // These keys count from 0, unlike the image names: the button with index 3 reads x_3 and y_3.
    buttonTransform->SetX(float(table.GetNumber(str::Format("x_%d", colourIndex).CStr(), 0)));
    buttonTransform->SetY(float(table.GetNumber(str::Format("y_%d", colourIndex).CStr(), 0)));
    buttonTransform->SetAlpha(1.0f);
    // The overlay starts invisible. Although locked is true from the start, the look that goes
    // with it, a hidden button under a visible overlay, is set only by Lock.
    lockedSpriteTransform->SetAlpha(0.0f);
    lockSprite->SetFrame(0);
    lockTransform->SetX(float(table.GetNumber("lockx", 0)));
    lockTransform->SetY(float(table.GetNumber("locky", 0)));
}

// The transforms leave the tween manager before their sprites go.
JournalMagicColor::~JournalMagicColor() = default;

void JournalMagicColor::LoadTextures() {
    normalTexture = TextureNamed(buttonImageNames[0]);
    hoverTexture = TextureNamed(buttonImageNames[1]);
    selectedTexture = TextureNamed(buttonImageNames[2]);
    lockedSprite->SetTexture(TextureNamed(buttonImageNames[3]));
    // The normal picture is only a start; Update chooses the texture again each time from the
    // three held here.
    buttonSprite->SetTexture(normalTexture);
    lockSprite->SetTexture(lockImageName.IsEmpty() ? nullptr : TAnimatedTexture::Get(lockImageName, true));
}

void JournalMagicColor::ReleaseTextures() {
    normalTexture.reset();
    hoverTexture.reset();
    selectedTexture.reset();
    lockedSprite->SetTexture(nullptr);
    buttonSprite->SetTexture(nullptr);
    lockSprite->SetTexture(nullptr);
}

void JournalMagicColor::Update(int elapsedMs, const TDrawSpec& parent) {
    // Selection wins over hover. The choice is made before hover is cleared at the end, so the
    // owner has to set hover again ahead of each Update for it to last.
    buttonSprite->SetTexture(selected ? selectedTexture : hover ? hoverTexture : normalTexture);
    // The place is taken anew each time so that the particles follow the padlock through its fall:
    // a padlock at x 10 with an offset of 4 emits at 14, measured from the button's place.
    lockParticles->SetVectorComponent("dLocus", 0, lockTransform->GetX() + lockParticleOffset.x);
    lockParticles->SetVectorComponent("dLocus", 1, lockTransform->GetY() + lockParticleOffset.y);
    Advance(lockParticles, elapsedMs);
    selectedParticles->SetVectorComponent("dAlpha", 0, parent.alpha);
    Advance(selectedParticles, elapsedMs);
    hover = false;
}

void JournalMagicColor::Draw(const TDrawSpec& parent) {
    TDrawSpec s;
    buttonSpec.Compose(s, parent);
    // The overlay sits where the button sprite's own place puts the button.
    TDrawSpec overlay = s;
    overlay.matrix.m[2][0] += buttonSprite->spec.matrix.m[2][0];
    overlay.matrix.m[2][1] += buttonSprite->spec.matrix.m[2][1];
    lockedSprite->Draw(overlay, -1);
    buttonSprite->Draw(s, -1);
    DrawAt(lockParticles, s);
    // The flag stays true through the whole show, so the padlock is drawn until OnUnlocked clears
    // it.
    if (locked) {
        // One alpha cross-fades the padlock from its locked to its open look.
        const float a = lockTransform->GetAlpha();
        lockSprite->SetFrame(0);
        lockSprite->Draw(s, -1);
        // Both frames share one sprite and so one alpha: at 0.25 the locked frame is drawn at 0.25
        // and the open one at 0.75. The value must be put back afterwards, or the running fade and
        // the next Draw would work from the inverted one.
        lockTransform->SetAlpha(1.0f - a);
        lockSprite->SetFrame(1);
        lockSprite->Draw(s, -1);
        lockTransform->SetAlpha(a);
    }
    DrawAt(selectedParticles, s);
}

TVec2 JournalMagicColor::Centre(const TDrawSpec& parent) const {
    TDrawSpec placed, centre;
    buttonSpec.Compose(placed, parent);
    // The sprite's own place is composed within the button's, as in drawing. Only the translation
    // is used, so the result also holds while the sprite is faded out.
    buttonSprite->spec.Compose(centre, placed);
    return TVec2(centre.matrix.m[2][0], centre.matrix.m[2][1]);
}

bool JournalMagicColor::HitTest(const TPoint& point, const TDrawSpec& parent) const {
    const TVec2 c = Centre(parent);
    const float dx = float(point.x) - c.x, dy = float(point.y) - c.y;
    // With a distance of 40, a point 24 across and 32 down from the centre is exactly 40 away and
    // still hits. The locked flag plays no part, so a caller that cares must check it.
    return std::sqrt(dx * dx + dy * dy) <= hitTestDistance;
}

void JournalMagicColor::Lock() {
    // The selected flag is left alone, so a button that was selected when locked gets its
    // particles back at the end of the show.
    locked = true;
    buttonSpriteTransform->SetAlpha(0.0f);
    lockedSpriteTransform->SetAlpha(alphaLocked);
    selectedParticles->SetScriptNumber("gActive", 0);
}

void JournalMagicColor::Unlock(JournalCallback* record) {
    callback = record;
    lockParticles->SetScriptNumber("gActive", 1);
    zvlib::TransformManager* tweens = Tweens();
    if (!tweens) {
        // Without a tween manager the show is skipped, and the record is called before Unlock
        // returns.
        OnUnlocked();
        return;
    }
    auto* crossfade = new zvlib::TM_Step();
    crossfade->Add(new zvlib::TM_Alpha(zvlib::MsOrZero(lockCrossfadeTime), 0, 0.0f, zvlib::kCurrentValue, 3));
    // The steps below are appended under this id and so join the same sequence: three wiggles make
    // six steps, namely the cross-fade, the wiggles, the swing and the fall. The callback holds a
    // plain pointer to this object, which is why the transform has to leave the manager when the
    // button is destroyed.
    const int id = tweens->Add(lockTransform.get(), crossfade, nullptr,
                               MemberTweenCallback<JournalMagicColor, &JournalMagicColor::OnUnlocked>(this));
    // Each wiggle swings out and back (its three turns add up to none),
    // further each time.
    for (unsigned b = 1; b <= lockWiggleCount; ++b) {
        // With an amount of 0.01 the third wiggle has a = 0.03, and its turns are -0.03, -0.03 and
        // 0.06, which sum to 0. The padlock therefore enters the next step at the angle it had
        // before, whatever the count.
        const float a = float(b) * lockWiggleAmount;
        auto* wiggle = new zvlib::TM_Step();
        wiggle->Add(new zvlib::TM_Rotate(zvlib::MsOrZero(lockWiggleTime), false, -a, 0.0f, 0, 1));
        wiggle->Add(new zvlib::TM_Rotate(zvlib::MsOrZero(lockWiggleTime), false, -a, 0.0f, 0, 0));
        wiggle->Add(new zvlib::TM_Rotate(zvlib::MsOrZero(lockWiggleTime), false, 2.0f * a, 0.0f, 0, 2));
        tweens->AppendStep(id, wiggle);
    }
    auto* swing = new zvlib::TM_Step();
    swing->Add(new zvlib::TM_Rotate(zvlib::MsOrZero(lockSwingTime), true, lockSwingAmount,
                                    zvlib::kCurrentValue, 0, 3));
    tweens->AppendStep(id, swing);
    // It drifts sideways at a steady pace while its fall speeds up.
    auto* fall = new zvlib::TM_Step();
    // Each move carries one axis, so that the two can differ in their pace; amounts of 20 and 300
    // together shift the padlock by (20, 300).
    fall->Add(new zvlib::TM_Move(zvlib::MsOrZero(lockFallTime), false, TVec2(0, 0),
                                 TVec2(lockFallHorizontal, 0), 0, 0));
    fall->Add(new zvlib::TM_Move(zvlib::MsOrZero(lockFallTime), false, TVec2(0, 0),
                                 TVec2(0, lockFallVertical), 0, 1));
    tweens->AppendStep(id, fall);
}

void JournalMagicColor::OnUnlocked() {
    // The flag is cleared before the record is called, so a Select made from within that call
    // starts the particles directly.
    locked = false;
    lockParticles->SetScriptNumber("gActive", 0);
    JournalCallback* record = callback;
    // The member is emptied before the call, so a record that starts another Unlock does not have
    // its new callback erased on return.
    callback = nullptr;
    if (record) record->Call(0);
    if (zvlib::TransformManager* tweens = Tweens()) {
        auto* show = new zvlib::TM_Step();
        show->Add(
            new zvlib::TM_Alpha(zvlib::MsOrZero(buttonCrossfadeTime), 0, 1.0f, zvlib::kCurrentValue, 3));
        // The two fades have separate targets but the same duration, so the button appears as fast
        // as its overlay goes. They start after the record's call, which means the record runs
        // while the button is still hidden.
        tweens->Add(buttonSpriteTransform.get(), show);
        auto* hide = new zvlib::TM_Step();
        hide->Add(
            new zvlib::TM_Alpha(zvlib::MsOrZero(buttonCrossfadeTime), 0, 0.0f, zvlib::kCurrentValue, 3));
        tweens->Add(lockedSpriteTransform.get(), hide);
    } else {
        // Without a manager the end values of both fades are set directly.
        buttonSpriteTransform->SetAlpha(1.0f);
        lockedSpriteTransform->SetAlpha(0.0f);
    }
    // This serves a selection made while the button was locked, when Select only recorded the
    // flag.
    if (selected) selectedParticles->SetScriptNumber("gActive", 1);
}

void JournalMagicColor::Select() {
    selected = true;
    if (!locked) selectedParticles->SetScriptNumber("gActive", 1);
}

void JournalMagicColor::Deselect() {
    // Clearing the flag also cancels a selection made during the show, since OnUnlocked checks it
    // before starting the particles.
    selected = false;
    selectedParticles->SetScriptNumber("gActive", 0);
}

}  // namespace velmora
