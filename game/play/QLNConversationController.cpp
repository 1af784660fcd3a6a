/*
 * Adds the magic dialog to a conversation controller as one more state. While the state is
 * kMagicDialog, drawing and presses go to the dialog; otherwise the base class handles them.
 * ShowMagicConversation checks the request, sets the state and hands the dialog a callback that
 * leads back to MagicDialogClosed, where the showing is wound up and the caller is told. The box
 * button must have been set before the first showing.
 */
#include "game/play/QLNConversationController.h"

#include "lib/adventure/Conversation.h"
#include "lib/adventure/ConversationText.h"
#include "game/play/MagicDialog.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/widgets/KTButton.h"

namespace velmora {

using namespace VO50;

namespace {

constexpr const char* kSource = "qlnconversationcontroller";

}  // namespace

// The dialog is created here and exists from then on, which is why the other methods use it
// without a null check.
QLNConversationController::QLNConversationController(const TWindowStyle* style,
                                                     const TLuaTable& conversations,
                                                     const TLuaTable* description,
                                                     const zvlib::GameplayCallback& listener)
    : ConversationController(style, conversations, description, listener),
      magicDialog(std::make_shared<MagicDialog>(description)) {}

QLNConversationController::~QLNConversationController() = default;

void QLNConversationController::Update(bool inputEnabled, const TDrawSpec& parentSpec) {
    ConversationController::Update(inputEnabled, parentSpec);
    // The button fades with the dialog whatever the play screen does
    // meanwhile (a wait for the gift's flight, a long frame): it is drawn as
    // a window of the screen, not by the dialog.
    if (state == kMagicDialog) magicDialog->UpdateButtonAlpha();
}

void QLNConversationController::DrawBox(const TDrawSpec& parentSpec) {
    if (state == kMagicDialog)
        magicDialog->Draw(parentSpec);
    else
        ConversationController::DrawBox(parentSpec);
}

// False without a button, or while the button or a window above it is not shown.
bool QLNConversationController::IsBoxButtonDown() const {
    const zvlib::KTButton* button = magicDialog->GetButton();
    return button && button->IsShownInTree() && button->GetButtonState() == 2;
}

bool QLNConversationController::OnMouseDown(const TVec2& point, const TDrawSpec& parentSpec) {
    if (state != kMagicDialog) return ConversationController::OnMouseDown(point, parentSpec);
    // Opening or closing: the press is not the dialog's.
    if (magicDialog->GetState() != MagicDialog::kOpen) return false;
    // The point is not tested here: the button's own state tells whether it is pressed, so that
    // state must be up to date before this call. While the dialog is open a press beside the
    // button is taken too, and does nothing.
    if (IsBoxButtonDown()) magicDialog->OnButtonPressed();
    return true;
}

void QLNConversationController::Pause() {
    ConversationController::Pause();
    magicDialog->Pause();
}

void QLNConversationController::Resume() {
    ConversationController::Resume();
    magicDialog->Resume();
}

bool QLNConversationController::IsBoxOnShow() const {
    return state == kMagicDialog || ConversationController::IsBoxOnShow();
}

// One window serves both the base class's box and the magic dialog.
void QLNConversationController::SetBoxButton(zvlib::KTButton* window) {
    ConversationController::SetBoxButton(window);
    magicDialog->SetButton(window);
}

// Changes nothing in the controller. The first check that fails writes the problem and ends the
// test; on true the text is left as it was.
bool QLNConversationController::CanShowMagicConversation(const str& name, std::string& problem) const {
    if (!magicDialog->GetButton()) {
        problem = "the magic dialog has no box button";
        return false;
    }
    if (magicDialog->GetState() != MagicDialog::kHidden) {
        problem = "a magic dialog is already on show";
        return false;
    }
    const auto conversation = FindConversation(name);
    if (!conversation) {
        problem = std::string("no conversation named '") + name.CStr() + "'";
        return false;
    }
    if (conversation->GetLineCount() == 0) {
        problem = std::string("the conversation '") + name.CStr() + "' has no line";
        return false;
    }
    return true;
}

bool QLNConversationController::ShowMagicConversation(const str& name,
                                                      const zvlib::GameplayCallback& onButton,
                                                      const zvlib::GameplayCallback& onMagicStart,
                                                      const zvlib::GameplayCallback& onClosed) {
    std::string problem;
    // Checked before any member changes, so a refused request leaves the current state alone and
    // none of its callbacks will fire.
    if (!CanShowMagicConversation(name, problem)) {
        zvlib::ReportError(
            str(("ShowMagicConversation: " + problem + "; the magic dialog is not shown").c_str()), kSource,
            0, false);
        return false;
    }
    // Done while the state still says kFloating, before the dialog takes over.
    if (state == kFloating) floatingText->DismissSilently();
    state = kMagicDialog;
    infoName = name;
    addInfoToLog = true;
    magicClosed = onClosed;
    // The dialog gets the controller's own callback in place of the caller's onClosed, which waits
    // in magicClosed. The callback holds a bare pointer, so the controller must still exist when
    // the dialog closes.
    magicDialog->Show(
        zvlib::GameplayCallback{
            this,
            [](void* self, int) { static_cast<QLNConversationController*>(self)->MagicDialogClosed(); }},
        onButton, onMagicStart, FindConversation(name));
    return true;
}

// InfoClosed runs first, so the caller hears of the end after the controller's own work. The
// dialog turns kHidden only after this returns, so a ShowMagicConversation made from within the
// caller's callback is still refused.
void QLNConversationController::MagicDialogClosed() {
    InfoClosed();
    const zvlib::GameplayCallback closed = magicClosed;
    magicClosed = zvlib::GameplayCallback();
    closed.Fire(0);
}

}  // namespace velmora
