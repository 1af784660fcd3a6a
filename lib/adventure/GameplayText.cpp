/*
 * Turns a layer's "text" table into a TextObject that Reload fills during scene preparation, Draw
 * places at the layer's world transform and Unload empties, while mText keeps the string so that a
 * later Reload can bring it back.
 */
#include "lib/adventure/GameplayText.h"

#include "core/script/lua/TLuaTable.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/widgets/TextObject.h"

namespace zvlib {

GameplayText::GameplayText(const VO50::TLuaTable& ownTable, const VO50::TLuaTable& kindTable)
    : GameplayLayer(ownTable, kindTable, kTextKind) {
    // Without this table mTextObject stays null, which is why Draw, Reload and Unload all test it
    // before use.
    std::unique_ptr<VO50::TLuaTable> text(ownTable.GetTable("text"));
    if (!text) {
        ReportError("Cannot find text table for GameplayText!", "gameplaytext", 30, false);
        return;
    }
    mText = text->GetString("string", str());
    mTextObject = std::make_shared<TextObject>();
    mTextObject->LoadFromTable(text.get());
}

GameplayText::~GameplayText() = default;

void GameplayText::Draw(const TDrawSpec& parentSpec) {
    if (!HasFlag(kActive) || !HasFlag(kEnabled) || !mTextObject) return;
    TDrawSpec placed;
    parentSpec.Compose(placed, GetWorldTransform());
    mTextObject->Draw(placed);
}

bool GameplayText::CreateCollisionMaskStep() {
    Reload();
    return true;
}

void GameplayText::Reload() {
    if (mTextObject) mTextObject->SetText(mText);
}

void GameplayText::Unload() {
    if (mTextObject) mTextObject->SetText(str());
}

}  // namespace zvlib
