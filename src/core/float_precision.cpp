// SPDX-License-Identifier: MIT
#include "core/float_precision.h"

#if defined(__i386__) && !defined(__SSE2_MATH__)
#include <fpu_control.h>

// Clears both x87 precision bits before setting the double pattern, leaving rounding mode and
// exception masks unchanged.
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
