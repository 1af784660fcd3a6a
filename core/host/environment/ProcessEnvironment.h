#pragma once

#include <string>
#include <vector>

namespace VO50::host {

// The process's own changes to its environment, kept apart from what the
// user gave, so that the programs it starts (a browser for a link) get the
// environment the user gave it: a setting the process makes for itself (the
// software GL driver's rasteriser threads) would otherwise reach them.
//
// - SetOwnVariable sets a variable for this process and, the first time the
//   process changes that name, keeps the user's value or that there was none.
//   Every change the process makes to its own environment goes through it.
// - EnvironmentForPrograms is the current environment ("NAME=value" entries)
//   with each variable the process changed as the user had it: the user's
//   value, or no entry when the user had none. Every launcher hands it to the
//   program it starts.
// - SetOwnVariable: setenv is not safe beside other threads that read the
//   environment, so the process calls it as it starts, before the threads
//   that would. EnvironmentForPrograms: any thread.
void SetOwnVariable(const std::string& name, const std::string& value);

std::vector<std::string> EnvironmentForPrograms();

}  // namespace VO50::host
