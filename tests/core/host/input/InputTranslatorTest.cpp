/*
 * Checks how raw input records become engine events and requests to the host window. A test builds
 * records with Key or Pointer, passes them with a time in milliseconds to Translate or Tick, and
 * reads the actions these append to a list; Events picks out the engine events. Because the list
 * only grows, tests clear it between steps. The translator remembers the pointer position, held
 * buttons and the hover wait, so each case starts with a new one.
 */
#include "core/host/input/InputTranslator.h"

#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <vector>

#include "core/host/input/KeyCodes.h"

namespace VO50::host {
namespace {

using K = InputEvent::Kind;

// Num Lock is on unless the caller says otherwise, since it decides whether a keypad digit key
// gives a digit. A test that wants it off has to pass 0.
InputEvent Key(K kind, int32_t scancode, uint32_t keys = KeyState::NumLock) {
    InputEvent e;
    e.kind = kind;
    e.scancode = scancode;
    e.keys = keys;
    return e;
}

InputEvent Pointer(K kind, int32_t x, int32_t y, int32_t button = 0, uint32_t keys = 0) {
    InputEvent e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.button = button;
    e.keys = keys;
    return e;
}

// Only the event records, in order.
std::vector<HostEvent> Events(const std::vector<InputAction>& actions) {
    // Capture, release and toggle requests are dropped here, so a test about those must look at
    // the unfiltered list.
    std::vector<HostEvent> out;
    for (const InputAction& a : actions)
        if (a.kind == InputAction::Kind::Event) out.push_back(a.event);
    return out;
}

// One row of the key table: the key and the modifier state going in, the code and modifiers
// expected out. The name ends up in the test name, so it must be unique and made of letters and
// digits only.
struct KeyCase {
    const char* name;
    int32_t scancode;
    uint32_t keys;
    int32_t code;
    int32_t modifiers;
};

class KeyDownTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyDownTable, GivesTheEngineCodeAndModifiers) {
    const KeyCase& c = GetParam();
    InputTranslator t;
    std::vector<InputAction> out;
    t.Translate(Key(K::KeyDown, c.scancode, c.keys), 0, out);
    // Only the first event is checked, because keys such as Enter and Backspace add a Character
    // event after the key-down. ControlCharacters below covers that second event.
    std::vector<HostEvent> ev = Events(out);
    // An ASSERT, since the lines below index the first element.
    ASSERT_FALSE(ev.empty());
    EXPECT_EQ(ev[0].event.type, EventType::KeyDown);
    EXPECT_EQ(ev[0].event.code, c.code);
    EXPECT_EQ(ev[0].event.modifiers, c.modifiers);
    EXPECT_FALSE(ev[0].queued);
}

constexpr uint32_t NL = KeyState::NumLock;
constexpr int32_t X = Modifier::Extended;

// Letters give the upper-case code with or without Shift. Function keys count up from F1 at -100,
// so F6 is -100 + 5 = -95 and F12 is -100 + 11 = -89, while F13 still gives an event but with code
// 0. Home and keypad 7 without Num Lock share code 0x24, and only the Extended modifier tells them
// apart; the same holds for Enter and keypad Enter with 13. Equals gives '+', not '='.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyDownTable,
    ::testing::Values(
        KeyCase{"LetterA", SDL_SCANCODE_A, NL, 'A', 0}, KeyCase{"LetterZ", SDL_SCANCODE_Z, NL, 'Z', 0},
        KeyCase{"ShiftLetter", SDL_SCANCODE_Q, NL | KeyState::Shift, 'Q', Modifier::Shift},
        KeyCase{"Digit1", SDL_SCANCODE_1, NL, '1', 0}, KeyCase{"Digit0", SDL_SCANCODE_0, NL, '0', 0},
        KeyCase{"Up", SDL_SCANCODE_UP, NL, -128, X}, KeyCase{"Down", SDL_SCANCODE_DOWN, NL, -127, X},
        KeyCase{"Left", SDL_SCANCODE_LEFT, NL, -126, X}, KeyCase{"Right", SDL_SCANCODE_RIGHT, NL, -125, X},
        KeyCase{"PageUp", SDL_SCANCODE_PAGEUP, NL, -123, X},
        KeyCase{"PageDown", SDL_SCANCODE_PAGEDOWN, NL, -122, X},
        KeyCase{"LeftShift", SDL_SCANCODE_LSHIFT, NL | KeyState::Shift, -121, Modifier::Shift},
        KeyCase{"LeftCtrl", SDL_SCANCODE_LCTRL, NL | KeyState::Ctrl, -120, Modifier::Ctrl},
        KeyCase{"RightCtrlIsExtended", SDL_SCANCODE_RCTRL, NL | KeyState::Ctrl, -120, Modifier::Ctrl | X},
        KeyCase{"AltAloneIsASystemKey", SDL_SCANCODE_LALT, NL | KeyState::Alt, -119, Modifier::Alt},
        KeyCase{"Delete", SDL_SCANCODE_DELETE, NL, -1, X}, KeyCase{"F1", SDL_SCANCODE_F1, NL, -100, 0},
        KeyCase{"F6", SDL_SCANCODE_F6, NL, -95, 0}, KeyCase{"F12", SDL_SCANCODE_F12, NL, -89, 0},
        KeyCase{"F13", SDL_SCANCODE_F13, NL, 0, 0}, KeyCase{"Enter", SDL_SCANCODE_RETURN, NL, 13, 0},
        KeyCase{"KeypadEnterIsExtended", SDL_SCANCODE_KP_ENTER, NL, 13, X},
        KeyCase{"Escape", SDL_SCANCODE_ESCAPE, NL, 27, 0}, KeyCase{"Tab", SDL_SCANCODE_TAB, NL, 9, 0},
        KeyCase{"Backspace", SDL_SCANCODE_BACKSPACE, NL, 8, 0},
        KeyCase{"Space", SDL_SCANCODE_SPACE, NL, ' ', 0}, KeyCase{"Home", SDL_SCANCODE_HOME, NL, 0x24, X},
        KeyCase{"End", SDL_SCANCODE_END, NL, 0x23, X}, KeyCase{"Keypad7", SDL_SCANCODE_KP_7, NL, '7', 0},
        KeyCase{"Keypad0", SDL_SCANCODE_KP_0, NL, '0', 0},
        KeyCase{"Keypad7WithoutNumLockIsHome", SDL_SCANCODE_KP_7, 0, 0x24, 0},
        KeyCase{"Keypad8WithoutNumLockIsUp", SDL_SCANCODE_KP_8, 0, -128, 0},
        KeyCase{"KeypadMultiply", SDL_SCANCODE_KP_MULTIPLY, NL, '*', 0},
        KeyCase{"KeypadPlus", SDL_SCANCODE_KP_PLUS, NL, '+', 0},
        KeyCase{"KeypadMinus", SDL_SCANCODE_KP_MINUS, NL, '-', 0},
        KeyCase{"KeypadDecimal", SDL_SCANCODE_KP_PERIOD, NL, '.', 0},
        KeyCase{"KeypadDivideIsExtended", SDL_SCANCODE_KP_DIVIDE, NL, '/', X},
        KeyCase{"Semicolon", SDL_SCANCODE_SEMICOLON, NL, ';', 0},
        KeyCase{"Equals", SDL_SCANCODE_EQUALS, NL, '+', 0}, KeyCase{"Comma", SDL_SCANCODE_COMMA, NL, ',', 0},
        KeyCase{"Minus", SDL_SCANCODE_MINUS, NL, '-', 0}, KeyCase{"Period", SDL_SCANCODE_PERIOD, NL, '.', 0},
        KeyCase{"Slash", SDL_SCANCODE_SLASH, NL, '/', 0}, KeyCase{"Grave", SDL_SCANCODE_GRAVE, NL, '`', 0},
        KeyCase{"LeftBracket", SDL_SCANCODE_LEFTBRACKET, NL, '[', 0},
        KeyCase{"Backslash", SDL_SCANCODE_BACKSLASH, NL, '\\', 0},
        KeyCase{"RightBracket", SDL_SCANCODE_RIGHTBRACKET, NL, ']', 0},
        KeyCase{"Apostrophe", SDL_SCANCODE_APOSTROPHE, NL, '\'', 0},
        KeyCase{"AltWithALetter", SDL_SCANCODE_X, NL | KeyState::Alt, 'X', Modifier::Alt},
        KeyCase{"CtrlAltShift", SDL_SCANCODE_X, NL | KeyState::Alt | KeyState::Ctrl | KeyState::Shift, 'X',
                Modifier::Alt | Modifier::Ctrl | Modifier::Shift}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// Calls the two lookup steps directly, without a translator. Not every key without a character
// ends as 0: F24 does, but Capital comes back unchanged.
TEST(TranslateVirtualKey, KeepsKeysWithoutACodeOfTheirOwn) {
    EXPECT_EQ(TranslateVirtualKey(Vk::Separator), 10);
    EXPECT_EQ(TranslateVirtualKey(Vk::F24), 0);
    EXPECT_EQ(TranslateVirtualKey(Vk::Capital), Vk::Capital);
    EXPECT_EQ(ScancodeToVirtualKey(SDL_SCANCODE_UNKNOWN, true), 0);
}

// F13 in the table above has engine code 0 and is still delivered, so dropping every event with
// code 0 would satisfy this test and break that one.
TEST(InputTranslator, UnknownKeysGiveNothing) {
    InputTranslator t;
    std::vector<InputAction> out;
    t.Translate(Key(K::KeyDown, SDL_SCANCODE_UNKNOWN), 0, out);
    t.Translate(Key(K::KeyUp, SDL_SCANCODE_UNKNOWN), 0, out);
    EXPECT_TRUE(out.empty());
}

// Shift must be held and Ctrl must not be. Num Lock is on in all four rows, so it must not count
// as a modifier in that comparison.
TEST(InputTranslator, InsertArrivesOnlyWithShiftAloneAsPaste) {
    struct Case {
        uint32_t keys;
        bool delivered;
    } cases[] = {{NL | KeyState::Shift, true},
                 {NL, false},
                 {NL | KeyState::Ctrl, false},
                 {NL | KeyState::Ctrl | KeyState::Shift, false}};
    for (const Case& c : cases) {
        InputTranslator t;
        std::vector<InputAction> out;
        t.Translate(Key(K::KeyDown, SDL_SCANCODE_INSERT, c.keys), 0, out);
        std::vector<HostEvent> ev = Events(out);
        SCOPED_TRACE(c.keys);
        // Checking the count for the refused rows too shows that Insert leaves no event at all,
        // not one with another code.
        ASSERT_EQ(ev.size(), c.delivered ? 1u : 0u);
        if (c.delivered) {
            EXPECT_EQ(ev[0].event.code, KeyCode::Paste);
            EXPECT_EQ(ev[0].event.modifiers, Modifier::Shift | Modifier::Extended);
        }
    }
}

// The press becomes a single request to the host, with neither a key-down nor the Character 13
// that Enter gives otherwise. The release is swallowed as well, or the engine would see a key go
// up that never went down.
TEST(InputTranslator, AltEnterAsksForTheToggleAndNoKeyEvents) {
    InputTranslator t;
    std::vector<InputAction> out;
    t.Translate(Key(K::KeyDown, SDL_SCANCODE_RETURN, NL | KeyState::Alt), 0, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, InputAction::Kind::ToggleFullScreen);
    out.clear();
    t.Translate(Key(K::KeyUp, SDL_SCANCODE_RETURN, NL | KeyState::Alt), 0, out);
    EXPECT_TRUE(out.empty());

    // The translator only asks for the switch. The event for the engine is built by this separate
    // call, which takes the resulting mode: true becomes code 1.
    HostEvent done = t.FullScreenToggled(true);
    EXPECT_EQ(done.event.type, EventType::FullScreenToggle);
    EXPECT_EQ(done.event.code, 1);
    EXPECT_TRUE(done.queued);
}

// Forbidding the toggle does not turn the combination back into an ordinary Enter: the engine
// still gets nothing.
TEST(InputTranslator, AltEnterIsIgnoredWhenTheModeIsFixed) {
    InputTranslator t;
    t.SetFullScreenToggleAllowed(false);
    std::vector<InputAction> out;
    t.Translate(Key(K::KeyDown, SDL_SCANCODE_RETURN, NL | KeyState::Alt), 0, out);
    EXPECT_TRUE(out.empty());
}

// One translator serves both halves on purpose: swallowing the press and release with Alt must
// leave nothing behind that would also swallow the plain F1 that follows.
TEST(InputTranslator, AltF1TogglesStatisticsWithoutKeyEvents) {
    InputTranslator t;
    std::vector<InputAction> out;
    t.Translate(Key(K::KeyDown, SDL_SCANCODE_F1, NL | KeyState::Alt), 0, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, InputAction::Kind::ToggleStatistics);
    out.clear();
    t.Translate(Key(K::KeyUp, SDL_SCANCODE_F1, NL | KeyState::Alt), 0, out);
    EXPECT_TRUE(out.empty());
    // Without Alt, F1 is an ordinary key both ways.
    t.Translate(Key(K::KeyDown, SDL_SCANCODE_F1), 0, out);
    t.Translate(Key(K::KeyUp, SDL_SCANCODE_F1), 0, out);
    std::vector<HostEvent> ev = Events(out);
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[1].event.type, EventType::KeyUp);
    EXPECT_EQ(ev[1].event.code, KeyCode::F1);
}

// Unlike Alt+Enter and Alt+F1, this key is not consumed. The toggle request comes in addition to
// the key-down, and the engine sees exactly one event in both settings.
TEST(InputTranslator, PauseTogglesTheTimePauseOnlyWhenAllowedAndStillReachesTheEngine) {
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "allowed" : "not allowed");
        InputTranslator t;
        t.SetTimePauseToggleAllowed(allowed);
        std::vector<InputAction> out;
        t.Translate(Key(K::KeyDown, SDL_SCANCODE_PAUSE), 0, out);
        size_t toggles = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const InputAction& a : out) toggles += a.kind == InputAction::Kind::ToggleTimePause;
        EXPECT_EQ(toggles, allowed ? 1u : 0u);
        std::vector<HostEvent> ev = Events(out);
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(ev[0].event.type, EventType::KeyDown);
    }
}

// The translator is new and has seen no key-down, so a release is translated from its own record
// alone. Left has the Extended modifier on release just as it has on press.
TEST(InputTranslator, KeyUpCarriesAltWhileHeld) {
    InputTranslator t;
    std::vector<InputAction> out;
    t.Translate(Key(K::KeyUp, SDL_SCANCODE_LEFT, NL | KeyState::Alt), 0, out);
    std::vector<HostEvent> ev = Events(out);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].event.type, EventType::KeyUp);
    EXPECT_EQ(ev[0].event.code, KeyCode::Left);
    EXPECT_EQ(ev[0].event.modifiers, Modifier::Alt | Modifier::Extended);
}

struct ControlCase {
    const char* name;
    int32_t scancode;
    uint32_t keys;
    int32_t character;  // 0: none follows
    int32_t modifiers;
};

class ControlCharacters : public ::testing::TestWithParam<ControlCase> {};

TEST_P(ControlCharacters, FollowTheirKeyDown) {
    const ControlCase& c = GetParam();
    InputTranslator t;
    std::vector<InputAction> out;
    // A key record made by Key sets no position. Moving the pointer first shows that the Character
    // event takes the last known one, 12 and 34. The move's own output is then cleared, so that
    // index 0 is the key-down.
    t.Translate(Pointer(K::MouseMove, 12, 34), 0, out);
    out.clear();
    t.Translate(Key(K::KeyDown, c.scancode, c.keys), 0, out);
    std::vector<HostEvent> ev = Events(out);
    // For rows with character 0 this also proves that nothing follows the key-down.
    ASSERT_EQ(ev.size(), c.character ? 2u : 1u);
    EXPECT_EQ(ev[0].event.type, EventType::KeyDown);
    if (c.character) {
        EXPECT_EQ(ev[1].event.type, EventType::Character);
        EXPECT_EQ(ev[1].event.code, c.character);
        EXPECT_EQ(ev[1].event.modifiers, c.modifiers);
        EXPECT_EQ(ev[1].event.x, 12);
        EXPECT_EQ(ev[1].event.y, 34);
        EXPECT_FALSE(ev[1].queued);
    }
}

// Ctrl with a letter gives the letter's place in the alphabet: A is 1, C is 3, Z is 26, and Shift
// changes only the modifiers. Ctrl turns Enter from 13 into 10 and leaves Tab without a character.
// Alt on top of Ctrl suppresses the character. A plain letter must give none here, because its
// character comes from a Text record and would otherwise be typed twice.
INSTANTIATE_TEST_SUITE_P(
    Keys, ControlCharacters,
    ::testing::Values(ControlCase{"Backspace", SDL_SCANCODE_BACKSPACE, NL, 8, 0},
                      ControlCase{"Tab", SDL_SCANCODE_TAB, NL, 9, 0},
                      ControlCase{"Enter", SDL_SCANCODE_RETURN, NL, 13, 0},
                      ControlCase{"KeypadEnter", SDL_SCANCODE_KP_ENTER, NL, 13, Modifier::Extended},
                      ControlCase{"Escape", SDL_SCANCODE_ESCAPE, NL, 27, 0},
                      ControlCase{"CtrlA", SDL_SCANCODE_A, NL | KeyState::Ctrl, 1, Modifier::Ctrl},
                      ControlCase{"CtrlZ", SDL_SCANCODE_Z, NL | KeyState::Ctrl, 26, Modifier::Ctrl},
                      ControlCase{"CtrlShiftC", SDL_SCANCODE_C, NL | KeyState::Ctrl | KeyState::Shift, 3,
                                  Modifier::Ctrl | Modifier::Shift},
                      ControlCase{"CtrlEnter", SDL_SCANCODE_RETURN, NL | KeyState::Ctrl, 10, Modifier::Ctrl},
                      ControlCase{"PlainLetterTypesThroughText", SDL_SCANCODE_A, NL, 0, 0},
                      ControlCase{"AltCtrlLetterIsASystemKey", SDL_SCANCODE_A,
                                  NL | KeyState::Ctrl | KeyState::Alt, 0, 0},
                      ControlCase{"CtrlTab", SDL_SCANCODE_TAB, NL | KeyState::Ctrl, 0, 0},
                      ControlCase{"Arrow", SDL_SCANCODE_UP, NL, 0, 0}),
    [](const ::testing::TestParamInfo<ControlCase>& info) { return std::string(info.param.name); });

TEST(InputTranslator, TextBecomesOneCharacterPerCodePoint) {
    InputTranslator t;
    std::vector<InputAction> out;
    InputEvent e;
    e.kind = K::Text;
    e.keys = KeyState::Shift;
    // The characters take 1, 2, 3 and 4 bytes, one for each length of UTF-8 sequence. For the
    // second, 0xC3 holds the bits 3 and 0xA9 the bits 0x29, so the code is 3 * 64 + 41 = 233, or
    // 0xE9. The emoji must arrive as the single code 0x1F600, not as two surrogates.
    e.text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // A, e-acute, euro, an emoji beyond the BMP
    t.Translate(e, 0, out);
    std::vector<HostEvent> ev = Events(out);
    ASSERT_EQ(ev.size(), 4u);
    const int32_t expected[] = {'A', 0xE9, 0x20AC, 0x1F600};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(ev[i].event.type, EventType::Character);
        EXPECT_EQ(ev[i].event.code, expected[i]);
        EXPECT_EQ(ev[i].event.modifiers, Modifier::Shift);
    }
}

// Bad bytes give no replacement character and do not end the decoding. Both survivors directly
// follow a bad sequence, so the decoder must skip no more than the bad bytes themselves.
TEST(InputTranslator, MalformedTextIsSkipped) {
    InputTranslator t;
    std::vector<InputAction> out;
    InputEvent e;
    e.kind = K::Text;
    // A stray continuation byte, an overlong '/', an encoded surrogate, a
    // truncated sequence; only 'x' and 'y' survive.
    e.text = std::string("\x80x\xC0\xAF\xED\xA0\x80y\xE2\x82", 11);
    t.Translate(e, 0, out);
    std::vector<HostEvent> ev = Events(out);
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].event.code, 'x');
    EXPECT_EQ(ev[1].event.code, 'y');
}

// Only the sign of the turn counts: -3 gives one backward event, not three, and 0 gives none.
TEST(InputTranslator, WheelDirection) {
    InputTranslator t;
    std::vector<InputAction> out;
    InputEvent e;
    e.kind = K::Wheel;
    e.wheel = 1;  // away from the user
    t.Translate(e, 0, out);
    e.wheel = -3;  // towards
    t.Translate(e, 0, out);
    e.wheel = 0;  // sideways only
    t.Translate(e, 0, out);
    std::vector<HostEvent> ev = Events(out);
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].event.type, EventType::MouseButton);
    EXPECT_EQ(ev[0].event.code, ButtonCode::WheelForward);
    EXPECT_EQ(ev[1].event.code, ButtonCode::WheelBackward);
}

// The left button has event types of its own with code 0; the others share MouseButton, where the
// code tells press from release. The two extra buttons report only the press. Even so, each
// release ends with ReleaseMouse, or the pointer would stay captured after an extra button.
TEST(InputTranslator, ButtonsGiveTheirCodesAndHoldThePointer) {
    struct Case {
        int32_t button;
        int32_t downType, downCode;
        int32_t upType, upCode;  // upType -1: no event
    } cases[] = {
        {MouseButtonId::Left, EventType::MouseDown, 0, EventType::MouseUp, 0},
        {MouseButtonId::Right, EventType::MouseButton, ButtonCode::RightDown, EventType::MouseButton,
         ButtonCode::RightUp},
        {MouseButtonId::Middle, EventType::MouseButton, ButtonCode::MiddleDown, EventType::MouseButton,
         ButtonCode::MiddleUp},
        {MouseButtonId::X1, EventType::MouseButton, ButtonCode::Extra1Down, -1, 0},
        {MouseButtonId::X2, EventType::MouseButton, ButtonCode::Extra2Down, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        InputTranslator t;
        std::vector<InputAction> out;
        t.Translate(Pointer(K::ButtonDown, 5, 6, c.button, KeyState::Ctrl), 0, out);
        // The order is fixed as well: the engine event first, then the capture request.
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0].event.event.type, c.downType);
        EXPECT_EQ(out[0].event.event.code, c.downCode);
        EXPECT_EQ(out[0].event.event.modifiers, Modifier::Ctrl);
        EXPECT_EQ(out[0].event.event.x, 5);
        EXPECT_EQ(out[1].kind, InputAction::Kind::CaptureMouse);
        out.clear();
        t.Translate(Pointer(K::ButtonUp, 7, 8, c.button), 0, out);
        std::vector<HostEvent> ev = Events(out);
        ASSERT_EQ(ev.size(), c.upType < 0 ? 0u : 1u);
        if (c.upType >= 0) {
            EXPECT_EQ(ev[0].event.type, c.upType);
            EXPECT_EQ(ev[0].event.code, c.upCode);
            EXPECT_EQ(ev[0].event.x, 7);
        }
        // Taken from the back because an event comes before it for three of the buttons and none
        // for the two extra ones.
        EXPECT_EQ(out.back().kind, InputAction::Kind::ReleaseMouse);
    }
}

// The hover is due 400 ms after the last move. The move at 1000 would make it due at 1400, but the
// one at 1300 shifts that to 1700, so 1699 is still silent. Firing at 1700 starts a new wait,
// which makes 1800 too early and 2100 the next time, without another move.
TEST(InputTranslator, HoverFollowsFourHundredMillisecondsAtRest) {
    InputTranslator t;
    std::vector<InputAction> out;
    // The time is far beyond 400 ms, so what holds the hover back is that no move has started the
    // wait.
    t.Tick(5000, out);
    EXPECT_TRUE(out.empty()) << "no hover before the first move";

    t.Translate(Pointer(K::MouseMove, 40, 50), 1000, out);
    out.clear();
    t.Tick(1399, out);
    EXPECT_TRUE(out.empty());
    t.Translate(Pointer(K::MouseMove, 41, 50), 1300, out);  // moving restarts the wait
    out.clear();
    t.Tick(1699, out);
    EXPECT_TRUE(out.empty());
    t.Tick(1700, out);
    std::vector<HostEvent> ev = Events(out);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].event.type, EventType::MouseHover);
    // The position is that of the second move, 41, not of the first, 40.
    EXPECT_EQ(ev[0].event.x, 41);
    EXPECT_EQ(ev[0].event.y, 50);
    EXPECT_FALSE(ev[0].queued);

    out.clear();
    t.Tick(1800, out);
    EXPECT_TRUE(out.empty()) << "hover is asked again and waits anew";
    t.Tick(2100, out);
    EXPECT_EQ(Events(out).size(), 1u);
}

// A leave is reported once for each stay of the pointer, and only if a move began that stay.
TEST(InputTranslator, LeaveEndsHoverUntilTheNextMove) {
    InputTranslator t;
    std::vector<InputAction> out;
    t.Translate(Pointer(K::PointerLeave, 0, 0), 0, out);
    EXPECT_TRUE(out.empty()) << "no leave without a move first";

    t.Translate(Pointer(K::MouseMove, 3, 4), 100, out);
    out.clear();
    t.Translate(Pointer(K::PointerLeave, 0, 0), 200, out);
    std::vector<HostEvent> ev = Events(out);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].event.type, EventType::MouseLeave);
    // The leave record itself says 0, 0; the event has the last position from the move.
    EXPECT_EQ(ev[0].event.x, 3);
    out.clear();
    // Long past any hover time, so this shows that the leave cancelled the wait. The second leave
    // then has nothing to end.
    t.Tick(10000, out);
    t.Translate(Pointer(K::PointerLeave, 0, 0), 10000, out);
    EXPECT_TRUE(out.empty());
}

TEST(InputTranslator, LeaveWhileAButtonIsHeldWaitsForRelease) {
    InputTranslator t;
    std::vector<InputAction> out;
    t.Translate(Pointer(K::MouseMove, 3, 4), 0, out);
    t.Translate(Pointer(K::ButtonDown, 3, 4, MouseButtonId::Left), 0, out);
    out.clear();
    // Checked through Events, which looks at engine events only and passes over other actions.
    t.Translate(Pointer(K::PointerLeave, 0, 0), 10, out);
    EXPECT_TRUE(Events(out).empty());
    // The x of -5 lies left of the window, as in a drag that ends outside. The held-back leave
    // comes out now, after the button's own event, so the engine sees the release first.
    t.Translate(Pointer(K::ButtonUp, -5, 4, MouseButtonId::Left), 20, out);
    std::vector<HostEvent> ev = Events(out);
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].event.type, EventType::MouseUp);
    EXPECT_EQ(ev[1].event.type, EventType::MouseLeave);
}

// These events have queued set, whereas the key, character and hover events above have it clear.
// Gaining and losing focus share the type Activate and differ only in the code, 1 or 0.
TEST(InputTranslator, WindowEventsGoThroughTheQueue) {
    struct Case {
        K kind;
        int32_t type, code;
    } cases[] = {{K::FocusGained, EventType::Activate, 1},
                 {K::FocusLost, EventType::Activate, 0},
                 {K::Close, EventType::Close, 0}};
    for (const Case& c : cases) {
        InputTranslator t;
        std::vector<InputAction> out;
        InputEvent e;
        e.kind = c.kind;
        t.Translate(e, 0, out);
        std::vector<HostEvent> ev = Events(out);
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(ev[0].event.type, c.type);
        EXPECT_EQ(ev[0].event.code, c.code);
        EXPECT_TRUE(ev[0].queued);
    }
}

}  // namespace
}  // namespace VO50::host
