// Forced into every file Open Watcom compiles (-fi): the few words of
// C++11 and of GNU C++ that src/ uses and this compiler lacks or gets
// wrong. nullptr is 0 (the compiler's own takes no conversion); constexpr
// becomes const (the values are the same; only g++ checks them at compile
// time), attributes are hints this compiler does without, and
// __builtin_memcpy is the library's memcpy, which it expands in line.
#pragma once
#include <stddef.h>

#define nullptr 0
#define constexpr const
// What only a compiler that evaluates constexpr functions can check at
// compile time is left to g++'s builds.
#define NO_CONSTEXPR_CALLS 1
#define __attribute__(x)

extern "C" void* memcpy(void* dst, const void* src, size_t n);
#pragma intrinsic(memcpy)
#define __builtin_memcpy memcpy
