/*
 * Runs a scrolling log of past conversations together with two other displays, a floating line of
 * text and an info box. One state value arbitrates between them: it decides what Update animates,
 * what Draw shows and which input is accepted, and tween callbacks or direct calls move it on.
 * Conversations are all built in the constructor, and the log holds shared pointers to the ones
 * added so far. Rows are placed by their bottom edge in content coordinates, and the content
 * transform's y is the scroll offset, nested inside the sliding frame. Update derives the visible
 * row range from that offset, and the scrolling and hit tests read it afterwards. Saving keeps
 * names and the current display, and loading rebuilds the rest through the same calls.
 */
#include "lib/adventure/ConversationController.h"
#include "lib/frame/Numbers.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/foundation/Log.h"
#include "core/foundation/TPlatformEvent.h"
#include "core/render/TAnimatedSprite.h"
#include "core/render/TAnimatedTexture.h"
#include "core/render/TRenderer.h"
#include "core/render/TSprite.h"
#include "core/render/TTexture.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/windows/TWindowStyle.h"
#include "lib/adventure/Conversation.h"
#include "lib/adventure/ConversationDialog.h"
#include "lib/adventure/ConversationState.h"
#include "lib/adventure/ConversationSupport.h"
#include "lib/adventure/ConversationText.h"
#include "lib/adventure/GameplayAudio.h"
#include "lib/frame/DeltaTime.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TransformManager.h"
#include "lib/visuals/RenderBox.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/Settings.h"
#include "lib/widgets/TextObject.h"

namespace zvlib {

using namespace conversation;

namespace {

constexpr const char* kSource = "conversationcontroller";
constexpr float kScreenW = 1024.0f, kScreenH = 768.0f;
constexpr float kBandHeight = 20.0f;
// A long line of the log wraps onto this many rows before its font shrinks.
constexpr int32_t kLogWrapLines = 3;

TM_Step* MoveStep(uint32_t ms, const TVec2& from, const TVec2& to) {
    auto* step = new TM_Step;
    step->Add(new TM_Move(ms, true, from, to, 0, 3));
    return step;
}

// Gives null for a null table or an absent or empty name, so a missing image leaves a sprite
// without a texture. Drawing and hit testing check for that.
std::shared_ptr<VO50::TTexture> Texture(const VO50::TLuaTable* d, const char* key) {
    const str name = d ? d->GetString(key, str()) : str();
    return name.IsNotEmpty() ? VO50::TTexture::Get(name) : nullptr;
}

// A missing table or key reads as 0, so the layout arithmetic in the constructor needs no separate
// check for absent settings.
float Num(const VO50::TLuaTable* d, const char* key) {
    return d ? float(d->GetNumber(key, 0.0)) : 0.0f;
}

}  // namespace

// Both the style and the settings table may be null; positions, sizes and images then fall back to
// zero or nothing. Every member transform that a later call uses is created here.
ConversationController::ConversationController(const VO50::TWindowStyle* style, const VO50::TLuaTable& table,
                                               const VO50::TLuaTable* d, const GameplayCallback& listenerCb)
    : listener(listenerCb) {
    // The transforms work directly on the draw specs they are given, so moving frameTransform
    // changes what ContentSpec and Draw compose from frameSpec with no copying step.
    frameTransform = std::make_unique<TM_Transform2D>(&frameSpec);
    contentTransform = std::make_unique<TM_Transform2D>(&contentSpec);
    scrimTransform = std::make_unique<TM_Transform2D>(&scrimSpec);
    scrimTransform->SetAlpha(0.0f);

    logButtonOffset = Num(d, "logbuttonoffset");
    if (d) {
        hideCaption = d->GetString("dialogbuttonhide", str());
        showCaption = d->GetString("dialogbuttonshow", str());
    }
    adjustTime = TruncateFiniteToInt32(Num(d, "timeconversationadjust"));
    bottomInternalY = Num(d, "bottominternaly");
    bottomFrameY = Num(d, "bottomframey");
    bottomRenderY = float(TruncateFiniteToInt32(Num(d, "bottomrendery")));
    maxInternalHeight = Num(d, "maxinternalheight");
    breakHeight = Num(d, "conversationbreakheight");
    knobYOffset = Num(d, "sliderrailknobyoffset");
    knobYBuffer = Num(d, "sliderrailknobybuffer");
    downArrowOffset = Num(d, "sliderraildownoffset");
    if (d) {
        const str click = d->GetString("soundbuttonclick", str());
        const str hover = d->GetString("soundbuttonhover", str());
        if (click.IsNotEmpty()) clickSound = AudioLoad(click);
        if (hover.IsNotEmpty()) hoverSound = AudioLoad(hover);
    }
    if (style) {
        boxPositionX = style->GetInt("boxdialogpositionx", 0);
        boxPositionY = style->GetInt("boxdialogpositiony", 0);
    }

    // Each conversation in the table is built up front. AddToLog later looks one up by name and
    // shares it, so a name without a conversation here can't enter the log.
    for (const str& head : FindConversationHeads(table))
        conversations.push_back(std::make_shared<Conversation>(table, d, head));

    frameX = Num(d, "framex");
    frameWidth = Num(d, "framewidth");
    // At rest the frame sits at bottomFrameY. Draw compares against this exact value to tell
    // whether the log has any rows to show.
    frameTransform->SetPosition(frameX, bottomFrameY, 1.0f);
    const str frameImage = d ? d->GetString("imageframe", str()) : str();
    frameBorder = CreateRenderBox(
        false, frameImage.IsNotEmpty() ? VO50::TAnimatedTexture::Get(frameImage, true) : nullptr);
    frameBorder->position->SetPosition(Num(d, "framexoffset"), Num(d, "frameyoffset"), 1.0f);
    // The horizontal offset is taken off both sides so that the border keeps equal margins: a
    // frame 600 wide with an offset of 10 gets a border 580 wide.
    frameBorder->size->SetX(float(TruncateFiniteToInt32(frameWidth - 2.0f * Num(d, "framexoffset"))));

    lineBreakX = Num(d, "linebreakx");
    lineBreakY = Num(d, "linebreaky");
    breakSprite = VO50::TSprite::Create(0, Texture(d, "imageconversationbreak"));
    breakSprite->spec.flags |= VO50::kDrawOrigin;
    railSprite = VO50::TSprite::Create(0, Texture(d, "imagesliderrail"));
    railSprite->spec.flags |= VO50::kDrawOrigin;
    railSprite->spec.matrix.m[2][0] = Num(d, "sliderrailx");
    railSprite->spec.matrix.m[2][1] = Num(d, "sliderraily");

    // The order of these keys has to agree with the indexes upBase, upHover, downBase and
    // downHover that pick from arrowTextures here and in Update.
    const char* arrowKeys[4] = {"imageupstatic", "imageupover", "imagedownstatic", "imagedownover"};
    for (int i = 0; i < 4; ++i) arrowTextures[i] = Texture(d, arrowKeys[i]);
    upArrow = VO50::TSprite::Create(0, arrowTextures[upBase]);
    downArrow = VO50::TSprite::Create(0, arrowTextures[downBase]);
    upArrowTransform = std::make_unique<TM_Transform2D>(&upArrow->spec);
    downArrowTransform = std::make_unique<TM_Transform2D>(&downArrow->spec);
    const float sx = Num(d, "arrowxscale"), sy = Num(d, "arrowyscale");
    const float upWidth = arrowTextures[upBase] ? float(arrowTextures[upBase]->GetWidth()) : 0.0f;
    // The arrow is aligned to the frame's right edge by its scaled width. With a frame of 600, a
    // scale of 0.5 and a texture 40 wide, x is 580 plus the configured offset.
    upArrowTransform->SetPosition(Num(d, "arrowxoffset") + frameWidth - sx * upWidth, Num(d, "arrowyoffset"),
                                  1.0f);
    for (auto* t : {upArrowTransform.get(), downArrowTransform.get()}) t->SetScale(sx, sy, 1.0f);
    // The down arrow starts on top of the up arrow, because its distance depends on the height of
    // the log, which OpenLog works out each time.
    downArrowTransform->SetPosition(upArrowTransform->GetPosition());

    knob = VO50::TAnimatedSprite::Create(0);
    const str knobImage = d ? d->GetString("imagesliderknob", str()) : str();
    if (knobImage.IsNotEmpty()) knob->SetTexture(VO50::TAnimatedTexture::Get(knobImage, true));
    knob->spec.matrix.m[2][0] = Num(d, "sliderknobx");

    // The clip rectangle has fixed sides and a fixed bottom. Its top follows the frame, so the
    // rows are uncovered as the frame slides up.
    clipRect.left = TruncateFiniteToInt32(frameX + Num(d, "collisionxoffset"));
    clipRect.right = clipRect.left + TruncateFiniteToInt32(Num(d, "cliprectwidth"));
    clipRect.bottom = TruncateFiniteToInt32(bottomRenderY);
    clipRect.top = TruncateFiniteToInt32(frameTransform->GetY());

    box = std::make_unique<ConversationBox>(d);
    floatingText = std::make_unique<ConversationText>(d);

    scrimColour = d ? d->GetColor("scrimcolor", VO50::TColor(0, 0, 0, 0)) : VO50::TColor(0, 0, 0, 0);
    const float F = frameX, W = frameWidth, top = frameTransform->GetY();
    // Vertices 0 to 9 outline three scrim panels: left of the frame, above it, and right of it.
    // With F 200 and W 600 they span x 0 to 200, 200 to 800 and 800 to 1024. Vertices 10 to 13 are
    // a band as wide as the frame, whose y values Draw fills in.
    const float points[14][2] = {
        {0, 0},       {F, 0},        {F + W, 0},    {kScreenW, 0},     {F, top},
        {F + W, top}, {0, kScreenH}, {F, kScreenH}, {F + W, kScreenH}, {kScreenW, kScreenH},
        {F, 0},       {F + W, 0},    {F, 0},        {F + W, 0}};
    const uint32_t packed = VO50::TColor32::FromColor(scrimColour).value;
    for (int i = 0; i < 14; ++i) {
        scrimVertices[i] = VO50::T2dVertex();
        scrimVertices[i].x = points[i][0];
        scrimVertices[i].y = points[i][1];
        scrimVertices[i].color = packed;
    }
    // Two triangles per quad, in the order left panel, middle panel, right panel, band. Reordering
    // the points above means changing these indices as well.
    const uint16_t indices[24] = {0, 1, 6, 1, 6, 7, 1,  2,  4,  2,  4,  5,
                                  2, 3, 8, 3, 8, 9, 10, 11, 12, 11, 12, 13};
    std::copy(indices, indices + 24, scrimIndices);
    SetSliderAlpha(0.0f);
}

// The tween manager was handed raw pointers to these transforms and callbacks bound to this
// object, so both must be withdrawn before the members are destroyed.
ConversationController::~ConversationController() {
    if (TransformManager* tweens = TransformManager::Instance()) {
        tweens->RemoveTarget(frameTransform.get());
        tweens->RemoveTarget(contentTransform.get());
        tweens->RemoveTarget(scrimTransform.get());
        if (logWindow && logWindow->GetTransform()) tweens->RemoveTarget(logWindow->GetTransform());
    }
    AudioRelease(clickSound);
    AudioRelease(hoverSound);
}

// Without settings the pointer is placed far off the screen, so that no hit test or hover can
// match it.
TVec2 ConversationController::GetPointer() const {
    const Settings* s = Settings::Instance();
    return s ? TVec2(float(s->mouseX), float(s->mouseY)) : TVec2(-1e6f, -1e6f);
}

bool ConversationController::IsLeftButtonHeld() const {
    const Settings* s = Settings::Instance();
    return s && s->leftButtonDown;
}

// A negative delta is raised to 0 before the conversion. Otherwise a delta of -5 would turn into
// 4294967291 and push every timer far ahead.
uint32_t ConversationController::GetFrameDelta() const {
    const DeltaTime* clock = DeltaTime::Instance();
    return clock ? uint32_t(std::max(clock->delta, 0)) : 0u;
}

void ConversationController::SetLogWindow(KTButton* window) {
    logWindow = window;
}

void ConversationController::SetBoxButton(KTButton* window) {
    box->SetButton(window);
}

std::shared_ptr<Conversation> ConversationController::FindConversation(const str& name) const {
    for (const auto& c : conversations)
        if (c->GetName() == name) return c;
    return nullptr;
}

// Height of the log as shown, capped at maxInternalHeight. Rows of 100 and 120 with a gap of 10
// give 230; a third row of 80 brings the sum to 320, which a cap of 300 cuts to 300. The capped
// case returns the member itself, so callers can test for a full log with an exact comparison.
float ConversationController::GetVisibleHeight() const {
    // The gaps between the rows count: a log that fits shows its first row whole.
    float sum = 0.0f;
    for (size_t i = 0; i < log.size(); ++i) {
        sum += float(log[i]->GetHeight()) + (i > 0 ? breakHeight : 0.0f);
        if (sum >= maxInternalHeight) return maxInternalHeight;
    }
    return sum;
}

// Unknown names and conversations already in the log are ignored without a message, so a repeated
// call neither moves a row nor uses up a colour.
void ConversationController::AddToLog(const str& name) {
    const auto c = FindConversation(name);
    if (!c || std::find(log.begin(), log.end(), c) != log.end()) return;
    // The row takes the current counter before it is advanced. Draw asks for the colour at the
    // advanced value, which is the one the next row will get.
    c->SetBackgroundColour(colourCounter);
    c->Reset(false);
    ++colourCounter;
    log.push_back(c);
    if (log.size() >= 2) {
        const TVec2 previous = log[log.size() - 2]->GetPosition();
        // Position is the row's bottom edge, so the row's own height is added. After a row at y
        // 100, with a gap of 10 and a height of 80, the new one sits at 190 and its top at 110.
        c->SetPosition(TVec2(previous.x, previous.y + breakHeight + float(c->GetHeight())));
    }
    // This has to follow the push_back: the marker for an unknown range is the log's size, and
    // taken earlier it would be the valid index of the new row.
    ResetVisible();
}

void ConversationController::StackLog() {
    // Each row below the one before it, a gap between, at the heights the
    // rows have now: a row measured when it was logged may have grown.
    for (size_t i = 1; i < log.size(); ++i) {
        const TVec2 previous = log[i - 1]->GetPosition();
        log[i]->SetPosition(TVec2(previous.x, previous.y + breakHeight + float(log[i]->GetHeight())));
    }
}

// Both indexes set to the size mean that no visible row is known. ScrollTo then jumps to its
// target, and the next Update works out the real range.
void ConversationController::ResetVisible() {
    firstVisible = lastVisible = log.size();
}

// Searches the log and not the full list of conversations, so a conversation must have been added
// with AddToLog first.
bool ConversationController::ShowConversation(const str& name) {
    const auto it = std::find_if(log.begin(), log.end(), [&](const auto& c) { return c->GetName() == name; });
    if (it == log.end()) {
        ReportError(
            str((std::string("ShowConversation: '") + name.CStr() + "' is not in the conversation log")
                    .c_str()),
            kSource, 0, false);
        return false;
    }
    floatingText->Show(*it, GameplayCallback{this, [](void* o, int) {
                                                 static_cast<ConversationController*>(o)->FloatingTextDone();
                                             }});
    state = kFloating;
    return true;
}

void ConversationController::FloatingTextDone() {
    // The text may finish after something else has taken over the state, so the controller goes
    // idle only if the floating text is still what is current.
    if (state == kFloating) state = kIdle;
}

// Unlike ShowConversation, this looks through all conversations, and the log receives the entry
// when the box closes if addToLog was set.
bool ConversationController::ShowInfoConversation(const ShowInfoParam& p) {
    const auto c = FindConversation(p.name);
    if (!c) {
        ReportError(
            str((std::string("ShowInfoConversation: no conversation named '") + p.name.CStr() + "'").c_str()),
            kSource, 0, false);
        return false;
    }
    state = kInfoBox;
    infoName = p.name;
    addInfoToLog = p.addToLog;
    ConversationBox::ShowInfoParam param = p;
    param.conversation = c;
    // A callback supplied by the caller is kept. InfoClosed is put in only when there is none, and
    // it is what returns the state to idle and does the logging.
    if (!param.onClosed.function)
        param.onClosed = GameplayCallback{
            this, [](void* o, int) { static_cast<ConversationController*>(o)->InfoClosed(); }};
    // A text passed in replaces the conversation's first line. RecordOf reads that same line back,
    // which is how a replaced text gets into a saved state.
    if (p.text.IsNotEmpty())
        if (const auto first = c->GetDialog(0); first && first->text) first->text->SetText(p.text);
    box->Show(param);
    return true;
}

void ConversationController::InfoClosed() {
    state = kIdle;
    if (addInfoToLog) {
        // Logged before the listener fires, so that a listener looking at the log already finds
        // the conversation there.
        AddToLog(infoName);
        addInfoToLog = false;
    }
    listener.Fire(0);
}

bool ConversationController::IsLogButtonDown() const {
    // The button's state bits 0x20: the pointer is on it as the click comes.
    return logWindow && logWindow->IsShownInTree() && logWindow->GetButtonState() == 2;
}

// Composes parent, then frame, then content. The result carries both the frame's slide and the
// scroll offset, so adding a row's position gives where it is drawn.
TDrawSpec ConversationController::ContentSpec(const TDrawSpec& parentSpec) const {
    TDrawSpec frame, content;
    frameSpec.Compose(frame, parentSpec);
    contentSpec.Compose(content, frame);
    return content;
}

void ConversationController::SetSliderAlpha(float a) {
    railSprite->spec.alpha = a;
    upArrowTransform->SetAlpha(a);
    downArrowTransform->SetAlpha(a);
    knob->spec.alpha = a;
}

// Brings one row wholly into view, with a tween if the visible range is known and at once if it
// isn't. An index past the end does nothing.
void ConversationController::ScrollTo(size_t entry) {
    if (entry >= log.size()) return;
    const float H = GetVisibleHeight();
    const Conversation& c = *log[entry];
    const float y = c.GetPosition().y;
    // bottomAlign is the offset that puts the row's bottom at H, topAlign the one that puts its
    // top at 0. With H 300 and a row at y 500 that is 80 high, they are -200 and -420, and any
    // offset between them shows the whole row.
    const float bottomAlign = H - y, topAlign = float(c.GetHeight()) - y;
    // The slider is of use only when the log fills its maximum height; a shorter log has nothing
    // to scroll.
    SetSliderAlpha(H == maxInternalHeight ? 1.0f : 0.0f);
    // OpenLog relies on this branch. It resets the range first, so the content is in place at once
    // and the frame's own tween remains in charge of the state.
    if (firstVisible >= log.size()) {
        contentTransform->SetY(bottomAlign);
        return;
    }
    const float offset = contentTransform->GetY();
    // The two bounds swap when a row is taller than the view: with H 300 and a height of 400,
    // topAlign is the larger. Hence the min and max.
    if (offset >= std::min(topAlign, bottomAlign) && offset <= std::max(topAlign, bottomAlign)) return;
    // A row below the first visible one comes in from the bottom edge. The first visible row
    // itself, cut off at the top, or one above it comes in from the top.
    const float target = firstVisible < entry ? bottomAlign : topAlign;
    state = kAnimating;
    TransformManager* tweens = TransformManager::Instance();
    // With no tween manager the end state is applied directly and the callback is called by hand,
    // since otherwise the state would stay at kAnimating and block clicks.
    if (!tweens) {
        contentTransform->SetY(target);
        MoveEnded();
        return;
    }
    // An earlier scroll still running would go on driving the same transform against the new one.
    tweens->RemoveTarget(contentTransform.get());
    tweens->Add(contentTransform.get(),
                MoveStep(Ms(adjustTime), TVec2(contentTransform->GetX(), offset), TVec2(0, target)), nullptr,
                Bind<ConversationController, &ConversationController::MoveEnded>(this));
}

void ConversationController::MoveEnded() {
    state = kLogOpen;
}

// Upper limit of the knob in frame coordinates. With the arrow at 10, a buffer of 20 and an offset
// of 9 it is 39.
float ConversationController::KnobTop() const {
    return upArrowTransform->GetY() + knobYBuffer + knobYOffset;
}

// Lower limit of the knob, with an extra third of the offset. A down arrow at 400, a buffer of 20
// and an offset of 9 give 400 - 20 + 9 + 3 = 392.
float ConversationController::KnobBottom() const {
    return downArrowTransform->GetY() - knobYBuffer + knobYOffset + knobYOffset / 3.0f;
}

float ConversationController::GetKnobY() const {
    return knob->spec.matrix.m[2][1];
}

// Places the knob by how far the offset has gone from the first row's top alignment to the last
// row's bottom alignment. If sTop is 0 and range is -200, an offset of -50 gives 0.25, a quarter
// of the way down.
void ConversationController::KnobFollowOffset() {
    if (log.empty()) return;
    const float H = GetVisibleHeight();
    const Conversation& first = *log.front();
    const Conversation& last = *log.back();
    const float sTop = float(first.GetHeight()) - first.GetPosition().y;
    const float range = H - last.GetPosition().y - sTop;
    // When the two alignments coincide there is nothing to scroll and the division would be by
    // zero, so the knob rests in the middle.
    const float fraction = range == 0.0f ? 0.5f : (contentTransform->GetY() - sTop) / range;
    knob->spec.matrix.m[2][1] = KnobTop() + (KnobBottom() - KnobTop()) * fraction;
}

// The inverse of KnobFollowOffset: the knob takes the pointer's place and the scroll offset is
// derived from it. With limits 40 and 240, a knob at 90 is at 0.25, and a range of -200 from an
// sTop of 0 gives -50.
void ConversationController::KnobFollowPointer(float pointerY) {
    if (log.empty()) return;
    const float top = KnobTop(), bottom = KnobBottom();
    const float y =
        std::clamp(pointerY - frameTransform->GetY(), std::min(top, bottom), std::max(top, bottom));
    knob->spec.matrix.m[2][1] = y;
    const float H = GetVisibleHeight();
    const Conversation& first = *log.front();
    const Conversation& last = *log.back();
    const float sTop = float(first.GetHeight()) - first.GetPosition().y;
    const float range = H - last.GetPosition().y - sTop;
    if (bottom != top) contentTransform->SetY(sTop + (y - top) / (bottom - top) * range);
}

// The right and bottom edges are exclusive, so two sprites that touch can't both claim the same
// point. A sprite without a texture is never hit.
bool ConversationController::OnSprite(const std::shared_ptr<VO50::TSprite>& sprite, const TVec2& point,
                                      const TDrawSpec& parentSpec) const {
    if (!sprite->GetTexture()) return false;
    TDrawSpec frame;
    frameSpec.Compose(frame, parentSpec);
    VO50::TRect r;
    sprite->GetBoundingRect(r, frame, 0);
    return float(r.left) <= point.x && point.x < float(r.right) && float(r.top) <= point.y &&
           point.y < float(r.bottom);
}

bool ConversationController::IsOverSlider(const TVec2& point, const TDrawSpec& parentSpec) const {
    if (logHidden) return false;
    return OnSprite(knob, point, parentSpec) || OnSprite(upArrow, point, parentSpec) ||
           OnSprite(downArrow, point, parentSpec);
}

// For a full log only the rows in the visible range count, so the gaps between them are outside.
// For a shorter log the whole clip rectangle counts, gaps included.
bool ConversationController::IsInLogArea(const TVec2& point) const {
    if (logHidden) return false;
    if (GetVisibleHeight() == maxInternalHeight) {
        const TDrawSpec content = ContentSpec(TDrawSpec());
        for (size_t i = firstVisible; i < lastVisible && i < log.size(); ++i)
            if (log[i]->HitTest(content, point)) return true;
        return false;
    }
    return float(clipRect.left) <= point.x && point.x < float(clipRect.right) &&
           float(clipRect.top) <= point.y && point.y < float(clipRect.bottom);
}

// The rows are updated first, then the slider's look, then the visible range from the current
// offset, and at the end the knob and offset are brought into step.
void ConversationController::Update(bool inputEnabled, const TDrawSpec& parentSpec) {
    if (logWindow.TakeLost())
        VO50::WriteLog("Conversation log: its button was destroyed; the log can no longer be opened");
    const TVec2 pointer = GetPointer();
    const uint32_t delta = GetFrameDelta();
    // The clip follows the frame; hit tests may come before the next draw.
    clipRect.top = TruncateFiniteToInt32(frameTransform->GetY());
    const TDrawSpec content = ContentSpec(parentSpec);
    const bool inClip = float(clipRect.left) <= pointer.x && pointer.x < float(clipRect.right) &&
                        float(clipRect.top) <= pointer.y && pointer.y < float(clipRect.bottom);
    // Rows keep advancing in every state, but they take input only with the log open and the
    // pointer inside the clip. Otherwise a row scrolled out of sight could react to the pointer.
    for (const auto& c : log) c->Update(inputEnabled && state == kLogOpen && inClip, content, delta, pointer);

    // The end of a drag is found by polling the button here; OnMouseDown only starts it.
    if (knobDragging && !IsLeftButtonHeld()) knobDragging = false;
    const bool still = (state == kAnimating && inputEnabled) || knobDragging || state != kLogOpen;
    const bool onUp = !still && OnSprite(upArrow, pointer, parentSpec);
    const bool onDown = !still && OnSprite(downArrow, pointer, parentSpec);
    // Compared with the previous update's flags, so the sound plays once as the pointer enters an
    // arrow and not on each frame it stays there.
    if ((onUp && !upHovered) || (onDown && !downHovered)) AudioPlay(hoverSound);
    upHovered = onUp;
    downHovered = onDown;
    upArrow->SetTexture(arrowTextures[onUp ? upHover : upBase]);
    downArrow->SetTexture(arrowTextures[onDown ? downHover : downBase]);
    knob->SetFrame(knobDragging || (!logHidden && OnSprite(knob, pointer, parentSpec)) ? 1 : 0);

    const float H = GetVisibleHeight(), offset = contentTransform->GetY();
    // firstVisible is the first row whose bottom is below the top edge, even if partly cut off.
    // lastVisible is the first row that starts past H, or the log's size if there is none, so it
    // works as an end index.
    firstVisible = lastVisible = log.size();
    for (size_t i = 0; i < log.size(); ++i) {
        const float bottom = log[i]->GetPosition().y + offset;
        if (firstVisible == log.size() && bottom > 0.0f) firstVisible = i;
        if (lastVisible == log.size() && bottom - float(log[i]->GetHeight()) > H) lastVisible = i;
    }

    box->Update(parentSpec, state == kInfoBox && inputEnabled);
    if (inputEnabled && state != kIdle) {
        // While dragging, the pointer drives the offset; at other times, such as during a tween,
        // the offset drives the knob. Running both would make them overwrite each other.
        if (knobDragging)
            KnobFollowPointer(pointer.y);
        else
            KnobFollowOffset();
    }
    if (state == kFloating && !floatingTextHeld) floatingText->Advance(delta);
}

// Paints from back to front: scrim and band, clipped rows, separators, the frame's border, the
// slider, then the info box or floating text.
void ConversationController::Draw(const TDrawSpec& parentSpec) {
    if (state == kIdle) return;
    VO50::TRenderer* renderer = VO50::TRenderer::Peek();
    const float frameY = frameTransform->GetY();
    const TDrawSpec content = ContentSpec(parentSpec);
    if (renderer) {
        VO50::T2dVertex v[14];
        std::copy(scrimVertices, scrimVertices + 14, v);
        // The panel above the frame must end where the frame is now, so its lower corners are
        // taken anew on every draw while the frame slides.
        v[4].y = v[5].y = frameY;
        float bandTop = 0.0f;
        // The band starts at the bottom of the last row. The content spec already includes the
        // parent's movement, which is why the loop below adds the parent's y to the scrim vertices
        // but not to the band.
        if (!log.empty()) bandTop = content.matrix.m[2][1] + log.back()->GetPosition().y;
        VO50::TColor scrim = scrimColour;
        scrim.a *= scrimTransform->GetAlpha();
        const uint32_t scrimPacked = VO50::TColor32::FromColor(scrim).value;
        const VO50::TColor next = conversations.empty()
                                      ? VO50::TColor(0, 0, 0, 0)
                                      : conversations.front()->GetBackgroundColour(colourCounter);
        const uint32_t bandPacked = VO50::TColor32::FromColor(next).value;
        for (int i = 0; i < 14; ++i) {
            v[i].x += parentSpec.matrix.m[2][0];
            if (i >= 10) {
                v[i].y = bandTop + (i >= 12 ? kBandHeight : 0.0f);
                v[i].color = bandPacked;
            } else {
                v[i].y += parentSpec.matrix.m[2][1];
                v[i].color = scrimPacked;
            }
        }
        // The mesh keeps its own coordinates: the parent moves only what is drawn.
        std::copy(v, v + 14, drawnScrim);
        if (const auto effect = renderer->Get2dEffect()) effect->SetTexture(nullptr);
        renderer->DrawIndexedVertices(VO50::kPrimTriangleList, VO50::TVertexSet::From2dVertices(v, 14),
                                      scrimIndices, 24);
    }
    clipRect.top = TruncateFiniteToInt32(frameY);
    // With the frame at its rest position the log is closed, so the rows and separators are
    // skipped even if floating text or an info box is showing.
    if (frameY != bottomFrameY) {
        if (renderer) renderer->PushClipRect(clipRect);
        for (const auto& c : log) c->Draw(content);
        // A second loop after all the rows, so that no row's drawing covers a separator. Each one
        // lies at the bottom edge of its row, the last row included.
        if (breakSprite->GetTexture())
            for (const auto& c : log) {
                TDrawSpec at = content;
                at.matrix.m[2][0] += 75.0f;
                at.matrix.m[2][1] += c->GetPosition().y;
                breakSprite->Draw(at, -1);
            }
        if (renderer) renderer->PopClipRect();
    }
    TDrawSpec frame;
    frameSpec.Compose(frame, parentSpec);
    DrawBorderImage(frame, frameBorder);
    if (state == kAnimating || state == kLogOpen) {
        const float span = downArrowTransform->GetY() - upArrowTransform->GetY();
        // The height check also keeps the loop finite, as a step of 0 would never reach span. A
        // span of 350 with a rail 100 high draws four tiles, at 0, 100, 200 and 300.
        if (const auto rail = railSprite->GetTexture(); rail && rail->GetHeight() > 0) {
            const float step = float(rail->GetHeight());
            for (float y = 0.0f; y < span; y += step) {
                TDrawSpec at = frame;
                at.matrix.m[2][1] += y;
                railSprite->Draw(at, -1);
            }
        }
        if (upArrow->GetTexture()) upArrow->Draw(frame, -1);
        if (downArrow->GetTexture()) downArrow->Draw(frame, -1);
        if (knob->GetAnimatedTexture()) knob->Draw(frame, -1);
    }
    DrawBox(parentSpec);
    if (state == kFloating) floatingText->Draw(parentSpec);
}

void ConversationController::DrawBox(const TDrawSpec& parentSpec) {
    if (state == kInfoBox) box->Draw(parentSpec);
}

// The order of the checks sets the priority: a moving log refuses clicks, an info box takes them
// alone, then come the log button, the slider, the rows, and last a click elsewhere, which closes
// the log. The result tells whether the click was used.
bool ConversationController::OnMouseDown(const TVec2& point, const TDrawSpec& parentSpec) {
    if (state == kAnimating) return false;
    if (state == kInfoBox) return box->GetState() == 2 ? box->OnClick(point) : false;
    if (IsLogButtonDown()) {
        // The log button toggles. OpenLog returns false for an empty log, so such a click counts
        // as unused.
        if (logHidden) return OpenLog();
        CloseLog();
        return true;
    }
    if (state == kIdle) return false;
    if (!logHidden) {
        if (OnSprite(knob, point, parentSpec)) {
            knobDragging = true;
            return true;
        }
        if (OnSprite(upArrow, point, parentSpec)) {
            AudioPlay(clickSound);
            ScrollUp();
            return true;
        }
        if (OnSprite(downArrow, point, parentSpec)) {
            AudioPlay(clickSound);
            ScrollDown();
            return true;
        }
    }
    if (state != kLogOpen) return false;
    if (IsInLogArea(point)) {
        const TDrawSpec content = ContentSpec(parentSpec);
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i]->HitTest(content, point)) {
                // The row is scrolled into view before its replay starts, since a hit can land on
                // a row that is partly cut off.
                ScrollTo(i);
                Replay(i);
                return true;
            }
        // Reached in a short log when the point lies in the clip rectangle but on no row. The log
        // stays open.
        return false;
    }
    CloseLog();
    return true;
}

// Steps to the row before the first visible one. At the start of the log it asks for row 0 again,
// which pulls that row's top into view if it is cut off.
void ConversationController::ScrollUp() {
    if (!log.empty()) ScrollTo(firstVisible == 0 || firstVisible >= log.size() ? 0 : firstVisible - 1);
}

// lastVisible is already the next row below the view. At the end of the log the last row is asked
// for again, which lines up its bottom edge.
void ConversationController::ScrollDown() {
    if (!log.empty()) ScrollTo(lastVisible < log.size() ? lastVisible : log.size() - 1);
}

// A step that starts a tween leaves kLogOpen until MoveEnded, so further wheel events are refused
// until the row has arrived.
bool ConversationController::OnMouseWheel(bool forward) {
    if (state != kLogOpen || logHidden || log.empty()) return false;
    forward ? ScrollUp() : ScrollDown();
    return true;
}

bool ConversationController::OnKeyDown(int key) {
    if (state != kInfoBox || box->GetState() != 2) return false;
    if (key != VO50::kKeyEnter && key != ' ') return false;
    box->Confirm();
    return true;
}

// The index isn't checked here, so callers must pass a valid row. All rows are stopped first, so
// that a line still running in another one doesn't overlap the replay.
void ConversationController::Replay(size_t entry) {
    for (const auto& c : log) c->StopCurrentLine();
    log[entry]->Start(
        GameplayCallback{this, [](void* o, int) { static_cast<ConversationController*>(o)->ReplayDone(); }});
}

void ConversationController::ReplayDone() {
    if (state == kFloating) CloseLog();
}

// Lays the rows out for the log, then sets the frame, log button and scrim moving together. The
// state stays kAnimating until FrameOpened, and an empty log is refused before anything changes.
bool ConversationController::OpenLog() {
    if (log.empty()) return false;
    // Dismissed silently because the state is about to belong to the log.
    if (state == kFloating) floatingText->DismissSilently();
    if (logWindow) logWindow->SetText(hideCaption);
    // Laid out for the log, the rows may grow (a long line wraps), which
    // may fill the log and so change the width they are laid out in.
    bool full = GetVisibleHeight() == maxInternalHeight;
    // Rows of a log that isn't full get the whole clip width, while those of a full log keep their
    // own width beside the slider. If the layout changes which case applies, it is redone once;
    // the limit of two passes stops a log on the boundary from flipping forever.
    for (int pass = 0; pass < 2; ++pass) {
        const int32_t w = full ? 0 : clipRect.right - clipRect.left;
        for (const auto& c : log) {
            c->bounds.right = c->bounds.left + (w ? w : c->collisionWidth);
            c->LayoutForLog(w, float(clipRect.left) - frameX, kLogWrapLines);
        }
        StackLog();
        if ((GetVisibleHeight() == maxInternalHeight) == full) break;
        full = !full;
    }
    // Read after the layout loop, as the frame's target, the border's height and the down arrow's
    // place all depend on the final row heights.
    const float H = GetVisibleHeight();
    logHidden = false;
    state = kAnimating;
    frameBorder->size->SetY(float(TruncateFiniteToInt32(H)));
    downArrowTransform->SetY(upArrowTransform->GetY() + H + downArrowOffset);
    TransformManager* tweens = TransformManager::Instance();
    // The frame rises by the log's height from its inner bottom line: with bottomInternalY 700 and
    // H 300 it stops at y 400.
    const TVec2 frameTo(frameTransform->GetX(), bottomInternalY - H);
    if (tweens) {
        tweens->RemoveTarget(frameTransform.get());
        tweens->Add(frameTransform.get(),
                    MoveStep(Ms(adjustTime), TVec2(frameTransform->GetX(), frameTransform->GetY()), frameTo),
                    nullptr, Bind<ConversationController, &ConversationController::FrameOpened>(this));
        if (logWindow && logWindow->GetTransform()) {
            TM_Transform2D* t = logWindow->GetTransform();
            tweens->Add(t, MoveStep(Ms(adjustTime), TVec2(t->GetX(), t->GetY()),
                                    TVec2(t->GetX(), t->GetY() - (H + logButtonOffset))));
        }
        auto* fade = new TM_Step;
        fade->Add(new TM_Alpha(Ms(adjustTime), 0, 1.0f, kCurrentValue, 3));
        tweens->RemoveTarget(scrimTransform.get());
        tweens->Add(scrimTransform.get(), fade);
    }
    // Marks the range as unknown so that ScrollTo places the last row at once. A scroll tween here
    // would end in MoveEnded and open the log to clicks without regard to the frame.
    ResetVisible();
    ScrollTo(log.size() - 1);
    if (!tweens) {
        frameTransform->SetPosition(frameTo.x, frameTo.y, 1.0f);
        scrimTransform->SetAlpha(1.0f);
        FrameOpened();
    }
    return true;
}

void ConversationController::FrameOpened() {
    state = kLogOpen;
}

// Reverses OpenLog. The rows keep their log layout while the frame slides down, and CloseEnded
// restores it.
void ConversationController::CloseLog() {
    logHidden = true;
    state = kAnimating;
    if (logWindow) logWindow->SetText(showCaption);
    // Measured while the rows still have their log layout, so that the button below travels back
    // by the height it was raised by.
    const float H = GetVisibleHeight();
    TransformManager* tweens = TransformManager::Instance();
    const TVec2 frameTo(frameTransform->GetX(), bottomFrameY);
    // Stops any replay at once, so that a line doesn't go on while the log slides away.
    for (const auto& c : log) c->StopCurrentLine();
    if (!tweens) {
        frameTransform->SetPosition(frameTo.x, frameTo.y, 1.0f);
        scrimTransform->SetAlpha(0.0f);
        CloseEnded();
        return;
    }
    tweens->RemoveTarget(frameTransform.get());
    tweens->Add(frameTransform.get(),
                MoveStep(Ms(adjustTime), TVec2(frameTransform->GetX(), frameTransform->GetY()), frameTo),
                nullptr, Bind<ConversationController, &ConversationController::CloseEnded>(this));
    if (logWindow && logWindow->GetTransform()) {
        TM_Transform2D* t = logWindow->GetTransform();
        tweens->Add(t, MoveStep(Ms(adjustTime), TVec2(t->GetX(), t->GetY()),
                                TVec2(t->GetX(), t->GetY() + (H + logButtonOffset))));
    }
    auto* fade = new TM_Step;
    fade->Add(new TM_Alpha(Ms(adjustTime), 0, 0.0f, kCurrentValue, 3));
    tweens->RemoveTarget(scrimTransform.get());
    tweens->Add(scrimTransform.get(), fade);
}

// The state is idle and the rows have their normal layout again before the listener fires, so the
// listener may start another display from its callback.
void ConversationController::CloseEnded() {
    state = kIdle;
    for (const auto& c : log) c->RestoreLayout();
    listener.Fire(0);
}

void ConversationController::Pause() {
    if (TransformManager* tweens = TransformManager::Instance()) {
        for (auto* t : {frameTransform.get(), contentTransform.get(), upArrowTransform.get(),
                        downArrowTransform.get(), scrimTransform.get()})
            tweens->Pause(t);
    }
    box->Pause();
    floatingText->Pause();
    for (const auto& c : log) c->Pause();
}

void ConversationController::Resume() {
    if (TransformManager* tweens = TransformManager::Instance()) {
        for (auto* t : {frameTransform.get(), contentTransform.get(), upArrowTransform.get(),
                        downArrowTransform.get(), scrimTransform.get()})
            tweens->Resume(t);
    }
    box->Resume();
    floatingText->Resume();
    for (const auto& c : log) c->Resume();
}

void ConversationController::CollectCharacters(std::vector<std::pair<int32_t, str>>& out) const {
    for (const auto& c : log) c->CollectLines(out);
}

namespace {

// Stores names in log order but no positions, heights or colours, because AddToLog works those out
// again. An open or moving log isn't recorded as a display; the kinds written are 2 for floating
// text and 4 for the info box, and LoadState must use the same numbers.
ConversationStateRecord RecordOf(const std::vector<std::shared_ptr<Conversation>>& log, int32_t state,
                                 const str& infoName, const std::shared_ptr<Conversation>& info,
                                 bool addToLog) {
    ConversationStateRecord r;
    for (const auto& c : log) r.logNames.push_back(c->GetName());
    if (state == ConversationController::kFloating && !log.empty()) {
        r.showing = 1;
        r.kind = 2;
        r.shownName = log.back()->GetName();
    } else if (state == ConversationController::kInfoBox) {
        r.showing = 1;
        r.kind = 4;
        r.infoName = infoName;
        // The conversation may be null if no info box has named one, and it may have no first
        // line. Both cases save an empty text.
        const auto first = info ? info->GetDialog(0) : nullptr;
        r.infoText = first ? first->GetText() : str();
        r.addToLog = addToLog;
    }
    return r;
}

}  // namespace

void ConversationController::SaveState(std::vector<uint8_t>& out) {
    std::vector<std::string> problems;
    // The record is written first and its problems are reported afterwards, so a problem leads to
    // messages but not to an early exit.
    RecordOf(log, state, infoName, FindConversation(infoName), addInfoToLog).Write(out, &problems);
    for (const std::string& p : problems) {
        ReportError("UH OH!", kSource, 446, false);
        VO50::WriteLog(str(("Saved conversation state: " + p + ".").c_str()));
    }
}

// Builds the record from the same arguments as SaveState, so the size matches the state at the
// moment of the call. A change between the two calls can alter it.
int ConversationController::GetStateSize() {
    return int(RecordOf(log, state, infoName, FindConversation(infoName), addInfoToLog).GetSize());
}

// Parses into a local record, so a state can be tried and its length learnt without touching the
// controller.
bool ConversationController::CheckState(const uint8_t* data, size_t size, size_t& used,
                                        std::string& problem) {
    ConversationStateRecord r;
    return r.Read(data, size, &used, &problem);
}

// Nothing is changed until the whole record has been read, so bad data leaves the controller as it
// was.
void ConversationController::LoadState(const uint8_t* data, size_t size) {
    ConversationStateRecord r;
    std::string problem;
    if (!r.Read(data, size, nullptr, &problem)) {
        VO50::WriteLog(str(("Saved conversation state dropped: " + problem + ".").c_str()));
        return;
    }
    for (const str& name : r.logNames) {
        if (!FindConversation(name))
            VO50::WriteLog(str(("Saved conversation log: the location has no conversation '" +
                                std::string(name.CStr()) + "' any more; it is left out of the log.")
                                   .c_str()));
        // The log is rebuilt before any display is restored, because ShowConversation finds names
        // only in the log. AddToLog skips a name it can't find, so the message above is all that
        // happens for it.
        AddToLog(name);
    }
    if (r.showing != 1) return;
    if (r.kind == 2) {
        ShowConversation(r.shownName);
    } else if (r.kind == 4) {
        ShowInfoParam p;
        p.Reset();
        p.name = r.infoName;
        p.text = r.infoText;
        p.addToLog = r.addToLog;
        // The record does not say; every box the library and the game open
        // shows its avatars, so the box comes back as it was seen.
        p.showAvatars = true;
        // Origin and target are the same point, taken from the window style's dialog position,
        // since the record holds no position for the box.
        p.targetX = p.originX = boxPositionX;
        p.targetY = p.originY = boxPositionY;
        ShowInfoConversation(p);
    }
}

}  // namespace zvlib
