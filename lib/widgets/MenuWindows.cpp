/*
 * Backs three front-end screens whose scripts call in through functions bound in the constructors,
 * while slider and button messages arrive through OnMessage. Profile data and volume levels come
 * from the preferences held by Settings, and children are looked up by name, with most missing
 * ones tolerated. The player list keeps a top index and a selection that the name buttons, the
 * arrows and the slider all share. A change to either is followed by SetPlayerChoices to redraw
 * the buttons, and Update compares list versions to notice outside changes.
 */
#include "lib/widgets/MenuWindows.h"

#include <cmath>
#include <string>
#include <vector>

#include "core/foundation/Log.h"
#include "core/foundation/TPrefsDB.h"
#include "core/foundation/TStringTable.h"
#include "core/platform/TPlatform.h"
#include "core/script/lua/LuaBinding.h"
#include "core/script/lua/TMessage.h"
#include "core/script/windows/TText.h"
#include "core/script/windows/TWindowManager.h"
#include "core/script/windows/TWindowScript.h"
#include "core/script/windows/TWindowStyle.h"
#include "lib/audio/LibraryAudio.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/LuaGlobals.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/Settings.h"
#include "lib/widgets/Slider.h"

namespace zvlib {

using namespace VO50;

namespace {

constexpr const char* kOptionsSource = ".\\lib\\src\\options.cpp";
constexpr const char* kSelectSource = ".\\lib\\src\\selectplayer.cpp";
// Stands for the name while the greeting is expanded: the name itself is
// put in afterwards, so no part of it is read as a label or an argument.
constexpr const char* kNameMark = "\x01\x02name\x02\x01";

// Null while there is no Settings instance, so callers check the result before they use it.
TPrefsDB* Prefs() {
    Settings* settings = Settings::Instance();
    return settings ? settings->GetPrefs() : nullptr;
}

TStringTable* Strings() {
    TPlatform* platform = TPlatform::Instance();
    return platform ? platform->GetStringTable() : nullptr;
}

// A player's name as it was typed: the two characters the text mark-up
// reads ("<" opens a tag, a backslash escapes the next one) get an escape of their
// own, so that the name is shown as typed and never read as mark-up.
str AsTyped(const str& name) {
    str out;
    const int length = name.Length();
    for (int i = 0; i < length; ++i) {
        const unsigned c = name.CharAt(i);
        // The backslash goes in front of the character it protects: a name typed as a<b comes out
        // as a\<b.
        if (c == '<' || c == '\\') out.AppendChar('\\');
        out.AppendChar(c);
    }
    return out;
}

str ReplaceAll(const str& text, const std::string& mark, const str& by) {
    std::string out = text.CStr();
    const std::string with = by.CStr();
    // The search resumes behind the inserted text, so a replacement that itself contains the mark
    // is not expanded again. The mark must not be empty, since an empty one is found at every
    // position and the loop would not end.
    for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + with.size()))
        out.replace(at, mark.size(), with);
    return str(out.c_str());
}

}  // namespace

// --- main menu ---------------------------------------------------------------

namespace {
// Main menus alive: a menu going away while a newer one still shows keeps
// the loose hit test on for that one.
int gLiveMainMenus = 0;
}  // namespace

TMainMenu::TMainMenu() {
    ++gLiveMainMenus;
    gLooseButtonHit = true;
    if (lua_State* L = WindowScriptState())
        LuaBinding::Register(L, "SetWelcomeName", this, &TMainMenu::SetWelcomeName);
}

TMainMenu::~TMainMenu() {
    if (--gLiveMainMenus <= 0) {
        gLiveMainMenus = 0;
        gLooseButtonHit = false;
    }
    ClearBindingOf(WindowScriptState(), "SetWelcomeName", this);
}

TWindow* TMainMenu::Create() {
    return new TMainMenu();
}

void TMainMenu::SetWelcomeName() {
    TWindow* welcome = FindChild("welcome", -1);
    if (!welcome) return;
    TStringTable* strings = Strings();
    Settings* settings = Settings::Instance();
    const str name = settings ? settings->GetCurrentUserName() : str();
    // The quiet flag is put back at the end to what it was here, so a caller that had already set
    // it does not lose it. An early return between the two calls would leave the table quiet.
    const bool wasQuiet = strings && strings->IsQuiet();
    if (strings) strings->SetQuiet(true);
    // Both conditions are needed: a nameless player whose table lacks "welcomeempty" gets the
    // ordinary greeting with nothing in the name's place.
    const bool useEmpty = strings && strings->Find("welcomeempty") && name.IsEmpty();
    if (TText* text = WindowCast<TText>(welcome)) {
        if (!strings) {
            text->SetLabel(AsTyped(name));
        } else if (useEmpty) {
            text->SetLabel(strings->GetString("welcomeempty"));
        } else {
            const str greeting = strings->GetString("welcome", kNameMark);
            text->SetLabel(ReplaceAll(greeting, kNameMark, AsTyped(name)));
        }
    }
    if (strings) strings->SetQuiet(wasQuiet);
}

// --- options -----------------------------------------------------------------

Options::Options() {
    if (lua_State* L = WindowScriptState()) {
        LuaBinding::Register(L, "SaveVolumes", this, &Options::SaveVolumes);
        LuaBinding::Register(L, "SetFullScreenToggleText", this, &Options::SetFullScreenToggleText);
    }
}

Options::~Options() {
    lua_State* L = WindowScriptState();
    ClearBindingOf(L, "SaveVolumes", this);
    ClearBindingOf(L, "SetFullScreenToggleText", this);
}

TWindow* Options::Create() {
    return new Options();
}

void Options::PostChildrenInit(TWindowStyle* style) {
    // The base runs even without a style; the labels, slider levels and music below are set up
    // only when there is one.
    GameWindow::PostChildrenInit(style);
    if (!style) return;
    fullScreenLabel = style->GetString("fullscreen", str());
    windowLabel = style->GetString("window", str());
    TWindow* found = FindChild("fullscreentoggle", -1);
    toggle = WindowCast<KTButton>(found);
    if (!found) ReportError("fullscreentoggle", kOptionsSource, 47, false);

    // Each initial value posts one change, which is not the player's.
    ignoreSliderMessages = 0;
    TPrefsDB* prefs = Prefs();
    const struct {
        const char* slider;
        const char* key;
    } levels[] = {{"sfxlevelslider", "soundlevel"}, {"musiclevelslider", "musiclevel"}};
    for (const auto& level : levels)
        if (Slider* slider = WindowCast<Slider>(FindChild(level.slider, -1))) {
            // Levels are stored as whole thousandths, so a stored 750 puts the slider at 0.75.
            // Without preferences the default level is used on the same scale.
            const int stored = prefs ? prefs->GetInt(level.key, Settings::kDefaultLevel, Settings::kGlobal)
                                     : Settings::kDefaultLevel;
            slider->SetValue(float(stored / 1000.0));
            // Counted per slider actually found: with one of them missing, one message is skipped
            // instead of two, and the player's first move is not swallowed.
            ++ignoreSliderMessages;
        }

    const str music = style->GetString("optionsmusic", str());
    LibraryAudio* audio = GetLibraryAudio();
    if (music.IsNotEmpty() && audio && audio->GetState(music) == 0) StartMusic(music);
    SetFullScreenToggleText();
}

bool Options::RecreateTextures() {
    // The label depends on whether the platform is full screen, so it is chosen again along with
    // the textures.
    SetFullScreenToggleText();
    return true;
}

void Options::SetFullScreenToggleText() {
    if (!toggle) return;
    TPlatform* platform = TPlatform::Instance();
    toggle->SetText(platform && platform->IsFullScreen() ? windowLabel : fullScreenLabel);
    RefreshToggle();
}

void Options::RefreshToggle() {
    // Found again each time: a script may have removed the button since.
    KTButton* button = WindowCast<KTButton>(FindChild("fullscreentoggle", -1));
    if (!button) return;
    TPlatform* platform = TPlatform::Instance();
    // All three must hold: in a window the toggle stays usable, because going to full screen does
    // not need IsWindowedAllowed.
    const bool refused = platform && platform->IsFullScreen() && !platform->IsWindowedAllowed();
    if (refused) {
        button->Enable(false, false);
    } else if (windowRefused) {
        // Back as the screen's own enabling would have it.
        button->Enable(state == kOpen, false);
    }
    // Remembers this answer for the next call, which needs it to recognise the moment the refusal
    // ends.
    windowRefused = refused;
}

bool Options::Update() {
    // Before the base, which may remove the children on the way out.
    if (state != kExitPending) RefreshToggle();
    return GameWindow::Update();
}

// The reverse of the scaling in PostChildrenInit: a slider at 0.75 is stored as 750. A missing
// slider leaves its stored level as it was.
void Options::SaveVolumes() {
    TPrefsDB* prefs = Prefs();
    if (!prefs) return;
    if (Slider* slider = WindowCast<Slider>(FindChild("sfxlevelslider", -1)))
        prefs->SetInt("soundlevel", int(slider->GetValue() * 1000.0f), Settings::kGlobal, true);
    if (Slider* slider = WindowCast<Slider>(FindChild("musiclevelslider", -1)))
        prefs->SetInt("musiclevel", int(slider->GetValue() * 1000.0f), Settings::kGlobal, true);
}

bool Options::OnMessage(TMessage* message) {
    if (!message || message->GetType() != kSliderValChanged) return false;
    // The count is used up before the name is looked at, so the skipped changes never reach the
    // audio groups.
    if (ignoreSliderMessages > 0) {
        --ignoreSliderMessages;
        return false;
    }
    const str name = message->GetName();
    int group = -1;
    if (name == str("sfxlevelslider"))
        group = 0;
    else if (name == str("musiclevelslider"))
        group = 1;
    if (group < 0) return false;
    Slider* slider = WindowCast<Slider>(FindChild(name, -1));
    if (!slider) return false;
    // Only the sound changes here; the preferences keep the old level until SaveVolumes runs.
    if (LibraryAudio* audio = GetLibraryAudio()) audio->SetGroupVolume(group, slider->GetValue());
    return true;
}

// --- player selection --------------------------------------------------------

TSelectPlayer::TSelectPlayer() {
    if (lua_State* L = WindowScriptState()) {
        LuaBinding::Register(L, "SetPlayerChoices", this, &TSelectPlayer::SetPlayerChoices);
        LuaBinding::Register(L, "GetCurrentSelectedUser", this, &TSelectPlayer::GetCurrentSelectedUser);
        LuaBinding::Register(L, "GetSelectedPlayerName", this, &TSelectPlayer::GetSelectedPlayerName);
        LuaBinding::Register(L, "MoveTopPlayerUp", this, &TSelectPlayer::MoveTopPlayerUp);
        LuaBinding::Register(L, "MoveTopPlayerDown", this, &TSelectPlayer::MoveTopPlayerDown);
        LuaBinding::Register(L, "SetSelectedPlayer", this, &TSelectPlayer::SetSelectedPlayer);
    }
}

TSelectPlayer::~TSelectPlayer() {
    lua_State* L = WindowScriptState();
    for (const char* name : {"SetPlayerChoices", "GetCurrentSelectedUser", "GetSelectedPlayerName",
                             "MoveTopPlayerUp", "MoveTopPlayerDown", "SetSelectedPlayer"})
        ClearBindingOf(L, name, this);
}

TWindow* TSelectPlayer::Create() {
    return new TSelectPlayer();
}

uint32_t TSelectPlayer::UserCount() const {
    TPrefsDB* prefs = Prefs();
    const int count = prefs ? prefs->GetUserCount() : 0;
    // A negative count becomes 0, as the cast alone would turn it into a huge unsigned number and
    // send the loops over the profiles far past the end.
    return count > 0 ? uint32_t(count) : 0u;
}

void TSelectPlayer::PostChildrenInit(TWindowStyle* style) {
    GameWindow::PostChildrenInit(style);
    TWindowManager* manager = TWindowManager::Instance();
    TWindowScript* script = manager ? manager->GetScript() : nullptr;
    const double wanted = script ? script->GetGlobalNumber("kMaxProfileButtons") : 0.0;
    // NaN, infinity, zero and negative values all give no buttons. Other values are capped before
    // the cast, which drops the fraction: 100 becomes 64 and 5.9 becomes 5.
    maxButtons = std::isfinite(wanted) && wanted > 0 ? uint32_t(std::min(wanted, double(kMaxButtons))) : 0u;
    // The order matters: maxButtons is needed to work out top, and top and selected have to be
    // settled before SetPlayerChoices reads them for the buttons.
    SetSelectedPlayer();
    SetPlayerChoices();
    UpdateSlider();
    // Set last, so that Update does not compare list versions before the buttons have been filled
    // once.
    ready = true;
}

bool TSelectPlayer::Update() {
    if (ready) FollowTheList();
    return GameWindow::Update();
}

uint32_t TSelectPlayer::IndexOfName(const str& name) {
    TPrefsDB* prefs = Prefs();
    if (!prefs || name.IsEmpty()) return kNone;
    const uint32_t count = UserCount();
    // The lowest index wins when two profiles share a name.
    for (uint32_t i = 0; i < count; ++i)
        if (prefs->GetValue("name", str(), int(i)) == name) return i;
    return kNone;
}

bool TSelectPlayer::FollowTheList() {
    TPrefsDB* prefs = Prefs();
    if (!prefs) return false;
    // Reads the list again when another copy changed it.
    const uint32_t count = UserCount();
    // SetPlayerChoices records the version it showed, so an unchanged list ends here and the call
    // is cheap enough for every Update.
    if (prefs->GetUserListVersion() == listVersion) return false;
    // Indexes shift when a profile goes: if player 1 is removed, a selected player 3 is now number
    // 2, and only the name still finds them. If the name is gone too, the selection is dropped.
    if (selected != kNone) selected = IndexOfName(selectedName);
    if (selected == kNone) selectedName = str();
    // The largest top that still fills the buttons. With 5 buttons and a list that shrank from 12
    // to 8 profiles, last is 3, so a top of 7 is pulled back to 3.
    const uint32_t last = count > maxButtons ? count - maxButtons : 0;
    if (top > last) top = last;
    SetPlayerChoices();
    UpdateSlider();
    return true;
}

void TSelectPlayer::SetSelectedPlayer() {
    // The player this copy plays, not the one another copy chose last.
    TPrefsDB* prefs = Prefs();
    const int current = prefs ? prefs->GetCurrentUser() : -1;
    // A stored index past the profiles (or none) selects nobody.
    if (current < 0 || uint32_t(current) >= UserCount()) {
        selected = kNone;
        top = 0;
    } else {
        selected = uint32_t(current);
        // Scrolls just far enough to put the player on the last button: with 5 buttons, player 7
        // gives a top of 3 and the buttons show 3 to 7.
        top = selected < maxButtons ? 0 : selected - maxButtons + 1;
    }
    // prefs cannot be null in the second case, because without it current is -1 and selected is
    // kNone. The buttons are not redrawn here; that takes a SetPlayerChoices call.
    selectedName = selected == kNone ? str() : prefs->GetValue("name", str(), int(selected));
    UpdateSlider();
}

// Null both for a missing child and for one of another type, but only the wrong type is logged.
KTButton* TSelectPlayer::NameButton(uint32_t i) {
    const std::string name = "button" + std::to_string(i);
    TWindow* window = FindChild(name.c_str(), -1);
    KTButton* button = WindowCast<KTButton>(window);
    if (window && !button)
        repeatedLines.Say(
            "windows the screen lacks",
            str::Format("SelectPlayerWindow: '%s' is not a Button; it is left alone", name.c_str()));
    return button;
}

void TSelectPlayer::Show(const char* name, bool shown) {
    TWindow* window = FindChild(name, -1);
    if (!window) return;
    const uint32_t flags = window->GetFlags();
    // Changes the visible bit alone, so the window's other flags survive.
    window->SetFlags(shown ? flags | kWindowVisible : flags & ~uint32_t(kWindowVisible));
}

void TSelectPlayer::SetPlayerChoices() {
    const uint32_t count = UserCount();
    TPrefsDB* prefs = Prefs();
    std::vector<str> names;
    for (uint32_t i = top; i < count && names.size() < maxButtons; ++i)
        names.push_back(prefs ? prefs->GetValue("name", str(), int(i)) : str());
    // Kept for OnMessage, which has to know which name was on a button when it was pressed, even
    // if the list has changed by then.
    shownNames = names;
    if (prefs) listVersion = prefs->GetUserListVersion();
    const uint32_t shown = std::min(maxButtons, count);
    Show("delete", shown > 0);
    Show("select", shown > 0);
    // Only buttons with a collected name are shown (a top past the
    // profiles collects fewer than would fit).
    for (uint32_t i = 0; i < maxButtons; ++i) {
        KTButton* button = NameButton(i);
        if (!button) continue;
        const bool named = i < names.size();
        button->SetFlags(named ? button->GetFlags() | kWindowVisible
                               : button->GetFlags() & ~uint32_t(kWindowVisible));
        if (!named) continue;
        button->SetText(AsTyped(names[i]));
        // With nobody selected, selected is kNone, which no button's index reaches, so every named
        // button is switched off.
        button->SetToggleState(top + i == selected);
    }
}

int TSelectPlayer::GetCurrentSelectedUser() {
    // The number of the selected player in the list as it is now.
    FollowTheList();
    return selected == kNone ? -1 : int(selected);
}

str TSelectPlayer::GetSelectedPlayerName() {
    FollowTheList();
    TPrefsDB* prefs = Prefs();
    // The index is checked against the count once more, since FollowTheList leaves it untouched
    // when the version has not changed.
    if (!prefs || selected == kNone || selected >= UserCount()) return str();
    return prefs->GetValue("name", str(), int(selected));
}

void TSelectPlayer::MoveTopPlayerUp() {
    if (top == 0) return;
    --top;
    SetPlayerChoices();
    UpdateSlider();
}

void TSelectPlayer::MoveTopPlayerDown() {
    // Stops once the last profile is on a button: with 12 profiles and 5 buttons, top goes no
    // further than 7.
    if (top + maxButtons >= UserCount()) return;
    ++top;
    SetPlayerChoices();
    UpdateSlider();
}

void TSelectPlayer::UpdateSlider() {
    TWindow* window = FindChild("slider", -1);
    if (!window) {
        repeatedLines.Say("windows the screen lacks", "window", std::string(),
                          [](const str& line) { ReportError(line, kSelectSource, 205, false); });
        return;
    }
    Slider* slider = WindowCast<Slider>(window);
    if (!slider) {
        repeatedLines.Say("windows the screen lacks", "slider", std::string(),
                          [](const str& line) { ReportError(line, kSelectSource, 213, false); });
        return;
    }
    const uint32_t count = UserCount();
    const bool scrolls = maxButtons < count;
    const uint32_t extra = scrolls ? count - maxButtons : 0;
    // The slider's range is split into one equal band per possible top. 8 profiles on 5 buttons
    // leave 3 extra, so there are 4 bands of 0.25. OnMessage uses the same formula to turn a value
    // back into a top, so the two must change together.
    const float step = scrolls ? 1.0f / float(extra + 1) : 1.0f;
    float value = 0.0f;
    // Tested before extra, so a list that fits its buttons, where both are 0, rests at 0 and not
    // at 1.
    if (top == 0)
        value = 0.0f;
    else if (top == extra)
        value = 1.0f;
    else
        value = step * (float(top) + 0.5f);
    slider->SetValue(value);
    // The scroll controls are shown or hidden together, and only if both arrows exist as buttons;
    // otherwise their visibility is left alone.
    if (WindowCast<KTButton>(FindChild("playerup", -1)) &&
        WindowCast<KTButton>(FindChild("playerdown", -1))) {
        Show("slider", scrolls);
        Show("playerup", scrolls);
        Show("playerdown", scrolls);
    }
}

bool TSelectPlayer::OnMessage(TMessage* message) {
    if (!message) return false;
    if (message->GetType() == kSliderValChanged) {
        TWindow* window = FindChild(message->GetName(), -1);
        if (!window) {
            ReportError("window", kSelectSource, 147, false);
            return false;
        }
        Slider* slider = WindowCast<Slider>(window);
        if (!slider) {
            ReportError("slider", kSelectSource, 155, false);
            return false;
        }
        const uint32_t count = UserCount();
        const bool scrolls = maxButtons < count;
        const uint32_t extra = scrolls ? count - maxButtons : 0;
        const float step = scrolls ? 1.0f / float(extra + 1) : 1.0f;
        float value = slider->GetValue();
        uint32_t i = 0;
        // Counts the whole bands below the value: with a step of 0.25, 0.625 drops to 0.375 and
        // then 0.125, giving 2. The limit on i keeps a value of 1.0 at the last top, 3 for 3
        // extra.
        while (step < value && i < extra) {
            ++i;
            value -= step;
        }
        // A change within the same band, such as one caused by UpdateSlider placing the slider,
        // redraws nothing. The slider is not set again either, so it stays where the player
        // dragged it.
        if (i != top) {
            top = i;
            SetPlayerChoices();
        }
        return true;
    }
    if (message->GetType() == kButtonPress) {
        TWindow* pressed = FindChild(message->GetName(), -1);
        if (!pressed) return false;
        for (uint32_t i = 0; i < maxButtons; ++i)
            if (NameButton(i) == pressed) {
                // The name the player saw on the button, wherever another
                // copy has moved it since (none once removed).
                const str name = i < shownNames.size() ? shownNames[i] : str();
                // FollowTheList may have moved top and the selection, so after a change the
                // button's position no longer identifies the player and the name is looked up
                // instead.
                if (FollowTheList()) {
                    selected = IndexOfName(name);
                    selectedName = selected == kNone ? str() : name;
                } else {
                    // In an unchanged list the position is exact, even between profiles of the
                    // same name: with top at 3, "button2" is player 5.
                    selected = top + i;
                    selectedName = name;
                }
                // The buttons are in no radio group: the one lit before
                // goes out here, so that only the selection is lit.
                SetPlayerChoices();
                return true;
            }
    }
    return false;
}

}  // namespace zvlib
