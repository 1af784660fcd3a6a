/*
 * Runs a timed opening sequence as a small state machine. PostChildrenInit reads the style and
 * turns the logo's pixels into particles. After that, Update adds up elapsed time, preloads one
 * asset per call, and moves phase from kSoundLogo through kForming and kFormed to kFadingOut, with
 * elapsed restarting at 0 on the last two steps. Tweens change alpha through the TM_Transform2D
 * objects, while Paint writes particles straight into the canvas texture; Draw and PostDraw only
 * show the results. A click or key enters the same fade-out that Update reaches by time.
 */
#include "lib/widgets/SplashScreen.h"

#include <algorithm>
#include <cmath>

#include "core/foundation/Log.h"
#include "core/render/TRenderer.h"
#include "core/render/TSprite.h"
#include "core/render/TTexture.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/windows/TModalWindow.h"
#include "core/script/windows/TText.h"
#include "core/script/windows/TWindowManager.h"
#include "core/script/windows/TWindowStyle.h"
#include "lib/audio/LibraryAudio.h"
#include "lib/frame/DeltaTime.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TM_Transform.h"
#include "lib/frame/TransformManager.h"
#include "lib/widgets/Settings.h"

namespace zvlib {

using namespace VO50;

namespace {

constexpr const char* kSource = ".\\lib\\src\\splashscreen.cpp";
// Size of the particle canvas. Paint's literals 512, 384 and 768 are tied to it as half width,
// half height and full height, so a change here has to be carried through there.
constexpr int kScreenW = 1024, kScreenH = 768;
constexpr float kPi = 3.1415927f;
// The canvas fades by this much alpha per heartbeat.
constexpr uint32_t kFadeStep = 4;

// A negative ms counts as 0. With no TransformManager the target jumps straight to end, so the
// sequence still reaches its final look, just without the fade.
void TweenAlpha(TM_Transform2D* target, float start, float end, int ms) {
    TransformManager* tweens = TransformManager::Instance();
    if (!tweens) {
        target->SetAlpha(end);
        return;
    }
    auto* step = new TM_Step();
    step->Add(new TM_Alpha(uint32_t(std::max(ms, 0)), 0, end, start, 3));
    tweens->Add(target, step);
}

// id, volume pairs under parent; an odd trailing id gets volume 0.
void AddGroups(const TLuaTable& list, int parent) {
    // The table is pushed only to measure it and popped again at once, which leaves the Lua stack
    // as it was found.
    list.Push();
    lua_State* L = list.GetState();
    const int length = lua_istable(L, -1) ? int(lua_objlen(L, -1)) : 0;
    lua_pop(L, 1);
    LibraryAudio* audio = GetLibraryAudio();
    // Steps by two over the pairs: {3, 0.5, 7} adds group 3 at 0.5, then group 7 at 0, since index
    // 4 is missing.
    for (int i = 1; i <= length; i += 2) {
        const int id = list.GetIntAt(i, 0);
        const float volume = float(list.GetNumberAt(i + 1, 0.0));
        if (audio) audio->AddGroup(id, parent, volume);
    }
}

// The string values of a list, in table order.
void AppendStrings(const TLuaTable* list, std::vector<str>& out) {
    if (!list) return;
    TLuaObjectWrapper* key = nullptr;
    while (TLuaObjectWrapper* value = list->Next(&key)) {
        // Each value returned by Next is owned here and freed at the end of its pass. The key is
        // carried from pass to pass and freed after the loop, where null is harmless.
        std::unique_ptr<TLuaObjectWrapper> held(value);
        lua_State* L = value->GetState();
        value->Push();
        // Tests the exact type because lua_isstring would also accept numbers. The copy into str
        // is made before the pop, while Lua still holds the text.
        if (lua_type(L, -1) == LUA_TSTRING) out.push_back(str(lua_tostring(L, -1)));
        lua_pop(L, 1);
    }
    delete key;
}

}  // namespace

SplashScreen::SplashScreen() {
    logoSprite = TSprite::Create(0);
    pictureSprite = TSprite::Create(0);
    // The picture's transform works on the sprite's own spec. Cover and footer have no sprite
    // here, so theirs work on plain TDrawSpec members whose alpha is read back when drawing. The
    // particle transform is made later, in SetUpParticles.
    pictureTransform = std::make_unique<TM_Transform2D>(&pictureSprite->spec);
    coverTransform = std::make_unique<TM_Transform2D>(&coverState);
    footerTransform = std::make_unique<TM_Transform2D>(&footerState);
    particleSprite = TSprite::Create(0, TTexture::Create(kScreenW, kScreenH, true, 0));
    AddConstructionFlags(kWindowFocusOnClick);
    if (TWindowManager* manager = TWindowManager::Instance()) manager->SetFocus(this);
}

SplashScreen::~SplashScreen() {
    AudioRelease(soundLogo);
    particles.clear();
    particleTransform.reset();
    logoSprite.reset();
    pictureSprite.reset();
    particleSprite.reset();
    graphicsNames.clear();
    audioNames.clear();
    pictureTransform.reset();
    coverTransform.reset();
    footerTransform.reset();
}

TWindow* SplashScreen::Create() {
    return new SplashScreen();
}

// The pointer is borrowed from the sprite, which keeps the texture; callers must not delete it and
// must handle null.
TTexture* SplashScreen::GetCanvas() const {
    return particleSprite ? particleSprite->GetTexture().get() : nullptr;
}
float SplashScreen::GetPictureAlpha() const {
    return pictureTransform->GetAlpha();
}
float SplashScreen::GetCoverAlpha() const {
    return coverTransform->GetAlpha();
}
float SplashScreen::GetFooterAlpha() const {
    return footerTransform->GetAlpha();
}

void SplashScreen::PostChildrenInit(TWindowStyle* style) {
    // Without a style only the base class is set up, so no particles, sounds or times are read.
    if (!style) {
        GameWindow::PostChildrenInit(style);
        return;
    }
    std::unique_ptr<TLuaTable> groups(style->GetTable("soundgroups"));
    if (!groups) {
        ReportError("soundgroups", kSource, 90, true);
        return;
    }
    std::unique_ptr<TLuaTable> music(groups->GetTable("music"));
    if (!music) {
        ReportError("musicgroups", kSource, 95, true);
        return;
    }
    AddGroups(*music, 1);
    std::unique_ptr<TLuaTable> sfx(groups->GetTable("sfx"));
    if (!sfx) {
        ReportError("sfxgroups", kSource, 107, true);
        return;
    }
    AddGroups(*sfx, 0);

    intro = style->GetInt("trevikintro", 0);
    duration = style->GetInt("trevikduration", 0);
    outro = style->GetInt("trevikoutro", 0);

    const str screen1 = style->GetString("screen1", str());
    const str screen2 = style->GetString("screen2", str());
    if (screen1.IsNotEmpty()) logoSprite->SetTexture(TTexture::Get(screen1));
    const std::shared_ptr<TTexture> picture = screen2.IsNotEmpty() ? TTexture::Get(screen2) : nullptr;
    pictureSprite->SetTexture(picture);

    // A missing picture counts as 0 by 0, and the sequence still runs through its phases.
    pictureTransform->width = picture ? picture->GetWidth() : 0;
    pictureTransform->height = picture ? picture->GetHeight() : 0;
    pictureSprite->spec.flags |= kDrawOrigin;
    pictureTransform->SetAnchor(5);
    pictureTransform->SetX(kScreenW / 2.0f);
    pictureTransform->SetY(kScreenH / 2.0f);
    // Picture and cover both start invisible. If the forming phase is skipped, the picture's tween
    // never starts, so it stays hidden during the fade-out.
    pictureTransform->SetAlpha(0.0f);
    coverTransform->SetAlpha(0.0f);

    soundLogo = AudioLoad(style->GetString("soundlogo", str()));

    // The footer first: the particle setup starts its fade-in.
    footerText = WindowCast<TText>(FindChild("copyright", -1));
    if (footerText) footerText->SetAlpha(0.0f);
    SetUpParticles();

    std::unique_ptr<TLuaTable> assets(style->GetTable("assets"));
    if (assets) {
        std::unique_ptr<TLuaTable> graphics(assets->GetTable("graphics"));
        std::unique_ptr<TLuaTable> audio(assets->GetTable("audio"));
        AppendStrings(graphics.get(), graphicsNames);
        AppendStrings(audio.get(), audioNames);
    } else {
        // With nothing to load, the fade-out need not wait for the preload.
        preloadPending = false;
    }
    if (TModalWindow* modal = GetParentModal()) modal->SetFocusChild(this);
    GameWindow::PostChildrenInit(style);
}

// A linear congruential generator that relies on unsigned wrap-around. It returns bits 16 to 30 of
// the state, so 0..32767: from state 1 the next state is 1103527590 and the result 16838.
int SplashScreen::NextRandom() {
    randomState = randomState * 1103515245u + 12345u;
    return int((randomState >> 16) & 0x7FFFu);
}

void SplashScreen::SetUpParticles() {
    phase = kSoundLogo;
    elapsed = 0;
    const std::shared_ptr<TTexture> logo = logoSprite->GetTexture();
    uint32_t* pixels = nullptr;
    int pitch = 0;
    // If the logo is missing or can't be locked, the error is reported and the particle list stays
    // empty, but the phases keep their timing.
    if (!logo || !logo->Lock(&pixels, &pitch, 1)) {
        ReportError("Failed to lock texture", kSource, 322, false);
    } else {
        const int w = int(logo->GetWidth()), h = int(logo->GetHeight());
        const float halfW = w * 0.5f, halfH = h * 0.5f;
        const DeltaTime* clock = DeltaTime::Instance();
        // Seeding from the clock varies the scatter between runs; without a clock the seed is 0
        // and the scatter repeats.
        randomState = clock ? clock->lastTime : 0u;
        size_t count = 0;
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                if (pixels[size_t(r) * size_t(pitch) + size_t(c)] & gAlphaMask) ++count;
        // The first pass only counted pixels with any alpha, so the list is allocated once. The
        // pitch is in pixels, not bytes, as it indexes a uint32_t array.
        particles.reserve(count);
        // At least 1, because it is the divisor of the remainder below and h / 5 is 0 for logos
        // under five rows.
        const int spread = std::max(h / 5, 1);
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                const uint32_t pixel = pixels[size_t(r) * size_t(pitch) + size_t(c)];
                if (!(pixel & gAlphaMask)) continue;
                Particle p;
                p.color = pixel;
                p.x = float(c) - halfW;
                p.y = float(r) - halfH;
                const int first = NextRandom(), second = NextRandom();
                const int jittered = std::clamp(r + h / 10 - first % spread, 0, h - 1);
                // Despite its name this is a head start: Paint adds it to the progress, so lower
                // rows tend to land first. For h = 100, r = 50, first % 20 = 15 and second =
                // 16384, jittered is 45 and delay is (0.5 / 3 + 0.25) * 0.45 = 0.1875. It stays
                // below 0.584.
                p.delay = (float(second) / 32768.0f / 3.0f + 0.25f) * float(jittered) / float(h);
                // The full angle of the flight, a little over three turns: a delay of 0.1875 gives
                // 6.1875 pi.
                p.spin = (p.delay + 6.0f) * kPi;
                particles.push_back(p);
            }
        logo->Unlock();
    }
    if (TTexture* canvas = GetCanvas()) canvas->Clear();

    particleTransform = std::make_unique<TM_Transform2D>(&particleSprite->spec);
    particleTransform->width = kScreenW;
    particleTransform->height = kScreenH;
    particleSprite->spec.flags |= kDrawOrigin;
    particleTransform->SetAnchor(5);
    particleTransform->SetX(kScreenW / 2.0f);
    particleTransform->SetY(kScreenH / 2.0f);
    particleTransform->SetAlpha(0.2f);
    // One tween spans both the forming and the formed phase, so the particles go on brightening
    // after they have landed.
    TweenAlpha(particleTransform.get(), kCurrentValue, 1.0f, intro + duration);
    if (footerText) TweenAlpha(footerTransform.get(), 0.0f, 1.0f, 250);
}

// Handles one item per call, graphics before audio, each list from its back. The flag drops only
// on a call that finds both lists empty, so three items take four calls.
void SplashScreen::PreloadOne() {
    if (!graphicsNames.empty()) {
        const str name = graphicsNames.back();
        graphicsNames.pop_back();
        if (Settings* settings = Settings::Instance()) settings->Preload(false, name);
    } else if (!audioNames.empty()) {
        const str name = audioNames.back();
        audioNames.pop_back();
        // The settings keep the handle for the run.
        if (Settings* settings = Settings::Instance()) settings->Preload(true, name);
    } else {
        preloadPending = false;
    }
}

bool SplashScreen::Update() {
    // Time, sound and preloading all stand still until the window is open, so an opening
    // transition doesn't eat into the intro.
    if (state != kOpen) return true;
    if (preloadPending) PreloadOne();
    const DeltaTime* clock = DeltaTime::Instance();
    elapsed += clock ? clock->delta : 0;
    switch (phase) {
        case kSoundLogo:
            // Played on the first open heartbeat, then the forming step runs in the same call.
            AudioPlay(soundLogo);
            phase = kForming;
            [[fallthrough]];
        case kForming:
            if (elapsed > intro)
                StartFormed();
            else
                Paint(true, 440);
            break;
        case kFormed:
            if (elapsed > duration)
                StartFadeOut();
            else
                Paint(false, 491);
            break;
        case kFadingOut:
            // Waits for both the fade and the last asset. popped keeps later heartbeats from
            // popping the modal again; it is set only when a manager and a modal exist, so
            // otherwise the attempt is repeated.
            if (elapsed >= outro && !preloadPending && !popped) {
                TWindowManager* manager = TWindowManager::Instance();
                TModalWindow* modal = GetParentModal();
                if (manager && modal) {
                    popped = true;
                    manager->DoPopModal(modal->GetModalName());
                }
            }
            break;
        default:
            break;
    }
    return GameWindow::Update();
}

void SplashScreen::StartFormed() {
    phase = kFormed;
    elapsed = 0;
    TweenAlpha(pictureTransform.get(), kCurrentValue, 1.0f, duration);
}

// Callers check the phase first, so a second click or key can't restart the fade. It may cut the
// forming phase short, and the canvas then keeps its last painted state because Paint is no longer
// called.
void SplashScreen::StartFadeOut() {
    phase = kFadingOut;
    elapsed = 0;
    TweenAlpha(coverTransform.get(), kCurrentValue, 1.0f, outro);
    if (soundLogo)
        if (LibraryAudio* audio = GetLibraryAudio()) audio->FadeOut(soundLogo, outro);
}

void SplashScreen::Paint(bool forming, int line) {
    TTexture* canvas = GetCanvas();
    uint32_t* pixels = nullptr;
    int pitch = 0;
    if (!canvas || !canvas->Lock(&pixels, &pitch, 0)) {
        ReportError("Failed to lock texture", kSource, line, false);
        return;
    }
    const int w = std::min(int(canvas->GetWidth()), kScreenW),
              h = std::min(int(canvas->GetHeight()), kScreenH);
    // The old positions fade into trails.
    const uint32_t step = kFadeStep << gAlphaShift;
    // Subtracts only where the alpha is at least one step, or the borrow would spill into other
    // bits of the pixel. An alpha of 10 goes to 6, then 2, and stays there.
    for (int r = 0; r < h; ++r) {
        uint32_t* row = pixels + size_t(r) * size_t(pitch);
        for (int c = 0; c < w; ++c)
            if ((row[c] & gAlphaMask) >= step) row[c] -= step;
    }
    // An intro of 0 counts as finished, which avoids dividing by zero.
    const float progress = intro > 0 ? float(elapsed) / float(intro) : 1.0f;
    // Walks backwards so that where several particles hit the same pixel, the one earliest in the
    // logo's row order is written last and shows.
    for (auto p = particles.rbegin(); p != particles.rend(); ++p) {
        int row = 0, column = 0;
        if (forming) {
            // c runs from the head start up to 1, which means home. With delay 0.5 a particle
            // lands at half the intro and then rests.
            const float c = std::min(progress + p->delay, 1.0f);
            const float angle = c * p->spin;
            const float radius = 512.0f * (1.0f - c);
            // The radius shrinks from 512 to 0, so depth stays between 256 and 1280 and the
            // divisions below can't hit zero.
            const float depth = 768.0f + radius * std::sin(angle);
            // A spiral seen in perspective. At c = 0 the particle is at row 0, column 1024, just
            // off the canvas; at c = 1 the radius is 0 and the depth 768, which gives y + 384 and
            // x + 512, the same place the formed branch uses, so there is no jump between phases.
            row = int(((p->y + 384.0f) * c - 384.0f) * 768.0f / depth + 384.0f);
            column = int(radius * std::cos(angle) * 768.0f / depth + p->x * c + 512.0f);
        } else {
            row = int(p->y + 384.0f);
            column = int(p->x + 512.0f);
        }
        // Needed because a small depth magnifies up to three times and can throw a particle
        // outside the canvas.
        if (row >= 0 && row < h && column >= 0 && column < w)
            pixels[size_t(row) * size_t(pitch) + size_t(column)] = p->color;
    }
    canvas->Unlock();
}

void SplashScreen::Draw() {
    GameWindow::Draw();
    TRenderer* renderer = TRenderer::Peek();
    if (!renderer) return;
    // The guard receives true only when this call itself began 2D drawing, not when the caller
    // already had.
    Begin2dGuard guard(!renderer->IsIn2d() && renderer->Begin2d());
    DrawQuad(255);
    if (phase == kForming) {
        // The footer's tween runs on footerState, so its alpha has to be copied to the text by
        // hand; this happens only while forming.
        if (footerText) footerText->SetAlpha(footerTransform->GetAlpha());
        particleSprite->Draw(TDrawSpec(), -1);
    } else if (phase == kFormed || phase == kFadingOut) {
        pictureSprite->Draw(TDrawSpec(), -1);
        particleSprite->Draw(TDrawSpec(), -1);
    }
}

void SplashScreen::PostDraw() {
    const float alpha = coverTransform->GetAlpha();
    TRenderer* renderer = TRenderer::Peek();
    if (renderer && phase == kFadingOut && alpha > 0.0f) {
        Begin2dGuard guard(!renderer->IsIn2d() && renderer->Begin2d());
        // Scales 0..1 to 0..255 by truncation, so 0.5 gives 127.
        DrawQuad(std::clamp(int(alpha * 255.0f), 0, 255));
    }
    GameWindow::PostDraw();
}

bool SplashScreen::OnMouseDown(const TPoint&) {
    // Input before the first open heartbeat starts no fade, since the phase is still kSoundLogo,
    // but it is reported as handled all the same.
    if (phase == kForming || phase == kFormed) StartFadeOut();
    return true;
}

bool SplashScreen::OnKeyDown(unsigned char, int) {
    if (phase == kForming || phase == kFormed) StartFadeOut();
    return true;
}

}  // namespace zvlib
