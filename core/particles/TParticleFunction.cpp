/*
 * Runs a compiled particle expression on one particle, instruction by instruction, over a stack of
 * variable-sized entries. RunParticleStream points the cursor at each node's arguments, the node
 * replaces them with its result through Push, and the new depth becomes the top for the next node.
 * A refusal ends the stream and is logged at most once per instruction; TFailure is the separate
 * sink for messages from nodes.
 */
#include "core/particles/TParticleFunction.h"

#include <cstring>

#include "core/foundation/Log.h"

namespace VO50 {

namespace {

TFailure gStaticFailure;
TFailure* gFailure = &gStaticFailure;

}  // namespace

bool TParticleStack::Push(TParticleCursor& cursor, const float* values, int n) {
    const int at = cursor.depth;
    if (n < 0 || at >= capacity || at >= kMaxEntries || offsets[at] + n > dataCapacity) {
        cursor.fault = "the value stack is full";
        return false;
    }
    sizes[at] = uint8_t(n);
    offsets[at + 1] = offsets[at] + n;
    // Entries above the new one are dropped, including any further arguments of the node.
    count = at + 1;
    // The result often lies where its first argument was read. Most entries
    // are one to four floats: copied through registers, which also keeps an
    // overlapping source right, rather than through a library call per node.
    float* to = data + offsets[at];
    if (n > 0 && values != to) {
        if (n <= 4) {
            float held[4];
            for (int i = 0; i < n; ++i) held[i] = values[i];
            for (int i = 0; i < n; ++i) to[i] = held[i];
        } else {
            std::memmove(to, values, sizeof(float) * size_t(n));
        }
    }
    // Arg counts from depth, so a node must finish reading its arguments before it pushes.
    cursor.depth = uint8_t(at + 1);
    cursor.top = cursor.depth;
    return true;
}

bool TParticleStack::SetSizes(int index, const uint8_t* newSizes, int n) {
    if (index < 0 || n < 0 || index + n > capacity || index + n > kMaxEntries) return false;
    // The sum is checked before anything is written, so a false answer leaves the stack as it was.
    // If entry 2 starts at float 5, sizes 3 and 1 put the next offsets at 8 and 9, with count 4.
    int total = offsets[index];
    for (int i = 0; i < n; ++i) total += newSizes[i];
    if (total > dataCapacity) return false;
    count = index + n;
    for (int i = 0; i < n; ++i) {
        sizes[index + i] = newSizes[i];
        offsets[index + i + 1] = offsets[index + i] + newSizes[i];
    }
    return true;
}

TParticleInstruction& TParticleInstruction::operator=(const TParticleInstruction& o) {
    if (this == &o) return *this;
    function = o.function;
    std::memcpy(inlineSizes, o.inlineSizes, sizeof inlineSizes);
    // A source that points at its own inline bytes must not be copied as is, or this instruction
    // would read from another object that may move or die. A pointer to other storage is shared.
    argumentSizes = o.argumentSizes == o.inlineSizes ? inlineSizes : o.argumentSizes;
    argumentCount = o.argumentCount;
    faultReported = o.faultReported;
    return *this;
}

bool RunParticleStream(TParticleInstruction* begin, TParticleInstruction* end, TParticleContext& context,
                       TParticleCursor& cursor) {
    cursor.depth = 0;
    cursor.top = 0;
    for (TParticleInstruction* i = begin; i != end; ++i) {
        // A node's arguments are the last entries; a stream that left fewer
        // (a parameter that compiled to nothing) cannot run this node.
        if (cursor.top < i->argumentCount) {
            cursor.fault = "its arguments are missing";
        } else {
            // With top 3 and two arguments, depth is 1. A push makes depth and top 2; a node that
            // pushes nothing leaves top at 1, which drops its arguments.
            cursor.depth = uint8_t(cursor.top - i->argumentCount);
            cursor.argumentCount = i->argumentCount;
            // Cleared so that a node refusing without a reason, or a null function, stops the
            // stream silently.
            cursor.fault = nullptr;
            if (i->function && i->function->Evaluate(context, cursor)) {
                cursor.top = cursor.depth;
                continue;
            }
        }
        if (cursor.fault && !i->faultReported) {
            i->faultReported = true;
            const char* name = i->function ? i->function->GetClassName() : "?";
            WriteLog(str::Format("Particle stream stopped at %s: %s", name, cursor.fault));
        }
        return false;
    }
    return true;
}

void TFailure::Report(const char* message, int line, const char* file) {
    WriteLog(str::Format("%s(%d): %s", file, line, message));
}

void TFailure::ReportText(const char* message) {
    // Going through "%s" keeps percent signs in the message from being read as formats.
    WriteLog(str::Format("%s", message));
}

TFailure* TFailure::Current() {
    return gFailure;
}

void TFailure::SetCurrent(TFailure* sink) {
    // The sink is not owned, so it must outlive its use here.
    gFailure = sink ? sink : &gStaticFailure;
}

}  // namespace VO50
