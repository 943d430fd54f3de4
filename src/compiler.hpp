// What the project asks of the compiler beyond the language: a function
// built into every caller, and one kept out of them. The scans that every
// byte passes through are built into their callers; the rare continuations
// are kept out, so that the callers stay small.
#pragma once

#if defined(__GNUC__)
#define TUVOLO_HOT_INLINE [[gnu::always_inline]] inline
#define TUVOLO_COLD [[gnu::noinline]]
#elif defined(_MSC_VER)
#define TUVOLO_HOT_INLINE __forceinline
#define TUVOLO_COLD __declspec(noinline)
#else
#define TUVOLO_HOT_INLINE inline
#define TUVOLO_COLD
#endif
