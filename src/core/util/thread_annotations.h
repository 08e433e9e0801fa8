// Clang's thread-safety annotations: which mutex guards a member, which a function needs held.
// Clang checks them under -Wthread-safety; other compilers see nothing.
#pragma once

#if defined(__clang__)
#define TAVREL_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define TAVREL_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) TAVREL_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY TAVREL_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) TAVREL_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) TAVREL_THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) TAVREL_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) TAVREL_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) TAVREL_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) TAVREL_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define NO_THREAD_SAFETY_ANALYSIS TAVREL_THREAD_ANNOTATION(no_thread_safety_analysis)
