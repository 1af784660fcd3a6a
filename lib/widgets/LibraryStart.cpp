/*
 * Builds the library's single instances, hands the WindowManager to the platform as a task and
 * gives that task the updaters that move tweens and audio along.
 */
#include "lib/widgets/LibraryStart.h"

#include "core/platform/TPlatform.h"
#include "lib/audio/AudioManager.h"
#include "lib/audio/SoundEffect.h"
#include "lib/frame/DeltaTime.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/Random.h"
#include "lib/frame/TransformManager.h"
#include "lib/frame/WindowManager.h"
#include "lib/widgets/Settings.h"

namespace zvlib {

using namespace VO50;

void StartLibrary() {
    Random::Create();
    DeltaTime::Create();
    Settings::Create();
    AudioManager::Create();
    TransformManager::Create();
    WindowManager* heartbeat = WindowManager::Create();
    if (TPlatform* platform = TPlatform::Instance()) platform->AddTask(heartbeat);
    // Both Instance() calls count on the Create() calls above, so creation has to stay ahead of
    // this registration.
    heartbeat->AddUpdater(TransformManager::Instance(), true);
    heartbeat->AddUpdater(AudioManager::Instance(), true);
    InstallSoundEffectBitmapSounds();
    InitColorChannelShifts();
}

}  // namespace zvlib
