// The play screen's side of the magic dialog: its conversation controller
// and Lua ShowMagicConversation.

#include <string>

#include "core/script/windows/TWindowStyle.h"
#include "game/base/MagicType.h"
#include "game/play/QLNConversationController.h"
#include "game/play/QLNGameplay.h"
#include "lib/frame/LibraryFrame.h"

namespace velmora {

using namespace VO50;

namespace {

// A record that runs one of the play screen's hooks when the dialog fires it.
template <std::function<void()> QLNGameplay::MagicDialogHooks::*Hook>
zvlib::GameplayCallback HookRecord(QLNGameplay* window) {
    return zvlib::GameplayCallback{window, [](void* self, int) {
                                       const auto& hook =
                                           static_cast<QLNGameplay*>(self)->magicDialogHooks.*Hook;
                                       if (hook) hook();
                                   }};
}

}  // namespace

std::shared_ptr<zvlib::ConversationController> QLNGameplay::CreateConversationController(
    const TLuaTable& windowTable, const TLuaTable& conversations, const TLuaTable& characterInfo,
    const zvlib::GameplayCallback* closed) {
    // The library reads its box position from the window table while it is built.
    const TWindowStyle windowStyle(const_cast<TLuaTable*>(&windowTable));
    return std::make_shared<QLNConversationController>(&windowStyle, conversations, &characterInfo,
                                                       closed ? *closed : zvlib::GameplayCallback());
}

QLNConversationController* QLNGameplay::GetMagicConversations() const {
    return dynamic_cast<QLNConversationController*>(GetConversationController().get());
}

void QLNGameplay::ShowMagicConversation(str name, str magic) {
    // Refused before anything changes: a dialog that cannot show would
    // leave the window in conversation with the HUD off for good.
    QLNConversationController* controller = failed ? nullptr : GetMagicConversations();
    std::string problem = "the play screen has no conversations";
    if (!controller || !controller->CanShowMagicConversation(name, problem)) {
        // A conversation written out in the event was said as the place was built.
        if (controller && !controller->FindConversation(name) && WasSaidWhenBuilt("conversation:" + name))
            return;
        ReportNameOnce(
            str(("ShowMagicConversation('" + std::string(name.CStr()) + "'): " + problem + "; not shown")
                    .c_str()),
            "qlngameplay");
        return;
    }
    // The box on show keeps the screen until its button closes it (the
    // dialog would hide it and take its button): the dialog waits for it,
    // one at a time.
    if (!waitingMagicConversation.IsEmpty()) {
        ReportNameOnce(
            str(("ShowMagicConversation('" + std::string(name.CStr()) + "'): the dialog of '" +
                 waitingMagicConversation.CStr() + "' already waits for the box on show; not shown")
                    .c_str()),
            "qlngameplay");
        return;
    }
    if (controller->IsBoxOnShow()) {
        waitingMagicConversation = name;
        waitingMagic = magic;
        return;
    }
    // A name of no magic still shows the dialog; its gain then flies
    // nothing and reveals nothing.
    if (MagicNameToIndex(magic) >= kMagicCount && !WasSaidWhenBuilt("magic:" + magic))
        ReportNameOnce(str(("ShowMagicConversation: no magic '" + std::string(magic.CStr()) + "'").c_str()),
                       "qlngameplay");
    stateWord = kConversation;
    pendingActivation = magic;
    controller->ShowMagicConversation(name, HookRecord<&MagicDialogHooks::button>(this),
                                      HookRecord<&MagicDialogHooks::magicStart>(this),
                                      HookRecord<&MagicDialogHooks::closed>(this));
    if (magicDialogHooks.shown) magicDialogHooks.shown(magic);
}

void QLNGameplay::ShowWaitingMagicConversation() {
    if (waitingMagicConversation.IsEmpty() || paused || GetState() != kOpen) return;
    QLNConversationController* controller = GetMagicConversations();
    if (controller && controller->IsBoxOnShow()) return;
    const str name = waitingMagicConversation, magic = waitingMagic;
    waitingMagicConversation = waitingMagic = str();
    ShowMagicConversation(name, magic);
}

}  // namespace velmora
