// Shared by the fuzz targets of the readers and by their replay program.
//
// Each target writes its input into a file of a scratch drive root and
// drives the real reading code on it through the platform layer. A fatal
// end (fatal_err, lib_stop, dos_abort) is an ordinary outcome there: the
// exit hook throws FatalEnd, which fuzz_run catches. Every heap block that
// the suite took from dos_alloc during an input and did not give back is
// freed after it (the link wraps dos_alloc and dos_free), so a fatal end
// costs no memory across a million inputs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "context.h"

struct FatalEnd {
    int code;
};

// Once per process: the scratch drive root (DOS_ROOT) with \qorv\data, the
// exit hook, the project id "fz". Cannot fail (aborts when the scratch
// directory cannot be made).
void fuzz_setup();

// The project "fz" of the scratch drive, the one every target works on.
const ProjectContext& fuzz_project();

// Host path of a DOS name under the scratch root.
std::string fuzz_host(const std::string& dosname);

// Writes bytes to the file of a DOS name (host write, not through the
// suite's counted writes).
void fuzz_write(const std::string& dosname, const uint8_t* data, std::size_t size);
void fuzz_write(const std::string& dosname, const std::string& bytes);
void fuzz_remove(const std::string& dosname);

// Runs one input's work; a fatal end is caught. Afterwards the strip files
// held open by get_alien_pt are closed and every block still allocated is
// freed. Returns the exit code of a fatal end, or -1 when the work returned.
int fuzz_run(void (*work)(const uint8_t*, std::size_t), const uint8_t* data, std::size_t size);

// The outcome of the last fuzz_run (its return value).
extern int fuzz_last_code;

// Blocks of dos_alloc still held (for the replay's own check).
std::size_t fuzz_live_blocks();
