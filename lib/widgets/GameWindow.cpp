/*
 * Runs the opening and closing of a game screen, either with a scrim behind it or with a black
 * cover over the whole screen, and handles its music, buttons and sliders along the way. Init
 * picks one of the two paths; both tween the alpha of one shared transform, and a callback moves
 * state on when a tween ends. A fade-out with a command ends by setting exitPending, and a later
 * Update runs the command. The listener keeps covered up to date, and a covered window holds back
 * both its tween and its exit.
 */
#include "lib/widgets/GameWindow.h"

#include "core/render/TDrawSpec.h"
#include "core/render/TRenderer.h"
#include "core/render/TSprite.h"
#include "core/render/TTexture.h"
#include "core/script/lua/LuaBinding.h"
#include "core/script/lua/TMessage.h"
#include "core/script/windows/TModalWindow.h"
#include "core/script/windows/TWindowManager.h"
#include "core/script/windows/TWindowStyle.h"
#include "lib/audio/LibraryAudio.h"
#include "lib/frame/DeltaTime.h"
#include "lib/frame/LuaGlobals.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TM_Transform.h"
#include "lib/frame/TransformManager.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/Slider.h"

namespace zvlib {

using namespace VO50;

namespace {

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
// Far more windows than a screen ever nests; the scrim search stops there.
constexpr int kMaxScrimSearch = 64;

// Wraps a member function as the plain callback that tweens take. The cast from void* is
// unchecked, so the owner must be passed as a GameWindow pointer.
template <void (GameWindow::*Slot)()>
void Call(void* owner, TM_Transform*, int) {
    (static_cast<GameWindow*>(owner)->*Slot)();
}

TWindow* GrandParent(TWindow* window) {
    return window && window->GetParent() ? window->GetParent()->GetParent() : nullptr;
}

// Truncates, then clamps to 0..255: 0.85 gives 216 (from 216.75), 1.2 gives 306 and so 255, and
// -0.1 gives 0.
int AlphaByte(float alpha) {
    const int byte = int(alpha * 255.0f);
    return byte < 0 ? 0 : (byte > 255 ? 255 : byte);
}

}  // namespace

GameWindow::GameWindow() : listener(new MessageListener(this)) {
    scrimSprite = TSprite::Create(0);
    // The transform works directly on the sprite's own spec, so a tweened alpha or position
    // reaches a textured scrim without copying.
    transform = std::make_unique<TM_Transform2D>(&scrimSprite->spec);
    const float corners[4][2] = {
        {0, 0}, {kScreenWidth, 0}, {kScreenWidth, kScreenHeight}, {0, kScreenHeight}};
    for (int i = 0; i < 4; ++i) {
        quad[i].x = corners[i][0];
        quad[i].y = corners[i][1];
        quad[i].z = 0.0f;
        // Black with zero alpha; DrawQuad puts in the alpha for each draw.
        quad[i].color = 0x00000000u;
    }
    if (TWindowManager* manager = TWindowManager::Instance()) {
        manager->AddMessageListener(listener);
        listenerListed = true;
        // Posted once this window's own listener is listed. The listeners of game windows and
        // dialogs take it as the cue to check whether another modal now lies over them.
        manager->PostMessage(new TMessage(kUserMessageBase, str(), nullptr));
    }
}

GameWindow::~GameWindow() {
    if (musicHandle)
        if (LibraryAudio* audio = GetLibraryAudio()) audio->Release(musicHandle, false);
    musicHandle = 0;
    // Still listed: removed here; listed but gone: the manager's shutdown deleted it.
    TWindowManager* manager = TWindowManager::Instance();
    if (!listenerListed || (manager && manager->RemoveMessageListener(listener))) delete listener;
    listener = nullptr;
    ClearBindingOf(WindowScriptState(), "FadeOut", this);
    // Goes before the sprite, because it points into the sprite's spec.
    transform.reset();
    scrimSprite.reset();
}

TWindow* GameWindow::Create() {
    return new GameWindow();
}

float GameWindow::GetAlpha() const {
    return transform->GetAlpha();
}

// Without a tween manager, done runs before this method returns. Callers therefore set state
// first; setting it afterwards would overwrite what the callback chose.
void GameWindow::Tween(float start, float end, int ms, void (*done)(void*, TM_Transform*, int)) {
    TransformManager* tweens = TransformManager::Instance();
    if (!tweens) {
        // Without the tween manager the change is made at once.
        transform->SetAlpha(end);
        done(this, transform.get(), 0);
        return;
    }
    auto* step = new TM_Step();
    // The end alpha comes before the start alpha in this argument list. Negative times count as 0.
    step->Add(new TM_Alpha(uint32_t(ms < 0 ? 0 : ms), 0, end, start, 3));
    tweens->Add(transform.get(), step, nullptr, new TM_CallBack{this, done});
}

void GameWindow::RunEnabler(bool enable) {
    enabler.enable = enable;
    ApplySpider(enabler, false);
}

void GameWindow::Init(TWindowStyle* style) {
    TWindow::Init(style);
    if (!style) return;
    scrimAlpha = float(style->GetNumber("scrimalpha", 0.85));
    scrimTime = style->GetInt("scrimtime", 200);
    fadeTime = style->GetInt("fadetime", 250);
    musicFadeTime = style->GetInt("musicfadetime", 1000);
    pauseMusicOnPause = style->GetBool("pausemusiconpause", false);
    popChildren = style->GetBool("popchildren", false);
    const bool scrim = style->GetBool("scrim", false);

    if (scrim) {
        drawsScrim = true;
        // One scrim on screen: a scrim-drawing "gamewindow" found beside or
        // above the grandparent takes it. Anything of another kind under
        // that name ends the search.
        TWindow* from = GrandParent(this);
        TWindow* found = from ? from->FindChild("gamewindow", 1) : nullptr;
        // Climbs two levels from each game window found. It ends with this window keeping its
        // scrim when nothing more is found, when it finds itself, at a window of another kind, or
        // after 64 rounds; it gives the scrim up as soon as another window already draws one.
        for (int n = 0; found && found != this && drawsScrim && n < kMaxScrimSearch; ++n) {
            GameWindow* other = WindowCast<GameWindow>(found);
            if (!other) break;
            if (other->drawsScrim) {
                drawsScrim = false;
                break;
            }
            from = GrandParent(other);
            found = from ? from->FindChild("gamewindow", 1) : nullptr;
        }
        if (drawsScrim) {
            const str image = style->GetString("scrimimage", str());
            if (image.IsNotEmpty()) {
                scrimSprite->SetTexture(TTexture::Get(image));
                // Half the window's size centres the sprite: 1024 by 768 gives (512, 384).
                transform->SetX(float(unsigned(GetRight() - GetLeft()) >> 1));
                transform->SetY(float(unsigned(GetBottom() - GetTop()) >> 1));
            } else {
                scrimRect.top = style->GetInt("scrimtop", 0);
                scrimRect.left = style->GetInt("scrimleft", 0);
                scrimRect.bottom = style->GetInt("scrimbottom", 0);
                scrimRect.right = style->GetInt("scrimright", 0);
                // Clipping needs both a width and a height. With the defaults of 0, or with only
                // "scrimright" given, the scrim is not clipped.
                scrimClipped = scrimRect.right - scrimRect.left != 0 && scrimRect.bottom - scrimRect.top != 0;
            }
        }
        // A window that gave up its scrim still goes through these states, since CloseScrim acts
        // only in kOpen.
        if (style->GetBool("skipintro", false)) {
            transform->SetAlpha(scrimAlpha);
            state = kOpen;
        } else {
            transform->SetAlpha(0.0f);
            state = kScrimAppearing;
            Tween(0.0f, scrimAlpha, scrimTime, &Call<&GameWindow::OnScrimShown>);
        }
        // The scrim path ends here, so "fade" has no effect in a style that also sets "scrim".
        return;
    }
    if (style->GetBool("fade", false)) {
        if (lua_State* L = WindowScriptState())
            LuaBinding::Register(L, "FadeOut", this, &GameWindow::FadeOut);
        if (style->GetBool("skipintro", false)) {
            // On this path the alpha belongs to the cover: 1 hides the screen and 0 shows it.
            transform->SetAlpha(0.0f);
            state = kOpen;
        } else {
            state = kOpening;
            fadeCoverActive = true;
            transform->SetAlpha(1.0f);
            Tween(1.0f, 0.0f, fadeTime, &Call<&GameWindow::OnOpened>);
            RunEnabler(false);
        }
    }
}

void GameWindow::PostChildrenInit(TWindowStyle* style) {
    TWindow::PostChildrenInit(style);
    // The children are made after Init: they join the fade-in disabled.
    if (state == kOpening) RunEnabler(false);
    if (style) StartMusic(style->GetString("music", str()));
    if (DeltaTime* clock = DeltaTime::Instance()) clock->Reset();
}

void GameWindow::StartMusic(const str& name) {
    LibraryAudio* audio = GetLibraryAudio();
    if (name.IsEmpty() || !audio) return;
    // Leaves musicHandle unset, so this window will neither fade, pause nor release music it did
    // not load.
    if (audio->GetState(name) == 1) return;
    musicHandle = audio->Load(name, true);
    if (audio->GetState(name) == 2) {
        musicIdle = false;
        audio->FadeIn(musicHandle, fadeTime);
    } else if (musicIdle && musicHandle) {
        // Cleared once this window has started its music; FadeOut and CloseScrim fade only music
        // that is not idle, and set the flag so that it is not faded twice.
        musicIdle = false;
        audio->PlayLoopWithFades(musicHandle, musicFadeTime, musicFadeTime);
    }
}

void GameWindow::OnCovered() {
    if (pauseMusicOnPause && musicHandle)
        if (LibraryAudio* audio = GetLibraryAudio()) audio->Pause(musicHandle);
    // A fade stands still under a covering modal, so its callback cannot move the state on in the
    // meantime.
    if (TransformManager* tweens = TransformManager::Instance()) tweens->Pause(transform.get());
}

void GameWindow::OnUncovered() {
    if (pauseMusicOnPause && musicHandle)
        if (LibraryAudio* audio = GetLibraryAudio()) audio->Resume(musicHandle);
    if (TransformManager* tweens = TransformManager::Instance()) tweens->Resume(transform.get());
}

void GameWindow::FadeOut(str command) {
    if (state == kOpen) {
        state = kClosing;
        fadeCoverActive = true;
        Tween(0.0f, 1.0f, fadeTime, &Call<&GameWindow::OnFadedOut>);
        RunEnabler(false);
        if (!musicIdle && musicHandle) {
            musicIdle = true;
            if (LibraryAudio* audio = GetLibraryAudio()) audio->FadeOut(musicHandle, fadeTime);
        }
    }
    // Stored even when no fade was started: a second call during kClosing replaces the command,
    // and the later one is run. CloseScrim, by contrast, keeps the first.
    exitCommand = command;
}

void GameWindow::CloseScrim(const str& command) {
    if (state != kOpen) return;
    state = kScrimDisappearing;
    // Set before the scrim is taken down, because OnScrimHidden can run inside the calls below.
    exitCommand = command;
    if (!musicIdle && musicHandle) {
        musicIdle = true;
        if (LibraryAudio* audio = GetLibraryAudio()) audio->FadeOut(musicHandle, fadeTime);
    }
    if (drawsScrim)
        Tween(kCurrentValue, 0.0f, scrimTime, &Call<&GameWindow::OnScrimHidden>);
    else
        OnScrimHidden();
}

void GameWindow::OnOpened() {
    state = kOpen;
    RunEnabler(true);
}

void GameWindow::OnFadedOut() {
    if (exitCommand.IsNotEmpty()) {
        // Only marks the exit. Update runs the command, which keeps a script that may destroy this
        // window out of the tween callback.
        state = kExitPending;
        exitPending = true;
    } else {
        state = kOpen;
    }
}

bool GameWindow::Update() {
    // A covered window keeps its pending exit and runs it once it is uncovered.
    if (covered || !exitPending || state != kExitPending) return true;
    if (popChildren) {
        // The children go first; the exit follows at the next heartbeat.
        popChildren = false;
        DeleteChildren();
        return true;
    }
    // Cleared before the script runs, so the command cannot be run a second time by another
    // Update.
    exitPending = false;
    OnExit();
    // The script may destroy this window while it runs, so it is given a local copy of the
    // command.
    const str command = exitCommand;
    RunMainScript(command.CStr());
    return true;
}

void GameWindow::DrawQuad(int alphaByte) {
    TRenderer* renderer = TRenderer::Peek();
    if (!renderer) return;
    T2dVertex v[4];
    for (int i = 0; i < 4; ++i) {
        // Works on a copy, so the stored corners keep their zero alpha for the next draw.
        v[i] = quad[i];
        TColor32 c(quad[i].color);
        c.SetAlpha(alphaByte);
        v[i].color = c.value;
    }
    // Removes the texture of an earlier draw, which would otherwise show on the plain quad.
    if (const auto effect = renderer->Get2dEffect()) effect->SetTexture(nullptr);
    renderer->DrawIndexedVertices(kPrimTriangleList, TVertexSet::From2dVertices(v, 4), indices, 6);
}

void GameWindow::Draw() {
    if (!drawsScrim) return;
    TRenderer* renderer = TRenderer::Peek();
    if (!renderer) return;
    if (scrimClipped) renderer->PushClipRect(scrimRect);
    {
        // The inner block ends the guard before the clip rectangle is popped, so the scrim's 2D
        // pass closes while the clip still holds.
        Begin2dGuard guard(!renderer->IsIn2d() && renderer->Begin2d());
        if (!scrimSprite->GetTexture())
            DrawQuad(AlphaByte(transform->GetAlpha()));
        else
            scrimSprite->Draw(TDrawSpec(), -1);
    }
    if (scrimClipped) renderer->PopClipRect();
}

void GameWindow::PostDraw() {
    TRenderer* renderer = TRenderer::Peek();
    if (!renderer) return;
    const bool wasIn2d = renderer->IsIn2d();
    const int alpha = AlphaByte(transform->GetAlpha());
    // The cover goes over the whole screen, outside any window's clip state.
    if (wasIn2d) renderer->End2d();
    if (renderer->Begin2d()) {
        // An alpha below 1/255 has already become 0 here, so a cover that has faded away costs no
        // draw.
        if (fadeCoverActive && alpha != 0) DrawQuad(alpha);
        renderer->End2d();
    }
    // Gives the caller back the 2D pass that was ended above.
    if (wasIn2d) renderer->Begin2d();
}

bool GameWindow::UIEnabler::Process(TWindow* window) {
    if (KTButton* button = WindowCast<KTButton>(window)) {
        // A button its screen has hidden draws nothing: it stays disabled,
        // or its empty place would take the pointer and the click.
        if (!enable || !button->hidden) button->Enable(enable, true);
    } else if (Slider* slider = WindowCast<Slider>(window))
        slider->disabled = !enable;
    // Goes on into the children of every window, so controls nested in containers are reached too.
    window->ApplySpider(*this, false);
    return true;
}

bool GameWindow::MessageListener::OnMessage(TMessage* message) {
    if (!message) return false;
    const int type = message->GetType();
    if (type == kUserMessageBase || type == kModalClosed) {
        const bool was = mWindow->covered;
        TWindowManager* manager = TWindowManager::Instance();
        TModalWindow* modal = mWindow->GetParentModal();
        // A window without a parent modal, or without a manager, never counts as covered.
        mWindow->covered = modal && manager && static_cast<TWindow*>(modal) != manager->GetTopModal();
        // The hooks run only when covered changes; a second message with the same result would
        // otherwise pause or resume the music again.
        if (!was && mWindow->covered) mWindow->OnCovered();
        if (was && !mWindow->covered) mWindow->OnUncovered();
    } else {
        mWindow->OnMessage(message);
    }
    return false;
}

}  // namespace zvlib
