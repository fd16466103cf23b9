// Which sanitizer this build runs under, for the few tests whose measure
// (resident memory, another language's runtime loading the library) a
// sanitizer's runtime spoils. GCC says so with __SANITIZE_*__, clang with
// __has_feature.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define KOVALO_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KOVALO_TEST_UNDER_ASAN 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define KOVALO_TEST_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KOVALO_TEST_UNDER_TSAN 1
#endif
#endif
