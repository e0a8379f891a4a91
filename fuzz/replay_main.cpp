// SPDX-License-Identifier: MIT
// Runs the fuzz target over files named on the command line, without the
// fuzzing engine, so that a corpus can be replayed under valgrind, which
// sees invalid accesses inside the (uninstrumented) library too.
#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

int main(int argc, char **argv)
{
    LLVMFuzzerInitialize(&argc, &argv);
    for (int i = 1; i < argc; ++i) {
        FILE *f = std::fopen(argv[i], "rb");
        if (!f)
            continue;
        std::vector<std::uint8_t> bytes;
        int c;
        while ((c = std::getc(f)) != EOF)
            bytes.push_back((std::uint8_t)c);
        std::fclose(f);
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    return 0;
}
