// SPDX-License-Identifier: MIT
#include "rules/float_precision.h"

// Only where the C library has the header that sets the unit (glibc's); a
// build for i386 elsewhere would have to set it its own way.
#if defined(__i386__) && !defined(__SSE2_MATH__) && defined(__has_include)
#if __has_include(<fpu_control.h>)
#define VORLEN_SETS_X87_PRECISION 1
#endif
#endif

#if defined(VORLEN_SETS_X87_PRECISION)
#include <fpu_control.h>

void use_double_precision()
{
    fpu_control_t word;
    _FPU_GETCW(word);
    word = (fpu_control_t)((word & ~_FPU_EXTENDED) | _FPU_DOUBLE);
    _FPU_SETCW(word);
}
#else
void use_double_precision() {}
#endif
