/* A counting library for test hosts, preloaded with LD_PRELOAD (see RealtimeCounter.h).

   It replaces the C library's allocation, lock, wait, wake and system-call functions. Every
   replacement forwards to the real one; on the thread a host has marked, inside an open span, it
   also counts the call and notes where it came from. On x86_64 it can also trap every real system
   call of the marked thread with a seccomp filter, so that calls the C library makes internally
   (a contended lock's futex, stdio's write, malloc's mmap and brk) are counted as well.

   While counting, nothing here allocates, locks or makes a system call of its own: the counts are
   static atomics, the real functions are looked up before main() runs, and the trap's handler
   makes the trapped call through a gateway of its own that the filter lets through. */

#define _GNU_SOURCE
#undef _FORTIFY_SOURCE

#include "RealtimeCounter.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

/* The C library's own allocator, reachable under these names whatever replaces the public ones:
   the replacements below need no lookup, so they work from the first allocation on. */
extern void* __libc_malloc (size_t);
extern void* __libc_calloc (size_t, size_t);
extern void* __libc_realloc (void*, size_t);
extern void* __libc_memalign (size_t, size_t);
extern void* __libc_valloc (size_t);
extern void* __libc_pvalloc (size_t);
extern void __libc_free (void*);
/* write() is itself replaced below and needs a lookup, so realFunction reports a failed lookup
   through this name instead, which needs none. */
extern ssize_t __write (int, const void*, size_t);

#define VISIBLE __attribute__ ((visibility ("default")))
/* The return address of whichever function this expands in. It has to be expanded in the
   replacement's own body and handed on as an argument, so that it names the code that called the
   replacement; this is also why the lock helper below is a macro and not a function. */
#define CALLER __builtin_return_address (0)

/*==============================================================================================*/
/* What is counted, and on which thread. */

static atomic_int counting;
/* pthread_self() of the marked thread as an integer. There is one slot, so marking another thread
   moves the counting there and the earlier thread is no longer counted. */
static atomic_ulong markedThread;
static atomic_llong totals[veskRtNumKinds];
/* The number of events noted in the span, not the number stored: it goes on rising after the
   events array is full. */
static atomic_int numEvents;
static VeskRtEvent events[veskRtMaxEvents];

/* The acquire load pairs with the release store in vesk_rt_begin: a thread that sees counting on
   also sees the cleared totals and the marked thread's earlier writes. Outside a span the test
   ends at the first load, so the replacements cost other code little. */
static inline int counted (void)
{
    return atomic_load_explicit (&counting, memory_order_acquire)
        && (unsigned long) pthread_self() == atomic_load_explicit (&markedThread, memory_order_relaxed);
}

/* The fetch-and-add reserves a slot before it is filled, so a trap handler that interrupts this
   function on the same thread gets a slot of its own and overwrites nothing. Once the slots are
   used up, the total and numEvents still rise but nothing more is stored: the event with index
   veskRtMaxEvents is the first to be counted without a record. */
static inline void note (int kind, long detail, const void* caller)
{
    atomic_fetch_add_explicit (&totals[kind], 1, memory_order_relaxed);
    const int index = atomic_fetch_add_explicit (&numEvents, 1, memory_order_relaxed);

    if (index < veskRtMaxEvents)
    {
        events[index].kind = kind;
        events[index].detail = detail;
        events[index].caller = caller;
    }
}

static inline void noteIfCounted (int kind, long detail, const void* caller)
{
    if (counted())
        note (kind, detail, caller);
}

/* Opens a span. Everything is cleared before counting goes on, because the release store is what
   publishes the zeros. Spans do not nest: a second begin throws away what the first had counted.
   The event records themselves are not wiped; numEvents tells which of them belong to this span. */
VISIBLE void vesk_rt_begin (void)
{
    for (int k = 0; k < veskRtNumKinds; ++k)
        atomic_store_explicit (&totals[k], 0, memory_order_relaxed);

    atomic_store_explicit (&numEvents, 0, memory_order_relaxed);
    atomic_store_explicit (&counting, 1, memory_order_release);
}

/* Closes the span and hands over its counts. Counting goes off first, so that nothing done while
   copying can be added to the result. */
VISIBLE void vesk_rt_end (VeskRtCounts* out)
{
    atomic_store_explicit (&counting, 0, memory_order_release);

    for (int k = 0; k < veskRtNumKinds; ++k)
        out->counts[k] = atomic_load_explicit (&totals[k], memory_order_relaxed);

    /* This can be larger than veskRtMaxEvents, so a reader of the records has to stop at the
       smaller of the two. */
    out->numEvents = atomic_load_explicit (&numEvents, memory_order_relaxed);
    /* The whole array is copied whatever numEvents says; records past that number are zero or left
       over from an earlier span. */
    memcpy (out->events, events, sizeof events);
}

/*==============================================================================================*/
/* The real functions, looked up once before main() (and on first use, should a library's own
   start-up code call one earlier). */

static void* realFunction (const char* name)
{
    /* RTLD_NEXT searches the libraries loaded after this one, which is how the C library's
       function is found and not the replacement of the same name. Should dlsym allocate, it
       reaches the allocation replacements below, which use no lookup, so this cannot call itself
       in a circle. */
    void* f = dlsym (RTLD_NEXT, name);

    if (f == NULL)
    {
        /* The length leaves out the terminating zero. The negation before the cast only quiets the
           warning about an unused result, as there is nothing left to do if this write fails too. */
        static const char message[] = "RealtimeCounter: a C library function is missing\n";
        (void) !__write (2, message, sizeof message - 1);
        abort();
    }

    return f;
}

/* Looks the function up on the first use and keeps the pointer in the slot; later calls cost a
   test and a load, with no dlsym, and so are fit for use inside a span. */
static inline void* resolved (void** slot, const char* name)
{
    if (*slot == NULL)
        *slot = realFunction (name);

    return *slot;
}

/* Gives the real function with its proper type. It pastes and quotes the name, so a pointer called
   real_ plus that exact name must be declared above each use. */
#define REAL(name) ((__typeof__ (real_##name)) resolved ((void**) &real_##name, #name))

/* A replacement that counts a call of `kind` and forwards it unchanged. */
#define FORWARD(kind, ret, name, params, args)                  \
    static ret (*real_##name) params;                          \
    VISIBLE ret name params                                    \
    {                                                          \
        noteIfCounted (kind, 0, CALLER);                       \
        return REAL (name) args;                               \
    }

/*==============================================================================================*/
/* Allocation. */

VISIBLE void* malloc (size_t size)
{
    noteIfCounted (veskRtAllocation, (long) size, CALLER);
    return __libc_malloc (size);
}

VISIBLE void* calloc (size_t count, size_t size)
{
    /* The product is only a note for the report and may wrap for huge arguments. The real calloc
       gets both factors and makes its own overflow check. */
    noteIfCounted (veskRtAllocation, (long) (count * size), CALLER);
    return __libc_calloc (count, size);
}

VISIBLE void* realloc (void* p, size_t size)
{
    /* One call counts as one allocation, whether the block grows, shrinks or is new (p null). The
       release of an old block inside the C library is not counted as a free. */
    noteIfCounted (veskRtAllocation, (long) size, CALLER);
    return __libc_realloc (p, size);
}

VISIBLE void* reallocarray (void* p, size_t count, size_t size)
{
    noteIfCounted (veskRtAllocation, (long) (count * size), CALLER);

    /* Dividing avoids the overflow that multiplying would cause, and the test for zero guards the
       division. With a 64-bit size_t, size 16 and count 2^61: SIZE_MAX / 16 is 2^60 - 1, so the
       request is refused, where the product would have wrapped to 0. On refusal the old block
       stays valid and still belongs to the caller. */
    if (size != 0 && count > SIZE_MAX / size)
    {
        errno = ENOMEM;
        return NULL;
    }

    return __libc_realloc (p, count * size);
}

VISIBLE void free (void* p)
{
    /* Freeing null does nothing in the allocator, so it is not held against the audio thread. */
    if (p != NULL)
        noteIfCounted (veskRtFree, 0, CALLER);

    __libc_free (p);
}

VISIBLE void* memalign (size_t alignment, size_t size)
{
    noteIfCounted (veskRtAllocation, (long) size, CALLER);
    return __libc_memalign (alignment, size);
}

VISIBLE void* aligned_alloc (size_t alignment, size_t size)
{
    noteIfCounted (veskRtAllocation, (long) size, CALLER);
    return __libc_memalign (alignment, size);
}

VISIBLE int posix_memalign (void** result, size_t alignment, size_t size)
{
    noteIfCounted (veskRtAllocation, (long) size, CALLER);

    /* The alignment must be a multiple of the pointer size and a power of two. With 8-byte
       pointers, 4 fails the first test; 24 passes it but fails the second, as 24 & 23 is 16; 16
       passes both. The request has been counted by then, refused or not. */
    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    void* p = __libc_memalign (alignment, size);

    /* Errors come back as the return value, and the caller's pointer is written on success alone. */
    if (p == NULL)
        return ENOMEM;

    *result = p;
    return 0;
}

VISIBLE void* valloc (size_t size)
{
    noteIfCounted (veskRtAllocation, (long) size, CALLER);
    return __libc_valloc (size);
}

VISIBLE void* pvalloc (size_t size)
{
    noteIfCounted (veskRtAllocation, (long) size, CALLER);
    return __libc_pvalloc (size);
}

/*==============================================================================================*/
/* Locks. A blocking lock is first tried: when the try fails the lock is held elsewhere, and the
   caller is about to wait for another thread. A try alone never waits. */

#define COUNT_BLOCKING_LOCK(tryCall, blockingCall)             \
    if (counted())                                             \
    {                                                          \
        const int tried = tryCall;                             \
        note (veskRtLock, 0, CALLER);                          \
        if (tried != EBUSY)                                    \
            return tried;                                      \
        note (veskRtContendedLock, 0, CALLER);                 \
    }                                                          \
    return blockingCall;

/* These are declared by hand because a blocking replacement needs two real functions, the try and
   the blocking call, which FORWARD cannot express. They stand before the first replacement since
   each body names pointers of both sorts. */
static int (*real_pthread_mutex_lock) (pthread_mutex_t*);
static int (*real_pthread_mutex_trylock) (pthread_mutex_t*);
static int (*real_pthread_mutex_timedlock) (pthread_mutex_t*, const struct timespec*);
static int (*real_pthread_mutex_clocklock) (pthread_mutex_t*, clockid_t, const struct timespec*);
static int (*real_pthread_rwlock_rdlock) (pthread_rwlock_t*);
static int (*real_pthread_rwlock_wrlock) (pthread_rwlock_t*);
static int (*real_pthread_rwlock_tryrdlock) (pthread_rwlock_t*);
static int (*real_pthread_rwlock_trywrlock) (pthread_rwlock_t*);
static int (*real_pthread_rwlock_timedrdlock) (pthread_rwlock_t*, const struct timespec*);
static int (*real_pthread_rwlock_timedwrlock) (pthread_rwlock_t*, const struct timespec*);
static int (*real_pthread_rwlock_clockrdlock) (pthread_rwlock_t*, clockid_t, const struct timespec*);
static int (*real_pthread_rwlock_clockwrlock) (pthread_rwlock_t*, clockid_t, const struct timespec*);
static int (*real_pthread_spin_lock) (pthread_spinlock_t*);
static int (*real_pthread_spin_trylock) (pthread_spinlock_t*);

/* On the counted thread a free mutex is taken by the try: one veskRtLock is noted and 0 is
   returned without the blocking call, which would lock a second time. If the try gives EBUSY, a
   veskRtContendedLock is noted as well and the real lock then waits. Other results, such as
   EOWNERDEAD for a robust mutex, go straight back to the caller. The try uses the real function,
   not the replacement below, so it is not counted twice. Uncounted threads go directly to the
   blocking call. */
VISIBLE int pthread_mutex_lock (pthread_mutex_t* m)
{
    COUNT_BLOCKING_LOCK (REAL (pthread_mutex_trylock) (m), REAL (pthread_mutex_lock) (m))
}

/* The deadline matters only after the try has failed; a mutex that is free is taken even if the
   deadline has already passed, as the real function would do. */
VISIBLE int pthread_mutex_timedlock (pthread_mutex_t* m, const struct timespec* t)
{
    COUNT_BLOCKING_LOCK (REAL (pthread_mutex_trylock) (m), REAL (pthread_mutex_timedlock) (m, t))
}

VISIBLE int pthread_mutex_clocklock (pthread_mutex_t* m, clockid_t c, const struct timespec* t)
{
    COUNT_BLOCKING_LOCK (REAL (pthread_mutex_trylock) (m), REAL (pthread_mutex_clocklock) (m, c, t))
}

/* Readers share the lock, so other readers alone need not make this contended; EBUSY comes when a
   writer holds the lock or the lock's policy puts a waiting writer first. */
VISIBLE int pthread_rwlock_rdlock (pthread_rwlock_t* l)
{
    COUNT_BLOCKING_LOCK (REAL (pthread_rwlock_tryrdlock) (l), REAL (pthread_rwlock_rdlock) (l))
}

/* A writer needs the lock alone, so a single reader elsewhere is enough to make this contended. */
VISIBLE int pthread_rwlock_wrlock (pthread_rwlock_t* l)
{
    COUNT_BLOCKING_LOCK (REAL (pthread_rwlock_trywrlock) (l), REAL (pthread_rwlock_wrlock) (l))
}

VISIBLE int pthread_rwlock_timedrdlock (pthread_rwlock_t* l, const struct timespec* t)
{
    COUNT_BLOCKING_LOCK (REAL (pthread_rwlock_tryrdlock) (l), REAL (pthread_rwlock_timedrdlock) (l, t))
}

VISIBLE int pthread_rwlock_timedwrlock (pthread_rwlock_t* l, const struct timespec* t)
{
    COUNT_BLOCKING_LOCK (REAL (pthread_rwlock_trywrlock) (l), REAL (pthread_rwlock_timedwrlock) (l, t))
}

VISIBLE int pthread_rwlock_clockrdlock (pthread_rwlock_t* l, clockid_t c, const struct timespec* t)
{
    COUNT_BLOCKING_LOCK (REAL (pthread_rwlock_tryrdlock) (l), REAL (pthread_rwlock_clockrdlock) (l, c, t))
}

VISIBLE int pthread_rwlock_clockwrlock (pthread_rwlock_t* l, clockid_t c, const struct timespec* t)
{
    COUNT_BLOCKING_LOCK (REAL (pthread_rwlock_trywrlock) (l), REAL (pthread_rwlock_clockwrlock) (l, c, t))
}

/* A contended spin lock burns processor time without entering the kernel, so the system-call trap
   cannot see it; this count is what reveals the wait. */
VISIBLE int pthread_spin_lock (pthread_spinlock_t* l)
{
    COUNT_BLOCKING_LOCK (REAL (pthread_spin_trylock) (l), REAL (pthread_spin_lock) (l))
}

/* A direct try counts as a lock whether or not it succeeds, and is not noted as contended even on
   EBUSY, since the caller gets that answer at once. */
VISIBLE int pthread_mutex_trylock (pthread_mutex_t* m)
{
    noteIfCounted (veskRtLock, 0, CALLER);
    return REAL (pthread_mutex_trylock) (m);
}

VISIBLE int pthread_rwlock_tryrdlock (pthread_rwlock_t* l)
{
    noteIfCounted (veskRtLock, 0, CALLER);
    return REAL (pthread_rwlock_tryrdlock) (l);
}

VISIBLE int pthread_rwlock_trywrlock (pthread_rwlock_t* l)
{
    noteIfCounted (veskRtLock, 0, CALLER);
    return REAL (pthread_rwlock_trywrlock) (l);
}

VISIBLE int pthread_spin_trylock (pthread_spinlock_t* l)
{
    noteIfCounted (veskRtLock, 0, CALLER);
    return REAL (pthread_spin_trylock) (l);
}

/*==============================================================================================*/
/* Waits and wakes. */

FORWARD (veskRtWait, int, pthread_cond_wait, (pthread_cond_t* c, pthread_mutex_t* m), (c, m))
FORWARD (veskRtWait, int, pthread_cond_timedwait, (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t), (c, m, t))
FORWARD (veskRtWait, int, pthread_cond_clockwait, (pthread_cond_t* c, pthread_mutex_t* m, clockid_t k, const struct timespec* t), (c, m, k, t))
FORWARD (veskRtWait, int, sem_wait, (sem_t* s), (s))
FORWARD (veskRtWait, int, sem_timedwait, (sem_t* s, const struct timespec* t), (s, t))
FORWARD (veskRtWait, int, sem_clockwait, (sem_t* s, clockid_t k, const struct timespec* t), (s, k, t))
FORWARD (veskRtWait, int, pthread_join, (pthread_t t, void** r), (t, r))
FORWARD (veskRtWait, int, pthread_timedjoin_np, (pthread_t t, void** r, const struct timespec* a), (t, r, a))
FORWARD (veskRtWait, int, pthread_barrier_wait, (pthread_barrier_t* b), (b))

FORWARD (veskRtWake, int, pthread_cond_signal, (pthread_cond_t* c), (c))
FORWARD (veskRtWake, int, pthread_cond_broadcast, (pthread_cond_t* c), (c))
FORWARD (veskRtWake, int, sem_post, (sem_t* s), (s))

/*==============================================================================================*/
/* The C library's system-call functions that a framework's audio path could reach: file and
   pipe input and output, polling, sleeping and yielding, memory mapping, sockets, signals,
   scheduling and thread creation, and syscall() itself (a futex, for one). */

FORWARD (veskRtSystemCall, ssize_t, read, (int fd, void* b, size_t n), (fd, b, n))
FORWARD (veskRtSystemCall, ssize_t, write, (int fd, const void* b, size_t n), (fd, b, n))
FORWARD (veskRtSystemCall, ssize_t, pread, (int fd, void* b, size_t n, off_t o), (fd, b, n, o))
FORWARD (veskRtSystemCall, ssize_t, pwrite, (int fd, const void* b, size_t n, off_t o), (fd, b, n, o))
FORWARD (veskRtSystemCall, ssize_t, readv, (int fd, const struct iovec* v, int n), (fd, v, n))
FORWARD (veskRtSystemCall, ssize_t, writev, (int fd, const struct iovec* v, int n), (fd, v, n))
FORWARD (veskRtSystemCall, int, close, (int fd), (fd))
FORWARD (veskRtSystemCall, int, fsync, (int fd), (fd))
FORWARD (veskRtSystemCall, int, fdatasync, (int fd), (fd))
FORWARD (veskRtSystemCall, int, eventfd_read, (int fd, eventfd_t* v), (fd, v))
FORWARD (veskRtSystemCall, int, eventfd_write, (int fd, eventfd_t v), (fd, v))
FORWARD (veskRtSystemCall, int, poll, (struct pollfd* f, nfds_t n, int t), (f, n, t))
FORWARD (veskRtSystemCall, int, ppoll, (struct pollfd* f, nfds_t n, const struct timespec* t, const sigset_t* s), (f, n, t, s))
FORWARD (veskRtSystemCall, int, select, (int n, fd_set* r, fd_set* w, fd_set* e, struct timeval* t), (n, r, w, e, t))
FORWARD (veskRtSystemCall, int, pselect, (int n, fd_set* r, fd_set* w, fd_set* e, const struct timespec* t, const sigset_t* s), (n, r, w, e, t, s))
FORWARD (veskRtSystemCall, int, epoll_wait, (int fd, struct epoll_event* e, int n, int t), (fd, e, n, t))
FORWARD (veskRtSystemCall, int, epoll_pwait, (int fd, struct epoll_event* e, int n, int t, const sigset_t* s), (fd, e, n, t, s))
FORWARD (veskRtSystemCall, int, nanosleep, (const struct timespec* t, struct timespec* r), (t, r))
FORWARD (veskRtSystemCall, int, clock_nanosleep, (clockid_t c, int f, const struct timespec* t, struct timespec* r), (c, f, t, r))
FORWARD (veskRtSystemCall, int, usleep, (useconds_t u), (u))
FORWARD (veskRtSystemCall, unsigned int, sleep, (unsigned int s), (s))
FORWARD (veskRtSystemCall, int, sched_yield, (void), ())
FORWARD (veskRtSystemCall, void*, mmap, (void* a, size_t n, int p, int f, int fd, off_t o), (a, n, p, f, fd, o))
FORWARD (veskRtSystemCall, int, munmap, (void* a, size_t n), (a, n))
FORWARD (veskRtSystemCall, int, mprotect, (void* a, size_t n, int p), (a, n, p))
FORWARD (veskRtSystemCall, int, madvise, (void* a, size_t n, int advice), (a, n, advice))
FORWARD (veskRtSystemCall, int, mlock, (const void* a, size_t n), (a, n))
FORWARD (veskRtSystemCall, int, brk, (void* a), (a))
FORWARD (veskRtSystemCall, void*, sbrk, (intptr_t n), (n))
FORWARD (veskRtSystemCall, ssize_t, send, (int fd, const void* b, size_t n, int f), (fd, b, n, f))
FORWARD (veskRtSystemCall, ssize_t, sendto, (int fd, const void* b, size_t n, int f, __CONST_SOCKADDR_ARG a, socklen_t l), (fd, b, n, f, a, l))
FORWARD (veskRtSystemCall, ssize_t, sendmsg, (int fd, const struct msghdr* m, int f), (fd, m, f))
FORWARD (veskRtSystemCall, ssize_t, recv, (int fd, void* b, size_t n, int f), (fd, b, n, f))
FORWARD (veskRtSystemCall, ssize_t, recvfrom, (int fd, void* b, size_t n, int f, __SOCKADDR_ARG a, socklen_t* l), (fd, b, n, f, a, l))
FORWARD (veskRtSystemCall, ssize_t, recvmsg, (int fd, struct msghdr* m, int f), (fd, m, f))
FORWARD (veskRtSystemCall, int, pthread_create, (pthread_t* t, const pthread_attr_t* a, void* (*f) (void*), void* p), (t, a, f, p))
FORWARD (veskRtSystemCall, int, pthread_kill, (pthread_t t, int s), (t, s))
FORWARD (veskRtSystemCall, int, pthread_sigmask, (int h, const sigset_t* s, sigset_t* o), (h, s, o))
FORWARD (veskRtSystemCall, int, sigprocmask, (int h, const sigset_t* s, sigset_t* o), (h, s, o))
FORWARD (veskRtSystemCall, int, kill, (pid_t p, int s), (p, s))
FORWARD (veskRtSystemCall, int, raise, (int s), (s))
FORWARD (veskRtSystemCall, pid_t, getpid, (void), ())
FORWARD (veskRtSystemCall, pid_t, gettid, (void), ())
FORWARD (veskRtSystemCall, int, sched_setscheduler, (pid_t p, int y, const struct sched_param* s), (p, y, s))
FORWARD (veskRtSystemCall, int, pthread_setschedparam, (pthread_t t, int y, const struct sched_param* s), (t, y, s))
FORWARD (veskRtSystemCall, int, sched_setaffinity, (pid_t p, size_t n, const cpu_set_t* s), (p, n, s))

static int (*real_open) (const char*, int, ...);
static int (*real_openat) (int, const char*, int, ...);
static int (*real_fcntl) (int, int, ...);
static int (*real_ioctl) (int, unsigned long, ...);
static void* (*real_mremap) (void*, size_t, size_t, int, ...);
static long (*real_syscall) (long, ...);

/* Functions with optional arguments cannot go through FORWARD, as a "..." cannot be passed on by
   name; each of these replacements reads the optional part itself and hands it over explicitly. */
VISIBLE int open (const char* path, int flags, ...)
{
    va_list args;
    va_start (args, flags);
    /* Read whether or not the caller gave a mode. The real open looks at it only when the flags
       can create a file (O_CREAT or O_TMPFILE), so in other cases the value has no effect. */
    const mode_t mode = (mode_t) va_arg (args, int);
    va_end (args);
    noteIfCounted (veskRtSystemCall, 0, CALLER);
    return REAL (open) (path, flags, mode);
}

VISIBLE int openat (int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start (args, flags);
    const mode_t mode = (mode_t) va_arg (args, int);
    va_end (args);
    noteIfCounted (veskRtSystemCall, 0, CALLER);
    return REAL (openat) (dir, path, flags, mode);
}

VISIBLE int fcntl (int fd, int command, ...)
{
    va_list args;
    va_start (args, command);
    /* The optional argument may be an integer or a pointer depending on the command. It is carried
       at pointer width, and the real function interprets it by the command, which is also kept as
       the event's detail. */
    void* argument = va_arg (args, void*);
    va_end (args);
    noteIfCounted (veskRtSystemCall, command, CALLER);
    return REAL (fcntl) (fd, command, argument);
}

VISIBLE int ioctl (int fd, unsigned long request, ...)
{
    va_list args;
    va_start (args, request);
    void* argument = va_arg (args, void*);
    va_end (args);
    noteIfCounted (veskRtSystemCall, (long) request, CALLER);
    return REAL (ioctl) (fd, request, argument);
}

VISIBLE void* mremap (void* address, size_t oldSize, size_t newSize, int flags, ...)
{
    va_list args;
    va_start (args, flags);
    /* The real mremap uses this only when the flags ask for a given address, as MREMAP_FIXED does. */
    void* newAddress = va_arg (args, void*);
    va_end (args);
    noteIfCounted (veskRtSystemCall, 0, CALLER);
    return REAL (mremap) (address, oldSize, newSize, flags, newAddress);
}

/* The generic entry: six register-sized arguments, as the C library's own syscall() takes them. */
VISIBLE long syscall (long number, ...)
{
    va_list args;
    va_start (args, number);
    long a[6];
    for (int i = 0; i < 6; ++i)
        a[i] = va_arg (args, long);
    va_end (args);
    /* The call's number becomes the detail, so a report can tell a futex from other calls. With
       the trap on, the same call is noted again as veskRtTrappedSystemCall when the real function
       enters the kernel: the two kinds overlap and should not be added up as separate calls. */
    noteIfCounted (veskRtSystemCall, number, CALLER);
    return REAL (syscall) (number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

/*==============================================================================================*/
/* The trap: a seccomp filter on the marked thread sends every system call that does not come
   from the gateway below to the SIGSYS handler, which counts it and makes it through the
   gateway on the thread's behalf. The filter stays with the thread until the thread ends; the
   handler only counts inside a span. */

#if defined (__x86_64__)

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <ucontext.h>

/* Returns the kernel's raw result, with errors as negative numbers and errno untouched. The C
   calling convention puts the number in rdi, a1 to a5 in rsi, rdx, rcx, r8 and r9, and a6 on the
   stack just above the return address. The moves below shift each one register along, and their
   order matters: each register is read before it is overwritten, so r9 goes to r8 before a6 is
   loaded into r9. */
long veskRtGateway (long number, long a1, long a2, long a3, long a4, long a5, long a6)
    __attribute__ ((visibility ("hidden")));
/* The address just after the gateway's syscall instruction. That is the instruction pointer the
   kernel shows to a seccomp filter, so the filter compares against this label and not the
   function's start. No instruction may come between the syscall and the label. It is declared as
   an array so that its name gives the address. */
extern const char veskRtGatewayReturn[] __attribute__ ((visibility ("hidden")));

/* The one system-call instruction the filter lets through: the number in rax, the arguments in
   rdi, rsi, rdx, r10, r8 and r9, as the kernel takes them. */
__asm__ (
    ".text\n"
    ".globl veskRtGateway\n"
    ".hidden veskRtGateway\n"
    ".globl veskRtGatewayReturn\n"
    ".hidden veskRtGatewayReturn\n"
    ".type veskRtGateway, @function\n"
    "veskRtGateway:\n"
    "    movq %rdi, %rax\n"
    "    movq %rsi, %rdi\n"
    "    movq %rdx, %rsi\n"
    "    movq %rcx, %rdx\n"
    "    movq %r8, %r10\n"
    "    movq %r9, %r8\n"
    "    movq 8(%rsp), %r9\n"
    "    syscall\n"
    "veskRtGatewayReturn:\n"
    "    ret\n"
    ".size veskRtGateway, . - veskRtGateway\n");

/* A signal mask change made inside the handler would be undone when it returns: it is made to
   the mask that the return restores. */
static long changeInterruptedSignalMask (ucontext_t* context, long how, const uint64_t* set, uint64_t* old, long size)
{
    /* The kernel's signal set is 64 bits wide and the raw call insists on that size. The C
       library's sigset_t in the context is larger, but only its first 64 bits matter here. */
    if (size != (long) sizeof (uint64_t))
        return -EINVAL;

    uint64_t* mask = (uint64_t*) (void*) &context->uc_sigmask;
    /* Kept before any change, and the new set is read before the old one is written, so a caller
       may pass the same memory for both. */
    const uint64_t previous = *mask;

    if (set != NULL)
    {
        /* SIGSYS too: a trapped call while it is blocked would kill the process (the C library
           blocks every signal while a thread starts or ends). */
        const uint64_t unblockable = (1ull << (SIGKILL - 1)) | (1ull << (SIGSTOP - 1)) | (1ull << (SIGSYS - 1));
        const uint64_t requested = *set & ~unblockable;

        /* Signal n is bit n - 1. With a previous mask of 0110 and a request of 0011, blocking
           gives 0111, unblocking gives 0100 and setting gives 0011. An unknown operation leaves
           the mask and the caller's old set as they were. With a null set the operation is not
           looked at, and the call only reads the mask. */
        switch (how)
        {
            case SIG_BLOCK:   *mask = previous | requested; break;
            case SIG_UNBLOCK: *mask = previous & ~requested; break;
            case SIG_SETMASK: *mask = requested; break;
            default:          return -EINVAL;
        }
    }

    if (old != NULL)
        *old = previous;

    return 0;
}

/* Runs on the thread whose call was stopped; the kernel has not carried the call out. Since the
   filter outlives the span, the handler has to make the call every time, counted or not, or the
   program would get no result for it. */
static void onTrappedSystemCall (int signal, siginfo_t* info, void* opaqueContext)
{
    (void) signal;
    ucontext_t* context = (ucontext_t*) opaqueContext;
    greg_t* r = context->uc_mcontext.gregs;
    const long number = info->si_syscall;

    /* The saved instruction pointer is where the trapped call was made, usually inside the C
       library, so here the event's caller is that place and not a return address. */
    noteIfCounted (veskRtTrappedSystemCall, number, (const void*) r[REG_RIP]);

    /* The saved rax becomes the call's result once the handler returns, so the interrupted code
       carries on as if the kernel had answered it directly; a negative error is turned into errno
       there by the C library's own wrapper. */
    r[REG_RAX] = number == __NR_rt_sigprocmask
        ? changeInterruptedSignalMask (context, r[REG_RDI], (const uint64_t*) r[REG_RSI], (uint64_t*) r[REG_RDX], r[REG_R10])
        : veskRtGateway (number, r[REG_RDI], r[REG_RSI], r[REG_RDX], r[REG_R10], r[REG_R8], r[REG_R9]);
}

/* One text for the whole process: it holds the reason of the latest refusal, and is emptied when a
   trap goes on. */
static char trapStatus[160] = "the system-call trap is not on for this thread";
/* Kept for each thread because a filter belongs to a thread. The initial-exec model reads it at a
   fixed offset from the thread pointer, without a call into the dynamic loader; that suits a
   library loaded at program start. */
static __thread int trapOnThisThread __attribute__ ((tls_model ("initial-exec")));

/* errno is read while the arguments are evaluated, before snprintf runs, so it is still that of
   the call that failed. Returns 0 so that installTrap can pass the refusal straight on. */
static int refuseTrap (const char* what)
{
    snprintf (trapStatus, sizeof trapStatus, "the kernel refused the system-call trap (%s: %s)", what, strerror (errno));
    return 0;
}

/* The handler must be in place before the filter: from then on a stopped call raises SIGSYS, and
   without a handler that ends the process. The handler serves the whole process, while the filter
   covers the calling thread and its descendants. */
static int installTrap (void)
{
    struct sigaction action;
    memset (&action, 0, sizeof action);
    action.sa_sigaction = onTrappedSystemCall;
    /* SA_SIGINFO supplies the call number and the saved registers. SA_NODEFER leaves SIGSYS
       unblocked while the handler runs, so a trapped call made during it, say from another
       signal's handler, is handled in turn and does not kill the process. */
    action.sa_flags = SA_SIGINFO | SA_NODEFER;

    if (sigaction (SIGSYS, &action, NULL) != 0)
        return refuseTrap ("sigaction");

    const uint64_t allowed = (uint64_t) (uintptr_t) veskRtGatewayReturn;
    /* Filter instructions load 32 bits at a time, so the address is compared in halves. For
       0x00007f1234567890 the low half is 0x34567890 and the high half 0x00007f12; on this
       little-endian processor the low half comes first in memory, at ipOffset. */
    const uint32_t ipLow = (uint32_t) allowed, ipHigh = (uint32_t) (allowed >> 32);
    const uint32_t ipOffset = (uint32_t) offsetof (struct seccomp_data, instruction_pointer);

    /* Allowed whatever their origin: the return from a signal handler, and the calls that start a
       thread or process, which cannot be made from a handler on the caller's behalf. */
    struct sock_filter filter[] = {
        /*  0 */ BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (struct seccomp_data, arch)),
        /*  1 */ BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        /*  2 */ BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        /*  3 */ BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (struct seccomp_data, nr)),
        /*  4 */ BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, __NR_rt_sigreturn, 9, 0),
        /*  5 */ BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 8, 0),
        /*  6 */ BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, __NR_clone3, 7, 0),
        /*  7 */ BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, __NR_fork, 6, 0),
        /*  8 */ BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, __NR_vfork, 5, 0),
        /*  9 */ BPF_STMT (BPF_LD | BPF_W | BPF_ABS, ipOffset),
        /* 10 */ BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, ipLow, 0, 2),
        /* 11 */ BPF_STMT (BPF_LD | BPF_W | BPF_ABS, ipOffset + 4),
        /* 12 */ BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, ipHigh, 1, 0),
        /* 13 */ BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_TRAP),
        /* 14 */ BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };

    /* Jump distances in the filter count from the following instruction: the 9 in entry 4 leads to
       4 + 1 + 9 = 14, which allows the call, and the 2 in entry 10 leads to 13, which traps it.
       Adding or removing an entry means working out the distances that cross it again. The length
       is taken from the array. */
    struct sock_fprog program = { (unsigned short) (sizeof filter / sizeof filter[0]), filter };

    /* Both apply to the calling thread only (and to threads it starts). */
    if (prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return refuseTrap ("no_new_privs");

    /* An unprivileged process may install a filter only after no_new_privs is set, hence the
       order. The filter cannot be taken off again, and a second one would be added to the first. */
    if (prctl (PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) != 0)
        return refuseTrap ("seccomp");

    trapStatus[0] = 0;
    return 1;
}

#else

static char trapStatus[] = "no system-call trap on this processor: only the C library's functions are counted";
static __thread int trapOnThisThread __attribute__ ((tls_model ("initial-exec")));
/* The status text above stays in force here, and marking a thread returns 0. The replacements
   still count. */
static int installTrap (void) { return 0; }

#endif

/* Must be called on the thread to be counted, since both the identity and the filter are taken
   from the caller. Returns 1 when the trap is on, and 0 when only the replaced functions are
   counted. */
VISIBLE int vesk_rt_mark_this_thread (void)
{
    atomic_store (&markedThread, (unsigned long) pthread_self());

    /* Installs once for each thread; marking the same thread again reuses the filter. After a
       refusal the flag stays 0, so the next marking tries again. */
    if (! trapOnThisThread)
        trapOnThisThread = installTrap();

    return trapOnThisThread;
}

/* The answer is for the calling thread: empty when its trap is on, otherwise the shared text. The
   string is static and not for the caller to free. */
VISIBLE const char* vesk_rt_trap_status (void)
{
    return trapOnThisThread ? "" : trapStatus;
}

/*==============================================================================================*/
/* Every lookup before main(), so that none happens inside a span. */

__attribute__ ((constructor (101))) static void lookUpTheRealFunctions (void)
{
/* Expands REAL only for its effect of filling the pointer. A name the C library does not have ends
   the process here, at start-up, and not in the middle of a test. */
#define LOOK_UP(name) (void) REAL (name);
    /* A function newly replaced through REAL belongs in this list too; otherwise its first call
       could run dlsym inside a span. The allocation functions are absent because they go straight
       to the __libc_ names. */
    LOOK_UP (pthread_mutex_lock) LOOK_UP (pthread_mutex_trylock) LOOK_UP (pthread_mutex_timedlock)
    LOOK_UP (pthread_mutex_clocklock) LOOK_UP (pthread_rwlock_rdlock) LOOK_UP (pthread_rwlock_wrlock)
    LOOK_UP (pthread_rwlock_tryrdlock) LOOK_UP (pthread_rwlock_trywrlock) LOOK_UP (pthread_rwlock_timedrdlock)
    LOOK_UP (pthread_rwlock_timedwrlock) LOOK_UP (pthread_rwlock_clockrdlock) LOOK_UP (pthread_rwlock_clockwrlock)
    LOOK_UP (pthread_spin_lock) LOOK_UP (pthread_spin_trylock)
    LOOK_UP (pthread_cond_wait) LOOK_UP (pthread_cond_timedwait) LOOK_UP (pthread_cond_clockwait)
    LOOK_UP (sem_wait) LOOK_UP (sem_timedwait) LOOK_UP (sem_clockwait) LOOK_UP (pthread_join)
    LOOK_UP (pthread_timedjoin_np) LOOK_UP (pthread_barrier_wait) LOOK_UP (pthread_cond_signal)
    LOOK_UP (pthread_cond_broadcast) LOOK_UP (sem_post)
    LOOK_UP (read) LOOK_UP (write) LOOK_UP (pread) LOOK_UP (pwrite) LOOK_UP (readv) LOOK_UP (writev)
    LOOK_UP (close) LOOK_UP (fsync) LOOK_UP (fdatasync) LOOK_UP (eventfd_read) LOOK_UP (eventfd_write)
    LOOK_UP (poll) LOOK_UP (ppoll) LOOK_UP (select) LOOK_UP (pselect) LOOK_UP (epoll_wait) LOOK_UP (epoll_pwait)
    LOOK_UP (nanosleep) LOOK_UP (clock_nanosleep) LOOK_UP (usleep) LOOK_UP (sleep) LOOK_UP (sched_yield)
    LOOK_UP (mmap) LOOK_UP (munmap) LOOK_UP (mprotect) LOOK_UP (madvise) LOOK_UP (mlock)
    LOOK_UP (brk) LOOK_UP (sbrk) LOOK_UP (send) LOOK_UP (sendto) LOOK_UP (sendmsg) LOOK_UP (recv)
    LOOK_UP (recvfrom) LOOK_UP (recvmsg) LOOK_UP (pthread_create) LOOK_UP (pthread_kill)
    LOOK_UP (pthread_sigmask) LOOK_UP (sigprocmask) LOOK_UP (kill) LOOK_UP (raise) LOOK_UP (getpid)
    LOOK_UP (gettid) LOOK_UP (sched_setscheduler) LOOK_UP (pthread_setschedparam) LOOK_UP (sched_setaffinity)
    LOOK_UP (open) LOOK_UP (openat) LOOK_UP (fcntl) LOOK_UP (ioctl) LOOK_UP (mremap) LOOK_UP (syscall)
#undef LOOK_UP
}
