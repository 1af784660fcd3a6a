#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>

namespace {

// An SDL2 window of w x h with a current GL 3.3 core context, cleared to
// black once; the video subsystem stays up until Close.
struct ClearOnlyWindow {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;

    // false (and the benchmark skipped with SDL's reason) when it cannot be had.
    bool Open(benchmark::State& state, int w, int h, Uint32 flags) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            state.SkipWithError(SDL_GetError());
            return false;
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        window = SDL_CreateWindow("clear", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h,
                                  SDL_WINDOW_OPENGL | flags);
        context = window ? SDL_GL_CreateContext(window) : nullptr;
        if (!context) {
            state.SkipWithError(SDL_GetError());
            Close();
            return false;
        }
        SDL_GL_MakeCurrent(window, context);
        glViewport(0, 0, w, h);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        return true;
    }
    void Close() {
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        context = nullptr;
        window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

// The floor for a frame: an SDL2 window with a GL 3.3 core context that
// only clears and swaps, at the engine's default 800 x 600. With the
// argument 1 it waits for the GPU each frame (the software rasteriser may
// otherwise defer or drop a clear that nothing reads).
void BM_ClearOnlyFrame(benchmark::State& state) {
    ClearOnlyWindow w;
    if (!w.Open(state, 800, 600, SDL_WINDOW_HIDDEN)) return;
    SDL_GL_SetSwapInterval(0);
    for (auto _ : state) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        glClear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapWindow(w.window);
        if (state.range(0)) glFinish();
    }
    w.Close();
}
BENCHMARK(BM_ClearOnlyFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The floor for start-up: from SDL's start to the first cleared frame shown
// by a 1024 x 768 window (the program's size) with a GL 3.3 core context, in
// a process that is already running (the program's figure also counts its
// own start and the loading of its libraries).
void BM_ClearOnlyStartToFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        ClearOnlyWindow w;
        if (!w.Open(state, 1024, 768, 0)) return;
        glClear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapWindow(w.window);
        glFinish();
        state.PauseTiming();
        w.Close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ClearOnlyStartToFirstFrame)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
