// A small program over the suite library for the tests that must end a
// process: it starts as every tool does (init_prog), carries out one
// operation named on its command line and ends through end_prog, unless the
// operation ends the run first.
//
// PROBE_FAIL_ALLOC=k / PROBE_FAIL_WRITE=k make the k-th allocation / write of
// the operation itself fail (counted from the operation's start, so the
// set-up of the probe does not shift the count).
#include "context.h"
#include "dos_file.h"
#include "dos_mem.h"
#include "dos_sys.h"
#include "fatal.h"
#include "geom.h"
#include "list.h"
#include "pfile.h"
#include "strip_surface.h"
#include "surface_file.h"
#include "tin.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Called by an operation between its own set-up and the call under test, so an operation that has
// to allocate first must keep its preparation above this call. A variable that is not set leaves
// its counter alone; with neither set, the operation runs normally.
void arm_failures()
{
    if (const char* a = std::getenv("PROBE_FAIL_ALLOC")) inject_alloc_fail(std::atol(a));
    if (const char* w = std::getenv("PROBE_FAIL_WRITE")) inject_write_fail(std::atol(w));
}

// Follows the z = x + y rule of tin_file, so point(1, -1, 3) has z 0. The probe itself never
// releases the record.
PointRecord* point(double x, double y, int num)
{
    auto* p = dos_new<PointRecord>();
    p->x = x;
    p->y = y;
    p->z = x + y;
    p->num = static_cast<int16_t>(num);
    return p;
}

// Prints the number of cells, then one line per cell: the point's number, a colon and a
// number/mark pair per neighbour. A cell for point 0 whose one neighbour is point 1 with mark 0
// prints "0: 1/0".
void dump(DCellTable* net)
{
    std::printf("%d\n", net->count);
    for (DCell* c = net->first; c; c = c->next) {
        auto* p = static_cast<PointRecord*>(c->payload);
        std::printf("%d:", p->num);
        // The count is tested as well, so an empty ring prints no pairs whatever first holds.
        for (DLink* l = c->first; l && c->count; l = l->next)
            std::printf(" %d/%d", static_cast<PointRecord*>(l->data)->num, l->mark);
        std::printf("\n");
    }
}

// Two points joined to each other, for strip TIN files of project "ab".
CellTable* two_points_list()
{
    CellTable* net = crt_lol(2);
    net->first[0].payload = point(0, 0, 0);
    net->first[1].payload = point(1, 0, 1);
    // Both payloads must be set before this, because each ring stores the other cell's payload
    // pointer as it is at the time of the call.
    app_node(net->first[1].payload, &net->first[0]);
    app_node(net->first[0].payload, &net->first[1]);
    return net;
}

// The same two-point net with doubly linked rings, since write_strip_tin is called with either
// kind of table.
DCellTable* two_points_dlist()
{
    DCellTable* net = crt_dlol(2);
    net->first[0].payload = point(0, 0, 0);
    net->first[1].payload = point(1, 0, 1);
    app_dbly(net->first[1].payload, &net->first[0]);
    app_dbly(net->first[0].payload, &net->first[1]);
    return net;
}

} // namespace

int main(int argc, char** argv)
{
    init_prog();
    ProjectContext ctx = make_context("ab");
    std::string op = argc > 1 ? argv[1] : "";
    // A missing argument reads as an empty string, which atoi turns into 0, so the operations need
    // no check of argc.
    auto arg = [&](int i) { return std::string(argc > i ? argv[i] : ""); };

    if (op == "end") {
        end_prog();
    } else if (op == "end_strategy_fail") {
        // Set after init_prog has passed, so that end_prog is the one to meet the failure.
        inject_strategy_fail(true);
        end_prog();
    } else if (op == "fatal") {
        fatal_err(arg(2));
    } else if (op == "wait") {
        // The test sends Ctrl-C once the marker is there.
        if (DosFile* f = dos_fopen("\\qorv\\data\\ready", "w")) dos_fclose(f);
        // pause returns after a handled signal, so the loop goes back to waiting; only what the
        // signal sets off can end this run.
        for (;;) ::pause();
    } else if (op == "pid") {
        // Replaces the context of project "ab", so the printed name is built for the id given as
        // argument.
        ctx = make_context(arg(2));
        std::printf("%s\n", get_fname(ctx, fname_table[F_PNT]).c_str());
    } else if (op == "check_names") {
        std::vector<std::string> names;
        for (int a = 2; a < argc; ++a) names.push_back(argv[a]);
        check_names(names);
    } else if (op == "get_fname") {
        arm_failures();
        std::printf("%s\n", get_fname(ctx, fname_table[F_MSH_DTA]).c_str());
    } else if (op == "open_pfile") {
        DosFile* f = open_pfile(ctx, std::atoi(arg(2).c_str()), "rb");
        dos_fclose(f);
    } else if (op == "crt_lol") {
        int n = std::atoi(arg(2).c_str());
        arm_failures();
        CellTable* t = crt_lol(n);
        std::printf("%d\n", t->count);
    } else if (op == "new_dlist") {
        arm_failures();
        new_dlist();
    } else if (op == "cr_double") {
        arm_failures();
        DList* d = cr_double(std::atoi(arg(2).c_str()));
        std::printf("%d\n", d->count);
    } else if (op == "add_cell") {
        // A fresh empty list serves as a table without cells, which relies on both types having
        // the same layout. It is made before arming, so failure 1 falls inside add_cell.
        DCellTable* t = reinterpret_cast<DCellTable*>(new_dlist());
        arm_failures();
        add_cell(t, nullptr);
    } else if (op == "insbyang" || op == "insbyang_dbly") {
        // Ring of (1,1) and (-1,-1) around the origin; the new point goes to
        // the head (angle 0), the middle (pi) or the tail (7pi/4).
        PointRecord* centre = point(0, 0, 0);
        // a lies at pi/4 and b at 5pi/4, which leaves room for the new point before, between and
        // after them.
        PointRecord* a = point(1, 1, 1);
        PointRecord* b = point(-1, -1, 2);
        std::string where = arg(2);
        // Any word other than head or mid selects the tail, and so does a missing one.
        PointRecord* c = where == "head" ? point(1, 0, 3) : where == "mid" ? point(-1, 0, 3) : point(1, -1, 3);
        if (op == "insbyang") {
            CellTable* t = crt_lol(1);
            t->first->payload = centre;
            insbyang(t->first, a);
            insbyang(t->first, b);
            // The ring already holds a and b here, so the allocation that fails is one made while
            // inserting c.
            arm_failures();
            insbyang(t->first, c);
        } else {
            DCellTable* t = crt_dlol(1);
            t->first->payload = centre;
            insbyang_dbly(t->first, a);
            insbyang_dbly(t->first, b);
            arm_failures();
            insbyang_dbly(t->first, c);
        }
    } else if (op == "broken") {
        // A list whose count claims more links than it holds.
        std::string which = arg(2);
        if (which == "clear_list") {
            List* l = new_list();
            // The new list has no links, so a count of 1 sends clear_list after a link that is not
            // there and its own check stops the run. The other cases fake the count in the same
            // way.
            l->count = 1;
            clear_list(l);
        } else if (which == "clear_dlist") {
            DList* d = new_dlist();
            d->count = 1;
            clear_dlist(d);
        } else if (which == "free_cells") {
            DCellTable* t = reinterpret_cast<DCellTable*>(new_dlist());
            t->count = 1;
            free_cells(t);
        } else if (which == "free_cells_null") {
            // No count is faked here; the null table itself is what the check has to catch.
            free_cells(nullptr);
        } else if (which == "free_mesh") {
            DCellTable* t = reinterpret_cast<DCellTable*>(new_dlist());
            t->count = 1;
            free_mesh(t);
        }
    } else if (op == "readmesh" || op == "rhull") {
        DosFile* f = dos_fopen(arg(2), "rb");
        // Returning 9 bypasses end_prog, so a file that cannot be opened differs from a stop of
        // the library by its exit code.
        if (!f) return 9;
        // Armed after the open, so the failures count from the reading of the net.
        arm_failures();
        DCellTable* net = op == "readmesh" ? readmesh(f) : rhull(ctx, f, std::atoi(arg(3).c_str()));
        dos_fclose(f);
        dump(net);
    } else if (op == "get_alien_pt") {
        arm_failures();
        PointRecord* p = get_alien_pt(ctx, std::atoi(arg(2).c_str()), std::atoi(arg(3).c_str()));
        std::printf("%g %g %d\n", p->x, p->y, p->num);
    } else if (op == "write_tin") {
        // Any word other than "list" selects the doubly linked net. Both nets are complete before
        // arming, so write 1 is the first one of write_strip_tin.
        if (arg(2) == "list") {
            CellTable* net = two_points_list();
            arm_failures();
            write_strip_tin(ctx, net, std::atoi(arg(3).c_str()));
        } else {
            DCellTable* net = two_points_dlist();
            arm_failures();
            write_strip_tin(ctx, net, std::atoi(arg(3).c_str()));
        }
    } else if (op == "surface_write") {
        Surface s;
        // A unit square, its corners numbered counter-clockwise and cut along the diagonal 0-2.
        s.pts = {{0, 0, 10, SPK_SURVEY}, {1, 0, 11, SPK_SURVEY}, {1, 1, 12, SPK_BREAKLINE}, {0, 1, 13, SPK_SURVEY}};
        s.tri = {0, 1, 2, 0, 2, 3};
        // Entry 3t + k belongs to the edge of triangle t from corner k to the next corner. The
        // diagonal is edge 2 of triangle 0 and edge 0 of triangle 1, so entries 2 and 3 name each
        // other's triangle; -1 marks the outline.
        s.nbr = {-1, -1, 1, 0, -1, -1};
        // Uses the same indexing as nbr, so the diagonal has to carry the breakline flag twice, in
        // entries 2 and 3.
        s.flag = {SEF_BOUNDARY, SEF_BOUNDARY, SEF_BREAKLINE, SEF_BREAKLINE, SEF_BOUNDARY, SEF_BOUNDARY};
        if (argc > 2) s = strip_surface(std::atoi(arg(2).c_str()));   // surface_write N: a strip of N columns
        arm_failures();
        write_surface(get_fname(ctx, "srf.bin"), s);
    } else if (op == "surface_read") {
        Surface s;
        // Uses the file name of surface_write, so a file left by an earlier run in the same root
        // can be read back.
        read_surface(get_fname(ctx, "srf.bin"), s);
        std::printf("%zu %zu\n", s.pts.size(), s.triangles());
    } else {
        std::fprintf(stderr, "lib_probe: unknown operation %s\n", op.c_str());
        return 9;
    }
    end_prog();
}
