/*
 * Macros that attach Clang's thread-safety attributes to types, members and functions. They are
 * checked while compiling and lock nothing at run time.
 */
#pragma once

// Clang's thread-safety analysis (-Wthread-safety): which mutex guards which
// member, and which functions need it held. Other compilers ignore them.
#if defined(__clang__)
#define TAVIO_THREAD_ANNOTATION_(x) __attribute__((x))
#else
#define TAVIO_THREAD_ANNOTATION_(x)
#endif

#define CAPABILITY(x) TAVIO_THREAD_ANNOTATION_(capability(x))
#define SCOPED_CAPABILITY TAVIO_THREAD_ANNOTATION_(scoped_lockable)
#define GUARDED_BY(x) TAVIO_THREAD_ANNOTATION_(guarded_by(x))
// Guards what a pointer points to; the pointer itself needs GUARDED_BY.
#define PT_GUARDED_BY(x) TAVIO_THREAD_ANNOTATION_(pt_guarded_by(x))
#define ACQUIRED_BEFORE(...) TAVIO_THREAD_ANNOTATION_(acquired_before(__VA_ARGS__))
#define REQUIRES(...) TAVIO_THREAD_ANNOTATION_(requires_capability(__VA_ARGS__))
#define REQUIRES_SHARED(...) TAVIO_THREAD_ANNOTATION_(requires_shared_capability(__VA_ARGS__))
#define ACQUIRE(...) TAVIO_THREAD_ANNOTATION_(acquire_capability(__VA_ARGS__))
#define ACQUIRE_SHARED(...) TAVIO_THREAD_ANNOTATION_(acquire_shared_capability(__VA_ARGS__))
#define RELEASE(...) TAVIO_THREAD_ANNOTATION_(release_capability(__VA_ARGS__))
#define RELEASE_SHARED(...) TAVIO_THREAD_ANNOTATION_(release_shared_capability(__VA_ARGS__))
// For a release that fits both an exclusive and a shared hold.
#define RELEASE_GENERIC(...) TAVIO_THREAD_ANNOTATION_(release_generic_capability(__VA_ARGS__))
// The first argument is the return value that means success, as in TRY_ACQUIRE(true, mutex).
#define TRY_ACQUIRE(...) TAVIO_THREAD_ANNOTATION_(try_acquire_capability(__VA_ARGS__))
#define EXCLUDES(...) TAVIO_THREAD_ANNOTATION_(locks_excluded(__VA_ARGS__))
#define RETURN_CAPABILITY(x) TAVIO_THREAD_ANNOTATION_(lock_returned(x))
// Switches off the checks inside a function's body; its callers are still held to its other
// annotations.
#define NO_THREAD_SAFETY_ANALYSIS TAVIO_THREAD_ANNOTATION_(no_thread_safety_analysis)
