// Each puzzle scene's saved record comes from the player's profile, inside
// the location's stream. The scenes are the real ones, built once in the
// puzzles' test location (tests/data/puzzles) on the GL device. Any bytes
// are refused, or loaded: a record the play window's check takes is loaded
// with the length the check found, and a loaded scene saves a record of its
// state size that loads and saves back to itself. The first byte picks the
// puzzle. With ZV_FUZZ_SEEDS set to a folder, each puzzle's record as the
// scene saves it is written there first (the seed corpus is made so).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/game/puzzles/PuzzleTestSupport.h"

namespace {

using namespace velmora;

const char* const kPuzzles[] = {"summit",    "crystalpuzzle", "horns",         "wayofmagic",
                                "planetary", "firealtar",     "healingritual", "grimoire"};

class PuzzleWorld : public test::PuzzleLocationGl {
public:
    void TestBody() override {}
    void Stop() {
        Exec("PopModal('play')");
        TearDown();
    }
    bool Start() {
        UseModels();
        SetUp();
        gp = OpenOn(kPuzzles[0]);
        if (!gp) return false;
        for (const char* name : kPuzzles) {
            scenes.push_back(SceneOf<PuzzleScene>(gp, name));
            if (!scenes.back()) {
                std::fprintf(stderr, "puzzle_state: no puzzle scene %s\n", name);
                return false;
            }
        }
        return true;
    }
    test::PuzzleGameplay* gp = nullptr;
    std::vector<PuzzleScene*> scenes;
};

PuzzleWorld* gWorld = nullptr;

std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string out;
    char b[4];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof b, "%02x ", v);
        out += b;
    }
    return out;
}

// A restore meets a freshly built scene, whose waiting animations are none
// (a load appends to them): the ones an earlier load left are dropped.
void Fresh(PuzzleScene* scene) {
    uint8_t index = 0;
    str layer;
    while (scene->PopDeferredAnimation(index, layer)) {
    }
}

// Says what differs before the run stops.
void Fail(const char* what, const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    std::fprintf(stderr, "puzzle_state: %s\n  %s\n  %s\n", what, Hex(a).c_str(), Hex(b).c_str());
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("LP_NUM_THREADS", "0", 0);
    gWorld = new PuzzleWorld();
    if (!gWorld->Start()) {
        std::fprintf(stderr, "puzzle_state: the puzzles' location did not open\n");
        std::abort();
    }
    // The location goes first at exit, before the objects it uses (made
    // while it opened): its loader thread must not outlive them.
    std::atexit([] {
        gWorld->Stop();
        delete gWorld;
    });
    if (const char* folder = std::getenv("ZV_FUZZ_SEEDS")) {
        for (size_t i = 0; i < gWorld->scenes.size(); ++i) {
            std::vector<uint8_t> seed = {uint8_t(i)};
            gWorld->scenes[i]->SaveState(seed);
            std::ofstream(std::string(folder) + "/" + kPuzzles[i], std::ios::binary)
                .write(reinterpret_cast<const char*>(seed.data()), std::streamsize(seed.size()));
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    PuzzleScene* scene = gWorld->scenes[data[0] % gWorld->scenes.size()];
    // The record in a buffer of its own, so a read past it is caught.
    const std::vector<uint8_t> bytes(data + 1, data + size);
    zvlib::SceneState state;
    size_t checked = 0;
    const bool fits =
        scene->ReadState(bytes.data(), bytes.size(), state, checked, gWorld->gp->GetAnimations().size());
    size_t used = 0;
    Fresh(scene);
    const bool loaded = scene->LoadState(bytes.data(), bytes.size(), used);
    if (fits && (!loaded || used != checked)) __builtin_trap();
    if (!loaded) return 0;
    if (used > bytes.size()) __builtin_trap();
    std::vector<uint8_t> saved;
    scene->SaveState(saved);
    if (saved.size() != scene->GetStateSize()) __builtin_trap();
    size_t again = 0;
    Fresh(scene);
    if (!scene->LoadState(saved.data(), saved.size(), again) || again != saved.size())
        Fail("a saved record does not load back", saved, saved);
    std::vector<uint8_t> twice;
    scene->SaveState(twice);
    if (twice != saved) Fail("a saved record loads back to another state", saved, twice);
    return 0;
}
