// The process entry: the command line as one text, then the game's entry.
#include <string>

#include "game/start/GameStart.h"

int main(int argc, char** argv) {
    std::string commandLine = argc > 0 ? argv[0] : "velmora";
    for (int i = 1; i < argc; ++i) commandLine += std::string(" ") + argv[i];
    return velmora::WinMain(nullptr, nullptr, commandLine.c_str(), 1);
}
