/*
 * Runs the journal window: goals, map and magic tabs behind buttons, with a rendered picture of
 * the page that flies in on opening and out on closing. Open resets the state and renders the
 * picture, Update starts the flight, and OnOpened makes the tabs live; CloseButtonPressed and
 * OnClosed lead back. The steps are chained through JournalCallback records that tweens and tabs
 * call when they finish. The mode decides what is drawn and which requests are accepted, and the
 * tabs' visible flags say which one is shown. PostChildrenInit must have built the tabs and the
 * timer bar before Open is called.
 */
#include "game/journal/GameplayJournal.h"

#include "core/foundation/Log.h"
#include "core/render/TRenderer.h"
#include "core/render/TSprite.h"
#include "core/render/TTexture.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/windows/TWindowStyle.h"
#include "game/base/MagicType.h"
#include "game/base/QLNPlayerData.h"
#include "game/journal/JournalGoalsTab.h"
#include "game/journal/JournalMagicTab.h"
#include "game/journal/JournalMapTab.h"
#include "game/journal/JournalTabButton.h"
#include "lib/audio/AudioManager.h"
#include "lib/frame/DeltaTime.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/LuaGlobals.h"
#include "lib/frame/Numbers.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TM_Transform.h"
#include "lib/frame/TransformManager.h"
#include "lib/frame/WindowManager.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/ProgressBar.h"

namespace velmora {

using namespace VO50;
using zvlib::AudioManager;
using zvlib::TransformManager;

namespace {

constexpr const char* kSource = "gameplayjournal";

template <class T>
T* FindAs(TWindow* parent, const char* name) {
    return WindowCast<T>(parent->FindChild(name, -1));
}

// The caller owns the table that GetTable hands out. A null style gives an empty pointer.
std::unique_ptr<TLuaTable> SubTable(TWindowStyle* style, const char* name) {
    return std::unique_ptr<TLuaTable>(style ? style->GetTable(name) : nullptr);
}

}  // namespace

GameplayJournal::GameplayJournal() : pictureSprite(TSprite::Create(0)), backgroundSprite(TSprite::Create(0)) {
    // The transform works on the sprite's own draw spec, so tweening it moves the picture
    // directly; the sprite must live as long as the transform.
    pictureTransform = std::make_unique<zvlib::TM_Transform2D>(&pictureSprite->spec);
    // Each record pairs this object with a plain function that casts the owner back and calls one
    // method. The records are members, so their addresses can be handed to tweens and tabs for as
    // long as the journal lives.
    Record(tabFadedIn, [](void* o, int) { static_cast<GameplayJournal*>(o)->OnTabFadedIn(); });
    Record(tabFadedOut, [](void* o, int) { static_cast<GameplayJournal*>(o)->OnTabFadedOut(); });
    Record(tabDone, [](void* o, int) { static_cast<GameplayJournal*>(o)->OnTabDone(); });
    Record(disableButtons, [](void* o, int) { static_cast<GameplayJournal*>(o)->DisableButtons(); });
    Record(enableButtons, [](void* o, int) { static_cast<GameplayJournal*>(o)->EnableButtons(); });
    Record(skipFull, [](void* o, int) { static_cast<GameplayJournal*>(o)->OnSkipFull(); });
    Record(opened, [](void* o, int) { static_cast<GameplayJournal*>(o)->OnOpened(); });
    Record(closed, [](void* o, int) { static_cast<GameplayJournal*>(o)->OnClosed(); });
    RegisterJournalFunctions(this);
}

GameplayJournal::~GameplayJournal() {
    ClearJournalFunctions(this);
    // Tweens that still run on the picture end without their callbacks.
    if (TransformManager* tweens = TransformManager::Instance()) tweens->RemoveTarget(pictureTransform.get());
    // The tabs were given pointers to the disableButtons and enableButtons records, so they are
    // destroyed while those records still exist.
    goalsTab.reset();
    magicTab.reset();
    mapTab.reset();
}

TWindow* GameplayJournal::Create() {
    return new GameplayJournal();
}

void GameplayJournal::Record(JournalCallback& record, void (*function)(void*, int)) {
    record.owner = this;
    record.function = function;
}

// Changes the visible bit alone and leaves the window's other flags as they are. Null is accepted,
// so callers can pass a button that is missing.
void GameplayJournal::Show(TWindow* window, bool show) {
    if (!window) return;
    const uint32_t flags = window->GetFlags();
    window->SetFlags(show ? flags | kWindowVisible : flags & ~uint32_t(kWindowVisible));
}

// Tests bit 0 of the owned mask: a mask of 3 (earth and air) gives true, a mask of 2 (air alone)
// gives false. Without player data no magic counts as owned.
bool GameplayJournal::FirstMagicOwned() const {
    const QLNPlayerData* player = QLNPlayerData::Instance();
    return player && (player->record.magicsOwned & (1u << kMagicEarth)) != 0;
}

// Null for a code that names no tab, and for the magic tab when it could not be made; callers
// check for both.
JournalTab* GameplayJournal::Tab(int code) const {
    switch (code) {
        case kMapTab:
            return mapTab.get();
        case kGoalsTab:
            return goalsTab.get();
        case kMagicTab:
            return magicTab.get();
        default:
            return nullptr;
    }
}

// Builds everything that depends on the style and the child windows. The goals tab, the map tab
// and the timer bar are created whatever the style holds, so most later code uses them unchecked.
// The magic tab stays null when there is neither a table nor a window script, and the buttons may
// be missing, so those are checked at each use.
void GameplayJournal::PostChildrenInit(TWindowStyle* style) {
    TWindow::PostChildrenInit(style);
    scrim.SetSize(float(unsigned(GetWidth())), float(unsigned(GetHeight())));
    if (style) {
        timeIntro = zvlib::TruncateToInt32(style->GetNumber("timeintro", 0));
        timeOutro = zvlib::TruncateToInt32(style->GetNumber("timeoutro", 0));
        disabledPos = TVec2(float(style->GetNumber("disabledx", 0)), float(style->GetNumber("disabledy", 0)));
        enabledPos = TVec2(float(style->GetNumber("enabledx", 0)), float(style->GetNumber("enabledy", 0)));
        skipButtonMaxTime = zvlib::TruncateToInt32(style->GetNumber("skipbuttonmaxtime", 0));
        scrimMax = float(style->GetNumber("scrimmax", 0));
        imageName = style->GetString("image", str());
    }
    closeButton = FindAs<zvlib::KTButton>(this, "closebutton");
    helpButton = FindAs<zvlib::KTButton>(this, "helpbutton");
    skipButton = FindAs<zvlib::KTButton>(this, "puzzleskip");
    magicTabButton = FindAs<JournalTabButton>(this, "magictab");
    goalsTabButton = FindAs<JournalTabButton>(this, "goalstab");
    mapTabButton = FindAs<JournalTabButton>(this, "maptab");
    if (!closeButton || !helpButton || !skipButton || !magicTabButton || !goalsTabButton || !mapTabButton)
        WriteLog(
            "GameplayJournal: a button of the journal is missing (closebutton, helpbutton, puzzleskip, "
            "magictab, goalstab, maptab); it goes without");
    {
        std::unique_ptr<TLuaTable> bar = SubTable(style, "skiptimerbar");
        skipTimerBar = std::make_shared<zvlib::ProgressBar>(bar.get());
    }
    // The window and its buttons start hidden. StartOpening shows the window, OnOpened the close
    // and tab buttons, and TabShown the skip and help buttons.
    Show(this, false);
    for (TWindow* w : std::initializer_list<TWindow*>{closeButton, helpButton, skipButton, magicTabButton,
                                                      goalsTabButton, mapTabButton})
        Show(w, false);
    skipTimerBar->hidden = true;
    if (AudioManager* audio = AudioManager::Instance()) {
        const str up = style ? style->GetString("magicbookscaleup", str()) : str();
        const str down = style ? style->GetString("magicbookscaledown", str()) : str();
        if (!up.IsEmpty()) openSound = audio->Load(up);
        if (!down.IsEmpty()) closeSound = audio->Load(down);
    }
    {
        std::unique_ptr<TLuaTable> t = SubTable(style, "goalstab");
        goalsTab = std::make_unique<JournalGoalsTab>(t.get(), &disableButtons, &enableButtons);
    }
    {
        std::unique_ptr<TLuaTable> t = SubTable(style, "maptab");
        mapTab = std::make_unique<JournalMapTab>(t.get(), &disableButtons, &enableButtons);
    }
    {
        std::unique_ptr<TLuaTable> t = SubTable(style, "magictab");
        if (!t) WriteLog("GameplayJournal: no 'magictab' table; the magic tab is made from an empty one");
        if (t) {
            magicTab = std::make_unique<JournalMagicTab>(*t, &disableButtons, &enableButtons);
        } else if (lua_State* L = zvlib::WindowScriptState()) {
            // The new table has to be on top of the Lua stack when the TLuaTable is made from it.
            lua_newtable(L);
            TLuaTable empty(L);
            magicTab = std::make_unique<JournalMagicTab>(empty, &disableButtons, &enableButtons);
        }
    }
    if (magicTab) magicTab->SetRepeatedLines(repeatedLines);
    ShowTabs(kGoalsTab);
    if (magicTabButton) magicTabButton->SetActive(false, true);
    if (goalsTabButton) goalsTabButton->SetActive(true, true);
    if (mapTabButton) mapTabButton->SetActive(false, true);
}

// Exactly one tab visible at alpha 1, the others hidden at alpha 0.
void GameplayJournal::ShowTabs(int code) {
    for (int c : {kMagicTab, kGoalsTab, kMapTab}) {
        JournalTab* tab = Tab(c);
        if (!tab) continue;
        tab->visible = c == code;
        tab->GetTransform()->SetAlpha(c == code ? 1.0f : 0.0f);
    }
}

// Prepares an opening but does not show the window: the mode stays kOpening until Update finds the
// picture rendered, or gives up on it. The tabs get the same lists and report their end through
// tabDone. Both callbacks are kept as pointers, so the caller's records must outlive the journal's
// use of them.
void GameplayJournal::Open(const JournalAreaList& entityList, const JournalMagicList& magicList,
                           const JournalGoalContext& goalContext, int reason, int tab, bool unchargedMagic,
                           JournalCallback* closed, JournalCallback* puzzleDone) {
    auto* left = FindAs<zvlib::KTButton>(this, "leftbutton");
    auto* right = FindAs<zvlib::KTButton>(this, "rightbutton");
    // The parameter closed hides the member record of the same name here; the member is the one
    // that ends the closing flight.
    onClosed = closed;
    onPuzzleDone = puzzleDone;
    // Stays set until the magic tab is first shown, even if the journal opens on another tab, so
    // that TabShown calls OnShown once per opening and OnReturned afterwards.
    firstShow = true;
    texturesReady = false;
    mode = kOpening;
    notifyOnClosed = true;
    tabsLive = false;
    pictureAttempts = 0;
    // A fill left from the last opening is removed before the bar is set back to empty; otherwise
    // it would go on moving the bar and could enable the skip button through skipFull.
    if (TransformManager* tweens = TransformManager::Instance())
        tweens->RemoveTarget(skipTimerBar->fillTransform.get());
    skipTimerBar->fillTransform->SetX(0.0f);
    skipTimerBar->SetPercentComplete(0.0f, 0);
    if (openSound)
        if (AudioManager* audio = AudioManager::Instance()) audio->Play(openSound);
    EnableButtons();
    // A request for the magic tab without the first magic falls back to the goals tab, and so does
    // a code that names no tab.
    const int shown =
        tab == kMapTab ? kMapTab : (tab == kMagicTab && FirstMagicOwned() ? kMagicTab : kGoalsTab);
    ShowTabs(shown);
    if (magicTabButton) magicTabButton->SetActive(shown == kMagicTab, false);
    if (goalsTabButton) goalsTabButton->SetActive(shown == kGoalsTab, false);
    if (mapTabButton) mapTabButton->SetActive(shown == kMapTab, false);
    goalsTab->SetArrows(left, right);
    for (JournalTabButton* b : {magicTabButton, goalsTabButton, mapTabButton})
        if (b) b->LoadActiveGraphics();
    goalsTab->OpenWithContext(entityList, magicList, goalContext, reason, unchargedMagic, &tabDone);
    mapTab->Open(entityList, magicList, reason, unchargedMagic, &tabDone);
    if (magicTab) magicTab->Open(entityList, magicList, reason, unchargedMagic, &tabDone);
    const float w = float(unsigned(GetWidth())), h = float(unsigned(GetHeight()));
    backgroundSprite->SetTexture(imageName.IsEmpty() ? nullptr : TTexture::Get(imageName));
    backgroundSprite->spec = TDrawSpec(TVec2(w / 2.0f, h / 2.0f), 1.0f, 1.0f, 0);
    pictureSprite->spec.origin = TVec2(w / 2.0f, h / 2.0f);
    pictureSprite->spec.flags |= kDrawOrigin;
    pictureSprite->SetTexture(nullptr);
    // A failure here is not final: the mode stays kOpening with texturesReady false, so Update
    // tries again.
    if (!CreateTextures())
        if (zvlib::WindowManager* heartbeat = zvlib::WindowManager::Instance())
            heartbeat->RequestTextureRefresh();
}

// Makes the opening picture in two stages, creating the texture and then rendering into it. If the
// first succeeds and the second fails, the texture is kept and the next call repeats just the
// rendering. True also means there was nothing to do, either because the picture is ready or
// because the journal is no longer waiting to open.
bool GameplayJournal::CreateTextures() {
    if (mode != kOpening || (pictureSprite->GetTexture() && texturesReady)) return true;
    if (!pictureSprite->GetTexture()) {
        pictureSprite->SetTexture(TTexture::Create(uint32_t(GetWidth()), uint32_t(GetHeight()), true, 1));
        if (!pictureSprite->GetTexture()) {
            zvlib::ReportError("Failed creating texture for GameplayJournal::CreateTextures()!", kSource,
                               1180, false);
            return false;
        }
    }
    TRenderer* renderer = TRenderer::Peek();
    if (!renderer || !renderer->BeginRenderTarget(pictureSprite->GetTexture())) {
        zvlib::ReportError("BeginRenderTarget", kSource, 1188, false);
        return false;
    }
    RenderToTarget();
    renderer->EndRenderTarget();
    if (zvlib::DeltaTime* clock = zvlib::DeltaTime::Instance()) clock->Reset();
    texturesReady = true;
    return true;
}

// Gives the control its own screen rectangle as viewport and clip area, so it draws at its place
// in the picture. The two are popped in the reverse order of their pushing.
void GameplayJournal::DrawControl(TWindow* control) {
    TRenderer* renderer = TRenderer::Peek();
    if (!control || !renderer) return;
    const TRect r = control->ScreenRect();
    renderer->PushViewport(r);
    renderer->PushClipRect(r);
    control->Draw();
    renderer->PopClipRect();
    renderer->PopViewport();
}

// Paints the whole page into the current render target, so the caller must have begun one and must
// end it. Opening and closing both use it, and the picture shows whichever tab is visible at that
// moment.
void GameplayJournal::RenderToTarget() {
    TRenderer* renderer = TRenderer::Peek();
    if (!renderer) return;
    // The closing picture goes into the texture that the opening one used, so the page starts
    // again from transparent black.
    renderer->FillRect(TRect(0, 0, GetWidth(), GetHeight()), TColor(0.0f, 0.0f, 0.0f, 0.0f), nullptr);
    if (renderer->Begin2d()) {
        backgroundSprite->Draw(TDrawSpec(), -1);
        goalsTab->Draw(true);
        if (magicTab) magicTab->Draw(true);
        mapTab->Draw(true);
        renderer->End2d();
    }
    DrawControl(closeButton);
    // The conditions match those in OnOpened and TabShown, so the buttons in the picture are the
    // ones that appear when the live page takes its place.
    if (FirstMagicOwned()) {
        DrawControl(magicTabButton);
        if (magicTab && magicTab->visible) {
            DrawControl(skipButton);
            DrawControl(helpButton);
        }
    }
    DrawControl(goalsTabButton);
    DrawControl(mapTabButton);
}

void GameplayJournal::NoticeLostButtons() {
    // The two arrays share one order. Entry 0, the close button, is left out of the loop because
    // losing it has its own message and consequence.
    const bool lost[6] = {closeButton.TakeLost(),    helpButton.TakeLost(),     skipButton.TakeLost(),
                          magicTabButton.TakeLost(), goalsTabButton.TakeLost(), mapTabButton.TakeLost()};
    const char* const names[6] = {"closebutton", "helpbutton", "puzzleskip",
                                  "magictab",    "goalstab",   "maptab"};
    for (int i = 1; i < 6; ++i)
        if (lost[i])
            WriteLog(str::Format(
                "GameplayJournal: its button '%s' was destroyed; the journal goes on without it", names[i]));
    if (lost[0]) {
        WriteLog(
            "GameplayJournal: its button 'closebutton' was destroyed; the journal closes and opens no more");
        // Remembered in a member because the loss may be noticed while the journal is still
        // opening. The check below then acts on the first update that finds it open.
        closeButtonLost = true;
    }
    // Nothing could close it now: it closes itself as soon as it is open.
    if (closeButtonLost && mode == kOpen) CloseButtonPressed(true);
}

bool GameplayJournal::Update() {
    NoticeLostButtons();
    if (mode == kOpening && !texturesReady) {
        // The opening picture failed: try again, then open without it.
        if (!CreateTextures() && ++pictureAttempts >= kMaxPictureAttempts) {
            WriteLog(
                str::Format("GameplayJournal: no picture after %d attempts; the journal opens without "
                            "its animation",
                            pictureAttempts));
            // Puts the picture's transform where a finished opening flight would leave it. The
            // alpha matters even without a picture, because Draw multiplies the scrim's strength
            // by it: left at 0, the scrim would be invisible.
            pictureTransform->SetAlpha(1.0f);
            pictureTransform->SetScale(TVec3(1.0f, 1.0f, 1.0f));
            pictureTransform->SetRotationZ(1.0f);
            pictureTransform->SetX(disabledPos.x);
            pictureTransform->SetY(disabledPos.y);
            Show(this, true);
            OnOpened();
        }
    }
    // A retry that has just succeeded starts its flight in the same update. StartOpening leaves
    // kOpening at once, so it runs once per opening.
    if (mode == kOpening && texturesReady) StartOpening();
    goalsTab->Update();
    if (magicTab) magicTab->Update();
    mapTab->Update();
    return false;
}

void GameplayJournal::StartOpening() {
    // These are the starting values of the flight: transparent, tiny and at enabledPos. Despite
    // the names, enabledPos is the place the picture flies out from and returns to, and
    // disabledPos is where it rests while the journal is open.
    pictureTransform->SetAlpha(0.0f);
    pictureTransform->SetScale(TVec3(0.001f, 0.001f, 1.0f));
    pictureTransform->SetRotationZ(0.75f);
    pictureTransform->SetX(enabledPos.x);
    pictureTransform->SetY(enabledPos.y);
    TransformManager* tweens = TransformManager::Instance();
    mode = kAnimating;
    Show(this, true);
    // Without a tween manager the opened callback would never come, so the opening is completed
    // here.
    if (!tweens) {
        OnOpened();
        return;
    }
    // Negative style values become 0 before the cast; -1 would otherwise turn into a duration of
    // 4294967295.
    const uint32_t intro = uint32_t(std::max(timeIntro, 0)), outro = uint32_t(std::max(timeOutro, 0));
    auto* step = new zvlib::TM_Step();
    step->Add(new zvlib::TM_Alpha(intro, 0, 1.0f, 0.0f, 3));
    step->Add(new zvlib::TM_Scale(outro, 1.0f, 0.001f, 0, 3));
    step->Add(new zvlib::TM_Rotate(outro, true, 1.0f, 0.75f, 0, 3));
    step->Add(new zvlib::TM_Move(intro, true, enabledPos, disabledPos, 0, 3));
    tweens->Add(pictureTransform.get(), step, TweenCallback(&opened));
}

// Ends the opening, whether the flight finished, there was no tween manager or the picture was
// given up. From here Draw shows the background and the live tabs in place of the picture.
void GameplayJournal::OnOpened() {
    mode = kOpen;
    tabsLive = true;
    for (TWindow* w :
         std::initializer_list<TWindow*>{closeButton, magicTabButton, goalsTabButton, mapTabButton})
        Show(w, true);
    // The loop above shows the magic tab's button with the others, so it is hidden again while the
    // first magic is not owned.
    if (!FirstMagicOwned()) Show(magicTabButton, false);
    TabShown();
}

// Brings the skip button, the help button and the timer bar in line with the visible tab, after an
// opening and after each completed switch. Goals and map hide all three and stop the timer. The
// magic tab shows them and starts the timer from zero, so leaving that tab and coming back makes
// the player wait the full time again.
void GameplayJournal::TabShown() {
    TransformManager* tweens = TransformManager::Instance();
    JournalTab* plain = goalsTab->visible ? static_cast<JournalTab*>(goalsTab.get())
                                          : (mapTab->visible ? mapTab.get() : nullptr);
    if (plain) {
        plain->OnShown();
        Show(skipButton, false);
        Show(helpButton, false);
        skipTimerBar->hidden = true;
        if (tweens) tweens->RemoveTarget(skipTimerBar->fillTransform.get());
        skipTimerBar->fillTransform->SetX(0.0f);
        skipTimerBar->SetPercentComplete(0.0f, 0);
        return;
    }
    if (!magicTab || !magicTab->visible) return;
    if (firstShow)
        magicTab->OnShown();
    else
        magicTab->OnReturned();
    firstShow = false;
    Show(skipButton, true);
    Show(helpButton, true);
    if (helpButton) helpButton->Enable(true, false);
    skipTimerBar->hidden = false;
    if (tweens) tweens->RemoveTarget(skipTimerBar->fillTransform.get());
    skipTimerBar->fillTransform->SetX(0.0f);
    // When the bar is full, the callback reaches OnSkipFull, which enables the skip button. The
    // plain tabs' branch above removes this tween, so the button is not enabled while another tab
    // is shown.
    skipTimerBar->StartTimer(uint32_t(std::max(skipButtonMaxTime, 0)), TweenCallback(&skipFull));
}

void GameplayJournal::OnSkipFull() {
    if (skipButton) skipButton->Enable(true, false);
}

// Starts a change of tab that runs over several callbacks: the shown tab fades out, OnTabFadedOut
// swaps the visible flags and fades the target in, and OnTabFadedIn enables the buttons again.
// Requests for the tab already shown, or made while a switch is running, are ignored.
void GameplayJournal::SwitchTo(int code) {
    JournalTab* target = Tab(code);
    if (!target || target->visible || switching) return;
    // As its button allows: the magic tab only once the first magic is
    // owned (before, it has no board and never reports done).
    if (code == kMagicTab && !FirstMagicOwned()) return;
    if (magicTabButton) magicTabButton->SetActive(code == kMagicTab, true);
    if (goalsTabButton) goalsTabButton->SetActive(code == kGoalsTab, true);
    if (mapTabButton) mapTabButton->SetActive(code == kMapTab, true);
    DisableButtons();
    targetTab = code;
    // Row code - 1 lists the two tabs that may be showing when that code is requested; a request
    // for the map, for example, looks for the magic tab and then the goals tab. The codes must
    // stay 1 to 3 for this to hold; others were turned away above, where Tab gave null.
    const int order[3][2] = {{kMagicTab, kGoalsTab}, {kMapTab, kMagicTab}, {kMapTab, kGoalsTab}};
    const int* search = order[code - 1];  // map, goals, magic requests
    for (int i = 0; i < 2; ++i) {
        JournalTab* shown = Tab(search[i]);
        if (shown && shown->visible) {
            shown->FadeOut(&tabFadedOut);
            break;
        }
    }
    switching = true;
}

// Relies on targetTab, which SwitchTo set before starting the fade. The target is made visible and
// the other tabs hidden in one pass, so two tabs are never left visible together.
void GameplayJournal::OnTabFadedOut() {
    for (int c : {kMagicTab, kGoalsTab, kMapTab}) {
        JournalTab* tab = Tab(c);
        if (!tab) continue;
        if (c == targetTab) {
            tab->visible = true;
            tab->GetTransform()->SetAlpha(1.0f);
            tab->FadeIn(&tabFadedIn);
        } else {
            tab->visible = false;
            tab->GetTransform()->SetAlpha(0.0f);
        }
    }
}

void GameplayJournal::OnTabFadedIn() {
    EnableButtons();
    // Cleared here and not when the first fade ends, so a new switch has to wait until the target
    // is fully in.
    switching = false;
    TabShown();
}

// Null goes back to the journal's own lines. The magic tab was given the earlier pointer when it
// was made, so it has to be told of the change; lines passed in must outlive their use here.
void GameplayJournal::SetRepeatedLines(zvlib::RepeatedLines* lines) {
    repeatedLines = lines ? lines : &ownLines;
    if (magicTab) magicTab->SetRepeatedLines(repeatedLines);
}

// Closes an open journal. With notify, the play screen hears of the end once, either from OnClosed
// after the flight or from OnTabDone when the magic tab finishes its own. The tabs are told first,
// then the page is rendered as it stands, and after that the live buttons are hidden, so that they
// are still part of the picture.
void GameplayJournal::CloseButtonPressed(bool notify) {
    // Only an open journal closes: a close while it opens or closes would
    // take over its flight's end, and the play screen would never hear of
    // it.
    if (mode != kOpen) {
        repeatedLines->Say(
            "calls out of turn",
            str::Format("GameplayJournal: JournalCloseButtonPressed(%s) while the journal is not open; "
                        "ignored",
                        notify ? "true" : "false"));
        return;
    }
    if (notify && magicTab) magicTab->OnJournalClosing();
    mapTab->OnJournalClosing();
    goalsTab->OnJournalClosing();
    // Without a picture to fly the journal still closes, at once: the
    // player must never be kept in it.
    TRenderer* renderer = TRenderer::Peek();
    // The render target is begun as the last part of this test, so it is open exactly when flight
    // is true, and EndRenderTarget belongs in that branch alone.
    const bool flight =
        renderer && pictureSprite->GetTexture() && renderer->BeginRenderTarget(pictureSprite->GetTexture());
    if (flight) {
        RenderToTarget();
        renderer->EndRenderTarget();
    } else {
        zvlib::ReportError("BeginRenderTarget", kSource, 1296, false);
        WriteLog("GameplayJournal: no picture to fly away; the journal closes at once");
    }
    // With the goals tab showing and notify true, this is true and OnClosed ends the journal. With
    // the magic tab showing it is false, and the end is left to OnTabDone. The check that follows
    // also looks at onClosed, because a tab that finished within OnJournalClosing has already used
    // it and set it to null.
    bool notifyNow = (magicTab && magicTab->visible) ? false : notify;
    // A close that leaves the end to the magic tab needs the tab's flight
    // under way; with none, nothing would end the journal and the player
    // would stay in it without a button: it ends as a plain close does.
    // (A tab whose flight needed no time has ended it already.)
    if (!notifyNow && onClosed && !(magicTab && magicTab->IsClosing())) {
        WriteLog(
            str::Format("GameplayJournal: JournalCloseButtonPressed(%s) with no flight of the magic tab "
                        "to end the journal; it closes and the play screen goes on",
                        notify ? "true" : "false"));
        notifyNow = true;
    }
    const uint32_t outro = uint32_t(std::max(timeOutro, 0));
    TransformManager* tweens = TransformManager::Instance();
    mode = kAnimating;
    Show(closeButton, false);
    Show(helpButton, false);
    Show(skipButton, false);
    skipTimerBar->hidden = true;
    if (tweens) tweens->RemoveTarget(skipTimerBar->fillTransform.get());
    skipTimerBar->fillTransform->SetX(0.0f);
    skipTimerBar->SetPercentComplete(0.0f, 0);
    Show(magicTabButton, false);
    Show(goalsTabButton, false);
    Show(mapTabButton, false);
    notifyOnClosed = notifyNow;
    // When the magic tab ends the journal, the tabs go on being drawn over the departing picture
    // so that its flight stays in view. In a plain close they vanish at once, as the picture
    // already contains them.
    tabsLive = !notifyNow;
    if (closeSound)
        if (AudioManager* audio = AudioManager::Instance()) audio->Play(closeSound);
    // With no picture or no tween manager there is no flight to wait for, so the end is reached
    // directly.
    if (!tweens || !flight) {
        OnClosed();
        return;
    }
    auto* step = new zvlib::TM_Step();
    // The opening in reverse: alpha goes from 1 to 0, the scale from 1 to 0.001, and the picture
    // moves from disabledPos back to enabledPos.
    step->Add(new zvlib::TM_Alpha(outro, 0, 0.0f, 1.0f, 3));
    step->Add(new zvlib::TM_Scale(outro, 0.001f, 1.0f, 0, 3));
    step->Add(new zvlib::TM_Rotate(outro, true, 0.75f, 1.0f, 0, 3));
    step->Add(new zvlib::TM_Move(outro, true, disabledPos, enabledPos, 0, 3));
    tweens->Add(pictureTransform.get(), step, TweenCallback(&closed));
}

// Gives back the graphics that Open loaded. If notifyOnClosed is false, the window stays visible
// and the callback stays set, because the magic tab is still at work and OnTabDone will finish
// both.
void GameplayJournal::OnClosed() {
    mode = kClosed;
    backgroundSprite->SetTexture(nullptr);
    for (JournalTabButton* b : {goalsTabButton, magicTabButton, mapTabButton})
        if (b) b->ReleaseActiveGraphics();
    mapTab->Release();
    if (notifyOnClosed) {
        JournalCallback* closed = onClosed;
        // Cleared before the call. OnTabDone shares this pointer, so whichever of the two comes
        // second finds null and the play screen is told once.
        onClosed = nullptr;
        if (closed) closed->Call(0);
        Show(this, false);
    }
}

// Called by a tab that has finished its part. A solved puzzle is reported before the closing, so
// the play screen has that result by the time it goes on. If GiveSolvedChargeNow has already
// reported it, onPuzzleDone is null and the first block is passed over.
void GameplayJournal::OnTabDone() {
    if (magicTab && magicTab->puzzleSolved && onPuzzleDone) {
        JournalCallback* done = onPuzzleDone;
        onPuzzleDone = nullptr;
        done->Call(0);
    }
    if (onClosed) {
        JournalCallback* closed = onClosed;
        onClosed = nullptr;
        closed->Call(0);
    }
    Show(this, false);
}

// Reports a solved puzzle early, while the tab is still busy with the solve. True means the
// callback was called just now. A second call gives false, and OnTabDone will not report the same
// puzzle again.
bool GameplayJournal::GiveSolvedChargeNow() {
    if (!magicTab || !magicTab->puzzleSolved || !magicTab->IsSolveUnderWay() || !onPuzzleDone) return false;
    JournalCallback* done = onPuzzleDone;
    onPuzzleDone = nullptr;
    done->Call(0);
    return true;
}

void GameplayJournal::DisableButtons() {
    for (zvlib::KTButton* b : std::initializer_list<zvlib::KTButton*>{
             magicTabButton, goalsTabButton, mapTabButton, closeButton, helpButton, skipButton})
        if (b) b->Enable(false, false);
}

// Leaves out two of the buttons that DisableButtons turns off: help is enabled by TabShown when
// the magic tab appears, and skip by OnSkipFull once the timer has run out.
void GameplayJournal::EnableButtons() {
    for (zvlib::KTButton* b :
         std::initializer_list<zvlib::KTButton*>{magicTabButton, goalsTabButton, mapTabButton, closeButton})
        if (b) b->Enable(true, false);
}

void GameplayJournal::SkipButtonPressed() {
    // The skip button is the magic tab's: elsewhere it would leave the
    // journal's buttons disabled for good.
    if (magicTab && magicTab->visible && mode == kOpen && !switching) magicTab->Skip();
}

void GameplayJournal::Draw() {
    TRenderer* renderer = TRenderer::Peek();
    if (!renderer) return;
    // One pass covers everything below. The scrim finds it already open and does not begin its
    // own, and a pass that the caller opened is left open.
    const bool began = !renderer->IsIn2d() && renderer->Begin2d();
    TWindow::Draw();
    if (mode != kClosed) {
        // The scrim fades together with the picture: at picture alpha 0.5 and a scrimMax of 0.6 it
        // gets 0.3, which its vertices hold as 76 of 255.
        scrim.GetTransform()->SetAlpha(pictureTransform->GetAlpha() * scrimMax);
        scrim.Draw();
    }
    // The background and the picture never appear together, since the picture already contains the
    // background. The live tabs come last and so lie on top of either.
    if (mode == kOpen) backgroundSprite->Draw(TDrawSpec(), -1);
    if (mode == kAnimating) pictureSprite->Draw(TDrawSpec(), -1);
    if (tabsLive) {
        goalsTab->Draw(false);
        if (magicTab) magicTab->Draw(false);
        mapTab->Draw(false);
    }
    if (began) renderer->End2d();
}

// Draws what has to lie above the child windows, which is why the timer bar is here and not in
// Draw: the skip button would cover it.
void GameplayJournal::PostDraw() {
    goalsTab->PostDraw();
    if (magicTab) magicTab->PostDraw();
    mapTab->PostDraw();
    if (!magicTab || !magicTab->visible || !skipButton) return;
    TRenderer* renderer = TRenderer::Peek();
    if (!renderer) return;
    // The bar sits on the skip button: the button's place in the journal
    // plus its image's, not the journal's corner.
    const TVec2 c = skipButton->GetImageCentre(), o = skipButton->GetImageOffset();
    const TRect button = skipButton->ScreenRect(), journal = ScreenRect();
    // With the button 300 to the right of the journal's left edge, an image offset of 4 and a
    // centre of 60, x is 364 and the bar is 52 wide. The 1.5 puts the bar below the image's
    // centre.
    skipTimerBar->positionTransform->SetX(float(button.left - journal.left) + o.x + c.x);
    skipTimerBar->positionTransform->SetY(float(button.top - journal.top) + o.y + 1.5f * c.y);
    skipTimerBar->barWidth = c.x - 8.0f;
    const bool began = !renderer->IsIn2d() && renderer->Begin2d();
    skipTimerBar->Draw(TDrawSpec(), false);
    if (began) renderer->End2d();
}

bool GameplayJournal::OnKeyDown(unsigned char key, int modifiers) {
    // The window hands the key code on as a byte; the tabs take the signed
    // code, in which the special keys (page up and down) are negative.
    const int code = int(static_cast<signed char>(key));
    // The first tab that takes the key ends the search, so goals comes before magic and magic
    // before map. Hidden tabs are asked too, and it is up to them to refuse.
    if (goalsTab->OnKeyDown(code, modifiers)) return true;
    if (magicTab && magicTab->OnKeyDown(code, modifiers)) return true;
    return mapTab->OnKeyDown(code, modifiers);
}

// Stops what the journal itself has running, which is the picture's flight, the timer bar's fill
// and the two sounds, and passes the call on to the tabs. Resume must cover the same set, or
// whatever is missing there would stay stopped.
void GameplayJournal::Pause() {
    TransformManager* tweens = TransformManager::Instance();
    AudioManager* audio = AudioManager::Instance();
    if (tweens) tweens->Pause(pictureTransform.get());
    if (audio && openSound) audio->Pause(openSound);
    if (audio && closeSound) audio->Pause(closeSound);
    goalsTab->Pause();
    if (magicTab) magicTab->Pause();
    if (tweens) tweens->Pause(skipTimerBar->fillTransform.get());
    mapTab->Pause();
}

void GameplayJournal::Resume() {
    TransformManager* tweens = TransformManager::Instance();
    AudioManager* audio = AudioManager::Instance();
    if (tweens) tweens->Resume(pictureTransform.get());
    if (audio && openSound) audio->Resume(openSound);
    if (audio && closeSound) audio->Resume(closeSound);
    goalsTab->Resume();
    if (magicTab) magicTab->Resume();
    if (tweens) tweens->Resume(skipTimerBar->fillTransform.get());
    mapTab->Resume();
}

// Gives the tab whose visible flag is set, or 0, which is no tab's code, before the tabs exist.
// During a switch this is the old tab until its fade-out ends, and the new one from then on.
int GameplayJournal::GetActiveTab() const {
    if (magicTab && magicTab->visible) return kMagicTab;
    if (mapTab && mapTab->visible) return kMapTab;
    if (goalsTab && goalsTab->visible) return kGoalsTab;
    return 0;
}

// Entries live in the goals tab. Until PostChildrenInit has made it, activating and deactivating
// do nothing and HasJournalEntry answers false.
void GameplayJournal::ActivateJournalEntry(const str& name) {
    if (goalsTab) goalsTab->ActivateEntry(name);
}

bool GameplayJournal::HasJournalEntry(const str& name) const {
    return goalsTab && goalsTab->HasEntry(name);
}

void GameplayJournal::DeactivateJournalEntry(const str& name) {
    if (goalsTab) goalsTab->DeactivateEntry(name);
}

// The saved states lie back to back in the order magic, goals, map, and that order is part of the
// saved format. With sizes of 100 and 40 for the first two, goals reads from byte 100 and map from
// byte 140. No length is passed, so the caller must supply at least the sum of the tabs' state
// sizes.
void GameplayJournal::LoadState(const uint8_t* bytes) {
    if (!bytes) return;
    for (JournalTab* tab :
         {static_cast<JournalTab*>(magicTab.get()), static_cast<JournalTab*>(goalsTab.get()),
          static_cast<JournalTab*>(mapTab.get())}) {
        if (!tab) continue;
        tab->LoadState(bytes);
        bytes += tab->GetStateSize();
    }
}

}  // namespace velmora
