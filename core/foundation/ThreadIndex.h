#pragma once

namespace VO50 {

// Every thread carries a small engine index: the main thread 0, the engine's
// own threads 1, 2, ... in the order they start. A thread that the engine did
// not make (a library's worker, an HTTP request) gets an index of its own on
// its first call, so it never passes for the main thread.

// Gives the calling thread the next index, unless it already has one.
void AssignThreadIndex();

// The calling thread's index; assigns one on first use.
int GetThreadIndex();

}  // namespace VO50
