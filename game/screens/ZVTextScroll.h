#pragma once

#include <cstdint>
#include <memory>

#include "core/render/TDrawSpec.h"
#include "lib/frame/RepeatedLines.h"
#include "lib/widgets/GameWindow.h"

namespace zvlib {
class TextObject;
class TM_Transform;
class TM_Transform2D;
}  // namespace zvlib

namespace velmora {

using VO50::str;

// Credits-style rolling text ("TextScroll"): the lines of a text file rise
// at "scrollspeed" pixels a second from just below the window until the
// last one has left its top, then "completestring" runs in the main script
// (once per completed roll, at the next update that is not paused). Text in
// square brackets shows in the "headerfont" (its opening font tag).
//
// A file line is read whole, however long; its line end ("\n" or "\r\n")
// is all that is cut from it. A missing file, a missing "text" table or a
// speed that is not above 0 are said in the log and nothing rolls.
//
// The constructor binds "PauseTextScroll", "ResumeTextScroll" and
// "RestartTextScroll" to the new window; the destructor clears them while
// they are still its own. Deactivating the application presses the child
// "menu" unless the script has paused the roll. Main thread only.
class ZVTextScroll : public zvlib::GameWindow {
public:
    ZVTextScroll();
    ~ZVTextScroll() override;

    static VO50::TWindow* Create();
    static VO50::TWindowClassId Identity() { return &ZVTextScroll::Create; }
    const char* GetClassName() const override { return "ZVTextScroll"; }
    bool IsKindOf(VO50::TWindowClassId id) const override {
        return id == Identity() || zvlib::GameWindow::IsKindOf(id);
    }
    bool IsA(VO50::TWindowClassId id) const override { return IsKindOf(id); }

    void PostChildrenInit(VO50::TWindowStyle* style) override;
    void Draw() override;
    bool OnMessage(VO50::TMessage* message) override;
    bool Update() override;

    void PauseTextScroll();
    void ResumeTextScroll();
    // The roll starts again from below the window; a roll still under way
    // gives way to it (the command runs once, at the new roll's end).
    void RestartTextScroll();

    // "[" becomes the header font tag and "]" "</font>", matched or not.
    static str ConvertMarkup(const str& line, const str& headerFont);

    // --- state, for tests -------------------------------------------------------
    bool IsPaused() const { return paused; }
    bool IsFinished() const { return finished; }
    uint32_t GetTotalHeight() const { return totalHeight; }
    float GetScrollY() const { return scrollSpec.matrix.m[2][1]; }
    const zvlib::TM_Transform2D* GetScrollTransform() const { return scrollTransform.get(); }
    zvlib::TextObject* GetText() const { return text.get(); }
    const str& GetWholeText() const { return wholeText; }

private:
    static void OnScrollDone(void* owner, zvlib::TM_Transform*, int);
    // The file's lines converted and joined; false when it cannot be read.
    bool ReadFile(const str& name, const str& headerFont, int lineStep);

    bool paused = false;
    bool finished = false;
    uint32_t totalHeight = 0;
    str completeCommand;
    float scrollSpeed = 0.0f;
    // RestartTextScroll in a script's loop meets the same speed each call.
    zvlib::RepeatedLines repeatedLines;
    std::shared_ptr<zvlib::TextObject> text;
    str wholeText;
    VO50::TDrawSpec scrollSpec;
    std::unique_ptr<zvlib::TM_Transform2D> scrollTransform;
};

extern const char* const kTextScrollFunctions[3];
void RegisterTextScrollFunctions(ZVTextScroll* scroll);
void ClearTextScrollFunctions(ZVTextScroll* scroll);

}  // namespace velmora
