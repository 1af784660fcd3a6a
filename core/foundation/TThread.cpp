#include "core/foundation/TThread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>
#include <thread>

#include "core/foundation/ThreadIndex.h"

namespace VO50 {

namespace {

// Shared with the running thread, which may outlive the object's block when
// a thread ends its own object.
struct ThreadState {
    std::atomic<bool> stop{false};
    std::atomic<bool> running{false};
};

// Best effort: lowering is always allowed, raising usually needs privileges
// that a game does not have; either way the thread runs on.
void ApplyPriority(int priority) {
    const pid_t tid = gettid();
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, tid);
    if (nice == -1 && errno != 0) return;
    switch (priority) {
        case 1:
            setpriority(PRIO_PROCESS, tid, nice - 5);
            break;
        case -1:
            setpriority(PRIO_PROCESS, tid, nice + 5);
            break;
        case -2: {
            sched_param param{};
            param.sched_priority = 0;
            pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
            break;
        }
        default:
            break;
    }
}

}  // namespace

struct TThread::Block {
    std::thread thread;
    std::shared_ptr<ThreadState> state = std::make_shared<ThreadState>();
};

TThread::TThread() : mBlock(std::make_unique<Block>()) {}

TThread::~TThread() {
    StopAndWait();
    // Only a thread that ends its own object is still joinable here.
    if (mBlock->thread.joinable()) mBlock->thread.detach();
}

void TThread::Start(int priority) {
    Block& block = *mBlock;
    if (block.state->running.load()) return;
    if (block.thread.joinable()) {
        if (block.thread.get_id() == std::this_thread::get_id()) return;
        block.thread.join();  // Run has returned: this only reaps the thread
    }
    std::shared_ptr<ThreadState> state = block.state;
    state->running.store(true);
    try {
        block.thread = std::thread([this, state, priority] {
            AssignThreadIndex();
            ApplyPriority(priority);
            Run(&state->stop);
            state->running.store(false);
        });
    } catch (const std::system_error&) {
        state->running.store(false);
    }
}

void TThread::RequestStop() {
    mBlock->state->stop.store(true);
}

bool TThread::IsStopRequested() const {
    return mBlock->state->stop.load();
}

void TThread::StopAndWait() {
    RequestStop();
    Block& block = *mBlock;
    if (block.thread.joinable()) {
        // Run asking for its own end cannot wait for itself.
        if (block.thread.get_id() == std::this_thread::get_id()) return;
        block.thread.join();
    }
    block.state->stop.store(false);
}

void CreateGuid(unsigned out[4]) {
    unsigned char bytes[16];
    size_t filled = 0;
    while (filled < sizeof(bytes)) {
        const ssize_t n = getrandom(bytes + filled, sizeof(bytes) - filled, 0);
        if (n > 0) {
            filled += size_t(n);
        } else if (n < 0 && errno != EINTR) {
            break;
        }
    }
    if (filled < sizeof(bytes)) {
        // No getrandom on this kernel: the library's device source instead.
        std::random_device device;
        for (size_t i = filled; i < sizeof(bytes); ++i) bytes[i] = static_cast<unsigned char>(device());
    }
    // Version 4 in the top of the third field, the standard variant in the
    // fourth, as a random GUID carries them.
    bytes[7] = static_cast<unsigned char>((bytes[7] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    std::memcpy(out, bytes, sizeof(bytes));
}

}  // namespace VO50
