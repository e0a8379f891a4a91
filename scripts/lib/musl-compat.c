// SPDX-License-Identifier: MIT
// What Debian's static libstdc++ and libgcc_eh take from glibc and musl
// does not have, linked into every program of scripts/lib/musl-toolchain.cmake.
#define _GNU_SOURCE
#include <link.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/random.h>

// glibc keeps this true until a second thread starts, and libstdc++ skips
// its atomic operations while it is; always false here, so they are always
// atomic.
char __libc_single_threaded = 0;

// std::random_device's source.
uint32_t arc4random(void)
{
    uint32_t value;
    while (getrandom(&value, sizeof value, 0) != (ssize_t)sizeof value) {
    }
    return value;
}

// The unwinder finds a function's exception tables with glibc's
// _dl_find_object (and with nothing else once that exists): here the loaded
// object whose segments hold the address, and its PT_GNU_EH_FRAME segment,
// found with dl_iterate_phdr. The layout is glibc's for x86_64.
struct dl_find_object {
    unsigned long long dlfo_flags;
    void* dlfo_map_start;
    void* dlfo_map_end;
    struct link_map* dlfo_link_map;
    void* dlfo_eh_frame;
    unsigned long long dlfo_reserved[7];
};

struct object_search {
    uintptr_t address;
    struct dl_find_object* found;
};

static int look_in(struct dl_phdr_info* info, size_t size, void* data)
{
    struct object_search* search = data;
    uintptr_t start = UINTPTR_MAX, end = 0;
    void* eh_frame = NULL;
    int holds = 0;
    (void)size;
    for (size_t i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)* segment = &info->dlpi_phdr[i];
        uintptr_t at = info->dlpi_addr + segment->p_vaddr;
        if (segment->p_type == PT_LOAD) {
            if (at < start)
                start = at;
            if (at + segment->p_memsz > end)
                end = at + segment->p_memsz;
            if (search->address >= at && search->address < at + segment->p_memsz)
                holds = 1;
        } else if (segment->p_type == PT_GNU_EH_FRAME) {
            eh_frame = (void*)at;
        }
    }
    if (!holds)
        return 0;
    search->found->dlfo_flags = 0;
    search->found->dlfo_map_start = (void*)start;
    search->found->dlfo_map_end = (void*)end;
    search->found->dlfo_link_map = NULL;
    search->found->dlfo_eh_frame = eh_frame;
    return 1;
}

int _dl_find_object(void* address, struct dl_find_object* result)
{
    struct object_search search = {(uintptr_t)address, result};
    return dl_iterate_phdr(look_in, &search) ? 0 : -1;
}
