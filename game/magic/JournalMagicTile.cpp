/*
 * Shows and animates one tile whose rules live in a separate model. Three transforms split the
 * look: the tile's place, scale and whole-turn spin, the quarter turns of the pipe, and the alpha
 * of an arriving colour. Rotate and Appear change the model and start tweens, whose callbacks
 * (OnRotated, OnAppearScaled, OnAppearDone) finish the change and call the waiting records.
 * Without a tween manager the same callbacks run at once, inside the call. Splines keeps one drawn
 * stretch for each stretch of the model and is brought up to date whenever it is asked for.
 */
#include "game/magic/JournalMagicTile.h"

#include "core/foundation/TRect.h"
#include "core/render/TAnimatedSprite.h"
#include "core/render/TAnimatedTexture.h"
#include "core/script/lua/TLuaTable.h"
#include "game/magic/MagicRandom.h"
#include "game/magic/MagicSides.h"
#include "game/magic/MagicTweens.h"
#include "lib/frame/KeptPress.h"
#include "lib/frame/Numbers.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TM_Transform.h"

namespace velmora {

using namespace VO50;
using zvlib::TruncateOrZero;

namespace {

// Angles count in whole turns, so a model rotation of 3 is shown as -0.75.
constexpr float kQuarterTurn = -0.25f;

}  // namespace

JournalMagicTile::JournalMagicTile(const TLuaTable& table)
    : model(std::make_shared<MagicTile>(TruncateOrZero(table.GetNumber("tiletype", 0)),
                                        TruncateOrZero(table.GetNumber("connections", 0)),
                                        float(table.GetNumber("splinelength", 0)))),
      sprite(TAnimatedSprite::Create(0)) {
    symbolAlpha = float(table.GetNumber("symbolalpha", 0));
    timeToRotate = TruncateOrZero(table.GetNumber("timetorotate", 0));
    timeAppearScaleUp = TruncateOrZero(table.GetNumber("timeappearscaleup", 0));
    timeAppearScaleDown = TruncateOrZero(table.GetNumber("timeappearscaledown", 0));
    timeAppearRotate = TruncateOrZero(table.GetNumber("timeappearrotate", 0));
    scaleAppearMax = float(table.GetNumber("scaleappearmax", 0));
    imageName = table.GetString("image", str());
    MakeTransforms();
}

// imageName stays empty here, so CreateSprite falls back to prototypeTexture, which has to be set
// before that call. The prototype needs its own CreateSprite first, or the tiles made from it get
// no texture.
JournalMagicTile::JournalMagicTile(const JournalMagicTile& prototype, MagicTilePtr tile)
    : model(tile ? std::move(tile) : MagicTile::CopyOf(*prototype.model)),
      sprite(TAnimatedSprite::Create(0)) {
    symbolAlpha = prototype.symbolAlpha;
    timeToRotate = prototype.timeToRotate;
    timeAppearScaleUp = prototype.timeAppearScaleUp;
    timeAppearScaleDown = prototype.timeAppearScaleDown;
    timeAppearRotate = prototype.timeAppearRotate;
    scaleAppearMax = prototype.scaleAppearMax;
    mRandom = prototype.mRandom;
    prototypeTexture = prototype.sprite->GetAnimatedTexture();
    MakeTransforms();
    CreateSprite();
    FollowLayout();
    turnTransform->SetRotationZ(float(model->rotation) * kQuarterTurn);
}

// The transforms leave the tween manager as they go, so no tween callback
// reaches a tile that has gone.
JournalMagicTile::~JournalMagicTile() = default;

// Each transform points at a spec inside this object. The overlay starts at alpha 0 because no
// colour is arriving yet.
void JournalMagicTile::MakeTransforms() {
    tileTransform = std::make_unique<zvlib::TM_Transform2D>(&tileSpec);
    turnTransform = std::make_unique<zvlib::TM_Transform2D>(&turnSpec);
    overlayTransform = std::make_unique<zvlib::TM_Transform2D>(&overlaySpec);
    overlayTransform->SetAlpha(0.0f);
}

// One library generator is shared by the tiles that were given none. A generator set with
// SetRandom is also passed on to tiles copied from this one, so it must outlive them all.
MagicRandom& JournalMagicTile::Random() {
    static LibraryMagicRandom library;
    return mRandom ? *mRandom : library;
}

void JournalMagicTile::CreateSprite() {
    if (imageName.IsEmpty())
        sprite->SetTexture(prototypeTexture);
    else
        sprite->SetTexture(TAnimatedTexture::Get(imageName, true));
}

void JournalMagicTile::ReleaseTextures() {
    sprite->SetTexture(nullptr);
    prototypeTexture.reset();
}

// The two paths treat the record differently: an instant turn given null leaves a pending record
// in place, and OnRotated then calls it, while an animated turn replaces the record even with
// null. An instant turn calls the record before Rotate returns, and before the stretches have
// turned; an animated one turns the stretches first and counts the turn in the model only when the
// tween ends.
void JournalMagicTile::Rotate(JournalCallback* callback, bool instant) {
    zvlib::TransformManager* tweens = Tweens();
    if (instant || !tweens) {
        if (callback) rotateCallback = callback;
        turnTransform->SetRotationZ(turnTransform->GetRotationZ() + kQuarterTurn);
        OnRotated(0);
        TurnSplines();
        return;
    }
    rotating = true;
    rotateCallback = callback;
    auto* step = new zvlib::TM_Step();
    step->Add(
        new zvlib::TM_Rotate(uint32_t(timeToRotate > 0 ? timeToRotate : 0), false, kQuarterTurn, 0.0f, 0, 3));
    // A turn is a press's answer: the next frame shows it under way, or
    // ended, however long that frame took.
    zvlib::FromTheFrameShown(step);
    // Each turn has its own end: turns that overlap still count one each.
    tweens->Add(turnTransform.get(), step, nullptr,
                new zvlib::TM_CallBack{this, [](void* owner, zvlib::TM_Transform*, int) {
                                           static_cast<JournalMagicTile*>(owner)->OnRotated(0);
                                       }});
    TurnSplines();
}

void JournalMagicTile::OnRotated(int value) {
    rotating = false;
    // The shown angle is set afresh when the model reports a wrap, so it does not grow without
    // end: a fourth turn takes it from -0.75 to -1, rotation goes back to 0 and the angle becomes
    // 0.
    if (model->OnRotated()) turnTransform->SetRotationZ(float(model->rotation) * kQuarterTurn);
    JournalCallback* callback = rotateCallback;
    // Forgotten before the call, so that the record may start another turn with a record of its
    // own without losing it here.
    rotateCallback = nullptr;
    if (callback) callback->Call(value);
}

void JournalMagicTile::TurnSplines() {
    model->TurnSplines();
}

void JournalMagicTile::CreateSplines() {
    // The stretches start from the model's place, so it is taken from the transform before they
    // are made.
    model->place = TVec2(tileTransform->GetX(), tileTransform->GetY());
    model->CreateSplines();
    Splines();
}

// With delayMs 100, scale up 200, scale down 100 and rotate 300, the tile grows from 100 to 300 ms
// and shrinks until 400. The scrambled quarter turns, the whole-turn spin and the colour's fade
// then run together until 700. Negative times count as 0. The model is scrambled at once, at the
// start of the call, so its open sides are ahead of the picture until the turn tween ends.
void JournalMagicTile::Appear(int delayMs, std::uint8_t colour, JournalCallback* done,
                              JournalCallback* scaled) {
    const uint32_t delay = uint32_t(delayMs > 0 ? delayMs : 0);
    const uint32_t up = uint32_t(timeAppearScaleUp > 0 ? timeAppearScaleUp : 0);
    const uint32_t down = uint32_t(timeAppearScaleDown > 0 ? timeAppearScaleDown : 0);
    const uint32_t spin = uint32_t(timeAppearRotate > 0 ? timeAppearRotate : 0);
    zvlib::TransformManager* tweens = Tweens();
    mAwaitsAppearance = false;

    // The orientation scrambles while the tile shows its last grow.
    const int turns = model->ScrambleForAppear(Random());
    if (turns > 0) {
        if (tweens) {
            auto* step = new zvlib::TM_Step();
            step->Add(
                new zvlib::TM_Rotate(spin, false, float(turns) * kQuarterTurn, 0.0f, delay + up + down, 3));
            tweens->Add(turnTransform.get(), step);
        } else {
            turnTransform->SetRotationZ(turnTransform->GetRotationZ() + float(turns) * kQuarterTurn);
        }
    }
    // Stored before the scale step: with no tween manager OnAppearScaled runs straight through
    // OnAppearDone, which needs the colour and the records already in place.
    model->pendingColour = colour;
    doneCallback = done;
    scaledCallback = scaled;
    if (!tweens) {
        OnAppearScaled();
        return;
    }
    auto* grow = new zvlib::TM_Step();
    // Both scalings sit in one step and are set one after the other by their delays: the shrink
    // waits for delay + up. The step's callback therefore comes when the shrink has ended.
    grow->Add(new zvlib::TM_Scale(up, scaleAppearMax, zvlib::kCurrentValue, delay, 3));
    grow->Add(new zvlib::TM_Scale(down, 1.0f, scaleAppearMax, delay + up, 3));
    tweens->Add(tileTransform.get(), grow, nullptr,
                MemberTweenCallback<JournalMagicTile, &JournalMagicTile::OnAppearScaled>(this));
    if (colour != kNoColour) {
        auto* fade = new zvlib::TM_Step();
        fade->Add(new zvlib::TM_Alpha(spin, delay + up + down, 1.0f, 0.0f, 3));
        tweens->Add(overlayTransform.get(), fade);
    }
}

void JournalMagicTile::AwaitAppearance() {
    // Tiny rather than 0. Appear grows from the current scale, so the tile swells up from this
    // size.
    tileTransform->SetUniformScale(0.01f);
    mAwaitsAppearance = true;
}

// The order of the two records depends on the path. A spinning tile calls scaled now and done when
// the spin ends; a box, or a tile with no tween manager, calls done first and scaled straight
// after.
void JournalMagicTile::OnAppearScaled() {
    zvlib::TransformManager* tweens = Tweens();
    if (model->tileType != MagicTile::kBox && tweens) {
        // Whole turns: the look stays, the tile just spins into place.
        const int turns = MagicTile::AppearSpin(Random());
        auto* step = new zvlib::TM_Step();
        // The spin goes on tileTransform, so base, pipe and symbol turn together, while the
        // quarter turns on turnTransform leave the symbol upright.
        step->Add(new zvlib::TM_Rotate(uint32_t(timeAppearRotate > 0 ? timeAppearRotate : 0), false,
                                       float(turns), 0.0f, 0, 3));
        tweens->Add(tileTransform.get(), step, nullptr,
                    MemberTweenCallback<JournalMagicTile, &JournalMagicTile::OnAppearDone>(this));
    } else {
        OnAppearDone();
    }
    JournalCallback* scaled = scaledCallback;
    scaledCallback = nullptr;
    if (scaled) scaled->Call(0);
}

void JournalMagicTile::OnAppearDone() {
    // No colour pending means the tile keeps the one it has.
    if (model->pendingColour != kNoColour) model->colour = model->pendingColour;
    // The fade is taken off before the alpha is cleared, so a last step of it cannot bring the
    // overlay back once the tile has its colour.
    if (zvlib::TransformManager* tweens = Tweens()) tweens->RemoveTarget(overlayTransform.get());
    overlayTransform->SetAlpha(0.0f);
    JournalCallback* done = doneCallback;
    doneCallback = nullptr;
    if (done) done->Call(0);
}

void JournalMagicTile::StartFlow(int entrySides) {
    model->StartFlow(entrySides);
}

void JournalMagicTile::SetSplineDirections(int exitSides) {
    model->SetSplineDirections(exitSides);
}

void JournalMagicTile::StopFlow() {
    model->StopFlow();
    // The stretches' fades are not stopped here; with the record gone, a fade that ends later
    // calls nobody.
    for (const JournalSplinePtr& s : Splines()) s->callback = nullptr;
}

bool JournalMagicTile::HasActiveSpline() const {
    return model->HasActiveSpline();
}

void JournalMagicTile::DrawFrame(int frame, const TDrawSpec& spec) {
    sprite->SetFrame(frame);
    sprite->Draw(spec, -1);
}

void JournalMagicTile::Draw(int variant, const TDrawSpec& parent) {
    // A colour outside the sheet's variants draws as no colour.
    if (variant < 0 || variant > kNoColour) variant = kNoColour;
    TDrawSpec placed, turned;
    tileSpec.Compose(placed, parent);
    turnSpec.Compose(turned, placed);
    if (model->tileType != MagicTile::kBox) DrawFrame(kBaseFrame + variant, turned);
    // The tile's colour decides only whether a symbol is drawn; which one follows from variant.
    // For type 2 in variant 3 the frames are 27 for the base, 39 for the symbol and 15 for the
    // pipe.
    if (model->colour != kNoColour) {
        TDrawSpec faint, symbol;
        faint.alpha = symbolAlpha;
        faint.Compose(symbol, placed);
        DrawFrame(kSymbolFrame + variant, symbol);
    }
    DrawFrame(model->tileType * 6 + variant, turned);
}

// Base frame 24 is measured for every type, boxes included, and without the quarter turn, so the
// area stays the same however the pipe lies. The sprite is left on that frame, which does no harm
// as DrawFrame sets its own each time.
bool JournalMagicTile::HitTest(const TPoint& point, const TDrawSpec& parent) {
    sprite->SetFrame(kBaseFrame);
    TDrawSpec placed;
    tileSpec.Compose(placed, parent);
    TRect r;
    sprite->GetBoundingRect(r, placed, -1);
    return point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom;
}

void JournalMagicTile::Pause() {
    zvlib::TransformManager* tweens = Tweens();
    if (!tweens) return;
    for (zvlib::TM_Transform2D* t : {tileTransform.get(), turnTransform.get(), overlayTransform.get()})
        tweens->Pause(t);
    for (const JournalSplinePtr& s : Splines()) tweens->Pause(s->GetTransform());
}

void JournalMagicTile::Resume() {
    zvlib::TransformManager* tweens = Tweens();
    if (!tweens) return;
    for (zvlib::TM_Transform2D* t : {tileTransform.get(), turnTransform.get(), overlayTransform.get()})
        tweens->Resume(t);
    for (const JournalSplinePtr& s : Splines()) tweens->Resume(s->GetTransform());
}

// Reads bytes 2 to 4, so the cell needs at least five. The turns add to those the tile already
// has: 2 turns on a rotation of 3 wrap to 0 and end at 1.
void JournalMagicTile::LoadCellState(const std::uint8_t* cell) {
    model->flag = cell[2] != 0;
    model->colour = cell[3];
    for (int i = 0; i < cell[4]; ++i) Rotate(nullptr, true);
}

// Stretches already made are not moved; CreateSplines makes them again from the new place.
void JournalMagicTile::SetPlace(TVec2 place) {
    tileTransform->SetX(place.x);
    tileTransform->SetY(place.y);
    model->place = place;
}

void JournalMagicTile::FollowLayout() {
    tileTransform->SetX(model->place.x);
    tileTransform->SetY(model->place.y);
    Splines();
}

// Stretches are matched by pointer, not by content. A rebuild keeps the drawn stretch of each one
// still in the model, with its running fade and record, and lets go of the others. The returned
// reference is to the live list, so code looping over it must not change the model's stretches and
// call this again.
const std::vector<JournalSplinePtr>& JournalMagicTile::Splines() {
    bool same = mSplines.size() == model->splines.size();
    for (size_t i = 0; same && i < mSplines.size(); ++i) same = mSplines[i]->model == model->splines[i];
    if (same) return mSplines;
    std::vector<JournalSplinePtr> views;
    views.reserve(model->splines.size());
    for (const MagicSplinePtr& stretch : model->splines) {
        JournalSplinePtr view;
        for (const JournalSplinePtr& old : mSplines)
            if (old->model == stretch) view = old;
        views.push_back(view ? view : std::make_shared<JournalMagicTileSpline>(stretch));
    }
    mSplines = std::move(views);
    return mSplines;
}

JournalSplinePtr JournalMagicTile::SplineFor(const MagicSplinePtr& stretch) {
    for (const JournalSplinePtr& s : Splines())
        if (s->model == stretch) return s;
    return nullptr;
}

float JournalMagicTile::GetTurn() const {
    return turnTransform->GetRotationZ();
}

float JournalMagicTile::GetScale() const {
    return tileTransform->GetScaleX();
}

// Draw does not use this alpha. It goes from 0 to 1 while a new colour comes in and is back at 0
// once OnAppearDone has run.
float JournalMagicTile::GetOverlayAlpha() const {
    return overlayTransform->GetAlpha();
}

}  // namespace velmora
