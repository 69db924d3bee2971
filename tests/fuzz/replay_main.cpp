// Replays a fuzz target's corpus without libFuzzer: every file of the given
// files or directories is fed once to the target's entry point. A crash or
// a sanitizer report fails the run; a fatal end of the suite is ordinary.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);
extern int fuzz_last_code;

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    std::vector<fs::path> files;
    for (int a = 1; a < argc; ++a) {
        fs::path p = argv[a];
        if (fs::is_directory(p)) {
            for (const auto& e : fs::directory_iterator(p))
                if (e.is_regular_file()) files.push_back(e.path());
        } else if (fs::is_regular_file(p)) {
            files.push_back(p);
        } else {
            std::fprintf(stderr, "replay: no such file or directory: %s\n", argv[a]);
            return 2;
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "replay: no corpus files given\n");
        return 2;
    }
    std::sort(files.begin(), files.end());
    // REPLAY_VERBOSE=1 names each input with how it ended (-1: returned,
    // else the exit code of its fatal end).
    const char* verbose = std::getenv("REPLAY_VERBOSE");
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        if (verbose && *verbose == '1')
            std::fprintf(stderr, "replay: %s ended %d\n", f.filename().c_str(), fuzz_last_code);
    }
    std::fprintf(stderr, "replay: %zu inputs\n", files.size());
    return 0;
}
