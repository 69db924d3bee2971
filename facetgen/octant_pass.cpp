// Pass 1: the network and its octant neighbours (see octant_pass.h).
#include "octant_pass.h"

#include <cmath>
#include <string>

#include "cross.h"
#include "dos_mem.h"
#include "faults.h"
#include "fatal.h"
#include "geom.h"
#include "nsort.h"

namespace {

constexpr int PASS1_LINE = 3;

bool holds_points(const CellTable* quad, int c) { return quad->first[c].count > 0; }

} // namespace

int in_clpnt(Cell* node)
{
    for (int i = 0; i < 8; ++i)
        if (!app_node(nullptr, node)) return 0;
    return 1;
}

CellTable* new_network(int n)
{
    if (n < 1 || n > MAX_CELLS)
        fatal_err("Too many points in strip (" + std::to_string(n) + ", at most " + std::to_string(MAX_CELLS) +
                  "): octant_pass");
    CellTable* table = new_lol(n);
    if (!table) fatal_err("FATAL: Insufficient Memory : octant_pass");
    return table;
}

std::array<int, 9> cand_cells(int r0, int c0, const CellTable* quad, int rows, int cols)
{
    std::array<int, 9> out{};
    int n = 0;
    // Turns a 1-based row and column into the table number: with 5 columns, row 2 and column 3
    // give 1 * 5 + 3 - 1 = 7.
    auto number = [cols](int r, int c) { return (r - 1) * cols + c - 1; };

    // Fewer than ten cells all fit into the nine entries, so they are listed without a search,
    // empty ones included; a 2 x 3 grid fills entries 0 to 5.
    if (rows * cols < 10) {
        for (int c = 1; c <= cols && n < 9; ++c)
            for (int r = 1; r <= rows && n < 9; ++r) out[n++] = number(r, c);
        return out;
    }

    out[n++] = number(r0, c0);
    // A ring cell (r, c) that holds no point is replaced by the cell one
    // step further out (fr, fc), when that one exists and holds points.
    auto offer = [&](int r, int c, int fr, int fc) {
        if (r < 1 || r > rows || c < 1 || c > cols) return;
        // The outer cell comes up again in its own ring, so a cell can stand in the list twice; an
        // equal distance does not displace the point already held.
        if (holds_points(quad, number(r, c))) out[n++] = number(r, c);
        else if (fr >= 1 && fr <= rows && fc >= 1 && fc <= cols && holds_points(quad, number(fr, fc)))
            out[n++] = number(fr, fc);
    };
    // Ring r is the square of cells r steps away, taken as bottom row, left column, top row, right
    // column until nine are found. From a corner of a 4 x 6 grid the farthest cell is 5 steps off,
    // so r stays below the larger side.
    for (int r = 1; r < cols || r < rows; ++r) {
        if (r0 - r >= 1)
            for (int c = c0 - r; c <= c0 + r; ++c) {
                offer(r0 - r, c, r0 - r - 1, c);
                if (n == 9) return out;
            }
        // The rows above and below hold the ring's corners, so the side columns leave them out.
        if (c0 - r >= 1)
            for (int row = r0 - r + 1; row <= r0 + r - 1; ++row) {
                offer(row, c0 - r, row, c0 - r - 1);
                if (n == 9) return out;
            }
        if (r0 + r <= rows)
            for (int c = c0 - r; c <= c0 + r; ++c) {
                offer(r0 + r, c, r0 + r + 1, c);
                if (n == 9) return out;
            }
        if (c0 + r <= cols)
            for (int row = r0 - r + 1; row <= r0 + r - 1; ++row) {
                offer(row, c0 + r, row, c0 + r + 1);
                if (n == 9) return out;
            }
    }
    return out;
}

namespace {

// The eight slots of node's ring, by index rather than by walking the ring.
void take_slots(Cell* node, Link* slot[8])
{
    // A ring shorter than eight links leaves null slots, which offer_cell passes over.
    Link* l = node->first;
    for (int i = 0; i < 8; ++i, l = l ? l->next : nullptr) slot[i] = l;
}

// octant_search with the slots taken.
void offer_cell(const PointRecord* p, const Cell* cell, Link* const slot[8], double best[8])
{
    int k = 0;
    for (const Link* ql = cell->first; ql && k < cell->count; ql = ql->next, ++k) {
        auto* q = static_cast<PointRecord*>(ql->data);
        if (q->num == p->num) continue;
        double d = pt_dist(p, q);
        int o = octant_toward(p, q);
        // With 2.0 held, another 2.0 is turned away and 1.5 gets through; -1 lets the first point
        // in.
        if (best[o] > 0 && !(d < best[o])) continue;
        // A locked slot leaves best[o] at -1, so later points of that octant are stopped here too.
        if (!slot[o] || slot[o]->mark == FAULT_MARK) continue;
        slot[o]->data = q;
        best[o] = d;
    }
}

} // namespace

void octant_search(const PointRecord* p, const Cell* cell, Cell* node, double best[8])
{
    Link* slot[8];
    take_slots(node, slot);
    offer_cell(p, cell, slot, best);
}

CellTable* octant_pass(RunState& run, CellTable* quad)
{
    const int rows = run.grid.rows;
    const int cols = run.grid.cols;

    int total = 0;
    for (int c = 0; c < quad->count; ++c) total += quad->first[c].count;
    CellTable* network = new_network(total);

    // Counting in table order gives each node the point whose num is its index, as nsort numbered
    // them; the search below finds nodes by num.
    int i = 0;
    for (int c = 0; c < quad->count; ++c) {
        const Cell* cell = &quad->first[c];
        int k = 0;
        for (const Link* l = cell->first; l && k < cell->count; l = l->next, ++k, ++i) {
            Cell* node = cell_at(network, i);
            if (!in_clpnt(node)) fatal_err("FATAL: Insufficient Memory : in_clpnt");
            node->payload = l->data;
        }
    }

    run.pieces.clear();
    // Fault edges must be locked before the search, which would otherwise fill their slots with
    // nearest points.
    if (run.have_faults) run.pieces = read_faults(run, network, quad);

    for (int c = 0; c < quad->count; ++c) {
        const Cell* cell = &quad->first[c];
        if (cell->count == 0) continue;
        const std::array<int, 9> cand = cand_cells(c / cols + 1, c % cols + 1, quad, rows, cols);
        int k = 0;
        for (const Link* l = cell->first; l && k < cell->count; l = l->next, ++k) {
            auto* p = static_cast<const PointRecord*>(l->data);
            Cell* node = cell_at(network, p->num);
            show_progress(run.status, PASS1_LINE, p->num);
            double best[8];
            for (double& b : best) b = -1.0;
            // The search changes the slots' points, never the slots.
            Link* slot[8];
            take_slots(node, slot);
            for (int cc : cand)
                if (cc >= 0 && cc < quad->count && holds_points(quad, cc))
                    offer_cell(p, &quad->first[cc], slot, best);
        }
    }

    // The records live on as node payloads until free_network releases them.
    free_quads(quad);
    set_status(run.status, PASS1_LINE, "DONE.");
    return network;
}

void free_network(CellTable* network)
{
    if (!network) return;
    for (int i = 0; i < network->count; ++i) {
        Cell* node = cell_at(network, i);
        // Ring links only refer to records that nodes carry as payloads, so each record is freed
        // once, here.
        dos_free(node->payload);
        clear_list(node);
    }
    free_lol(network);
}
