// Draping a plan segment onto the elevation grid (see drape.h).
#include "drape.h"

#include "dxb.h"
#include "geom.h"

#include <cmath>
#include <utility>

namespace {

constexpr double PARALLEL_SINE = 1e-9;

// Position of p in the grid's own frame, in node steps: u along the column
// axis (so floor(u) is the cell column), v along the row axis. An unrotated
// grid takes it straight from the spacings.
void grid_uv(const PointRecord& p, const GridHeader& h, double& u, double& v)
{
    if (h.rotation == 0.0) {
        u = (p.x - h.x0) / h.col_spacing;
        v = (p.y - h.y0) / h.row_spacing;
        return;
    }
    // Node (i, j) lies at origin + i * a + j * b; solve for i and j.
    double ax = h.row_spacing * std::cos(h.rotation + HALF_PI);
    double ay = h.row_spacing * std::sin(h.rotation + HALF_PI);
    double bx = h.col_spacing * std::cos(h.rotation);
    double by = h.col_spacing * std::sin(h.rotation);
    double dx = p.x - h.x0, dy = p.y - h.y0;
    double det = ax * by - ay * bx;
    v = (dx * by - dy * bx) / det;
    u = (ax * dy - ay * dx) / det;
}

// The part t0 <= t <= t1 of A + t (B - A) whose frame position lies within
// the node extent 0 <= u <= umax, 0 <= v <= vmax. False when none does.
bool clip_to_grid(double uA, double vA, double uB, double vB, double umax, double vmax, double& t0,
                  double& t1)
{
    if (!std::isfinite(uA) || !std::isfinite(vA) || !std::isfinite(uB) || !std::isfinite(vB)) return false;
    t0 = 0.0;
    t1 = 1.0;
    // One side of the extent: p t <= q must hold.
    auto side = [&](double p, double q) {
        if (p == 0.0) return q >= 0.0;
        double t = q / p;
        if (p < 0.0) {
            if (t > t1) return false;
            if (t > t0) t0 = t;
        } else {
            if (t < t0) return false;
            if (t < t1) t1 = t;
        }
        return true;
    };
    double du = uB - uA, dv = vB - vA;
    return side(-du, uA) && side(du, umax - uA) && side(-dv, vA) && side(dv, vmax - vA) && t0 < t1;
}

int16_t clamp_index(double w, int top)
{
    int16_t k = dbl_to_int(std::floor(w));
    if (k < 0) return 0;
    if (k > top) return static_cast<int16_t>(top);
    return k;
}

// True when the segment runs along the line of edge p-q (parallel to it
// within a nanoradian), where the two lines have no single meeting point
// and line_meet would divide by zero or by a rounding residue.
bool runs_along(const PointRecord& A, const PointRecord& B, const PointRecord& p, const PointRecord& q,
                const PointRecord& X)
{
    double cr = (B.x - A.x) * (q.y - p.y) - (B.y - A.y) * (q.x - p.x);
    if (!(std::fabs(cr) > PARALLEL_SINE * pt_dist(&A, &B) * pt_dist(&p, &q))) return true;
    return !std::isfinite(X.x) || !std::isfinite(X.y);
}

// True when x is a finite point between p and q along the line of p-q.
bool on_edge(const PointRecord& p, const PointRecord& q, const PointRecord& x)
{
    if (!std::isfinite(x.x) || !std::isfinite(x.y)) return false;
    double ex = q.x - p.x, ey = q.y - p.y;
    double t = ((x.x - p.x) * ex + (x.y - p.y) * ey) / (ex * ex + ey * ey);
    return t >= -1e-9 && t <= 1.0 + 1e-9;
}

// The pieces of one segment as they are written. A height that a no-data
// node took part in is no height: a piece with such an end is left out.
struct Walk {
    DosFile* out;
    const GridHeader& h;
    bool a_ok;     // A's height is one
    bool skipped;  // a piece was left out
};

bool node_ok(const Walk& w, const PointRecord& c) { return !grid_no_data(w.h, c.z); }

bool cell_ok(const Walk& w, const GridCell& cell)
{
    return node_ok(w, cell.c0) && node_ok(w, cell.c1) && node_ok(w, cell.c2) && node_ok(w, cell.c3);
}

// Writes the piece from A to X, whose height is one when x_ok, and moves A
// to X.
void piece(Walk& w, PointRecord& A, const PointRecord& X, bool x_ok)
{
    if (w.a_ok && x_ok)
        dxb_line3d(w.out, &A, &X);
    else
        w.skipped = true;
    A = X;
    w.a_ok = x_ok;
}

// Where the segment A-B leaves the cell through edge p-q: writes the piece
// up to the edge and moves A onto it. end2 is where the walk goes when the
// whole edge lies on the segment; ahead is the edge's end that the walk
// meets first when the segment only partly overlaps the edge's line.
// False when the segment does not leave through this edge.
bool leave_through(Walk& w, PointRecord& A, const PointRecord& B, const PointRecord& p, const PointRecord& q,
                   const PointRecord& end2, const PointRecord& ahead)
{
    int r = edge_cross(A, B, p, q);
    if (r == 0) return false;
    if (r == 2) {
        piece(w, A, end2, node_ok(w, end2));
        return true;
    }
    PointRecord X{};
    line_meet(A, B, p, q, X);
    if (runs_along(A, B, p, q, X)) {
        // Along the edge as far as its end, and on from there as if the
        // whole edge lay on the segment.
        if (side_of(A, B, ahead) == SIDE_ON) {
            piece(w, A, ahead, node_ok(w, ahead));
            return true;
        }
        // The end ahead is off the segment, so this is no overlap but a
        // crossing at a very shallow angle (a line drawn along a grid line,
        // a rounding off it): it is cut where the lines meet, when that
        // point is one on the edge. Otherwise the segment does not leave
        // the cell here.
        if (!on_edge(p, q, X)) return false;
    }
    edge_z(p, q, X);
    piece(w, A, X, node_ok(w, p) && node_ok(w, q));
    return true;
}

// cell_elev takes the corners counter-clockwise, as a grid with both
// spacings of one sign has them. A grid with one spacing negative is
// mirrored: its corners run clockwise and each inside test would pick the
// other triangle. Handing it the corners in the other order (c0, c3, c2,
// c1) gives cell_elev the same two diagonals and triangles, counter-clockwise.
void cell_height(const GridCell& cell, const GridHeader& h, PointRecord& p)
{
    if ((h.row_spacing > 0.0) == (h.col_spacing > 0.0)) {
        cell_elev(cell, p);
        return;
    }
    GridCell ccw{cell.c0, cell.c3, cell.c2, cell.c1};
    cell_elev(ccw, p);
}

} // namespace

int edge_cross(const PointRecord& a, const PointRecord& b, const PointRecord& c, const PointRecord& d)
{
    const ClipRect box = clip_box(&a, &b);
    if (clip_code(box, &c) & clip_code(box, &d)) return 0;
    int s1 = side_of(a, b, c), s2 = side_of(a, b, d);
    if (s1 & s2) return (s1 & s2) == SIDE_ON ? 2 : 0;
    int s3 = side_of(c, d, a), s4 = side_of(c, d, b);
    return (s3 & s4) == 0 ? 1 : 0;
}

LineCoef line_coef(const PointRecord& p, const PointRecord& q)
{
    return LineCoef{p.y - q.y, q.x - p.x, q.y * p.x - q.x * p.y};
}

void line_meet(const PointRecord& a, const PointRecord& b, const PointRecord& c, const PointRecord& d,
               PointRecord& x)
{
    LineCoef l1 = line_coef(a, b), l2 = line_coef(c, d);
    x.x = (l2.b * l1.c - l2.c * l1.b) / (l1.b * l2.a - l2.b * l1.a);
    x.y = (l2.a * l1.c - l1.a * l2.c) / (l1.a * l2.b - l2.a * l1.b);
}

void edge_z(const PointRecord& p, const PointRecord& q, PointRecord& x)
{
    double along = pt_dist(&p, &x);
    double whole = pt_dist(&p, &q);
    x.z = p.z + (q.z - p.z) * along / whole;
}

void plane_z(const PointRecord& p1, const PointRecord& p2, const PointRecord& p3, PointRecord& q)
{
    double x1 = p1.x, y1 = p1.y, z1 = p1.z;
    double x2 = p2.x, y2 = p2.y, z2 = p2.z;
    double x3 = p3.x, y3 = p3.y, z3 = p3.z;
    double D = x1 * (y2 - y3) + x2 * (y3 - y1) + x3 * (y1 - y2);
    q.z = (z1 * ((x2 * y3 - x3 * y2) + (y2 - y3) * q.x + (x3 - x2) * q.y) +
           z2 * ((x3 * y1 - x1 * y3) + (y3 - y1) * q.x + (x1 - x3) * q.y) +
           z3 * ((x1 * y2 - x2 * y1) + (y1 - y2) * q.x + (x2 - x1) * q.y)) /
          D;
}

void cell_elev(const GridCell& cell, PointRecord& p)
{
    const PointRecord &c0 = cell.c0, &c1 = cell.c1, &c2 = cell.c2, &c3 = cell.c3;
    PointRecord q = p;

    // Diagonal c1-c3: triangle c0 c1 c3, or else c3 c1 c2.
    if (side_of(c0, c1, p) == SIDE_LEFT || side_of(c1, c3, p) == SIDE_LEFT || side_of(c3, c0, p) == SIDE_LEFT)
        plane_z(c3, c1, c2, q);
    else
        plane_z(c0, c1, c3, q);
    double h1 = q.z;

    // Diagonal c0-c2: triangle c0 c1 c2, or else c0 c2 c3.
    if (side_of(c0, c1, p) == SIDE_LEFT || side_of(c1, c2, p) == SIDE_LEFT || side_of(c2, c0, p) == SIDE_LEFT)
        plane_z(c0, c2, c3, q);
    else
        plane_z(c0, c1, c2, q);
    double h2 = q.z;

    p.z = h2;
    if (h2 < h1) p.z = h1;
}

int drape_segment(PointRecord& A, PointRecord& B, DosFile* out, GridFile& g, const GridHeader& h)
{
    const int top_i = h.node_rows - 2, top_j = h.node_cols - 2;
    // An unrotated grid with positive spacings is walked by plan x and y
    // directly; any other in its own frame, where "east" is growing j.
    const bool plain = h.rotation == 0.0 && h.row_spacing > 0.0 && h.col_spacing > 0.0;
    double uA, vA, uB, vB;
    grid_uv(A, h, uA, vA);
    grid_uv(B, h, uB, vB);

    // Towards growing x (growing j), so the west edge is never needed.
    if (plain ? A.x > B.x : uA > uB) {
        std::swap(A, B);
        std::swap(uA, uB);
        std::swap(vA, vB);
    }

    // A start off the grid has no cell to take its height from: start where
    // the segment enters the grid instead.
    if (!(uA >= 0.0 && uA <= top_j + 1 && vA >= 0.0 && vA <= top_i + 1)) {
        double t0, t1;
        if (!clip_to_grid(uA, vA, uB, vB, top_j + 1, top_i + 1, t0, t1)) return DRAPE_OFF_GRID;
        A.x = A.x + t0 * (B.x - A.x);
        A.y = A.y + t0 * (B.y - A.y);
        grid_uv(A, h, uA, vA);
    }

    // A start on a grid line belongs to the cell north or east of it, or,
    // on the grid's north or east side, to the last cell.
    int16_t i = clamp_index(vA, top_i);
    int16_t j = clamp_index(uA, top_j);
    GridCell cell;
    load_cell(i, j, cell, g, h);
    cell_height(cell, h, A);
    Walk w{out, h, true, false};
    w.a_ok = cell_ok(w, cell);

    const bool north = plain ? B.y >= A.y : vB >= vA;   // a level segment counts as northward
    for (;;) {
        int dir;
        if (leave_through(w, A, B, cell.c3, cell.c2, cell.c2, north ? cell.c2 : cell.c3))
            dir = DIR_EAST;
        else if (!north && leave_through(w, A, B, cell.c0, cell.c3, cell.c3, cell.c3))
            dir = DIR_SOUTH;
        else if (north && leave_through(w, A, B, cell.c1, cell.c2, cell.c2, cell.c2))
            dir = DIR_NORTH;
        else
            break;
        // Off the grid: the piece up to its side is written, nothing beyond.
        if (!step_cell(cell, dir, i, j, g, h)) return w.skipped ? DRAPE_GAPS : DRAPE_DRAWN;
    }
    cell_height(cell, h, B);
    PointRecord end = B;
    piece(w, A, end, cell_ok(w, cell));
    return w.skipped ? DRAPE_GAPS : DRAPE_DRAWN;
}
