#pragma once

namespace VO50 {

// The setting keys that the engine itself writes or reads, in one table, so
// that a misspelt key fails to compile instead of silently reading a default.
namespace SettingKeys {

// Developer mode.
inline constexpr const char kCheatCode[] = "cheatcode";
inline constexpr const char kCheatMode[] = "cheatmode";
inline constexpr const char kComputerId[] = "computerid";
inline constexpr const char kEncryptionKey[] = "encryptionkey";

// Identity, start-up and folders.
inline constexpr const char kDownloadUrl[] = "downloadurl";
inline constexpr const char kForeglance[] = "foreglance";
inline constexpr const char kPostMetrics[] = "postmetrics";
inline constexpr const char kPreRelease[] = "prerelease";
inline constexpr const char kInstallKey[] = "installkey";
inline constexpr const char kVirtualVram[] = "virtualvram";
inline constexpr const char kBuildTag[] = "buildtag";
inline constexpr const char kGameName[] = "gamename";
inline constexpr const char kInternalName[] = "internalname";
inline constexpr const char kPublisher[] = "publisher";
inline constexpr const char kVersion[] = "version";
inline constexpr const char kWindowTitle[] = "windowtitle";
inline constexpr const char kExePath[] = "exepath";
inline constexpr const char kProgramDir[] = "programdir";
inline constexpr const char kStartupDir[] = "startupdir";
inline constexpr const char kUserData[] = "userdata";
inline constexpr const char kCommonData[] = "commondata";
inline constexpr const char kWorkingDir[] = "workingdir";
inline constexpr const char kActiveX[] = "activex";
inline constexpr const char kStringTest[] = "stringtest";
inline constexpr const char kMemoryMax[] = "memorymax";
inline constexpr const char kShutdown[] = "shutdown";

// Flags read by the engine's subsystems.
inline constexpr const char kHiscoreLocal[] = "hiscorelocal";
inline constexpr const char kHiscoreAnon[] = "hiscoreanon";
inline constexpr const char k3dDebug[] = "3ddebug";
inline constexpr const char kAtlasDebug[] = "atlasdebug";
inline constexpr const char kAssetDebug[] = "assetdebug";
inline constexpr const char kFlashMajorVersion[] = "flashmajorversion";
inline constexpr const char kMonitorFrequency[] = "monitorfrequency";
inline constexpr const char kNeedShaders[] = "needshaders";
inline constexpr const char kDisableAlphaTest[] = "disablealphatest";
inline constexpr const char kVerboseDebug[] = "verbosedebug";
inline constexpr const char kZvGameHandle[] = "zvgamehandle";
inline constexpr const char kZvGameModeName[] = "zvgamemodename";
inline constexpr const char kZvGameMedalName[] = "zvgamemedalname";
inline constexpr const char kKeepOggUncompressed[] = "keepogguncompressed";
inline constexpr const char kWarnOnDeadSound[] = "warnondeadsound";
inline constexpr const char kSoftwareTextureCulling[] = "softwaretextureculling";
inline constexpr const char kNoWindow[] = "nowindow";
inline constexpr const char kNoJit[] = "nojit";
inline constexpr const char kNoOsHotkey[] = "nooshotkey";
inline constexpr const char kNoFlipCenter[] = "noflipcenter";
inline constexpr const char kPortraitOrientation[] = "portraitorientation";
inline constexpr const char kVsyncWinMode[] = "vsyncwinmode";
inline constexpr const char kFixDrawSprite[] = "fixdrawsprite";
inline constexpr const char kAlwaysAllowWindowed[] = "alwaysallowwindowed";
inline constexpr const char kUseMacStorePaths[] = "usemacstorepaths";
inline constexpr const char kAnimReadOldScript[] = "animreadoldscript";
inline constexpr const char kAutoSlow[] = "autoslow";
inline constexpr const char kDebugTextCalibration[] = "debugtextcalibration";
inline constexpr const char kAssetLoaderDelay[] = "assetloaderdelay";
inline constexpr const char kEncryption[] = "encryption";
// Seconds of work (processor time, its native calls included, or
// TScriptWatch::kInstructionsPerSecond Lua instructions each) a script may
// do without yielding before it is stopped (0: never).
inline constexpr const char kScriptRunLimit[] = "scriptrunlimit";

// Screen size the game asks for, and the sprite count the renderer reports.
inline constexpr const char kScreenWidth[] = "screenwidth";
inline constexpr const char kScreenHeight[] = "screenheight";
inline constexpr const char kCurrentSpriteCount[] = "current_sprite_count";

// Particle engine: every particle system shares one Lua state; the particle
// renderer draws six unindexed vertices per particle.
inline constexpr const char kLpsOneScript[] = "lpsonescript";
inline constexpr const char kBrokenIndexedVerts[] = "brokenindexedverts";

// Command-like keys of the configuration hook.
inline constexpr const char kSpecs[] = "specs";
inline constexpr const char kGetSpecs[] = "getspecs";
inline constexpr const char kCollectSpecs[] = "collectspecs";
inline constexpr const char kCollectDxSpecs[] = "collectdxspecs";
inline constexpr const char kStopDxSpecs[] = "stopdxspecs";
inline constexpr const char kDumpDxSpecs[] = "dumpdxspecs";
inline constexpr const char kViewportScale[] = "viewportscale";

// Exit statistics exchange.
inline constexpr const char kSite[] = "site";
inline constexpr const char kPostSettingsParam[] = "postsettingsparam";
inline constexpr const char kPortalName[] = "portalname";
inline constexpr const char kPostMetricsId[] = "postmetricsid";
// Plain HTTP to a loopback site (a local test server); HTTPS otherwise.
inline constexpr const char kSitePlainHttp[] = "siteplainhttp";

}  // namespace SettingKeys

// What the engine assumes for a game that sets no name.
namespace SettingDefaults {
inline constexpr const char kGameName[] = "Velmora Application";
inline constexpr const char kInternalName[] = "VelmoraGame";
}  // namespace SettingDefaults

}  // namespace VO50
