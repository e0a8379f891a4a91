// SPDX-License-Identifier: MIT
// Found before libstdc++'s own bits/c++config.h by scripts/lib/musl-toolchain.cmake:
// Debian's libstdc++ headers were configured for glibc, and musl differs
// from it in these few places.
#ifndef VORLEN_MUSL_CXX_CONFIG_H
#define VORLEN_MUSL_CXX_CONFIG_H

// os_defines.h asks glibc's version of every C library; musl has all that it
// asks for (pthreads in libc, pthread_self without libpthread, no obsolete
// isinf/isnan functions).
#define __GLIBC_PREREQ(major, minor) 1
// c++locale.h names glibc's spelling of locale_t.
#define __NEED_locale_t
#include <bits/alltypes.h>
typedef locale_t __locale_t;

#include_next <bits/c++config.h>

#undef __GLIBC_PREREQ
#undef _GLIBCXX_NO_OBSOLETE_ISINF_ISNAN_DYNAMIC
#define _GLIBCXX_NO_OBSOLETE_ISINF_ISNAN_DYNAMIC 1
// glibc's waits on a chosen clock, which musl lacks: <mutex>,
// <condition_variable> and <shared_mutex> wait with the POSIX timed calls.
#undef _GLIBCXX_USE_PTHREAD_COND_CLOCKWAIT
#undef _GLIBCXX_USE_PTHREAD_MUTEX_CLOCKLOCK
#undef _GLIBCXX_USE_PTHREAD_RWLOCK_CLOCKLOCK

#endif
