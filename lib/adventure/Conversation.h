#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/foundation/TColor.h"
#include "core/foundation/TRect.h"
#include "core/foundation/TVec.h"
#include "core/foundation/str.h"
#include "core/render/TDrawSpec.h"
#include "core/render/TVertexSet.h"
#include "lib/adventure/GameplayCallback.h"
#include "lib/frame/TM_Transform.h"

namespace VO50 {
class TLuaTable;
}

namespace zvlib {

using VO50::str;
using VO50::TColor;
using VO50::TDrawSpec;
using VO50::TVec2;

class ConversationDialog;

// One exchange between characters: the chain of lines of the location's
// "conversations" table that starts at its head entry and follows
// "nextconversation". It is an entry of the conversation log (a coloured
// block with every line stacked upwards from its position, highlighted
// under the pointer, replayable), it is played line by line by the floating
// text, and it is shown line by line in the info box ("box mode"). Held by
// shared pointer by the controller that built it. Main thread only.
class Conversation {
public:
    // conversations: the location's table; description: "characterinfo".
    // A chain that comes back to one of its own entries stops at the first
    // repeat (logged).
    Conversation(const VO50::TLuaTable& conversations, const VO50::TLuaTable* description, const str& name);
    ~Conversation();
    Conversation(const Conversation&) = delete;
    Conversation& operator=(const Conversation&) = delete;

    // Auto mode: the lines from the current one; listener fires once after the last.
    void Start(const GameplayCallback& listener);
    // Box mode (after Reset(true)): each line fades in, plays and, while
    // advanceOnLineEnd, fades out for the next. fadeTime -1: the lines' own.
    void StartInBox(const GameplayCallback& onLineShown, const GameplayCallback& onLastLineEnded,
                    int32_t fadeTime);
    // hide: every line at alpha 0; otherwise every line reset. The first line becomes current.
    void Reset(bool hide);
    void StopCurrentLine();
    // The box's advance; force is the box's click.
    void AdvanceInBox(bool force);
    void FadeOutCurrentLine(const GameplayCallback& continuation);
    // deltaMs advances the lines' timers; pointer is tested for hover.
    void Update(bool hoverEnabled, const TDrawSpec& parentSpec, uint32_t deltaMs, const TVec2& pointer);
    void Draw(const TDrawSpec& parentSpec);
    bool HitTest(const TDrawSpec& parentSpec, const TVec2& point) const;
    void Pause();
    void Resume();

    uint32_t GetHeight() const;
    uint32_t GetCurrentLineHeight() const;
    std::shared_ptr<ConversationDialog> GetDialog(size_t i) const;
    std::shared_ptr<ConversationDialog> GetCurrentLine() const;
    size_t GetLineCount() const { return lines.size(); }
    // Index of the current line; the line count when it stands past the end.
    size_t GetCurrentIndex() const { return current; }
    bool IsCurrentLineLast() const;
    void SetBackgroundColour(int index);
    TColor GetBackgroundColour(int index) const;
    void SetTextX(float x);
    void SetCurrentTextY(float y);
    void SetShowAvatars(bool on);
    void LayoutLines(bool small, int32_t width);
    // As the log lists the lines: the small portraits, a long line wrapped
    // onto up to maxLines rows at its font's size rather than shrunk. A
    // line starts at bareTextX and the portraits' own inset: its portrait
    // there, centred on the line, with the text that inset (6 pixels at
    // least) after it, or its text there when it has no portrait.
    // RestoreLayout gives back the one-row layout of the floating text.
    void LayoutForLog(int32_t width, float bareTextX, int32_t maxLines);
    void RestoreLayout();
    TDrawSpec GetCurrentLineDrawSpec() const;
    TVec2 GetCurrentTextPosition() const;
    // (speaker frame, text key) of every line with a text.
    void CollectLines(std::vector<std::pair<int32_t, str>>& out) const;

    const str& GetName() const { return name; }
    // The key in the "conversations" table of line i; empty past the end.
    str GetLineKey(size_t i) const { return i < lineKeys.size() ? lineKeys[i] : str(); }
    // The line the last line's "nextconversation" names when the location
    // does not have it (the play window says so with its file); else empty.
    const str& GetMissingNext() const { return missingNext; }
    // The line the last line's "nextconversation" names when the
    // conversation has played it already (a cycle, which ends there; the
    // play window says so with its file); else empty.
    const str& GetCycleBack() const { return cycleBack; }
    TVec2 GetPosition() const { return TVec2(transform->GetX(), transform->GetY()); }
    void SetPosition(const TVec2& p) { transform->SetPosition(p.x, p.y, 1.0f); }
    const VO50::T2dVertex* GetBackground() const { return background; }

    bool rewound = false;
    bool inBox = false;
    bool highlighted = false;
    bool advanceOnLineEnd = true;
    int32_t adjustTime = 0;
    int32_t fadeTime = -1;
    int32_t collisionWidth = 0;
    str name;
    VO50::TRect bounds;
    TDrawSpec drawSpec;
    std::unique_ptr<TM_Transform2D> transform;
    GameplayCallback listener;
    GameplayCallback onLineShown;
    GameplayCallback onLastLineEnded;
    std::vector<std::shared_ptr<ConversationDialog>> lines;
    std::vector<str> lineKeys;
    str missingNext;
    str cycleBack;
    size_t current = 0;
    VO50::T2dVertex background[4];
    uint16_t backgroundIndices[6] = {0, 1, 2, 1, 2, 3};
    std::vector<TColor> backgroundColours;
    TColor hilightColour;

private:
    static void LineEnded(void* self, int);
    static void StartCurrentLineCb(void* self, int);
    static void AdvanceAfterFadeCb(void* self, int);
    void OnLineEnded(bool force);
    void FitToLines();
    void StartCurrentLine();
    void AdvanceAfterFade();
    GameplayCallback Self(void (*fn)(void*, int)) { return GameplayCallback{this, fn}; }
};

// The heads of the location's conversations, in the order the controller
// builds them: every entry key ordered, each chain found from its first
// entry back to its head and then taken out. A chain that comes back on
// itself is cut at its first repeat (logged); a cycle with no entry
// outside it has its smallest key as head.
std::vector<str> FindConversationHeads(const VO50::TLuaTable& conversations);

}  // namespace zvlib
