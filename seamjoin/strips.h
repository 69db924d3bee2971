// The strips of a merge run: loading, seam markers, release.
//
// A node whose elevation lies within 1.0 of 1e20, 1e30, 1e40 or 1e50 is a
// seam marker of a strip corner (least x and y; least x, greatest y;
// greatest x, least y; greatest x and y) and is taken out of the network
// once the sides it faces are joined or have no neighbour strip. facetgen
// writes no such corners: the only points near those heights are fillers
// that no real height reached (1e50), which have no edges to take out.
#pragma once
#include "context.h"
#include "list.h"

// Strip k of the project, or nullptr when k is not below count or the file
// cannot be opened. Seam entries that an earlier merge wrote are left out
// (the merge makes them anew) unless keep_seams is set: they then stay as
// rhull reads them, copies of the neighbours' points that the links own,
// for join_kept to judge. Read errors end through fatal_err (see tin.h).
DCellTable* load_strip(const ProjectContext& ctx, int k, int count, bool keep_seams = false);

// Whether the seam between p (strip k) and q (strip k + 1), both read with
// their seam entries, stands as an earlier run joined it: may_keep, p's
// links to strip k + 1 (flag 1 or 4) and q's links to strip k (2 or 8)
// name the same edges, and there is at least one. Such a seam is kept
// rather than joined again: a merge over strips a merge already changed
// would not find the same seam. Then every such link is made to point at
// the partner's own record, as merge_seam leaves them, and true. Otherwise
// those links are dropped, and with fresh_ground p's links to strip k - 1
// and q's to strip k + 2 as well (a seam of the first round is joined on
// the strips as facetgen left them), and false. Either way the copies the
// dropped or re-pointed links owned are freed; links of the other sides
// that stay keep their copies. Cannot fail.
bool join_kept(DCellTable* p, DCellTable* q, bool may_keep = true, bool fresh_ground = true);

// Takes one node out of own: every edge of its ring is removed from both
// ends. The far end is found in own (flag 0) or partner (a cross flag); a
// link that names a point of a strip not in memory (fetched by rhull) is
// dropped on this side only. The node keeps its point and an empty ring.
void drop_node(DCell* node, DCellTable* own, DCellTable* partner);

// Drops the markers that face the seam just joined: from p those of its
// greater side, from q those of its smaller side. With q == p all four kinds
// go from p; next is then the network that p's flag 1/4 links name, if it is
// in memory (nullptr otherwise).
void drop_seam_markers(DCellTable* p, DCellTable* q, int axis, DCellTable* next = nullptr);

// Releases p and q (q may be nullptr): the point copies rhull fetched, the
// rings, the node records and tables. Links to the partner's records own
// nothing. Cannot fail.
void free_pair(DCellTable* p, DCellTable* q);
