/*
 * Turns the input and messages that reach a modal window into button presses, focus changes and
 * close requests. Typed Enter and Escape go through a FindDefault search of the window's subtree,
 * while other keys are looked up in the hot key map, whose entries are stored and found under the
 * same normalised spelling. The rest keeps the state shared with the window manager and with child
 * windows: tasks, clock, leave tracking, covering set and focus child. The clock starts when the
 * window is attached, not when it is built.
 */
#include "core/script/windows/TModalWindow.h"

#include <string>

#include "core/foundation/Log.h"
#include "core/foundation/TClock.h"
#include "core/foundation/TTask.h"
#include "core/script/ScriptServices.h"
#include "core/foundation/TPlatformEvent.h"
#include "core/script/windows/TButton.h"
#include "core/script/lua/TMessage.h"
#include "core/script/windows/TWindowManager.h"

namespace VO50 {

namespace {

bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

TModalWindow::TModalWindow() : mTasks(new TTaskList()), mClock(TClock::Create()) {
    AddConstructionFlags(kWindowModal);
}

// The closing message carries the name made from the serial and no window pointer, so it can still
// be read after this object is gone.
TModalWindow::~TModalWindow() {
    if (TWindowManager* manager = TWindowManager::Instance())
        manager->PostMessage(new TMessage(kModalClosed, GetModalName(), nullptr));
    // The tasks go while the windows they animate still live.
    delete mTasks;
    mTasks = nullptr;
    mTracking.Clear();
    mHotKeys.clear();
    mClock.reset();
    mCovering.clear();
}

bool TModalWindow::OnAttach() {
    mClock->Start();
    return true;
}

void TModalWindow::PostChildrenInit(TWindowStyle* style) {
    FitToChildren();
    TWindow::PostChildrenInit(style);
}

bool TModalWindow::OnMessage(TMessage* message) {
    if (message->GetType() == kCloseWindow) {
        // A close message without a name says nothing about which window to pop, so it is left
        // unhandled.
        if (message->GetName().IsEmpty()) return false;
        if (TWindowManager* manager = TWindowManager::Instance()) manager->DoPopModal(message->GetName());
        return true;
    }
    // The prefix is 5 characters long, so the address begins at offset 5. The bare name "http="
    // opens nothing but still counts as handled.
    const std::string name = message->GetName().CStr();
    if (StartsWith(name, "http=")) {
        // The platform opens absolute http and https addresses only.
        if (name.size() > 5)
            if (TScriptServices* services = ScriptServices()) services->OpenURL(str(name.c_str() + 5));
        return true;
    }
    return false;
}

bool TModalWindow::OnMouseDown(const TPoint&) {
    TWindowManager* manager = TWindowManager::Instance();
    // The click is reported as handled only when the focus really moves. With the focus already on
    // the focus child the method returns false.
    if (mFocusChild && manager && manager->GetFocus() != mFocusChild) {
        manager->SetFocus(mFocusChild);
        return true;
    }
    return false;
}

// A missing button, or one whose DoPress returns false, leads to kDefaultAction, which goes to the
// window that had the focus before the search, or to this window when none had it. Enter and
// Escape are therefore handled in every case; other characters are not.
bool TModalWindow::OnChar(str character) {
    const unsigned code = character.CharAt(0);
    if (code != unsigned(kKeyEnter) && code != unsigned(kKeyEscape)) return false;
    TWindowManager* manager = TWindowManager::Instance();
    TWindow* focus = manager ? manager->GetFocus() : nullptr;

    FindDefault buttons;
    ApplySpider(buttons, false);
    if (code == unsigned(kKeyEnter) && buttons.defaultButton && buttons.defaultButton->DoPress()) return true;
    if (code == unsigned(kKeyEscape) && buttons.cancelButton && buttons.cancelButton->DoPress()) return true;

    (focus ? focus : this)->DeliverMessage(new TMessage(kDefaultAction, str(), nullptr));
    return true;
}

// The exact combination is tried before the "@" entry that ignores modifiers. For a key named "s"
// with Shift and Ctrl held, the lookups are "shift-ctrl-S" and then "@S".
bool TModalWindow::OnKeyDown(unsigned char key, int modifiers) {
    const str keyName = GetKeyName(static_cast<signed char>(key));
    str description;
    if (modifiers & kModShift) description += "shift-";
    if (modifiers & kModCtrl) description += "ctrl-";
    if (modifiers & kModAlt) description += "alt-";
    description += keyName;
    str button = FindHotkey(description);
    if (button.IsEmpty()) button = FindHotkey(str("@") + keyName);
    if (button.IsEmpty()) return false;
    PressHotKeyButton(button);
    // This is set even when the button was not found, since PressHotKeyButton only logs that and
    // returns nothing.
    gSwallowNextChar = true;
    return true;
}

void TModalWindow::OnFocusGained(TWindow*) {
    if (!mFocusChild) return;
    if (TWindowManager* manager = TWindowManager::Instance()) manager->SetFocus(mFocusChild);
}

void TModalWindow::RegisterHotkey(str key, str button) {
    // "Ctrl-s" and "control-S" both become "ctrl-S", so they share one entry and the later
    // registration replaces the earlier.
    const str normalised = NormaliseKey(key);
    if (button.IsEmpty())
        mHotKeys.erase(normalised);
    else
        mHotKeys[normalised] = button;
}

str TModalWindow::FindHotkey(const str& key) const {
    auto it = mHotKeys.find(NormaliseKey(key));
    return it == mHotKeys.end() ? str() : it->second;
}

// The modifiers are collected in a fixed order and then stripped from the front of the key.
// "Alt-Shift-F1" becomes "shift-alt-f1": the key part has two characters, so it stays in lower
// case.
str TModalWindow::NormaliseKey(const str& key) {
    str lower = key;
    lower.ToLower();
    const std::string text = lower.CStr();
    std::string out;
    std::string keyPart;
    // A lone "@" is taken as the key itself, hence the size test. After a leading "@" modifiers
    // are not parsed, so the remainder is the key part as written.
    if (text.size() > 1 && text[0] == '@') {
        out = "@";
        keyPart = text.substr(1);
    } else {
        if (Contains(text, "shift-")) out += "shift-";
        if (Contains(text, "ctrl-") || Contains(text, "control-")) out += "ctrl-";
        if (Contains(text, "alt-")) out += "alt-";
        keyPart = text;
        // Modifiers may come in any order, so the passes go on until one strips nothing.
        for (bool stripped = true; stripped;) {
            stripped = false;
            for (const char* word : {"shift-", "ctrl-", "control-", "alt-"}) {
                // The size test keeps the key part from becoming empty. In "ctrl--" the prefix
                // goes and the key "-" remains.
                if (StartsWith(keyPart, word) && keyPart.size() > std::char_traits<char>::length(word)) {
                    keyPart.erase(0, std::char_traits<char>::length(word));
                    stripped = true;
                }
            }
        }
    }
    if (Utf8CharCount(keyPart.c_str()) == 1 && keyPart[0] >= 'a' && keyPart[0] <= 'z')
        keyPart[0] -= 'a' - 'A';
    return str((out + keyPart).c_str());
}

// --- leave tracking ---------------------------------------------------------------

void TModalWindow::StartTracking(TWindow* window) {
    // A window is entered once at most, so a single erase in StopTracking is enough.
    if (window && !WindowListContains(mTracking, window)) mTracking.PushBack(window);
}

void TModalWindow::StopTracking(TWindow* window) {
    // Only a real removal sets the flag; appending in StartTracking does not.
    if (WindowListErase(mTracking, window)) mListChanged = true;
}

bool TModalWindow::IsTracking(const TWindow* window) const {
    return WindowListContains(mTracking, window);
}

// --- covering set -----------------------------------------------------------------

void TModalWindow::SetCovering(TWindow* window, bool covers) {
    if (covers)
        mCovering.insert(window);
    else
        mCovering.erase(window);
    // The covering windows form a set, so repeated calls for one window count once. The opaque
    // flag goes only when the last of them leaves.
    SetFlags(mCovering.empty() ? GetFlags() & ~uint32_t(kWindowOpaque) : GetFlags() | kWindowOpaque);
}

// --- focus child ------------------------------------------------------------------

void TModalWindow::SetFocusChild(TWindow* child) {
    mFocusChild = child;
    TWindowManager* manager = TWindowManager::Instance();
    // The focus moves only if this window itself holds it. A former focus child that has the focus
    // keeps it.
    if (manager && manager->GetFocus() == this) manager->SetFocus(child);
}

// --- tasks --------------------------------------------------------------------------

void TModalWindow::AddTask(TTask* task) {
    mTasks->Add(task);
}

void TModalWindow::RunTasks(int pass) {
    mTasks->Run(pass);
}

void TModalWindow::ClearTasks() {
    mTasks->Clear();
}

str TModalWindow::GetModalName() const {
    // The width pads with spaces: serial 255 gives six spaces and "ff". Names that are compared
    // must keep this padding.
    return str::Format("%8x", unsigned(GetSerial()));
}

void TModalWindow::PressHotKeyButton(str buttonName) {
    // A window of that name that is not a button also ends in the log line.
    if (TButton* button = WindowCast<TButton>(FindChild(buttonName, -1))) {
        button->DoPress();
        return;
    }
    WriteLog(str::Format("ERROR: Hot key button not found. Button:'%s'", buttonName.CStr()));
}

// Until both buttons are found, a later shown button with the same flag replaces the earlier one.
// Windows that are not buttons are searched through as well.
bool FindDefault::Process(TWindow* window) {
    if (TButton* button = WindowCast<TButton>(window)) {
        if (button->HasFlags(kWindowDefault) && button->IsShownInTree()) defaultButton = button;
        if (button->HasFlags(kWindowCancel) && button->IsShownInTree()) cancelButton = button;
        if (defaultButton && cancelButton) return false;
    }
    window->ApplySpider(*this, false);
    return true;
}

}  // namespace VO50
