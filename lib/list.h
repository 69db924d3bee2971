// Linked lists, doubly linked lists and tables of cells.
//
// One header layout (count, first, last) serves all three. A Cell begins
// with a list header, so every list operation takes a Cell where it takes a
// List or DList. Lists never own what their links point to: freeing a list
// frees the links only. Every header, link and cell is a zero-filled block
// of the suite heap (dos_alloc); the cells of a crt_lol table share one.
//
// Invariants: count is the number of links reachable from first; in a DList
// prev mirrors next; last is the link whose next is NULL while count > 0.
// After a removal empties a List, first is NULL and last is stale: every
// operation that adds tests count, never last.
//
// Allocating operations return 0 / NULL when memory runs out and leave the
// list unchanged, unless a stop is named.
#pragma once
#include <cstdint>

struct Link {
    void* data;       // the element
    Link* next;       // NULL at the tail
    uint8_t mark;     // user flag, 0 when made; never read by the list code
};

struct DLink {
    void* data;
    DLink* next;      // NULL at the tail
    DLink* prev;      // NULL at the head
    uint8_t mark;
};

template <class L> struct Head {
    int16_t count;
    L* first;
    L* last;
};
using List = Head<Link>;
using DList = Head<DLink>;

// A cell: its own list (of Links or DLinks, the user's choice), a payload
// and the next cell of its table.
template <class L> struct CellOf : Head<L> {
    void* payload;    // what the cell stands for (a network node: its point)
    CellOf* next;     // next cell of the table, NULL at the end
    uint8_t mark;
};
using Cell = CellOf<Link>;     // facetgen's buckets and nodes
using DCell = CellOf<DLink>;   // seamjoin's and dtmbuild's nodes

template <class L> using CellTableOf = Head<CellOf<L>>;
using CellTable = CellTableOf<Link>;
using DCellTable = CellTableOf<DLink>;

// Largest node table: the reach of the 16-bit point numbers.
inline constexpr int MAX_CELLS = 32767;

// --- singly linked ---
List* new_list();                                  // NULL when out of memory
Link* new_link(void* data, Link* next);            // NULL when out of memory
int app_node(void* data, List* list);              // 1, or 0 when out of memory
int ins_node(List* list, Link* prev, void* data);  // after prev, or at the head when prev is NULL; 1/0
void del_after(List* list, Link* prev);            // removes the link after prev (the first when NULL)
void clear_list(List* list);                       // frees every link; the header stays
Link* nth_link(Link* link, int n);

// --- doubly linked ---
DList* new_dlist();   // out of memory: "\n FATAL ERROR: Out of RAM", abort (exit 3)
DLink* new_dlink(void* data, DLink* prev, DLink* next);
int app_dbly(void* data, DList* dlist);                 // 1/0
int ins_dbly(DList* dlist, DLink* before, void* data);  // before must not be NULL; 1/0
void del_dbly(DList* dlist, DLink* link);
void clear_dlist(DList* dlist);                         // frees from the tail along prev
void free_dlist(DList* dlist);                          // clear_dlist, then the header
int rep_dbly(DList* dlist, DLink* old, void* data);     // 1/0
DLink* nth_link(DLink* link, int n);

// --- cells and tables ---
template <class L> CellOf<L>* nth_cell(CellOf<L>* cell, int n)
{
    while (n-- > 0 && cell) cell = cell->next;
    return cell;
}
// Cell i of a crt_lol table by index (the cells are one block in chain order).
template <class L> CellOf<L>* cell_at(CellTableOf<L>* table, int i) { return table->first + i; }

void purge_links(CellTable* table);     // drops links whose data is NULL, keeping order
void purge_dlinks(DCellTable* table);

// Hands a list built elsewhere to dst (usually a cell): count, first, last.
template <class L> void copy_head(Head<L>* dst, const Head<L>* src)
{
    dst->count = src->count;
    dst->first = src->first;
    dst->last = src->last;
}

// n cells (1 to MAX_CELLS) in one zero-filled block, chained in block order;
// n = 0 gives a table without cells. Out of memory or n out of range:
// "\n FATAL ERROR: insufficient free memory for mesh" on the error output,
// fatal status in err.log, exit code 1.
CellTable* crt_lol(int n);
// The same table for a caller that names its own failure: nullptr, with
// nothing left allocated, when memory runs out or n < 0.
CellTable* new_lol(int n);
DCellTable* crt_dlol(int n);
void free_lol(CellTable* table);     // the block and the header (not the lists)
void free_dlol(DCellTable* table);

// A DList of n zero-filled PointRecords; fatal_err on failure.
DList* cr_double(int n);

// Cells one by one (tables that grow). new_cell copies count, first and last
// from src (an empty cell when src is NULL); NULL / 0 when out of memory.
DCell* new_cell(const DList* src, DCell* next, void* payload);
int app_cell(const DList* src, DCellTable* table, void* payload);
DCell* add_cell(DCellTable* table, void* payload);   // fatal_err "Unable to create new link"
void free_cells(DCellTable* table);
void free_mesh(DCellTable* table);                   // clear_dlist each cell, then free_cells
