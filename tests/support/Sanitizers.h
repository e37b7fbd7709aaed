#pragma once

// The sanitizers reserve their shadow memory up front: a test that runs a child under a memory
// limit cannot run in a sanitizer build.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool BuiltWithSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool BuiltWithSanitizer = true;
#else
inline constexpr bool BuiltWithSanitizer = false;
#endif
#else
inline constexpr bool BuiltWithSanitizer = false;
#endif
