/*
 * Slides a dialog picture into place, waits for a script to answer it, then slides it out and
 * passes the answer back through Lua. The tweens change only drawState, by way of transform; while
 * the dialog enters or leaves, Update calls Follow, which copies the result to the window's
 * position and to the alpha of the windows under its parent. The callbacks EnterDone and ExitDone
 * finish the two movements. A message listener pauses and resumes tweens and bitmaps together as
 * other modals come and go.
 */
#include "lib/widgets/DialogWindow.h"

#include <cmath>

#include "core/foundation/Log.h"
#include "core/render/TRenderer.h"
#include "core/render/TSprite.h"
#include "core/render/TTexture.h"
#include "core/script/lua/LuaBinding.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/lua/TMessage.h"
#include "core/script/windows/TImage.h"
#include "core/script/windows/TModalWindow.h"
#include "core/script/windows/TText.h"
#include "core/script/windows/TWindowManager.h"
#include "core/script/windows/TWindowStyle.h"
#include "lib/audio/LibraryAudio.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/LuaGlobals.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TM_Transform.h"
#include "lib/frame/TransformManager.h"
#include "lib/visuals/AnimatedBitmap.h"
#include "lib/widgets/GameWindow.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/Slider.h"

namespace zvlib {

using namespace VO50;

namespace {

constexpr const char* kSource = ".\\lib\\src\\dialogwindow.cpp";

// The value goes in as the chunk's argument, never as part of the text.
constexpr const char* kReturnChunk = "ModalReturn( ... ); CloseWindow();";

// The cast drops the fraction toward zero: 12.9 becomes 12 and -12.9 becomes -12.
int Truncate(float v) {
    return int(v);
}

}  // namespace

DialogWindow::DialogWindow() : listener(new MessageListener(this)) {
    image = TSprite::Create(0);
    // The transform writes into drawState and so must go first; the member order and the reset in
    // the destructor both see to that.
    transform = std::make_unique<TM_Transform2D>(&drawState);
    BindWindowReturn();
    if (TWindowManager* manager = TWindowManager::Instance()) {
        manager->AddMessageListener(listener);
        // Lets the destructor tell a listener that was never added, which it must delete, from one
        // the manager has already deleted.
        listenerListed = true;
    }
}

DialogWindow::~DialogWindow() {
    // Still listed: removed here; listed but gone: the manager's shutdown deleted it.
    TWindowManager* manager = TWindowManager::Instance();
    if (!listenerListed || (manager && manager->RemoveMessageListener(listener))) delete listener;
    listener = nullptr;
    AudioRelease(soundIn);
    AudioRelease(soundOut);
    bitmaps.clear();
    image.reset();
    ClearBindingOf(WindowScriptState(), "WindowReturn", this);
    transform.reset();  // its tweens go with it
}

TWindow* DialogWindow::Create() {
    return new DialogWindow();
}

void DialogWindow::BindWindowReturn() {
    if (lua_State* L = WindowScriptState())
        LuaBinding::Register(L, "WindowReturn", this, &DialogWindow::Close);
}

// Gives the distance above the top edge where the dialog starts and ends: a texture 300 high puts
// it at y = -300. Without a texture the distance is 0.
int DialogWindow::ImageHeight() const {
    const auto texture = image->GetTexture();
    return texture ? int(texture->GetHeight()) : 0;
}

void DialogWindow::Init(TWindowStyle* style) {
    TWindow::Init(style);
    if (!style) return;
    std::unique_ptr<TLuaTable> move(style->GetTable("transform"));
    if (!move) {
        ReportError("No transform table in DialogWindow", kSource, 77, true);
        return;
    }
    const str name = style->GetString("image", "dialogs/dialog");
    const std::shared_ptr<TTexture> texture = TTexture::Get(name);
    const int tw = texture ? int(texture->GetWidth()) : 0;
    const int th = texture ? int(texture->GetHeight()) : 0;
    // The texture's size is only the default; the style's "w" and "h" override it.
    SetSize(style->GetInt("w", tw, -VO50::kLayoutLimit, VO50::kLayoutLimit),
            style->GetInt("h", th, -VO50::kLayoutLimit, VO50::kLayoutLimit));

    image->SetTexture(texture);
    // The texture's centre is laid on the window's centre, so the picture stays centred when the
    // two sizes differ. Halves are floored to whole pixels: a 301 by 200 texture gets origin (150,
    // 100), and a 400 by 300 window places it at (200, 150).
    image->spec.origin = TVec2(std::floor(tw / 2.0f), std::floor(th / 2.0f));
    image->spec.matrix.m[2][0] = std::floor((GetRight() - GetLeft()) / 2.0f);
    image->spec.matrix.m[2][1] = std::floor((GetBottom() - GetTop()) / 2.0f);
    image->spec.flags |= kDrawOrigin;

    timeEnter = move->GetInt("timeenter", 0);
    timeEnterBounce = move->GetInt("timeenterbounce", 0);
    timeExit = move->GetInt("timeexit", 0);
    moveEnterBounce = float(move->GetNumber("moveenterbounce", 0));

    soundIn = AudioLoad(style->GetString("soundin", str()));
    soundOut = AudioLoad(style->GetString("soundout", str()));

    std::unique_ptr<TLuaTable> list(style->GetTable("bitmaps"));
    if (!list) return;
    TLuaObjectWrapper* key = nullptr;
    // Next keeps its place in key and returns a value object the loop must free. The unique_ptr
    // does that on the continue path too, while key is deleted once, after the loop.
    while (TLuaObjectWrapper* value = list->Next(&key)) {
        std::unique_ptr<TLuaObjectWrapper> held(value);
        lua_State* L = value->GetState();
        value->Push();
        if (!lua_istable(L, -1)) {
            // Pops the value pushed for the type test; otherwise each skipped entry would stay on
            // the Lua stack.
            lua_pop(L, 1);
            WriteLog(
                str::Format("DialogWindow %s: a bitmap that is not a table is left out", GetName().CStr()));
            continue;
        }
        TLuaTable entry(L);
        bitmaps.push_back(CreateAnimatedBitmap(entry));
    }
    delete key;
}

void DialogWindow::PostChildrenInit(TWindowStyle* style) {
    TWindow::PostChildrenInit(style);
    // With skipintro neither tween nor sound starts, and since Update calls Follow only while
    // moving, the dialog keeps its laid-out position.
    if (style && style->GetBool("skipintro", false))
        state = kOpen;
    else
        StartEnter();
}

void DialogWindow::StartEnter() {
    // The laid-out position is the resting place, so it is read before SetPosition below moves the
    // window away from it.
    const float x0 = float(GetLeft()), y0 = float(GetTop());
    transform->SetAlpha(0.0f);
    state = kEntering;
    transform->SetX(x0);
    transform->SetY(float(-ImageHeight()));
    // The drop overshoots and the second step brings it back. With a top of 200, a bounce of 20
    // and a picture 300 high, y runs from -300 to 220, then to 200.
    const TVec2 rest(x0, y0 + moveEnterBounce);
    if (TransformManager* tweens = TransformManager::Instance()) {
        auto* drop = new TM_Step();
        // Negative times are raised to 0 before the cast, as -1 would turn into 4294967295
        // milliseconds. The move starts from the values just set on the transform.
        drop->Add(
            new TM_Move(uint32_t(std::max(timeEnter, 0)), true, TVec2(kCurrentValue, kCurrentValue), rest));
        drop->Add(new TM_Alpha(uint32_t(std::max(timeEnter, 0)), 0, 1.0f));
        const int id = tweens->Add(transform.get(), drop, nullptr, new TM_CallBack{this, &EnterDone});
        auto* bounce = new TM_Step();
        bounce->Add(new TM_Move(uint32_t(std::max(timeEnterBounce, 0)), true, rest, TVec2(x0, y0)));
        // An id of 0 means there is no sequence to append to, so the second step was not handed
        // over and is freed here.
        if (id)
            tweens->AppendStep(id, bounce);
        else
            delete bounce;
    }
    // Moves the window out at once; otherwise it could be drawn at its resting place before the
    // first Update.
    SetPosition(Truncate(transform->GetX()), Truncate(transform->GetY()));
    PlaySoundIn();
    // Must come before the fallback below, which calls EnterDone directly; in the other order the
    // controls would stay disabled.
    SetParentGameWindowUIEnabled(this, false);
    if (!TransformManager::Instance()) {
        // Without the tween manager the dialog is at rest at once.
        transform->SetX(x0);
        transform->SetY(y0);
        transform->SetAlpha(1.0f);
        EnterDone(this, transform.get(), 0);
    }
}

void DialogWindow::EnterDone(void* owner, TM_Transform*, int) {
    auto* dialog = static_cast<DialogWindow*>(owner);
    SetParentGameWindowUIEnabled(dialog, true);
    dialog->state = kOpen;
    // With the state now kOpen, Update stops calling Follow, so this last call applies the tween's
    // final values.
    dialog->Follow();
}

void DialogWindow::Follow() {
    SetPosition(Truncate(transform->GetX()), Truncate(transform->GetY()));
    fade.alpha = transform->GetAlpha();
    // Starts at the parent, so the dialog's siblings fade along with it.
    if (TWindow* parent = GetParent()) parent->ApplySpider(fade, false);
}

void DialogWindow::Close(str text) {
    // Once on its way out the dialog has its answer: a second close (two
    // presses in one frame) would hand the script a second return and close.
    if (state == kLeaving) return;
    returnValue = text;
    StartExit();
}

void DialogWindow::StartExit() {
    GameWindow* parent = FindParentGameWindow(this);
    state = kLeaving;
    // The exit starts from where the window stands now, so a dialog closed halfway through its
    // entry does not jump to its resting place first.
    const float left = float(GetLeft()), top = float(GetTop());
    transform->SetX(left);
    transform->SetY(top);
    bool started = false;
    if (TransformManager* tweens = TransformManager::Instance()) {
        auto* rise = new TM_Step();
        const uint32_t ms = uint32_t(std::max(timeExit, 0));
        rise->Add(new TM_Move(ms, true, TVec2(left, top), TVec2(left, float(-ImageHeight()))));
        rise->Add(new TM_Alpha(ms, 0, 0.0f, 1.0f));
        started = tweens->Add(transform.get(), rise, nullptr, new TM_CallBack{this, &ExitDone}) != 0;
    }
    // CloseScrim does nothing unless that game window is in its open state.
    if (parent) parent->CloseScrim(str());
    PlaySoundOut();
    SetParentGameWindowUIEnabled(this, false);
    // Without a tween nothing would ever call ExitDone, and the script would never get its answer.
    if (!started) {
        transform->SetY(float(-ImageHeight()));
        transform->SetAlpha(0.0f);
        ExitDone(this, transform.get(), 0);
    }
}

void DialogWindow::ExitDone(void* owner, TM_Transform*, int) {
    auto* dialog = static_cast<DialogWindow*>(owner);
    SetParentGameWindowUIEnabled(dialog, true);
    // The chunk closes the window and may destroy this dialog while it runs, so the value is
    // copied first and the dialog is not touched afterwards.
    const str value = dialog->returnValue;
    RunMainScriptWith(kReturnChunk, value);
}

void DialogWindow::Pause() {
    for (const auto& bitmap : bitmaps) bitmap->Pause();
    // Makes Update skip both Follow and the bitmaps, while Draw goes on showing the last frame.
    paused = true;
    if (TransformManager* tweens = TransformManager::Instance()) tweens->Pause(transform.get());
}

void DialogWindow::Resume() {
    for (const auto& bitmap : bitmaps) bitmap->Resume();
    paused = false;
    if (TransformManager* tweens = TransformManager::Instance()) tweens->Resume(transform.get());
}

void DialogWindow::PlaySoundIn() {
    AudioPlay(soundIn);
}

void DialogWindow::PlaySoundOut() {
    AudioPlay(soundOut);
}

bool DialogWindow::Update() {
    if (paused) return false;
    if (state == kEntering || state == kLeaving) Follow();
    for (const auto& bitmap : bitmaps) bitmap->Update();
    return false;
}

void DialogWindow::Draw() {
    TRenderer* renderer = TRenderer::Peek();
    if (!renderer) return;
    Begin2dGuard guard(!renderer->IsIn2d() && renderer->Begin2d());
    image->Draw(TDrawSpec(), -1);
    for (const auto& bitmap : bitmaps) bitmap->Draw(TDrawSpec());
}

GameWindow* DialogWindow::FindParentGameWindow(TWindow* window) {
    // The search starts at the parent, so the window passed in is never the answer itself.
    for (TWindow* up = window ? window->GetParent() : nullptr; up; up = up->GetParent())
        if (GameWindow* game = WindowCast<GameWindow>(up)) return game;
    return nullptr;
}

void DialogWindow::SetParentGameWindowUIEnabled(TWindow* window, bool enable) {
    GameWindow* game = FindParentGameWindow(window);
    if (!game) return;
    GameWindow::UIEnabler enabler;
    enabler.enable = enable;
    game->ApplySpider(enabler, false);
}

bool DialogWindow::WindowFade::Process(TWindow* window) {
    if (KTButton* button = WindowCast<KTButton>(window))
        button->SetAlpha(alpha);
    else if (Slider* slider = WindowCast<Slider>(window))
        slider->alpha = alpha;
    else if (DialogWindow* dialog = WindowCast<DialogWindow>(window))
        dialog->image->spec.alpha = alpha;
    else if (TImage* picture = WindowCast<TImage>(window))
        picture->SetAlpha(alpha);
    else if (TText* text = WindowCast<TText>(window))
        text->SetAlpha(alpha);
    // Windows of other kinds keep their look but are still descended into, so a button inside a
    // plain container fades as well.
    window->ApplySpider(*this, false);
    return true;
}

bool DialogWindow::MessageListener::OnMessage(TMessage* message) {
    if (!message) return false;
    TWindowManager* manager = TWindowManager::Instance();
    const TWindow* top = manager ? manager->GetTopModal() : nullptr;
    const TWindow* own = mDialog->GetParentModal();
    if (message->GetType() == kModalClosed) {
        // The test for a non-null top matters: with no modal at all, top and own could both be
        // null and compare equal.
        if (top && top == own) {
            mDialog->Resume();
            mDialog->BindWindowReturn();
        }
    } else if (message->GetType() == kUserMessageBase) {
        // A GameWindow posts this message when it is constructed, so it can also arrive while this
        // dialog's modal is still on top; then nothing is paused.
        if (top != own) {
            mDialog->Pause();
            mDialog->HideScrim();
        }
    }
    return false;
}

}  // namespace zvlib
