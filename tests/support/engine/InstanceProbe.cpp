// Starts the engine without a window. "first": waits (at most 20 s) until a
// later copy asks for the window, prints "front" and ends; "second": starts
// and is expected to end at once (prints "started" if its game starts). A
// second argument is the command line.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "core/engine/EngineMain.h"
#include "core/foundation/TTask.h"
#include "core/host/app/null/NullApp.h"
#include "core/platform/TPlatform.h"
#include "core/platform/TPlatformData.h"

using namespace VO50;

namespace {

int gResult = 0;

std::unique_ptr<host::App> MakeNullApp() {
    return std::make_unique<host::NullApp>();
}

bool WaitForFront(const char*) {
    std::printf("ready\n");
    std::fflush(stdout);
    TPlatform* platform = TPlatform::Instance();
    auto* app = static_cast<host::NullApp*>(platform->GetPlatformData()->GetApp());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        platform->GetTaskList()->Run(0);
        if (app->RaiseCount() > 0) {
            std::printf("front\n");
            std::fflush(stdout);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    gResult = 3;
    return false;
}

bool SecondInit(const char*) {
    std::printf("started\n");
    std::fflush(stdout);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const bool first = argc > 1 && std::strcmp(argv[1], "first") == 0;
    TEngineEnvironment environment;
    environment.makeFramework = &MakeNullApp;
    SetEngineEnvironment(environment);
    EnginePreInit();
    const char* commandLine = argc > 2 ? argv[2] : "";
    // Both games end by answering false from their init, which the engine
    // reports as a failed start: what counts is what the probe saw.
    EngineMain(nullptr, nullptr, commandLine, 1, first ? &WaitForFront : &SecondInit, nullptr, nullptr,
               nullptr, nullptr, false);
    return gResult;
}
