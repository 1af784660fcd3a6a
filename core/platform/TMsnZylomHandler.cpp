/*
 * Translates game-state keys into text messages for the portal wrapper, and the wrapper's numeric
 * codes into flags that the game polls. SetState builds a message and Send posts it through
 * PostChunks; in MSN mode Send may then hold the game paused until a wrapper code resumes it.
 * Codes enter through HandleWrapperCode. The wrapper's pause and the game's own pause are separate
 * flags, and a stopped play clock starts again only once neither is set. Code that changes a flag
 * behind muting must run MuteUpdate afterwards, which turns the flags into one silence state.
 */
#include "core/platform/TMsnZylomHandler.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <tinyxml.h>

#include "core/foundation/Log.h"
#include "core/foundation/TClock.h"
#include "core/platform/TGameState.h"
#include "core/platform/TPlatform.h"
#include "core/platform/TPlatformData.h"
#include "core/platform/TPortalChannel.h"

namespace VO50 {

namespace {

// The longest message the wrapper is given, without its zero byte.
constexpr size_t kMaxMessageBytes = 255;
// Scores set less than this long after the last broadcast are dropped, not queued; the final score
// still goes out with ScoreSubmit.
constexpr uint32_t kScoreBroadcastGapMs = 5000;

// wrapperPaused and gamePaused are independent causes of a pause, as wrapperMuted and gameMuted
// are of silence. silenced records the result, so the volume is saved and restored once per
// change.
struct TPortalState {
    bool msn = false;
    bool zylom = false;
    bool sessionReadySent = false;
    bool jumpToMenuPending = false;
    bool restartPending = false;
    // True until the first code 7 after the start or after a return to the menu: that code begins
    // a game, later ones ask for a restart.
    bool firstRestart = true;
    bool wrapperMuted = false;
    bool gameMuted = false;
    bool silenced = false;
    float savedVolume = 0.0f;
    bool wrapperPaused = false;
    bool gamePaused = false;
    bool inGame = false;
    int breakCounter = 0;
    // Holds a tick only while wrapperPaused is set; WrapperResume adds the span to pausedTotal and
    // zeroes it.
    uint32_t pauseStartTick = 0;
    uint32_t pausedTotal = 0;
    uint32_t lastScoreTick = 0;
    int level = 0;
    int sublevel = 0;
    std::shared_ptr<TClock> playClock;
};

// Allocated once and not deleted, so the state stays usable while static objects are destroyed at
// exit.
TPortalState& Portal() {
    static auto* state = new TPortalState();
    return *state;
}

// False in AOL mode, which sets neither flag, so Send and the wrapper codes then do nothing.
bool IsActive() {
    return Portal().msn || Portal().zylom;
}

TPlatformData* Data() {
    TPlatform* platform = TPlatform::Instance();
    return platform ? platform->GetPlatformData() : nullptr;
}

// The system tick count: the platform's time source, not its (paused) time.
uint32_t Tick() {
    TPlatformData* data = Data();
    return data ? data->GetTickCount() : 0;
}

bool IsPreview() {
    TPlatformData* data = Data();
    return data && data->HasSwitch("-pq=");
}

// Makes the clock on first use, and again after ResetPortalState has dropped it. The bare
// PlayClock() calls below only make sure it exists.
TClock& PlayClock() {
    if (!Portal().playClock) Portal().playClock = TClock::Create();
    return *Portal().playClock;
}

// Whole seconds, rounded down: 59,999 ms gives 59.
unsigned long PlaySeconds() {
    return static_cast<unsigned long>(static_cast<unsigned>(PlayClock().GetTime()) / 1000u);
}

long ToLong(const char* text) {
    return text ? std::strtol(text, nullptr, 10) : 0;
}

// Clamps instead of wrapping: "3000000000" gives INT32_MAX, while null or text without a number
// gives 0.
int ToInt(const char* text) {
    const long n = ToLong(text);
    return n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : int(n);
}

// The text and its zero byte in 8-byte chunks, each as two little-endian
// words; the bytes after the zero are 0.
void PostChunks(const std::string& text) {
    TPortalChannel& channel = GetPortalChannel();
    // The zero byte counts, so the receiver can find the end of the text: 7 characters fill one
    // chunk, while 8 need a second chunk of zeros.
    const size_t total = text.size() + 1;
    for (size_t at = 0; at < total; at += 8) {
        unsigned char chunk[8] = {};
        for (size_t i = 0; i < 8 && at + i < text.size(); ++i)
            chunk[i] = static_cast<unsigned char>(text[at + i]);
        const auto word = [&](int first) {
            // Widened before shifting, since a byte of 0x80 or more shifted by 24 would overflow
            // int. "Game" becomes 0x656D6147.
            return uint32_t(chunk[first]) | uint32_t(chunk[first + 1]) << 8 |
                   uint32_t(chunk[first + 2]) << 16 | uint32_t(chunk[first + 3]) << 24;
        };
        channel.Post(word(0), word(4));
    }
}

// Acts only when the wanted state differs from silenced. Without that test a second call during
// silence would save the volume 0 and lose the player's level. In MSN mode, being outside a game
// is itself a reason for silence.
void MuteUpdate() {
    TPortalState& p = Portal();
    const bool wanted =
        p.wrapperMuted || p.gamePaused || p.wrapperPaused || p.gameMuted || (p.msn && !p.inGame);
    TMasterVolumeControl* volume = TGameState::GetVolumeControl();
    if (wanted && !p.silenced) {
        p.savedVolume = volume ? volume->GetMasterVolume() : 0.0f;
        if (volume) volume->SetMasterVolume(0.0f);
        p.silenced = true;
    } else if (!wanted && p.silenced) {
        if (volume) volume->SetMasterVolume(p.savedVolume);
        p.savedVolume = 0.0f;
        p.silenced = false;
    }
}

// A repeated pause keeps the first start tick, so the whole span is counted. If the game is
// already paused, its clock has stopped and only the wrapper's time needs recording. Callers run
// MuteUpdate afterwards.
void WrapperPause() {
    TPortalState& p = Portal();
    PlayClock();
    if (p.wrapperPaused) return;
    p.wrapperPaused = true;
    p.pauseStartTick = Tick();
    if (p.gamePaused) return;
    PlayClock().Pause();
    if (TPlatform* platform = TPlatform::Instance()) platform->ShowCursor(false);
}

void WrapperResume() {
    TPortalState& p = Portal();
    PlayClock();
    if (!p.wrapperPaused) return;
    p.wrapperPaused = false;
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100 is
    // 512 ms.
    p.pausedTotal += Tick() - p.pauseStartTick;
    p.pauseStartTick = 0;
    // Passed on before the gamePaused test, because the wrapper's pause has ended even if the
    // game's own pause still holds the clock.
    if (TPlatformData* data = Data()) data->SetPortalPausedTime(PortalPausedTime());
    if (p.gamePaused) return;
    PlayClock().Start();
    if (TPlatform* platform = TPlatform::Instance()) {
        platform->ApplyCursorImage();
        platform->ShowCursor(true);
    }
}

// With pauseAfter, the game stays paused until a resuming code arrives (5, 6, 7, 9 or 10). Zylom
// mode ignores pauseAfter. A preview posts nothing and does not pause; it just marks the game as
// running.
void Send(const std::string& text, bool pauseAfter) {
    TPortalState& p = Portal();
    if (!IsActive()) return;
    if (IsPreview()) {
        p.inGame = true;
        return;
    }
    if (p.zylom) pauseAfter = false;
    PostChunks(text);
    if (pauseAfter) WrapperPause();
    MuteUpdate();
}

// While the wrapper holds the game paused, the new flag is only stored: the clock and the Zylom
// message are left alone, and WrapperResume later reads the flag to decide whether the clock
// starts.
void SetGamePaused(bool on) {
    TPortalState& p = Portal();
    if (!IsActive()) return;
    PlayClock();
    if (p.gamePaused == on) return;
    p.gamePaused = on;
    if (!p.wrapperPaused) {
        if (on)
            PlayClock().Pause();
        else
            PlayClock().Start();
        if (p.zylom)
            Send(on ? "GamePause(\"<data>true</data>\")" : "GamePause(\"<data>false</data>\")", true);
    }
    MuteUpdate();
}

void HandleWrapperCode(int code) {
    TPortalState& p = Portal();
    if (!IsActive()) return;
    switch (code) {
        case 1:
            p.jumpToMenuPending = true;
            break;
        case 2:
            p.wrapperMuted = true;
            break;
        case 3:
            p.wrapperMuted = false;
            break;
        case 4:
            // There is no mouse capture to release here.
            WrapperPause();
            break;
        case 5:
        case 6:
        case 9:
        case 10:
            WrapperResume();
            break;
        case 7:
            p.inGame = true;
            p.lastScoreTick = 0;
            // Cleared before WrapperResume, which would otherwise return before it shows the
            // cursor again.
            p.gamePaused = false;
            WrapperResume();
            PlayClock().Reset();
            PlayClock().Start();
            p.breakCounter = 0;
            // With two codes 7 in a row, the first only clears firstRestart and the second raises
            // restartPending.
            if (p.firstRestart)
                p.firstRestart = false;
            else
                p.restartPending = true;
            break;
        case 8:
            p.restartPending = true;
            break;
        default:
            break;
    }
    MuteUpdate();
}

// The mode text as XML character data: the wrapper reads the message as XML
// inside a quoted string.
void SendGameReady(const char* mode) {
    std::string escaped;
    // Escaped before the length is measured, since the text grows: an ampersand takes five bytes
    // afterwards. Quotes are escaped too, so the mode cannot end the quoted string.
    TiXmlBase::EncodeString(mode ? mode : "", &escaped);
    const std::string message = "GameReady(\"<data><mode>" + escaped + "</mode></data>\")";
    // A message that is too long is dropped whole, as a cut one would no longer be well-formed
    // XML. A null mode does not reach strlen, because the message with an empty mode is far below
    // the limit.
    if (message.size() > kMaxMessageBytes) {
        WriteLog(str::Format("Portal: the game mode text is too long for the wrapper (%d bytes); not sent.",
                             int(std::strlen(mode))));
        return;
    }
    Send(message, true);
}

void SendGameOver() {
    TPortalState& p = Portal();
    const long score =
        ToLong(TGameState::Instance() ? TGameState::Instance()->GetState("score").CStr() : "0");
    const unsigned long seconds = PlaySeconds();
    if (p.zylom)
        Send(str::Format("ScoreSubmit(\"<game><score>%ld</score><time>%lu</time><level>%d</level><sublevel>%d"
                         "</sublevel></game>\")",
                         score, seconds, p.level, p.sublevel)
                 .CStr(),
             false);
    else if (p.msn)
        Send(str::Format("ScoreSubmit(\"<game><score>%ld</score><time>%lu</time></game>\")", score, seconds)
                 .CStr(),
             false);
    // Cleared before GameEnd is sent, so that the MuteUpdate inside that Send already silences MSN
    // mode.
    p.inGame = false;
    Send("GameEnd(\"<gamedata></gamedata>\")", true);
}

int StoredInt(const char* key) {
    TGameState* state = TGameState::Instance();
    return state ? ToInt(state->GetState(key).CStr()) : 0;
}

}  // namespace

bool TMsnZylomHandler::SetState(const char* key, const char* value) {
    TPortalState& p = Portal();
    if (!key) return false;
    if (!value) value = "";
    const std::string k = key;
    if (k == "windowmessage") {
        HandleWrapperCode(ToInt(value));
        return true;
    }
    if (k == "loadbroadcast") {
        if (IsActive() && p.msn && !p.sessionReadySent)
            Send("LoadBroadcast(\"<data><percentcomplete>100</percentcomplete></data>\")", true);
        return true;
    }
    if (k == "sessionready") {
        if (IsActive() && !p.sessionReadySent) {
            p.sessionReadySent = true;
            Send("SessionReady(\"<data></data>\")", true);
        }
        return true;
    }
    if (k == "cmdline") {
        // Zylom mode must be set before the command line arrives, or "-aol" in it would still set
        // mAol.
        if (!p.zylom && std::strstr(value, "-aol")) mAol = true;
        return false;
    }
    if (k == "level") {
        p.level = ToInt(value);
        // Each of the two keys takes its own number from value and reads the other from the game
        // state, so ScoreSubmit has both.
        p.sublevel = StoredInt("sublevel");
        return false;
    }
    if (k == "sublevel") {
        p.level = StoredInt("level");
        p.sublevel = ToInt(value);
        return false;
    }
    if (k == "pause") {
        SetGamePaused(ToInt(value) != 0);
        return false;
    }
    if (k == "mute") {
        if (IsActive()) {
            p.gameMuted = ToInt(value) != 0;
            MuteUpdate();
        }
        return true;
    }
    if (k == "breaknow") {
        if (IsActive()) {
            ++p.breakCounter;
            Send(
                str::Format("GameBreak(\"<data><breakpoint>%d</breakpoint></data>\")", p.breakCounter).CStr(),
                true);
        }
        return false;
    }
    if (k == "score") {
        const uint32_t now = Tick();
        // With the last broadcast at tick 12000, a score at 16999 is dropped and one at 17000 is
        // sent.
        if (IsActive() && p.inGame && now - p.lastScoreTick >= kScoreBroadcastGapMs) {
            p.lastScoreTick = now;
            Send(str::Format("ScoreBroadcast(\"<game><score>%ld</score><time>%lu</time></game>\")",
                             ToLong(value), PlaySeconds())
                     .CStr(),
                 false);
        }
        return false;
    }
    if (k == "gamemode") {
        if (IsActive()) SendGameReady(value);
        return false;
    }
    if (k == "gameover") {
        if (IsActive()) SendGameOver();
        return false;
    }
    return false;
}

const char* TMsnZylomHandler::GetState(const char* key, const char* value) {
    // One buffer for every answer, as the chain expects.
    static std::string answer;
    // The returned pointer is good only until the next GetState call on any of these handlers. For
    // "systemmode" the later test wins: AOL over MSN over Zylom.
    answer = value ? value : "";
    if (key && std::strcmp(key, "systemmode") == 0) {
        if (Portal().zylom) answer = "zylom";
        if (Portal().msn) answer = "msn";
        if (mAol) answer = "aol";
    }
    return answer.c_str();
}

// Reading clears the request, so a second poll gets false. A restart that is taken counts as being
// in a game, which ends the MSN menu silence.
bool TMsnZylomHandler::QueryRestartMode() {
    TPortalState& p = Portal();
    if (!IsActive()) return false;
    const bool pending = p.restartPending;
    p.restartPending = false;
    if (pending) {
        p.inGame = true;
        MuteUpdate();
    }
    return pending;
}

bool TMsnZylomHandler::QueryJumpToMenu() {
    TPortalState& p = Portal();
    if (!IsActive()) return false;
    const bool pending = p.jumpToMenuPending;
    p.jumpToMenuPending = false;
    if (pending) {
        // Makes the next code 7 a fresh start instead of a restart.
        p.firstRestart = true;
        p.inGame = false;
        MuteUpdate();
    }
    return pending;
}

bool TMsnZylomHandler::QueryMuteGame() {
    return Portal().silenced;
}

bool TMsnZylomHandler::QueryPaused() {
    return IsActive() && Portal().wrapperPaused;
}

void StartMsnPortal() {
    TGameState::AddHandler(new TMsnZylomHandler());
    Portal().msn = true;
    PlayClock();
}

void StartZylomPortal() {
    TGameState::AddHandler(new TMsnZylomHandler());
    Portal().zylom = true;
}

void StartAolPortal() {
    TGameState::AddHandler(new TMsnZylomHandler());
}

// Counts finished pauses only; WrapperResume adds one that is still running.
uint32_t PortalPausedTime() {
    return IsActive() ? Portal().pausedTotal : 0;
}

void ResetPortalState() {
    // Also drops the play clock. Handlers already in the chain stay there and share the fresh
    // state.
    Portal() = TPortalState();
}

}  // namespace VO50
