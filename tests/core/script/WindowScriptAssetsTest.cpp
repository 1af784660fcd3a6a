// The window script's image and slider kinds, "ImageLoaded", and the
// scripted asset loaders behind "_Load", "_Unload" and "LoaderReset".

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "LuaTestSupport.h"
#include "ImageTestSupport.h"
#include "core/foundation/FileNames.h"
#include "core/foundation/Settings.h"
#include "core/foundation/FoundationServices.h"
#include "core/script/lua/LuaUtil.h"
#include "core/script/windows/TSlider.h"
#include "core/script/windows/TWindowScript.h"

namespace VO50::test {
namespace {

class ListedAsset : public TAsset {
public:
    bool Process() override { return true; }
};

class WindowScriptAssets : public ImageWorld {
protected:
    void SetUp() override {
        MakeWorld(false);
        world.AddPng("img/q.png", kQuadW, kQuadH, Quadrants, false);
        windowScript = new TWindowScript();
        manager->SetScript(windowScript);  // the platform's task list owns it
        L = windowScript->GetOwnState();
    }
    void TearDown() override {
        TAssetManager::RegisterLoader("dat", nullptr);
        ImageWorld::TearDown();
    }

    // Runs Lua on the script's own state; the error text, or empty.
    std::string Exec(const std::string& code) { return ExecLua(L, code); }
    std::string Eval(const std::string& expression) { return EvalLua(L, expression); }

    TWindowScript* windowScript = nullptr;
    lua_State* L = nullptr;
};

TEST_F(WindowScriptAssets, BitmapAndSliderKindsBuildTheirWindows) {
    EXPECT_EQ(Eval("type(Slider)"), "function");
    EXPECT_EQ(Eval("type(Bitmap)"), "function");
    ASSERT_EQ(Exec("GenericCreate{typename='Bitmap', name='pic', image='img/q.png', scale=2} PopWindow()"),
              "");
    ASSERT_EQ(Exec("GenericCreate{typename='Slider', name='vol', w=100, h=10} PopWindow()"), "");

    TImage* pic = WindowCast<TImage>(modal->FindChild("pic", -1));
    ASSERT_TRUE(pic);
    EXPECT_EQ(RectText(pic->GetRect()), "0,0,32,16");
    TSlider* vol = WindowCast<TSlider>(modal->FindChild("vol", -1));
    ASSERT_TRUE(vol);
    EXPECT_TRUE(vol->IsHorizontal());
    EXPECT_EQ(vol->GetParent(), modal);
}

TEST_F(WindowScriptAssets, ImageLoadedAsksTheTopModalsImages) {
    ASSERT_EQ(Exec("GenericCreate{typename='Bitmap', name='pic', image='img/q.png'} PopWindow()"
                   "GenericCreate{typename='Bitmap', name='lost', image='img/none.png'} PopWindow()"
                   "GenericCreate{typename='Window', name='plain', w=5, h=5} PopWindow()"),
              "");
    struct Case {
        const char* name;
        const char* loaded;
    };
    const Case cases[] = {
        {"pic", "true"},
        {"lost", "false"},   // an image window without a texture
        {"plain", "false"},  // not an image window
        {"nobody", "false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lua_pushstring(L, c.name);
        lua_setglobal(L, "probeName");
        EXPECT_EQ(Eval("ImageLoaded(probeName)"), c.loaded);
    }

    // Only the top modal is searched.
    auto* over = new TModalWindow();
    manager->PushModal(over);
    EXPECT_EQ(Eval("ImageLoaded('pic')"), "false");
}

TEST_F(WindowScriptAssets, LoadersLiveUnderTheirFileAndListUntilUnloaded) {
    std::vector<std::weak_ptr<TAsset>> made;
    std::vector<std::string> requested;
    TAssetManager::RegisterLoader("dat", [&](const str& file) -> std::shared_ptr<TAsset> {
        requested.push_back(file.CStr());
        auto asset = std::make_shared<ListedAsset>();
        made.push_back(asset);
        return asset;
    });
    world.files.Add("data/a.dat", Bytes(10, 1));
    world.files.Add("data/b.dat", Bytes(20, 1));
    const std::string path = world.files.Folder() + "/lists.lua";
    std::ofstream(path) << "level = {'data/a'}\nmenu = {'data/b'}\n";
    lua_pushstring(L, ("::" + path).c_str());
    lua_setglobal(L, "listFile");

    ASSERT_EQ(Exec("_Load(listFile, 'level')"), "");
    EXPECT_EQ(requested, (std::vector<std::string>{"data/a.dat"}));
    ASSERT_EQ(Exec("_Load(listFile, 'menu') LoaderReset()"), "");
    EXPECT_EQ(requested, (std::vector<std::string>{"data/a.dat", "data/b.dat"}));
    // The loaders keep what they asked for, also after a reset.
    ASSERT_EQ(made.size(), 2u);
    EXPECT_FALSE(made[0].expired());
    EXPECT_FALSE(made[1].expired());

    // Loading the same list again uses the same loader: nothing new is made.
    ASSERT_EQ(Exec("_Load(listFile, 'level')"), "");
    EXPECT_EQ(made.size(), 2u);

    ASSERT_EQ(Exec("_Unload(listFile, 'level')"), "");
    EXPECT_TRUE(made[0].expired());
    EXPECT_FALSE(made[1].expired());
    // Unknown keys and a second unload change nothing.
    ASSERT_EQ(Exec("_Unload(listFile, 'level') _Unload('other.lua', 'menu') _Unload(listFile, 'nothing')"),
              "");
    EXPECT_FALSE(made[1].expired());

    // A list that is not there makes an empty loader; it can be unloaded.
    ASSERT_EQ(Exec("_Load(listFile, 'missing') _Unload(listFile, 'missing')"), "");
    EXPECT_EQ(requested.size(), 2u);

    // The script's end deletes the loaders it still holds.
    manager->SetScript(nullptr);
    FoundationServices()->GetTaskList()->Remove(windowScript);
    delete windowScript;
    windowScript = nullptr;
    EXPECT_TRUE(made[1].expired());
}

}  // namespace
}  // namespace VO50::test
