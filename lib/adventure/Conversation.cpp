/*
 * Builds a conversation by following linked entries of a Lua table and plays its lines in turn.
 * Start runs it as a row, with the lines stacked over a background and each line's end starting
 * the next; StartInBox shows one line at a time, with fades between them. Both move the same
 * index, current, which equals the number of lines when nothing is left to play. Line ends and
 * finished fades come back through static callbacks that carry the object's pointer, so the
 * conversation must outlive them. Update advances the lines' clocks, and any change of line height
 * must be followed by FitToLines.
 */
#include "lib/adventure/Conversation.h"
#include "lib/frame/Numbers.h"

#include <cmath>
#include <map>
#include <set>
#include <string>

#include "core/foundation/Log.h"
#include "core/render/TRenderer.h"
#include "core/script/lua/Lua.h"
#include "core/script/lua/TLuaTable.h"
#include "lib/adventure/ConversationDialog.h"
#include "lib/adventure/ConversationSupport.h"
#include "lib/audio/AudioManager.h"
#include "lib/frame/TransformManager.h"
#include "lib/widgets/TextObject.h"

namespace zvlib {

using namespace conversation;

namespace {

// An empty result marks the end of a chain.
str NextOf(const VO50::TLuaTable& entry) {
    return entry.GetString("nextconversation", str());
}

}  // namespace

Conversation::Conversation(const VO50::TLuaTable& conversations, const VO50::TLuaTable* description,
                           const str& head)
    : name(head) {
    transform = std::make_unique<TM_Transform2D>(&drawSpec);
    hilightColour = TColor(0, 0, 0, 0);
    if (description) {
        adjustTime = description->GetInt("timeconversationadjust", 0);
        hilightColour = description->GetColor("conversationhilightcolor", hilightColour);
    }

    // Follows the chain from head until an entry names no next. With a leading to b and b back to
    // a, the lines are a and b and cycleBack is "a"; the seen set is what stops the loop. A next
    // name without an entry goes into missingNext, but a missing head just leaves the conversation
    // empty.
    uint32_t total = 0;
    std::set<std::string> seen;
    str entryName = head;
    while (entryName.IsNotEmpty()) {
        std::unique_ptr<VO50::TLuaTable> entry(conversations.GetTable(entryName));
        if (!entry) {
            if (entryName != head) missingNext = entryName;
            break;
        }
        if (!seen.insert(entryName.CStr()).second) {
            cycleBack = entryName;
            break;
        }
        auto line = std::make_shared<ConversationDialog>(*entry, description);
        total += line->GetHeight();
        lines.push_back(line);
        lineKeys.push_back(entryName);
        entryName = NextOf(*entry);
    }
    current = lines.size();

    int32_t left = 0, width = 0;
    float bgWidth = 0.0f;
    if (description) {
        left = description->GetInt("collisionxoffset", 0);
        width = description->GetInt("collisionwidth", 0);
        bgWidth = float(description->GetNumber("backgroundwidth", 0.0));
    }
    // The origin is the bottom left, with the lines rising into negative y. Heights 40 and 60 with
    // offset 10 and width 200 give left 10, top -100, right 210, bottom 0.
    bounds = VO50::TRect(left, -int32_t(total), left + width, 0);
    collisionWidth = bounds.right - bounds.left;

    const float H = float(GetHeight());
    // The two top corners come first; FitToLines relies on that order.
    const float corners[4][2] = {{0, -H}, {bgWidth, -H}, {0, 0}, {bgWidth, 0}};
    for (int i = 0; i < 4; ++i) {
        background[i] = VO50::T2dVertex();
        background[i].x = corners[i][0];
        background[i].y = corners[i][1];
    }

    if (description) {
        std::unique_ptr<VO50::TLuaTable> colours(description->GetTable("backgroundcolors"));
        if (colours) {
            colours->Push();
            lua_State* L = colours->GetState();
            const size_t n = lua_objlen(L, -1);
            lua_pop(L, 1);
            for (size_t i = 1; i <= n; ++i)
                backgroundColours.push_back(colours->GetColorAt(double(i), TColor(0, 0, 0, 0)));
        }
    }
}

Conversation::~Conversation() = default;

// Goes on from the current line, or from the first one if the last run reached the end. An empty
// conversation starts nothing and does not fire cb.
void Conversation::Start(const GameplayCallback& cb) {
    if (current >= lines.size()) current = 0;
    rewound = false;
    inBox = false;
    listener = cb;
    if (current < lines.size()) lines[current]->Start(Self(&Conversation::LineEnded), true);
}

void Conversation::LineEnded(void* self, int) {
    static_cast<Conversation*>(self)->OnLineEnded(false);
}
void Conversation::StartCurrentLineCb(void* self, int) {
    static_cast<Conversation*>(self)->StartCurrentLine();
}
void Conversation::AdvanceAfterFadeCb(void* self, int) {
    static_cast<Conversation*>(self)->AdvanceAfterFade();
}

// Runs when a line ends. In a row, three lines move current through 1 and 2 to 3, where the
// listener fires; force matters only in the box.
void Conversation::OnLineEnded(bool force) {
    if (inBox) {
        AdvanceInBox(force);
        return;
    }
    if (current < lines.size()) ++current;
    if (current >= lines.size()) {
        // The listener is copied and cleared before it fires, so a callback that calls Start again
        // does not have its new listener wiped.
        const GameplayCallback cb = listener;
        listener = GameplayCallback();
        cb.Fire(0);
        return;
    }
    lines[current]->Start(Self(&Conversation::LineEnded), true);
}

// With advanceOnLineEnd off, an ended line stays up until a forced call comes. The last-line
// callback does not depend on that: it fires when the last line ends, and once only, because it is
// cleared first.
void Conversation::AdvanceInBox(bool force) {
    if (advanceOnLineEnd || force) FadeOutCurrentLine(Self(&Conversation::AdvanceAfterFadeCb));
    if (onLastLineEnded.function && IsCurrentLineLast()) {
        const GameplayCallback cb = onLastLineEnded;
        onLastLineEnded = GameplayCallback();
        cb.Fire(0);
    }
}

// Drops any listener left by Start. The first line fades in before it starts, and onLineShown is
// not fired for it, only for the lines that follow.
void Conversation::StartInBox(const GameplayCallback& shown, const GameplayCallback& lastEnded,
                              int32_t fade) {
    fadeTime = fade;
    rewound = false;
    listener = GameplayCallback();
    inBox = true;
    onLineShown = shown;
    onLastLineEnded = lastEnded;
    if (current < lines.size())
        lines[current]->FadeTo(fadeTime, 1.0f, Self(&Conversation::StartCurrentLineCb));
}

void Conversation::StartCurrentLine() {
    if (current < lines.size()) lines[current]->Start(Self(&Conversation::LineEnded), false);
}

void Conversation::FadeOutCurrentLine(const GameplayCallback& continuation) {
    if (current < lines.size()) lines[current]->FadeTo(fadeTime, 0.0f, continuation);
    // The given fade time serves the first line's fade in and its fade out; later fades pass -1.
    fadeTime = -1;
}

// Runs once the old line has faded out, so current moves only when that line is gone from view.
void Conversation::AdvanceAfterFade() {
    if (current < lines.size()) {
        lines[current]->showAvatar = true;
        ++current;
    }
    if (current >= lines.size()) {
        const GameplayCallback cb = listener;
        // All three callbacks are cleared before the copy fires, for the same reason as in
        // OnLineEnded.
        listener = onLineShown = onLastLineEnded = GameplayCallback();
        cb.Fire(0);
        return;
    }
    lines[current]->FadeTo(-1, 1.0f, Self(&Conversation::StartCurrentLineCb));
    // Fires as soon as the fade in has been requested, not when it is finished; the line itself
    // starts after the fade.
    onLineShown.Fire(0);
}

// Hiding only sets each line's alpha to 0 and leaves its other state alone; otherwise the line's
// own Reset runs. Either way rewound stays true until the next Start or StartInBox.
void Conversation::Reset(bool hide) {
    for (auto& line : lines) {
        if (hide)
            line->alphaTransform->SetAlpha(0.0f);
        else
            line->Reset();
    }
    current = 0;
    rewound = true;
}

void Conversation::StopCurrentLine() {
    if (current < lines.size()) lines[current]->Stop();
}

void Conversation::Update(bool hoverEnabled, const TDrawSpec& parentSpec, uint32_t deltaMs,
                          const TVec2& pointer) {
    for (auto& line : lines) {
        // A paused line, or one owned by a floating text, gets neither time nor an end check here.
        // Other lines are checked for their end even when not running.
        if (line->paused || line->ownedByFloatingText) continue;
        if (line->running) line->elapsed += deltaMs;
        line->CheckEnd();
    }
    highlighted = hoverEnabled && HitTest(parentSpec, pointer);
}

bool Conversation::HitTest(const TDrawSpec& parentSpec, const TVec2& point) const {
    TDrawSpec world;
    drawSpec.Compose(world, parentSpec);
    // Only the translation is removed, so the test ignores scale and rotation. The right and
    // bottom edges are outside: with bounds 10, -100, 210, 0 and the row at (50, 300), the point
    // (60, 200) gives (10, -100) and hits, while (60, 300) gives y 0 and misses.
    const int32_t dx = TruncateFiniteToInt32(point.x - world.matrix.m[2][0]);
    const int32_t dy = TruncateFiniteToInt32(point.y - world.matrix.m[2][1]);
    return bounds.left <= dx && dx < bounds.right && bounds.top <= dy && dy < bounds.bottom;
}

void Conversation::Draw(const TDrawSpec& parentSpec) {
    TDrawSpec world;
    drawSpec.Compose(world, parentSpec);
    if (inBox) {
        if (current < lines.size()) lines[current]->Draw(world);
        return;
    }
    if (VO50::TRenderer* renderer = VO50::TRenderer::Peek()) {
        VO50::T2dVertex quad[4];
        const uint32_t hilite = VO50::TColor32::FromColor(hilightColour).value;
        for (int i = 0; i < 4; ++i) {
            // Works on a copy, so the highlight colour and the screen position never reach the
            // stored background.
            quad[i] = background[i];
            quad[i].x += world.matrix.m[2][0];
            quad[i].y += world.matrix.m[2][1];
            if (highlighted) quad[i].color = hilite;
        }
        if (const auto effect = renderer->Get2dEffect()) effect->SetTexture(nullptr);
        renderer->DrawIndexedVertices(VO50::kPrimTriangleList, VO50::TVertexSet::From2dVertices(quad, 4),
                                      backgroundIndices, 6);
    }
    TDrawSpec spec = world;
    // Drawn from the last line upwards. With heights 40 and 60, the second line sits at the row's
    // origin and the first 60 above it.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        (*it)->Draw(spec);
        spec.matrix.m[2][1] -= float((*it)->GetHeight());
    }
}

// The voice and the tweens are stopped at their managers, while the paused flag is what makes
// Update skip the line. Calls do not nest: one Resume clears the flag after any number of pauses.
void Conversation::Pause() {
    TransformManager* tweens = TransformManager::Instance();
    if (tweens) tweens->Pause(transform.get());
    for (auto& line : lines) {
        if (line->soundHandle) GetConversationVoice().Pause(line->soundHandle);
        if (tweens) tweens->Pause(line->colourTransform.get());
        line->paused = true;
    }
}

void Conversation::Resume() {
    TransformManager* tweens = TransformManager::Instance();
    if (tweens) tweens->Resume(transform.get());
    for (auto& line : lines) {
        if (line->soundHandle) GetConversationVoice().Resume(line->soundHandle);
        if (tweens) tweens->Resume(line->colourTransform.get());
        line->paused = false;
    }
}

uint32_t Conversation::GetHeight() const {
    uint32_t h = 0;
    for (const auto& line : lines) h += line->GetHeight();
    return h;
}

uint32_t Conversation::GetCurrentLineHeight() const {
    return current < lines.size() ? lines[current]->GetHeight() : 0u;
}

// Null when the index is out of range, so GetCurrentLine gives null once the conversation has
// ended.
std::shared_ptr<ConversationDialog> Conversation::GetDialog(size_t i) const {
    return i < lines.size() ? lines[i] : nullptr;
}

std::shared_ptr<ConversationDialog> Conversation::GetCurrentLine() const {
    return GetDialog(current);
}

bool Conversation::IsCurrentLineLast() const {
    // The empty test comes first because size() - 1 would wrap round to a huge number.
    return !lines.empty() && current == lines.size() - 1;
}

void Conversation::SetBackgroundColour(int index) {
    // Here -1 means leave the colour as it is, although GetBackgroundColour would take it as the
    // last colour.
    if (index == -1 || backgroundColours.empty()) return;
    const uint32_t c = VO50::TColor32::FromColor(GetBackgroundColour(index)).value;
    for (auto& v : background) v.color = c;
}

TColor Conversation::GetBackgroundColour(int index) const {
    if (backgroundColours.empty()) return TColor(0, 0, 0, 0);
    const int n = int(backgroundColours.size());
    // Wraps in both directions: with three colours, 4 gives 1 and -2 also gives 1. The added n is
    // needed because % keeps the sign of a negative index.
    return backgroundColours[size_t(((index % n) + n) % n)];
}

void Conversation::SetTextX(float x) {
    // Rounded up to a whole number, so 12.2 becomes 13.
    for (auto& line : lines) line->textX = std::ceil(x);
}

void Conversation::SetCurrentTextY(float y) {
    if (current < lines.size()) lines[current]->textY = std::ceil(y);
}

void Conversation::SetShowAvatars(bool on) {
    for (auto& line : lines) line->showAvatar = on;
}

void Conversation::LayoutLines(bool small, int32_t width) {
    for (auto& line : lines)
        line->Layout(width, small ? ConversationDialog::kSmallAvatar : ConversationDialog::kLargeAvatar);
    // Laying out can change the line heights, so the bounds and background are fitted afterwards.
    FitToLines();
}

void Conversation::LayoutForLog(int32_t width, float bareTextX, int32_t maxLines) {
    // The row's left edge lies outside the log's clip: whatever the row
    // shows starts at the clip's edge plus the portraits' inset.
    for (auto& line : lines)
        line->LayoutFrom(bareTextX + line->imageX, width, ConversationDialog::kSmallAvatar, maxLines);
    FitToLines();
}

void Conversation::RestoreLayout() {
    // The old text offset and wrapped height are cleared before the new layout, so that values
    // from LayoutForLog do not carry over into it.
    for (auto& line : lines) {
        line->textX = 0.0f;
        line->wrappedTextHeight = 0;
    }
    LayoutLines(true, 0);
}

void Conversation::FitToLines() {
    // The row's box and hit area are as tall as its lines are now: a
    // portrait that came after the row was first measured, or a wrapped
    // line, stays inside its own row.
    const int32_t H = int32_t(GetHeight());
    // The bottom stays put and the top moves: growing from 100 to 130 shifts the top from -100 to
    // -130.
    bounds.top = bounds.bottom - H;
    for (int i = 0; i < 2; ++i) background[i].y = float(-H);
}

TDrawSpec Conversation::GetCurrentLineDrawSpec() const {
    return current < lines.size() ? lines[current]->drawSpec : TDrawSpec();
}

TVec2 Conversation::GetCurrentTextPosition() const {
    if (current >= lines.size() || !lines[current]->text || !lines[current]->text->transform)
        return TVec2(0, 0);
    const auto& t = *lines[current]->text->transform;
    return TVec2(t.GetX(), t.GetY());
}

// Appends to out without clearing it; lines without a text key are left out.
void Conversation::CollectLines(std::vector<std::pair<int32_t, str>>& out) const {
    for (const auto& line : lines)
        if (line->textKey.IsNotEmpty()) out.emplace_back(line->speakerFrame, line->textKey);
}

// Finds the entries from which each chain can be played. From the smallest key left it walks back
// to a start, records it, then removes the chain ahead of it. With a and c both leading to b, the
// heads are a and c, and b goes with a. In a pure cycle of x and y, the walk from x stops at y, so
// y is the head. Each round removes at least its head, so the loop ends.
std::vector<str> FindConversationHeads(const VO50::TLuaTable& conversations) {
    std::map<std::string, std::string> next;
    {
        VO50::TLuaObjectWrapper* key = nullptr;
        while (VO50::TLuaObjectWrapper* value = conversations.Next(&key)) {
            std::unique_ptr<VO50::TLuaObjectWrapper> held(value);
            lua_State* L = key->GetState();
            key->Push();
            // The type is tested first because lua_tostring would accept a number as well; entries
            // with other keys are skipped.
            const bool isString = lua_type(L, -1) == LUA_TSTRING;
            std::string k = isString ? std::string(lua_tostring(L, -1)) : std::string();
            lua_pop(L, 1);
            if (!isString) continue;
            std::unique_ptr<VO50::TLuaTable> entry(conversations.GetTable(k.c_str()));
            // An entry that gives no table still counts, as one without a next.
            next[k] = entry ? std::string(NextOf(*entry).CStr()) : std::string();
        }
        delete key;
    }
    // Who names each entry as its next, smallest key first.
    std::map<std::string, std::set<std::string>> before;
    for (const auto& [k, n] : next)
        if (!n.empty()) before[n].insert(k);

    std::vector<str> heads;
    while (!next.empty()) {
        std::string cur = next.begin()->first;
        std::set<std::string> visited{cur};
        for (;;) {
            auto it = before.find(cur);
            if (it == before.end()) break;
            const std::string* pred = nullptr;
            for (const std::string& p : it->second)
                if (!visited.count(p)) {
                    pred = &p;
                    break;
                }
            if (!pred) break;  // only a cycle leads here: stop at the repeat
            cur = *pred;
            visited.insert(cur);
        }
        heads.push_back(str(cur.c_str()));
        for (std::string n = cur; !n.empty();) {
            auto it = next.find(n);
            if (it == next.end()) break;
            // Copied before the erase, which would destroy the string. Removing the entry from
            // before as well keeps later walks back from reaching entries already used.
            const std::string following = it->second;
            next.erase(it);
            if (!following.empty()) before[following].erase(n);
            n = following;
        }
    }
    return heads;
}

}  // namespace zvlib
