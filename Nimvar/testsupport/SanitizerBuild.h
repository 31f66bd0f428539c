#pragma once
// Which sanitizer this translation unit is built with. GCC defines
// __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__; clang answers through
// __has_feature instead.

#if defined(__SANITIZE_ADDRESS__)
#define BRONTEL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRONTEL_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define BRONTEL_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define BRONTEL_THREAD_SANITIZER 1
#endif
#endif
