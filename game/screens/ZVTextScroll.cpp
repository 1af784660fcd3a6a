/*
 * Rolls the lines of a text file up through a window and runs a script command once they have
 * passed. PostChildrenInit reads the style and the file, adds up the height and starts the roll; a
 * tween then moves scrollTransform, which works on the scrollSpec that Draw uses. The end of the
 * tween sets a flag, and Update runs the command from it. The height must be complete before
 * RestartTextScroll, since it fixes both distance and duration.
 */
#include "game/screens/ZVTextScroll.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/foundation/Log.h"
#include "core/foundation/TFile.h"
#include "core/render/TRenderer.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/lua/TMessage.h"
#include "core/script/windows/TButton.h"
#include "core/script/windows/TWindowStyle.h"
#include "game/base/GameMessages.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/LuaGlobals.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TM_Transform.h"
#include "lib/frame/TransformManager.h"
#include "lib/widgets/TextObject.h"

namespace velmora {

using namespace VO50;

namespace {

constexpr const char* kTextScrollSource = "zvtextscroll";
// The reader's piece of a line; longer lines arrive in pieces and are
// joined again.
constexpr int kLineBuffer = 1024;
// A credits file is a few kilobytes; past this the rest is left out.
constexpr size_t kMaxText = 1u << 20;
constexpr uint32_t kMaxDuration = 0x7FFFFFFFu;

}  // namespace

ZVTextScroll::ZVTextScroll() {
    // The transform is given a pointer to scrollSpec, so scrollSpec has to outlive it; the
    // destructor resets the transform first.
    scrollTransform = std::make_unique<zvlib::TM_Transform2D>(&scrollSpec);
    RegisterTextScrollFunctions(this);
}

ZVTextScroll::~ZVTextScroll() {
    ClearTextScrollFunctions(this);
    scrollTransform.reset();  // its tweens go with it
    text.reset();
}

TWindow* ZVTextScroll::Create() {
    return new ZVTextScroll();
}

// Works character by character and does not pair brackets: with an empty headerFont each "[" just
// vanishes, while "]" still adds its closing tag.
str ZVTextScroll::ConvertMarkup(const str& line, const str& headerFont) {
    const std::string in = line.CStr();
    const std::string open = headerFont.CStr();
    std::string out;
    out.reserve(in.size());
    for (char c : in) {
        if (c == '[')
            out += open;
        else if (c == ']')
            out += "</font>";
        else
            out.push_back(c);
    }
    return str(out.c_str());
}

bool ZVTextScroll::ReadFile(const str& name, const str& headerFont, int lineStep) {
    TFile* file = FileOpen(name);
    if (!file) {
        WriteLog(str::Format("TextScroll %s: the text file \"%s\" cannot be read; nothing rolls",
                             GetName().CStr(), name.CStr()));
        return false;
    }
    std::string whole;
    std::string line;
    bool cut = false;
    // Adds one finished line. A line that would pass kMaxText is left out whole, not split.
    // totalHeight grows by one lineStep per file line, blank ones included.
    auto take = [&] {
        if (whole.size() + line.size() > kMaxText) {
            cut = true;
            return;
        }
        whole += ConvertMarkup(str(line.c_str()), headerFont).CStr();
        whole += "\n";
        totalHeight += uint32_t(std::max(lineStep, 0));
        line.clear();
    };
    char buffer[kLineBuffer];
    while (!cut) {
        char* end = FileGetLine(file, buffer, kLineBuffer);
        if (!end) break;
        line.append(buffer, size_t(end - buffer));
        // A piece without its line end ("\n", or a lone "\r") is part of a
        // longer line.
        if (line.empty() || (line.back() != '\n' && line.back() != '\r')) continue;
        line.pop_back();
        take();
    }
    // The last line of a file without a final line end.
    if (!cut && !line.empty()) take();
    FileClose(file);
    if (cut)
        WriteLog(str::Format("TextScroll %s: \"%s\" is longer than %u bytes; the rest is left out",
                             GetName().CStr(), name.CStr(), unsigned(kMaxText)));
    wholeText = str(whole.c_str());
    return true;
}

void ZVTextScroll::PostChildrenInit(TWindowStyle* style) {
    zvlib::GameWindow::PostChildrenInit(style);
    if (!style) return;
    completeCommand = style->GetString("completestring", str());
    std::unique_ptr<TLuaTable> table(style->GetTable("text"));
    if (!table) {
        zvlib::ReportError("No text table!", kTextScrollSource, __LINE__, true);
        return;
    }
    text = zvlib::CreateTextObject(table.get());
    // A line's height is taken as the font size plus 1: at size 20, 100 lines make 2100, and a
    // window 400 high brings totalHeight to 2500.
    const int lineStep = text->initialFontSize + 1;
    if (ReadFile(style->GetString("file", str()), style->GetString("headerfont", str()), lineStep))
        text->SetText(wholeText);
    totalHeight += uint32_t(std::max(GetHeight(), 0));
    scrollSpeed = float(style->GetNumber("scrollspeed", 0.0));
    repeatedLines.SetPlace("TextScroll " + GetName());
    RestartTextScroll();
}

void ZVTextScroll::RestartTextScroll() {
    // The negated comparison turns away a NaN speed too.
    if (!(scrollSpeed > 0.0f)) {
        repeatedLines.Say(
            "restarts that roll nothing",
            str::Format("TextScroll %s: \"scrollspeed\" %g is not above 0; the text does not roll",
                        GetName().CStr(), double(scrollSpeed)));
        return;
    }
    // Pixels over pixels a second, in milliseconds: 2500 at speed 50 gives 50000. The cap is
    // applied while the value is a double, as converting one too large for uint32_t is undefined.
    const double ms = std::trunc(double(totalHeight) / double(scrollSpeed) * 1000.0);
    const uint32_t duration = ms >= double(kMaxDuration) ? kMaxDuration : uint32_t(std::max(ms, 0.0));
    const float height = float(GetHeight());
    zvlib::TransformManager* tweens = zvlib::TransformManager::Instance();
    if (!tweens) {
        // Without a TransformManager the text jumps to its end place and the flag is set, so the
        // command still runs at the next unpaused update.
        scrollTransform->SetY(height - float(totalHeight));
        finished = true;
        return;
    }
    // The roll under way gives way to this one: a script that restarts in
    // a loop leaves one roll, not a move a call.
    tweens->RemoveTarget(scrollTransform.get());
    auto* step = new zvlib::TM_Step();
    // Both ends are positions, not offsets: with the numbers above, y goes from 400 to 400 - 2500
    // = -2100, which puts the 2100 of text just above the top.
    step->Add(new zvlib::TM_Move(duration, true, TVec2(0.0f, height),
                                 TVec2(0.0f, height - float(totalHeight)), 0, 0));
    tweens->Add(scrollTransform.get(), step, new zvlib::TM_CallBack{this, &ZVTextScroll::OnScrollDone});
}

// Just sets the flag, which keeps the script out of the tween's callback.
void ZVTextScroll::OnScrollDone(void* owner, zvlib::TM_Transform*, int) {
    static_cast<ZVTextScroll*>(owner)->finished = true;
}

void ZVTextScroll::PauseTextScroll() {
    // The flag does more than go with the stopped tween: it also holds back the command in Update
    // and the "menu" press in OnMessage.
    paused = true;
    if (zvlib::TransformManager* tweens = zvlib::TransformManager::Instance())
        tweens->Pause(scrollTransform.get());
}

void ZVTextScroll::ResumeTextScroll() {
    paused = false;
    if (zvlib::TransformManager* tweens = zvlib::TransformManager::Instance())
        tweens->Resume(scrollTransform.get());
}

bool ZVTextScroll::Update() {
    if (!paused && finished) {
        // Cleared before the script runs, because the command may call RestartTextScroll, which
        // can set finished again at once; clearing it afterwards would lose that.
        finished = false;
        zvlib::RunMainScript(completeCommand.CStr());
    }
    return zvlib::GameWindow::Update();
}

void ZVTextScroll::Draw() {
    zvlib::GameWindow::Draw();
    TRenderer* renderer = TRenderer::Peek();
    if (!renderer || !text) return;
    Begin2dGuard guard(!renderer->IsIn2d() && renderer->Begin2d());
    text->Draw(scrollSpec);
}

bool ZVTextScroll::OnMessage(TMessage* message) {
    if (!message) return false;
    if (message->GetType() == kMessageDeactivated) {
        if (paused) return false;
        // The message counts as handled even when there is no "menu" button to press.
        if (TButton* menu = WindowCast<TButton>(FindChild("menu", -1))) menu->Press();
        return true;
    }
    if (message->GetType() == kMessageActivated) {
        if (!paused) return false;
        // Everything was resumed with the application: the script's pause holds.
        if (zvlib::TransformManager* tweens = zvlib::TransformManager::Instance())
            tweens->Pause(scrollTransform.get());
        return true;
    }
    return false;
}

}  // namespace velmora
