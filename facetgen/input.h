// Point and fault input: the two passes over the point data file, the point
// sub-files of the windows, the strip reader and the fault sub-files.
//
// Point file line: number, x, y, z separated by spaces, tabs or one comma
// with blanks around it; x, y and z of one optional sign and then digits and
// '.' only, at most 24 characters each after the sign, the number at most
// 25; further fields ignored. A line that reads as a point with its fields
// split at spaces alone (the old rule, where a tab or comma belonged to its
// field) is read so. Blank, short and bad lines are
// reported on the warning line with their line number and skipped. A line
// longer than the reading limit is taken up to the limit; the rest of it is
// passed over.
//
// Point sub-file of window i ("\qorv\data\tp<i>.txt"): one "%d %lf %lf %lf\n"
// line per point (number 0), in the order of the point data file.
// Fault sub-file of strip k ("\qorv\data\<id>f<k>.txt"): every run of
// consecutive inside vertices of a fault as "S" + "%lf %lf %lf\n" for the
// first vertex and " " + "%lf %lf %lf\n" for each further one.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "list.h"
#include "polyfile.h"
#include "run.h"
#include "types.h"

struct DosFile;

// Characters of a line taken from a point file; the rest is passed over.
inline constexpr int LINE_LIMIT = 255;
inline constexpr int COORD_CHARS = 24;   // longest x, y or z text
inline constexpr int NUMBER_CHARS = 25;  // longest point number text

// Line classes of a point file.
enum LineKind { LINE_GOOD, LINE_BLANK, LINE_SHORT, LINE_BAD };

// Classifies one line (without its line end) and, for a good line, fills x,
// y and z of p. Cannot fail.
LineKind parse_pnt_line(std::string_view line, PointRecord& p);

// 1 when every character is a digit or '.' (also for the empty text).
int is_number(std::string_view text);

// A point file as it is read: the stream, the lines read so far (the
// number in messages) and the DOS name under which lines passed over go to
// the run log, empty for the sub-files, which the run wrote itself.
struct PointSource {
    DosFile* f;
    long line = 0;
    std::string log_name;
    explicit PointSource(DosFile* stream, std::string name = {}) : f(stream), log_name(std::move(name)) {}
};

// The next good point of the source as a new PointRecord (number 0), or
// NULL at the end; src.line counts every line read. Out of memory: the
// error report, the fatal status, exit 3.
PointRecord* get_pnt(PointSource& src);

// The first pass from line 0 of src: the number of accepted points (32
// bits, so that a data set beyond the 16-bit point numbers can be refused),
// widening run.ext; src.line is then the count of lines.
// With more than one job the lines are read on that many threads, through
// a second stream of the file src names (as the serial pass where it cannot
// be opened); the warnings, the log and the result are the same.
long count_pnts(RunState& run, PointSource& src, int jobs = 1);

// What a window's sub-file holds as the strip reader takes it back: the
// lines written, the points the reader accepts (option Z leaves out those
// whose elevation reads back as 0) and their extents (START_EXTENTS for
// none).
struct WindowStat {
    long written = 0;
    long count = 0;
    Extents ext = START_EXTENTS;
};

// The partition from line 0 of src into n windows along axis (0: x, 1: y)
// from the current extents. Deletes the old sub-files of the n windows
// first. A window that gets no point gets no sub-file. Returns what each
// window got. Ends through fatal_err "Unable to open point sub-file" /
// "Unable to write point sub-file".
// jobs as for count_pnts; with more than one the sub-files are written on
// writer threads of their own (sub_writers.h), each as one thread writes it.
// With keep and the lines read on several threads, the windows' texts of a
// project of up to about a million points (run.point_count) stay in memory
// in place of their sub-files (the strip readers below take them from
// there), as long as they total no more than 64 MB; beyond that they go to
// the sub-files after all.
// Kept or written, the texts are the same bytes; the sub-files of the n
// windows are deleted first either way.
std::vector<WindowStat> split_pnts(const RunState& run, PointSource& src, int n, int axis, int jobs = 1,
                                   bool keep = false);

// Writes the sub-file of every window whose text the split kept and no
// strip reader has taken yet, as the split would have left it: for a run
// that ends before its strips are built. A sub-file that cannot be written
// is passed over. Safe to call from any thread, and more than once.
void write_kept_windows();

// Appends the points of window i's sub-file to list as the strip reader
// takes them (option Z applied; the extents stay as they are) and deletes
// the sub-file; false when the window got no sub-file. A window the split
// kept is taken from memory, with the same points. Ends through fatal_err
// "Unable to open point sub-file", or "Memory Allocation Error :
// load_pnts, app_dbly".
bool load_window(const RunState& run, int i, DList* list);

// load_window handing each point to put in file order instead (the caller
// owns it); no allocation failure but the record's own.
bool take_window(const RunState& run, int i, const std::function<void(PointRecord*)>& put);

// The strip reader: a new DList of the file's accepted points, widening
// run.ext. Out of memory ends through fatal_err.
DList* load_pnts(RunState& run, DosFile* f);

// The project's fault file as each strip takes it: its vertices in file
// order (as poly_next gives them), what its reader passed over, and, when
// kept for a run, where each segment crosses the boundary.
struct FaultFile {
    bool present = false;
    std::vector<PolyVertex> vertices;
    std::vector<PolySkip> skips;
    // cuts[k]: boundary_cuts of the segment from vertex k - 1 to vertex k;
    // only when has_cuts.
    std::vector<std::vector<PointRecord>> cuts;
    bool has_cuts = false;
};

// Reads the project's fault file (its DOS name) as the stages always read
// it (opened, read whole, closed); present is false when there is none.
// Cannot fail.
FaultFile read_fault_file(const std::string& name);

// The fault file read once, with the segments' cuts at boundary when that
// is not empty, for a run whose strip stages share it (run.faults). Cannot
// fail.
std::shared_ptr<const FaultFile> keep_fault_file(const ProjectContext& ctx, const std::vector<BoundarySeg>& boundary);

// The fault file for the current strip: the run's kept one, else read now
// into local (from name when given, else the name is made here, as the
// stages always made it); nullptr when the project has none.
const FaultFile* strip_faults(const RunState& run, FaultFile& local, const std::string* name = nullptr);

// The boundary cuts of the segment from vertex k - 1 to vertex k of f (the
// kept ones, else worked out into scratch). Cannot fail.
const std::vector<PointRecord>& segment_cuts(const RunState& run, const FaultFile& f, std::size_t k,
                                             std::vector<PointRecord>& scratch);

// Rebuilds the fault sub-file of strip run.strip from the project's fault
// file, cutting every fault to the rectangle of run.ext; sets
// run.have_faults when the project has a fault file. Ends through fatal_err
// ("Out of RAM: chk_for_faults", "error appending fault", "error writing to
// fault file").
void chk_for_faults(RunState& run);

// Appends the inside runs of one fault (links marked with the strip number;
// 100 outside) to the fault sub-file of strip run.strip. Ends through
// fatal_err "error writing to fault file".
void put_fault(const RunState& run, List* fault);

// The fault sub-file of strip k ("<dir><id>f<k>.txt"). Cannot fail.
std::string fault_subfile(const ProjectContext& ctx, int k);

// Frees a fault's vertex records, its links and its header.
void free_fault(List* fault);
