/* What the preloaded counting library (RealtimeCounter.c) tells a test host.

   The library replaces the C library's allocation, lock, wait and system-call entry points for
   the whole process. Each replacement forwards to the real function; when it runs on the thread
   the host has marked, inside a span the host has opened, it also counts the call. Where the
   kernel allows it, every real system call of the marked thread is trapped and counted as well,
   whichever code makes it (the C library's own internal calls included).

   A host does not link the library: it finds the functions below with dlsym, so that a run
   without the library preloaded fails instead of counting nothing. */

#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What was counted. */
enum VeskRtKind
{
    veskRtAllocation,       /* malloc, calloc, realloc, the aligned allocators (operator new ends here) */
    veskRtFree,             /* free of a non-null pointer (operator delete ends here) */
    veskRtLock,             /* a mutex, read-write lock or spin lock taken or tried */
    veskRtContendedLock,    /* ... of those, one that was held elsewhere: the caller had to wait */
    veskRtWait,             /* a condition-variable, semaphore, join or barrier wait */
    veskRtWake,             /* a condition-variable signal or broadcast, a semaphore post */
    veskRtSystemCall,       /* a call of one of the C library's system-call functions */
    veskRtTrappedSystemCall,/* a real system call, whoever made it (only while the trap is on) */
    veskRtNumKinds
};

/* One counted call: its kind, a detail (the size asked for, the system call's number) and the
   address it was called from. */
typedef struct VeskRtEvent
{
    int kind;
    long detail;
    const void* caller;
} VeskRtEvent;

enum { veskRtMaxEvents = 16 };

typedef struct VeskRtCounts
{
    int64_t counts[veskRtNumKinds];
    int numEvents;                        /* events of the span, of which the first ... */
    VeskRtEvent events[veskRtMaxEvents];  /* ... veskRtMaxEvents are kept */
} VeskRtCounts;

/* Makes the calling thread the one that is counted. Returns 1 when every real system call of
   this thread is trapped from now on, 0 when only the C library's functions are counted. */
typedef int (*VeskRtMarkThisThread) (void);

/* Why the system-call trap is off (empty while it is on). */
typedef const char* (*VeskRtTrapStatus) (void);

/* Opens a counting span on the marked thread, from zero. */
typedef void (*VeskRtBegin) (void);

/* Closes the span and copies what it counted. */
typedef void (*VeskRtEnd) (VeskRtCounts*);

#define VESK_RT_MARK_THIS_THREAD "vesk_rt_mark_this_thread"
#define VESK_RT_TRAP_STATUS      "vesk_rt_trap_status"
#define VESK_RT_BEGIN            "vesk_rt_begin"
#define VESK_RT_END              "vesk_rt_end"

#ifdef __cplusplus
}
#endif
