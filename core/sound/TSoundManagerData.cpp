/*
 * Obtains one sound output, from the installed factory or from the caller, and keeps it only if
 * its device check passes. The kept output is also published as a plain atomic pointer, so lookups
 * take no lock and own nothing.
 */
#include "core/sound/TSoundManagerData.h"

#include <atomic>
#include <mutex>

#include "core/foundation/DXErrorTable.h"
#include "core/foundation/Log.h"

namespace VO50 {

namespace {

std::mutex gFactoryMutex;
TAudioOutputFactory gFactory;
std::atomic<audio::AudioOutput*> gDevice{nullptr};

std::unique_ptr<audio::AudioOutput> MakeOutput() {
    TAudioOutputFactory factory;
    {
        // Copied under the lock but called after it is released, so a factory that itself calls
        // SetAudioOutputFactory cannot deadlock.
        std::lock_guard<std::mutex> hold(gFactoryMutex);
        factory = gFactory;
    }
    return factory ? factory() : nullptr;
}

}  // namespace

void SetAudioOutputFactory(TAudioOutputFactory factory) {
    std::lock_guard<std::mutex> hold(gFactoryMutex);
    gFactory = std::move(factory);
}

TSoundManagerData::TSoundManagerData() {
    Open(MakeOutput());
}

TSoundManagerData::TSoundManagerData(std::unique_ptr<audio::AudioOutput> output) {
    Open(std::move(output));
}

void TSoundManagerData::Open(std::unique_ptr<audio::AudioOutput> output) {
    const audio::Result result = output ? output->CheckDevice() : audio::Result::NoDevice;
    if (audio::Failed(result)) {
        LogSoundError(result, "soundmanagerdata", __LINE__);
        return;
    }
    // The output runs at 44,100 Hz, 16-bit stereo by itself: there is no
    // primary format to set.
    mDevice = std::move(output);
    gDevice.store(mDevice.get());
}

TSoundManagerData::~TSoundManagerData() {
    audio::AudioOutput* mine = mDevice.get();
    // Clears the published pointer only if it is still this object's, and before the output is
    // destroyed; a device published later by another owner stays.
    gDevice.compare_exchange_strong(mine, nullptr);
    mDevice.reset();
}

audio::AudioOutput* GetSoundDevice() {
    return gDevice.load();
}

void LogSoundError(audio::Result result, const char* source, int line) {
    LogDXError(static_cast<int>(result), source, line);
}

}  // namespace VO50
