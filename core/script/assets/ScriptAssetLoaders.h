#pragma once

namespace VO50 {

// Registers the asset kinds of the script layer with the asset manager:
// ".lua" files load as compiled script code (LoadScriptCode with the default
// search path), and the atlas groups of scripted asset lists build texture
// atlases (TTextureAtlas). The engine entry calls it once at start-up,
// before the first script runs; calling it again changes nothing. Main
// thread.
void RegisterScriptAssetLoaders();

}  // namespace VO50
