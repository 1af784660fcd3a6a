#include "core/engine/EngineHooks.h"

#include "core/engine/EngineSound.h"
#include "core/foundation/Log.h"
#include "core/host/audio/null/NullAudioOutput.h"
#include "core/host/audio/sdl/SdlAudioOutput.h"
#include "core/model3d/ModelLibrary.h"
#include "core/platform/TPlatformData.h"
#include "core/render/ImageCodecs.h"
#include "core/render/TAnimatedTexture.h"
#include "core/render/TRenderer.h"
#include "core/render/TRendererImpl.h"
#include "core/render/TTexture.h"
#include "core/script/assets/ScriptAssetLoaders.h"
#include "core/platform/GameStateFunctions.h"
#include "core/script/windows/TScreen.h"
#include "core/script/windows/TWindowManager.h"
#include "core/script/windows/TWindowScript.h"
#include "core/script/text/TZvMiniVecDraw.h"
#include "core/sound/TSoundManagerData.h"

namespace VO50 {

namespace {

void CreateWindowManager(TPlatformData& data) {
    data.SetWindowManager(new TWindowManager());
}

void RegisterImageFormats() {
    RegisterJpeg2000Codecs();
    // Every asset kind can be found from the start-up scan on.
    RegisterTextureLoaders();
    TAnimatedTexture::RegisterLoaders();
    RegisterScriptAssetLoaders();
    RegisterModelLoaders();
}

void CreateWindowScript(TPlatformData& data) {
    TWindowManager* manager = data.GetWindowManager();
    if (!manager) return;
    TWindowScript* script = new TWindowScript();
    // Scripts read and write the game-state store through these.
    if (lua_State* L = script->GetOwnState()) RegisterGameStateFunctions(L);
    manager->SetScript(script);
}

// Labels of text windows are looked up in the string table from now on.
void StringTableLoaded() {
    if (TWindowManager* manager = TWindowManager::Instance())
        if (TWindowScript* script = manager->GetScript()) script->SetLabelTranslation(true);
}

// The sound card: SDL audio, or, when it cannot open, a null output that
// stands for a machine without one.
std::unique_ptr<audio::AudioOutput> CreateAudioOutput() {
    auto output = std::make_unique<audio::SdlAudioOutput>();
    if (output->Started()) return output;
    WriteLog(str::Format("The sound device cannot open (%s): playing without sound.",
                         output->StartError().c_str()));
    return std::make_unique<audio::NullAudioOutput>(false);
}

void ApplyRenderOptions() {
    TTexture::ReadNoFlipCenter();
}

void DeleteWindowManager(TPlatformData& data) {
    TWindowManager* manager = data.GetWindowManager();
    data.SetWindowManager(nullptr);
    delete manager;
}

void DeleteGlyphRasteriser() {
    TZvMiniVecDraw::DestroyInstance();
}

void DeleteRenderer() {
    TRenderer::DestroyInstance();
}

void PrepareScreenMode(int width, int height) {
    TRenderer::Instance();
    TWindowManager* manager = TWindowManager::Instance();
    if (manager && !manager->GetScreen()) {
        TScreen* screen = new TScreen();
        manager->SetScreen(screen);
        screen->SetSize(width, height);
    }
}

void ApplyScreenMode(int width, int height) {
    TRenderer* renderer = TRenderer::Instance();
    renderer->SetOption("initcache", "1");
    renderer->SetOption("width", str::Format("%d", width));
    renderer->SetOption("height", str::Format("%d", height));
    renderer->SetViewport(TRect(0, 0, width, height));
}

TRendererImpl* CursorBackEnd() {
    TRenderer* renderer = TRenderer::Peek();
    return renderer ? renderer->GetImpl() : nullptr;
}

void ApplyCursor(TPlatformData& data) {
    TRendererImpl* impl = CursorBackEnd();
    if (!impl) return;
    // An image not loaded yet is loaded first (one loaded already is used as
    // it is: a load again would make its device texture anew); an empty one
    // leaves the arrow.
    const std::shared_ptr<TTexture>& image = data.GetCursorImage();
    if (image && image->GetState() == TAsset::kNotLoaded) image->LoadIfNotLoaded();
    impl->SetCursorTexture(image, data.GetCursorHotX(), data.GetCursorHotY());
    impl->ShowCursor(data.IsCursorVisible());
}

void ShowDeviceCursor(bool show) {
    if (TRendererImpl* impl = CursorBackEnd()) impl->ShowCursor(show);
}

}  // namespace

TPlatformHooks MakeEngineHooks() {
    TPlatformHooks hooks;
    hooks.createWindowManager = &CreateWindowManager;
    hooks.registerImageFormats = &RegisterImageFormats;
    hooks.createWindowScript = &CreateWindowScript;
    hooks.stringTableLoaded = &StringTableLoaded;
    hooks.registerSoundSources = &RegisterSoundSources;
    hooks.applyRenderOptions = &ApplyRenderOptions;
    hooks.deleteWindowManager = &DeleteWindowManager;
    hooks.deleteGlyphRasteriser = &DeleteGlyphRasteriser;
    hooks.deleteRenderer = &DeleteRenderer;
    hooks.deleteSoundManager = &DeleteSoundManager;
    hooks.unregisterImageFormats = &UnregisterJpeg2000Codecs;
    hooks.prepareScreenMode = &PrepareScreenMode;
    hooks.applyScreenMode = &ApplyScreenMode;
    hooks.applyCursor = &ApplyCursor;
    hooks.showCursor = &ShowDeviceCursor;
    SetAudioOutputFactory(&CreateAudioOutput);
    return hooks;
}

}  // namespace VO50
