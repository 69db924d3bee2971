// A strip TIN file read with readmesh (as seamjoin loads a strip), written
// back with write_strip_tin and read again: the second writing must give
// the bytes of the first.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz_kit.h"
#include "strips.h"
#include "tin.h"

namespace {

std::string bytes_of(const std::string& dosname)
{
    std::ifstream in(fuzz_host(dosname), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void work(const uint8_t* data, std::size_t size)
{
    fuzz_write(strip_file(fuzz_project(), 0), data, size);
    fuzz_remove(strip_file(fuzz_project(), 1));
    fuzz_remove(strip_file(fuzz_project(), 2));
    DCellTable* net = load_strip(fuzz_project(), 0, 3);
    if (!net) return;
    write_strip_tin(fuzz_project(), net, 1);
    free_pair(net, nullptr);
    DCellTable* again = load_strip(fuzz_project(), 1, 3);
    if (!again) __builtin_trap();
    write_strip_tin(fuzz_project(), again, 2);
    free_pair(again, nullptr);
    if (bytes_of(strip_file(fuzz_project(), 1)) != bytes_of(strip_file(fuzz_project(), 2))) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz_run(work, data, size);
    return 0;
}
