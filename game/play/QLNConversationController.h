#pragma once

#include <memory>
#include <string>

#include "lib/adventure/ConversationController.h"

namespace velmora {

class MagicDialog;

// The game's conversation controller: the library's, with one more way to
// show a conversation, the magic dialog (controller state 5). While it
// shows, presses go to the dialog: taken only while its line plays, and
// only a press on the rolled-over box button closes it. When it has closed
// the library's conversation-closed routine runs (idle, the conversation
// logged, the listener told). Main thread only.
class QLNConversationController : public zvlib::ConversationController {
public:
    enum { kMagicDialog = 5 };

    // The magic dialog reads its keys from the same description.
    QLNConversationController(const VO50::TWindowStyle* style, const VO50::TLuaTable& conversations,
                              const VO50::TLuaTable* description, const zvlib::GameplayCallback& listener);
    ~QLNConversationController() override;

    void Update(bool inputEnabled, const VO50::TDrawSpec& parentSpec) override;
    void DrawBox(const VO50::TDrawSpec& parentSpec) override;
    bool OnMouseDown(const VO50::TVec2& point, const VO50::TDrawSpec& parentSpec) override;
    // The one button serves the info box and the magic dialog.
    void SetBoxButton(zvlib::KTButton* window) override;
    // The library's, and the magic dialog's tweens and voice.
    void Pause() override;
    void Resume() override;
    // The info box, or the magic dialog.
    bool IsBoxOnShow() const override;

    // Whether the magic dialog can show the conversation: it needs its box
    // button, a conversation of that name with a line, and no dialog
    // already on show. problem says why not.
    bool CanShowMagicConversation(const VO50::str& name, std::string& problem) const;
    // A conversation the dialog cannot show is reported and nothing
    // changes (false). Otherwise a floating text on show is dismissed, the
    // controller goes to state 5 and the dialog opens; the conversation is
    // logged when it closes. onClosed fires after the library's
    // conversation-closed routine.
    bool ShowMagicConversation(const VO50::str& name, const zvlib::GameplayCallback& onButton,
                               const zvlib::GameplayCallback& onMagicStart,
                               const zvlib::GameplayCallback& onClosed = zvlib::GameplayCallback());

    MagicDialog& GetMagicDialog() const { return *magicDialog; }

protected:
    // The box button is on show and rolled over as the press comes.
    virtual bool IsBoxButtonDown() const;

private:
    void MagicDialogClosed();

    std::shared_ptr<MagicDialog> magicDialog;
    zvlib::GameplayCallback magicClosed;
};

}  // namespace velmora
