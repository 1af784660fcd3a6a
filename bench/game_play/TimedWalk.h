#pragma once

// A walk of a location (a test's steps, fixture and all) played with every
// frame timed, either as the program plays it (the update, the draw of the
// window tree, the present) or with the update alone.
//
// A drawn frame's CPU time is this thread's: the update, the submission of
// the draw and the present. The software rasteriser draws on threads of its
// own, which stay out of it; the frame's wall time takes them in, since
// each drawn frame waits for the driver to finish before the next begins
// (so the frames do not overlap the rasteriser as the program's do: the wall
// time is the frame's whole cost on this machine, not a frame rate).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "bench/game_play/FrameTimes.h"
#include "bench/host/GlSpriteReference.h"
#include "core/foundation/SettingKeys.h"
#include "core/foundation/Settings.h"
#include "core/host/gpu/GpuDevice.h"
#include "lib/adventure/Gameplay.h"
#include "lib/adventure/GameplayScene.h"

namespace velmora::bench {

template <class Walk>
class TimedWalk : public Walk {
public:
    struct Load {
        double wallMs = 0;        // until play
        double cpuMs = 0;         // this thread's part of it
        double processCpuMs = 0;  // every thread's: the loaders' too (and the rasteriser's when drawn)
        double shownMs = 0;       // until the first scene is loaded and starts to fade in
        double framesCpuMs = 0;   // this thread's part in the frames drawn meanwhile
        // The blocking build: this thread's time outside those frames, which
        // the program spends inside the one frame that opens the location.
        double BuildCpuMs() const { return cpuMs - framesCpuMs; }
    };
    // A drawn frame's device figures, on the frames the pixels are counted.
    struct Fill {
        std::string scene;  // the play window's current scene, empty without one
        uint32_t draws = 0;
        uint64_t primitives = 0;  // triangles, lines and points sent to the driver
        double overdraw = 0;      // pixels covered / the back buffer's pixels
    };
    struct Figures {
        FrameTimes empty;         // the reference: the window system with no location open
        FrameTimes play;          // every frame from the first opening to the walk's end
        std::vector<Load> loads;  // each opening of the location until play
        std::vector<Fill> fills;  // every kFillEvery-th drawn frame of the walk
        double walkMs = 0;
        // Frames with a location open whose draw or present the device refused, and the
        // device's error lines: a walk drawn for nothing times nothing.
        int refusedDraws = 0;
        size_t deviceErrors = 0;
        std::string failure;
    };

    explicit TimedWalk(bool drawn) : drawn(drawn) {}

    Figures Run() {
        this->SetUp();
        UseLoaderDelay();
        DrawWithTheProgramsEffect();
        if (!this->HasFatalFailure()) {
            into = &figures.empty;
            this->Frames(600);
            into = &figures.play;
            const double w0 = WallMs();
            Play();
            figures.walkMs = WallMs() - w0;
        }
        const std::string log = this->Log();
        for (size_t at = log.find("DX Error"); at != std::string::npos; at = log.find("DX Error", at + 1))
            ++figures.deviceErrors;
        if (this->HasFatalFailure() || this->HasNonfatalFailure()) figures.failure = log;
        this->TearDown();
        return std::move(figures);
    }

protected:
    // The walk's steps, each opening of the location through Open.
    virtual void Play() = 0;

    // An opening of the location, timed until it is in play; false when it
    // failed.
    bool Open(const std::function<bool()>& open) {
        Load load;
        const double c0 = ThreadCpuMs(), p0 = ProcessCpuMs();
        loading = &load;
        loadStart = WallMs();
        const bool opened = open() && !this->HasFatalFailure() && !this->HasNonfatalFailure();
        loading = nullptr;
        load.wallMs = WallMs() - loadStart;
        load.cpuMs = ThreadCpuMs() - c0;
        load.processCpuMs = ProcessCpuMs() - p0;
        figures.loads.push_back(load);
        return opened;
    }
    // Steps in order until one fails.
    template <class Self>
    bool Steps(std::initializer_list<void (Self::*)()> list) {
        for (auto step : list) {
            (static_cast<Self*>(this)->*step)();
            if (this->HasFatalFailure()) return false;
        }
        return true;
    }

private:
    void TestBody() override {}

    // The loader's delay while a location loads: ZV_WALK_LOADER_DELAY when
    // set, else the game's own (assets/settings.xml), as the program plays.
    void UseLoaderDelay() {
        std::string delay;
        if (const char* env = std::getenv("ZV_WALK_LOADER_DELAY")) {
            delay = env;
        } else {
            std::ifstream in(std::string(ZV_SOURCE_DIR) + "/assets/settings.xml");
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::smatch m;
            if (std::regex_search(text, m,
                                  std::regex("<assetloaderdelay>\\s*(-?[0-9]+)\\s*</assetloaderdelay>")))
                delay = m[1];
        }
        if (!delay.empty()) VO50::SetSetting(VO50::SettingKeys::kAssetLoaderDelay, delay.c_str());
    }

    // The test world records the blend of every 2D draw for its tests; the
    // walk draws through the renderer's own effect, as the program does.
    void DrawWithTheProgramsEffect() {
        if (this->world && this->world->previousEffect)
            this->world->renderer->GetData()->default2dEffect = this->world->previousEffect;
    }

    void Frame() override {
        const double w0 = WallMs(), c0 = ThreadCpuMs();
        Walk::Frame();
        const double c1 = ThreadCpuMs();
        if (loading && loading->shownMs == 0 && this->play) {
            const int state = this->play->GetStateWord();
            if (state != zvlib::Gameplay::kStart && state != zvlib::Gameplay::kLoading)
                loading->shownMs = WallMs() - loadStart;
        }
        if (drawn) {
            // As the program's frame: the window tree drawn, then presented.
            const bool drew = this->manager->Draw();
            const bool presented = this->world->device->Present() == VO50::gpu::Result::Ok;
            if (this->play && (!drew || !presented)) ++figures.refusedDraws;
        }
        // One frame in kFillEvery counts its pixels (counting costs the
        // rasteriser a little): the figures come from the frame presented
        // last, once the driver has finished it below.
        const bool counted = drawn && into == &figures.play && frameIndex % kFillEvery == 0;
        if (drawn)
            this->world->device->SetPixelCounting(into == &figures.play &&
                                                  (frameIndex + 1) % kFillEvery == 0);
        ++frameIndex;
        const double c2 = ThreadCpuMs();
        if (drawn) VO50::bench::FinishGl();
        const double w1 = WallMs();
        if (into) into->Add(c1 - c0, c2 - c0, w1 - w0);
        if (loading) loading->framesCpuMs += ThreadCpuMs() - c0;  // the wait for the driver too
        if (counted) {
            const VO50::gpu::FrameStats s = this->world->device->GetFrameStats();
            uint32_t w = 0, h = 0;
            this->world->device->GetBackBufferSize(w, h);
            Fill f;
            zvlib::GameplayScene* scene = this->play ? this->play->GetCurrentScene() : nullptr;
            if (scene) f.scene = scene->GetName().CStr();
            f.draws = s.draws;
            f.primitives = s.primitives;
            f.overdraw = s.pixelsCounted && w && h ? double(s.pixels) / (double(w) * h) : 0.0;
            figures.fills.push_back(f);
        }
    }

    static constexpr uint64_t kFillEvery = 8;
    const bool drawn;
    uint64_t frameIndex = 0;
    Figures figures;
    FrameTimes* into = nullptr;
    Load* loading = nullptr;  // the opening under way
    double loadStart = 0;
};

// One walk played once, and its figures as counters: the frames' shares,
// the ratio of the median frame to the empty window system's, each
// opening's time to play, the walk's length and the peak memory.
template <class Walk>
void ReportWalk(benchmark::State& state, bool drawn) {
    typename Walk::Figures f;
    for (auto _ : state) {
        Walk walk(drawn);
        f = walk.Run();
    }
    if (!f.failure.empty() || f.loads.size() < 2) {
        std::fprintf(stderr, "walk failed after %zu frames and %zu openings; the log's end:\n%s\n",
                     f.play.Count(), f.loads.size(),
                     f.failure.substr(f.failure.size() > 4000 ? f.failure.size() - 4000 : 0).c_str());
        state.SkipWithError("the walk did not reach its end");
        return;
    }
    // Shares of a 60 Hz frame (goals: median 0.10, p99 0.50).
    ReportShares(state, "", f.play, drawn);
    ReportShares(state, "empty_", f.empty, drawn);
    const std::vector<double>& play = drawn ? f.play.frameCpu : f.play.updateCpu;
    const std::vector<double>& empty = drawn ? f.empty.frameCpu : f.empty.updateCpu;
    const double emptyMedian = Quantile(empty, 0.5);
    state.counters["frame_cpu_median_over_empty"] = emptyMedian > 0 ? Quantile(play, 0.5) / emptyMedian : 0.0;
    state.counters["frame_cpu_max_share"] = Quantile(play, 1.0) / kFrameMs;
    // Each opening until play (goal under 1 s): the new game's, then the
    // restore of the saved one; the new game's as a ratio to the restore's,
    // the reference measured in the same run.
    state.counters["load_new_s"] = f.loads[0].wallMs / 1e3;
    state.counters["load_restore_s"] = f.loads[1].wallMs / 1e3;
    state.counters["load_new_cpu_s"] = f.loads[0].cpuMs / 1e3;
    state.counters["load_restore_cpu_s"] = f.loads[1].cpuMs / 1e3;
    auto over = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    state.counters["load_new_over_restore"] = over(f.loads[0].wallMs, f.loads[1].wallMs);
    state.counters["load_new_cpu_over_restore"] = over(f.loads[0].cpuMs, f.loads[1].cpuMs);
    state.counters["load_new_process_cpu_s"] = f.loads[0].processCpuMs / 1e3;
    state.counters["load_restore_process_cpu_s"] = f.loads[1].processCpuMs / 1e3;
    state.counters["load_new_shown_s"] = f.loads[0].shownMs / 1e3;
    state.counters["load_restore_shown_s"] = f.loads[1].shownMs / 1e3;
    // The opening's blocking build in 60 Hz frames (goal: none over 6,
    // 100 ms, as for any frame).
    state.counters["load_new_build_cpu_share"] = f.loads[0].BuildCpuMs() / kFrameMs;
    state.counters["load_restore_build_cpu_share"] = f.loads[1].BuildCpuMs() / kFrameMs;
    state.counters["walk_s"] = f.walkMs / 1e3;
    if (drawn) {
        // Draw calls and overdraw (pixels covered over the screen's) of the
        // counted frames: over the walk, and each scene's median.
        std::vector<double> draws, primitives, overdraw;
        std::map<std::string, std::vector<double>> byScene;
        for (const auto& fill : f.fills) {
            draws.push_back(fill.draws);
            primitives.push_back(double(fill.primitives));
            overdraw.push_back(fill.overdraw);
            if (!fill.scene.empty()) byScene[fill.scene].push_back(fill.overdraw);
        }
        state.counters["draws_median"] = Quantile(draws, 0.5);
        state.counters["draws_p99"] = Quantile(draws, 0.99);
        state.counters["primitives_median"] = Quantile(primitives, 0.5);
        state.counters["primitives_p99"] = Quantile(primitives, 0.99);
        state.counters["overdraw_median"] = Quantile(overdraw, 0.5);
        state.counters["overdraw_p99"] = Quantile(overdraw, 0.99);
        for (const auto& [scene, values] : byScene)
            state.counters["overdraw_" + scene] = Quantile(values, 0.5);
    }
    state.counters["refused_draws"] = double(f.refusedDraws);
    state.counters["device_error_lines"] = double(f.deviceErrors);
    // Peak resident memory (goal under 300 MB).
    state.counters["peak_rss_MB"] = PeakRssMb();
    state.counters["vm_hwm_MB"] = double(StatusKb("VmHWM")) / 1024.0;
}

}  // namespace velmora::bench
