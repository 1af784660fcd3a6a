#pragma once

#include <memory>

#include "core/foundation/TVec.h"
#include "core/script/windows/TWindowRef.h"
#include "lib/adventure/GameplayTutorialController.h"

namespace zvlib {
class KTButton;
class TM_Transform2D;
}  // namespace zvlib

namespace velmora {

class QLNGameplayTutorial;

// The game's tutorial controller: the library's, making QLNGameplayTutorial
// pop-ups, with a dialog button (a window its owner keeps) that fades with
// the dialog, travels with its roll and is drawn by the controller. The
// "info" table's "offsetx"/"offsety" place the button against the dialog's
// centre. Without a button (none set yet, or destroyed by a script: that is
// logged once) the pop-ups work alone. Main thread only.
class QLNGameplayTutorialController : public zvlib::GameplayTutorialController {
public:
    QLNGameplayTutorialController();
    ~QLNGameplayTutorialController() override;

    void Init(const VO50::TLuaTable& table) override;
    // The pop-up's own work, then the button takes the dialog's alpha.
    void Update() override;
    // The pop-up, then the button window in a viewport of its own.
    void Draw() override;
    void Show(const VO50::str& name, const VO50::TVec2& point) override;
    void Hide(const zvlib::GameplayCallback* callback, bool whole) override;
    std::shared_ptr<zvlib::GameplayTutorial> CreateTutorial(const VO50::str& key,
                                                            const VO50::TLuaTable& table,
                                                            const std::shared_ptr<VO50::TSprite>& dialog,
                                                            VO50::TDrawSpec* spec) override;

    // Not owned; null takes the button away.
    void SetDialogButton(zvlib::KTButton* button);
    zvlib::KTButton* GetDialogButton() const { return dialogButton.Get(); }
    // The button shows and the pointer kept by Settings is over its image.
    bool IsMouseOverDialog() const;
    // The same for a screen point (a press kept a while, where it was made).
    bool IsOverDialog(const VO50::TPoint& screen) const;
    // The number the named entry stores ("index"), -1 when there is none:
    // the game's bit in the player's tutorials-shown bits.
    int GetTutorialIndex(const VO50::str& name) const;
    // The current pop-up as the game's, or null.
    QLNGameplayTutorial* CurrentTutorial() const;

    VO50::TWindowHandle<zvlib::KTButton> dialogButton;
    // Moves the button's home spec: it goes with the button.
    std::unique_ptr<zvlib::TM_Transform2D> buttonTransform;
    VO50::TVec2 buttonOffset;

private:
    void MoveButtonOnShow();
    void MoveButtonOnHide(bool whole);
    static void OnButtonLost(void* self);
};

// The bit of a tutorial index in the player's tutorials-shown bits: the
// index modulo 32, taken as unsigned so that -1 (no such tutorial) is bit
// 31 and never a shift by a negative count.
inline unsigned TutorialBit(int index) {
    return 1u << (unsigned(index) & 31u);
}

}  // namespace velmora
