/*
 * Builds the numbered pages from the window's style and turns them in two halves. MoveLeft or
 * MoveRight fades the current page out; when that fade ends, OnPageFadedOut steps to the next page
 * and fades it in. The fields direction, boundary and turning carry the turn from one half to the
 * other, so they are set before the fade starts.
 */
#include "game/screens/HelpScreen.h"

#include "core/foundation/Log.h"
#include "core/script/windows/TWindowStyle.h"
#include "game/screens/ScreenSupport.h"
#include "lib/frame/Numbers.h"
#include "lib/widgets/KTButton.h"

namespace velmora {

using namespace VO50;

namespace {
constexpr const char* kSource = "helpscreen";
// Far more pages than a help screen holds; a larger count is a broken table.
constexpr int kMaxPages = 256;
}  // namespace

HelpScreen::HelpScreen() {
    RegisterHelpScreenFunctions(this);
}

HelpScreen::~HelpScreen() {
    ClearHelpScreenFunctions(this);
}

TWindow* HelpScreen::Create() {
    return new HelpScreen();
}

void HelpScreen::PostChildrenInit(TWindowStyle* style) {
    zvlib::GameWindow::PostChildrenInit(style);
    if (!style || !ReadTextObject(style, kSource)) return;
    const int count = zvlib::TruncateWithin2e9(style->GetNumber("numberofpages", 0.0));
    if (count > kMaxPages)
        WriteLog(
            str::Format("HelpScreen %s: %d pages asked for, %d shown", GetName().CStr(), count, kMaxPages));
    // Names count from 1 and the vector from 0: page number 3 is pages[2].
    for (int i = 1; i <= count && i <= kMaxPages; ++i) pages.push_back(MakePage(style, unsigned(i)));
    if (pages.empty())
        WriteLog(
            str::Format("HelpScreen %s has no pages (\"numberofpages\" is %d)", GetName().CStr(), count));

    // Must precede ShowPageButton and FadePage: it finds the buttons and makes the transform,
    // without which FadePage does nothing.
    PrepareFade(float(style->GetNumber("picturex", 0.0)), float(style->GetNumber("picturey", 0.0)));
    fadeTime = zvlib::TruncateWithin2e9(style->GetNumber("fadetime", 0.0));
    current = pages.empty() ? -1 : 0;
    ShowPageButton(0, false);
    ShowCurrentText();
    FadePage(fadeTime, 1.0f, false, zvlib::TruncateWithin2e9(style->GetNumber("dialogfadeintime", 0.0)));
}

void HelpScreen::MoveRight() {
    StartPageTurn(1, int(pages.size()) - 1, 0);
}

void HelpScreen::MoveLeft() {
    StartPageTurn(0, 0, int(pages.size()) - 1);
}

void HelpScreen::StartPageTurn(int towards, int stopAt, int otherEnd) {
    // With 3 pages, MoveRight passes stopAt 2 and otherEnd 0: it is ignored on page 2, and leaving
    // page 0 brings "pageleft" back. A single page is its own stop, so it never turns.
    if (pages.empty() || current == stopAt || turning) return;
    turning = true;
    direction = towards;
    boundary = stopAt;
    // Leaving an end page: the button back towards it shows again.
    if (current == otherEnd) ShowPageButton(1 - towards, true);
    FadePage(fadeTime, 0.0f, true, 0);
}

void HelpScreen::OnPageFadedOut() {
    FadePage(fadeTime, 1.0f, false, 0);
    current += direction == 1 ? 1 : -1;
    if (current == boundary) ShowPageButton(direction, false);
    ShowCurrentText();
    // Cleared while the new page is still fading in, so the next turn need not wait for that fade.
    turning = false;
}

}  // namespace velmora
