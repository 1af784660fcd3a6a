#pragma once

#include <memory>

#include "lib/adventure/GameplayLayer.h"

namespace zvlib {

class TextObject;

// A layer that shows a rendered text (its "text" table's "string") in
// place of its picture. The text is rendered while the scene is prepared
// and dropped when the scene unloads. Kind 60. Main thread only.
class GameplayText : public GameplayLayer {
public:
    GameplayText(const VO50::TLuaTable& ownTable, const VO50::TLuaTable& kindTable);
    ~GameplayText() override;

    // The text, while active and enabled, placed as the layer's picture.
    void Draw(const TDrawSpec& parentSpec) override;
    // Renders the text, then true.
    bool CreateCollisionMaskStep() override;
    void Reload() override;
    void Unload() override;

    const str& GetText() const { return mText; }
    TextObject* GetTextObject() const { return mTextObject.get(); }

private:
    str mText;
    std::shared_ptr<TextObject> mTextObject;
};

}  // namespace zvlib
