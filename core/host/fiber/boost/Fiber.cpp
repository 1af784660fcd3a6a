#include "core/host/fiber/Fiber.h"

#include <pthread.h>
#include <sys/mman.h>

#include <boost/context/fiber.hpp>
#include <boost/context/stack_context.hpp>
#include <boost/context/stack_traits.hpp>

#include <exception>
#include <new>
#include <system_error>
#include <utility>

#if defined(ZV_SANITIZE) || defined(__SANITIZE_ADDRESS__)
#define ZV_FIBER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZV_FIBER_ASAN 1
#endif
#endif

#if ZV_FIBER_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace ctx = boost::context;

namespace VO50::host {

namespace {

// AddressSanitizer keeps its own idea of the current stack; every switch is
// announced before it happens and confirmed after, or it reports false
// stack overflows and loses track of fake stacks.
inline void StartSwitch(void** fakeStackSave, const void* bottom, std::size_t size) {
#if ZV_FIBER_ASAN
    __sanitizer_start_switch_fiber(fakeStackSave, bottom, size);
#else
    (void)fakeStackSave, (void)bottom, (void)size;
#endif
}

inline void FinishSwitch(void* fakeStackSave, const void** oldBottom, std::size_t* oldSize) {
#if ZV_FIBER_ASAN
    __sanitizer_finish_switch_fiber(fakeStackSave, oldBottom, oldSize);
#else
    (void)fakeStackSave, (void)oldBottom, (void)oldSize;
#endif
}

// A stack given back to the system must leave no poison behind: the
// sanitizer keeps the marks of the frames that were on it, and whatever is
// mapped there next (a JIT's code, another stack) would be reported.
inline void ForgetStack(void* base, std::size_t size) {
#if ZV_FIBER_ASAN
    __asan_unpoison_memory_region(base, size);
#else
    (void)base, (void)size;
#endif
}

}  // namespace

struct Fiber::Impl {
    Fiber* owner = nullptr;
    Entry entry;
    ctx::fiber self;    // the fiber while it is not running
    ctx::fiber caller;  // whoever resumed it, while it runs
    State state = State::kNew;
    bool cancel = false;
    std::exception_ptr error;
    Impl* previous = nullptr;  // the fiber that was current before Resume

    // The fiber's stack (guard page included) and its resumer's, for ASan.
    const void* stackBottom = nullptr;
    std::size_t stackBytes = 0;
    std::size_t usable = 0;
    const void* callerBottom = nullptr;
    std::size_t callerSize = 0;
    void* fakeStack = nullptr;

    ctx::fiber Run(ctx::fiber&& from);
};

namespace {

thread_local Fiber::Impl* t_current = nullptr;

// A stack reserved with a guard page below it: no swap or memory is
// committed up front, so a deep stack costs only the pages a fiber really
// uses. It tells the fiber where its stack lies.
class ReservedStack {
public:
    ReservedStack(std::size_t size, Fiber::Impl* impl) : mSize(size), mImpl(impl) {}

    ctx::stack_context allocate() {
        const std::size_t page = ctx::stack_traits::page_size();
        const std::size_t usable = (mSize + page - 1) / page * page;
        const std::size_t total = usable + page;
        void* base = mmap(nullptr, total, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
        if (base == MAP_FAILED) throw std::bad_alloc();
        if (mprotect(base, page, PROT_NONE) != 0) {
            munmap(base, total);
            throw std::bad_alloc();
        }
        ctx::stack_context sc;
        sc.size = total;
        sc.sp = static_cast<char*>(base) + total;
        mImpl->stackBottom = base;
        mImpl->stackBytes = total;
        mImpl->usable = usable;
        return sc;
    }
    void deallocate(ctx::stack_context& sc) noexcept {
        if (!sc.sp) return;
        char* base = static_cast<char*>(sc.sp) - sc.size;
        const std::size_t page = ctx::stack_traits::page_size();
        ForgetStack(base + page, sc.size - page);  // the guard page was never written
        munmap(base, sc.size);
    }

private:
    std::size_t mSize;
    Fiber::Impl* mImpl;
};

// The lowest usable address of this thread's own stack, found once.
thread_local const char* t_threadStackLow = nullptr;

const char* ThreadStackLow() {
    if (!t_threadStackLow) {
        pthread_attr_t attr;
        void* low = nullptr;
        std::size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstack(&attr, &low, &size);
            std::size_t guard = 0;
            pthread_attr_getguardsize(&attr, &guard);
            pthread_attr_destroy(&attr);
            t_threadStackLow = static_cast<const char*>(low) + guard;
        }
    }
    return t_threadStackLow;
}

}  // namespace

ctx::fiber Fiber::Impl::Run(ctx::fiber&& from) {
    FinishSwitch(nullptr, &callerBottom, &callerSize);
    caller = std::move(from);
    if (!cancel) {
        try {
            entry();
        } catch (const ctx::detail::forced_unwind&) {
            throw;  // Boost's own unwinding must reach its frame
        } catch (const FiberCancelled&) {
        } catch (...) {
            error = std::current_exception();
        }
    }
    entry = nullptr;  // captured objects die while their stack still exists
    state = State::kFinished;
    StartSwitch(nullptr, callerBottom, callerSize);  // this stack is going away
    return std::move(caller);
}

Fiber::Fiber(Entry entry, std::size_t stackSize) : mImpl(std::make_unique<Impl>()) {
    mImpl->owner = this;
    mImpl->entry = std::move(entry);
    if (stackSize > kMaxStackSize) {
        mImpl->state = State::kFinished;
        return;
    }
    if (stackSize < kMinStackSize) stackSize = kMinStackSize;
    Impl* impl = mImpl.get();
    try {
        mImpl->self = ctx::fiber(std::allocator_arg, ReservedStack(stackSize, impl),
                                 [impl](ctx::fiber&& from) { return impl->Run(std::move(from)); });
    } catch (const std::bad_alloc&) {
        mImpl->state = State::kFinished;
    } catch (const std::system_error&) {
        mImpl->state = State::kFinished;
    }
    if (!mImpl->self) mImpl->state = State::kFinished;
}

Fiber::~Fiber() {
    if (mImpl->state == State::kRunning) std::terminate();
    try {
        Cancel();
    } catch (...) {
        // A destructor cannot report it; the stack has unwound all the same.
    }
}

bool Fiber::IsValid() const {
    return mImpl->stackBytes != 0;
}

bool Fiber::Resume() {
    Impl* f = mImpl.get();
    if (f->state != State::kNew && f->state != State::kSuspended) return false;
    f->previous = t_current;
    t_current = f;
    f->state = State::kRunning;
    void* fake = nullptr;
    StartSwitch(&fake, f->stackBottom, f->stackBytes);
    f->self = std::move(f->self).resume();
    FinishSwitch(fake, nullptr, nullptr);
    t_current = f->previous;
    f->previous = nullptr;
    if (f->error) {
        std::exception_ptr e = std::exchange(f->error, nullptr);
        std::rethrow_exception(e);
    }
    return true;
}

bool Fiber::Yield() {
    Impl* f = t_current;
    if (!f) return false;
    if (f->cancel) throw FiberCancelled{};
    f->state = State::kSuspended;
    StartSwitch(&f->fakeStack, f->callerBottom, f->callerSize);
    f->caller = std::move(f->caller).resume();
    FinishSwitch(f->fakeStack, &f->callerBottom, &f->callerSize);
    if (f->cancel) throw FiberCancelled{};
    return true;
}

void Fiber::Cancel() {
    Impl* f = mImpl.get();
    switch (f->state) {
        case State::kFinished:
            return;
        case State::kRunning:
            f->cancel = true;
            return;
        case State::kNew:
        case State::kSuspended:
            f->cancel = true;
            Resume();  // a new fiber skips its entry; a suspended one unwinds
            return;
    }
}

Fiber::State Fiber::GetState() const {
    return mImpl->state;
}

bool Fiber::IsCancelled() const {
    return mImpl->cancel;
}

std::size_t Fiber::StackSize() const {
    return mImpl->usable;
}

Fiber* Fiber::Current() {
    return t_current ? t_current->owner : nullptr;
}

std::size_t Fiber::StackLeft() {
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    const char* low = t_current
                          ? static_cast<const char*>(t_current->stackBottom) + ctx::stack_traits::page_size()
                          : ThreadStackLow();
    return low && here > low ? std::size_t(here - low) : 0;
}

}  // namespace VO50::host
