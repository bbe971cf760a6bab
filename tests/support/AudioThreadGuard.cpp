/*
 * Wraps the heap and the pthread lock, wait, yield and sleep functions so each call bumps
 * per-thread counters while counting is switched on for that thread, then forwards it to the real
 * implementation. The real lock and wait functions are looked up once with dlsym(RTLD_NEXT) before
 * main. The malloc family forwards to glibc's __libc_ entry points. operator new allocates through
 * malloc and counts only when malloc is not wrapped, so no allocation is counted twice.
 * AudioThreadGuard turns counting on, records the counters at construction and reports the
 * difference; stop freezes the counts and restores the earlier flag, so guards can be nested.
 */
#include "AudioThreadGuard.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <execinfo.h>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

// Under AddressSanitizer and ThreadSanitizer the sanitizer owns malloc, so only operator new is counted there;
// otherwise every heap call is: JUCE allocates with malloc (HeapBlock), not only with operator new.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARN_COUNT_MALLOC 0
#else
#define TARN_COUNT_MALLOC 1
#endif

#if TARN_COUNT_MALLOC
extern "C"
{
    // Calling glibc's own entry points reaches the real allocator without any symbol lookup at run
    // time.
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);
}
#endif

namespace
{
// Counts start inactive, so threads that never construct a guard count nothing.
struct ThreadCounters
{
    bool active = false;
    int allocations = 0;
    int blockingCalls = 0;
    int lockAcquisitions = 0;
};

// Each thread has its own counters, so a guard sees only calls made on the thread that constructed
// it.
thread_local ThreadCounters counters;

/** With TARN_TRACE_AUDIO_THREAD set, every counted call prints where it came from, to find its source. */
const bool traceCalls = std::getenv ("TARN_TRACE_AUDIO_THREAD") != nullptr;

// Counting is paused during the trace so the allocations made by backtrace and printing are not
// counted and do not trace themselves; fd 2 is stderr.
void trace (const char* what) noexcept
{
    counters.active = false; // the trace itself allocates
    void* frames[32];
    const auto depth = backtrace (frames, 32);
    std::fprintf (stderr, "--- %s on the audio thread:\n", what);
    backtrace_symbols_fd (frames, depth, 2);
    counters.active = true;
}

void countAllocation() noexcept
{
    if (counters.active)
    {
        ++counters.allocations;

        if (traceCalls)
            trace ("allocation");
    }
}

void countBlockingCall() noexcept
{
    if (counters.active)
    {
        ++counters.blockingCalls;

        if (traceCalls)
            trace ("blocking call");
    }
}

// RTLD_NEXT yields the next definition after this executable, which is the library's function
// rather than the wrapper defined below.
template <typename Function>
Function findNext (const char* name)
{
    return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
}

using MutexLock = int (*) (pthread_mutex_t*);
using MutexTryLock = int (*) (pthread_mutex_t*);
using MutexTimedLock = int (*) (pthread_mutex_t*, const timespec*);
using RwLock = int (*) (pthread_rwlock_t*);
using CondWait = int (*) (pthread_cond_t*, pthread_mutex_t*);
using CondTimedWait = int (*) (pthread_cond_t*, pthread_mutex_t*, const timespec*);
using SemWait = int (*) (sem_t*);
using Yield = int (*)();
using Sleep = int (*) (const timespec*, timespec*);
using MicroSleep = int (*) (useconds_t);

// Resolved before main, while the process has a single thread.
struct RealFunctions
{
    MutexLock mutexLock = findNext<MutexLock> ("pthread_mutex_lock");
    MutexTryLock mutexTryLock = findNext<MutexTryLock> ("pthread_mutex_trylock");
    MutexTimedLock mutexTimedLock = findNext<MutexTimedLock> ("pthread_mutex_timedlock");
    RwLock readLock = findNext<RwLock> ("pthread_rwlock_rdlock");
    RwLock writeLock = findNext<RwLock> ("pthread_rwlock_wrlock");
    // Asks explicitly for the GLIBC_2.3.2 version of the condition functions rather than whichever
    // version a plain lookup returns.
    CondWait condWait = reinterpret_cast<CondWait> (dlvsym (RTLD_NEXT, "pthread_cond_wait", "GLIBC_2.3.2"));
    CondTimedWait condTimedWait =
        reinterpret_cast<CondTimedWait> (dlvsym (RTLD_NEXT, "pthread_cond_timedwait", "GLIBC_2.3.2"));
    SemWait semWait = findNext<SemWait> ("sem_wait");
    Yield yield = findNext<Yield> ("sched_yield");
    Sleep sleep = findNext<Sleep> ("nanosleep");
    MicroSleep microSleep = findNext<MicroSleep> ("usleep");
};

// A function-local static, resolved on first use even if a wrapper runs during static
// initialisation.
const RealFunctions& real()
{
    static const RealFunctions functions;
    return functions;
}

// Forces that first use during static initialisation.
[[maybe_unused]] const RealFunctions& resolvedAtStart = real();
} // namespace

// ---- allocation counting -------------------------------------------------------------------------------

void* operator new (std::size_t size)
{
#if ! TARN_COUNT_MALLOC
    // Counted here only when malloc is not wrapped; otherwise the malloc below counts this call.
    countAllocation();
#endif

    // A zero-byte request gets one byte, so each new returns a distinct non-null pointer.
    if (auto* memory = std::malloc (size == 0 ? 1 : size))
        return memory;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    return operator new (size);
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
#if ! TARN_COUNT_MALLOC
    countAllocation();
#endif
    return std::malloc (size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return operator new (size, std::nothrow);
}

void* operator new (std::size_t size, std::align_val_t alignment)
{
#if ! TARN_COUNT_MALLOC
    countAllocation();
#endif
    const auto align = static_cast<std::size_t> (alignment);

    // aligned_alloc needs a size that is a multiple of the alignment: size 10 with alignment 64
    // becomes (10 + 63) / 64 * 64 = 64.
    if (auto* memory = std::aligned_alloc (align, (size + align - 1) / align * align))
        return memory;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return operator new (size, alignment);
}

// Every delete form frees with free, matching the malloc and aligned_alloc used by the new forms
// above.
void operator delete (void* memory) noexcept
{
    std::free (memory);
}
void operator delete[] (void* memory) noexcept
{
    std::free (memory);
}
void operator delete (void* memory, std::size_t) noexcept
{
    std::free (memory);
}
void operator delete[] (void* memory, std::size_t) noexcept
{
    std::free (memory);
}
void operator delete (void* memory, std::align_val_t) noexcept
{
    std::free (memory);
}
void operator delete[] (void* memory, std::align_val_t) noexcept
{
    std::free (memory);
}
void operator delete (void* memory, std::size_t, std::align_val_t) noexcept
{
    std::free (memory);
}
void operator delete[] (void* memory, std::size_t, std::align_val_t) noexcept
{
    std::free (memory);
}

#if TARN_COUNT_MALLOC
// Freeing counts too: it is a call into the heap, which may take the allocator's locks.
extern "C"
{
    void* malloc (std::size_t size)
    {
        countAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        countAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* memory, std::size_t size)
    {
        countAllocation();
        return __libc_realloc (memory, size);
    }

    // free of null does not touch the heap and is not counted.
    void free (void* memory)
    {
        if (memory != nullptr)
            countAllocation();

        __libc_free (memory);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** memory, std::size_t alignment, std::size_t size)
    {
        countAllocation();

        // The alignment must be a power of two and a multiple of the pointer size: 48 fails
        // because 48 & 47 is 32. A rejected call is still counted and leaves *memory untouched.
        if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        *memory = __libc_memalign (alignment, size);
        // A null result for a zero size is reported as success.
        return *memory != nullptr || size == 0 ? 0 : ENOMEM;
    }
}
#endif

// ---- blocking call counting ----------------------------------------------------------------------------

extern "C"
{
    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        // A free mutex is taken without waiting; only one held by another thread makes the caller wait.
        if (counters.active)
        {
            ++counters.lockAcquisitions;

            // On success the mutex is already held, so the real lock is skipped; the try-lock goes
            // straight to the real function and is not counted itself.
            if (real().mutexTryLock (mutex) == 0)
                return 0;

            // Only a lock that the try-lock could not take counts as blocking before the real,
            // waiting lock.
            ++counters.blockingCalls;
        }

        return real().mutexLock (mutex);
    }

    int pthread_mutex_timedlock (pthread_mutex_t* mutex, const timespec* timeout)
    {
        // Timed locks, rwlocks, waits, yields and sleeps count as blocking on every call, whether
        // or not they actually wait.
        countBlockingCall();
        return real().mutexTimedLock (mutex, timeout);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
    {
        countBlockingCall();
        return real().readLock (lock);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
    {
        countBlockingCall();
        return real().writeLock (lock);
    }

    int pthread_cond_wait (pthread_cond_t* condition, pthread_mutex_t* mutex)
    {
        countBlockingCall();
        return real().condWait (condition, mutex);
    }

    int pthread_cond_timedwait (pthread_cond_t* condition, pthread_mutex_t* mutex, const timespec* timeout)
    {
        countBlockingCall();
        return real().condTimedWait (condition, mutex, timeout);
    }

    int sem_wait (sem_t* semaphore)
    {
        countBlockingCall();
        return real().semWait (semaphore);
    }

    int sched_yield()
    {
        countBlockingCall();
        return real().yield();
    }

    int nanosleep (const timespec* duration, timespec* remaining)
    {
        countBlockingCall();
        return real().sleep (duration, remaining);
    }

    int usleep (useconds_t microseconds)
    {
        countBlockingCall();
        return real().microSleep (microseconds);
    }
}

namespace korvane::test
{

// The earlier active flag is saved so stop can restore it for an enclosing guard.
AudioThreadGuard::AudioThreadGuard()
    : wasActive (counters.active)
    , allocationsAtStart (counters.allocations)
    , blockingCallsAtStart (counters.blockingCalls)
    , lockAcquisitionsAtStart (counters.lockAcquisitions)
{
    counters.active = true;
}

AudioThreadGuard::~AudioThreadGuard()
{
    stop();
}

// Repeated calls return at once, so the destructor after an explicit stop keeps the first
// snapshot.
void AudioThreadGuard::stop()
{
    if (stopped)
        return;

    allocationsAtStop = counters.allocations;
    blockingCallsAtStop = counters.blockingCalls;
    lockAcquisitionsAtStop = counters.lockAcquisitions;
    counters.active = wasActive;
    stopped = true;
}

// Live counts are read from the calling thread's counters, so read them on the guard's own thread
// until stop freezes them.
int AudioThreadGuard::getAllocations() const
{
    return (stopped ? allocationsAtStop : counters.allocations) - allocationsAtStart;
}

int AudioThreadGuard::getBlockingCalls() const
{
    return (stopped ? blockingCallsAtStop : counters.blockingCalls) - blockingCallsAtStart;
}

int AudioThreadGuard::getLockAcquisitions() const
{
    return (stopped ? lockAcquisitionsAtStop : counters.lockAcquisitions) - lockAcquisitionsAtStart;
}

} // namespace korvane::test
