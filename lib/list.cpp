// Linked lists, doubly linked lists and tables of cells (see list.h).
#include "list.h"

#include "dos_mem.h"
#include "dos_sys.h"
#include "fatal.h"
#include "types.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <source_location>
#include <string>

namespace {

// A broken list found while freeing: the failed check, by its place in this
// file, on the error output and as the fatal status in err.log, so a stale
// "1" is never taken for this run's outcome.
[[noreturn]] void list_assert(const char* expr, std::source_location at = std::source_location::current())
{
    // The default argument is evaluated where list_assert is called, so the line reported is that
    // of the failed check.
    const char* file = at.file_name();
    if (const char* slash = std::strrchr(file, '/')) file = slash + 1;
    char text[160];
    std::snprintf(text, sizeof text, "Assertion failed: %s, file %s, line %u", expr, file,
                  static_cast<unsigned>(at.line()));
    // Output still buffered for stdout goes out first, so it appears ahead of the message.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", text);
    std::fputs("Abnormal program termination\n", stderr);
    std::fflush(stderr);
    lib_stop(text, 3);
}

// Serves lists and cell tables alike. The link's next must already be null, as nothing here ends
// the chain, and a DLink must come with its prev set.
template <class L> int append(Head<L>* list, L* link)
{
    // Callers hand in a fresh allocation unchecked; a null one leaves the list as it was and gives
    // the 0 that app_node, app_dbly and app_cell return.
    if (!link) return 0;
    // The count decides whether the list is empty, not the pointers: clear_list, for one, leaves
    // last as it was.
    if (list->count == 0) list->first = link;
    else list->last->next = link;
    list->last = link;
    ++list->count;
    return 1;
}

template <class L> CellTableOf<L>* new_table(int n)
{
    auto* table = dos_new<CellTableOf<L>>();
    // n = 0 gives an empty table: a header with no cells.
    if (!table || n == 0) return table;
    // All cells share one block, which free_lol_of releases with a single call; the next pointers
    // set below let the table also be walked as a chain. For n = 3, last is cells + 2 and the
    // chain runs 0, 1, 2, null.
    auto* cells = static_cast<CellOf<L>*>(dos_alloc(sizeof(CellOf<L>) * static_cast<std::size_t>(n)));
    if (!cells) {
        dos_free(table);
        return nullptr;
    }
    table->first = cells;
    table->last = cells + (n - 1);
    table->count = static_cast<int16_t>(n);
    for (int i = 0; i < n - 1; ++i) cells[i].next = &cells[i + 1];
    cells[n - 1].next = nullptr;
    return table;
}

template <class L> CellTableOf<L>* make_lol(int n)
{
    const bool fits = n >= 0 && n <= MAX_CELLS;
    CellTableOf<L>* table = fits ? new_table<L>(n) : nullptr;
    if (!table) {
        // A count out of range never reached the allocator, so errno is set by hand for the
        // message.
        if (!fits) errno = ENOMEM;
        dos_perror("\n FATAL ERROR: insufficient free memory for mesh");
        lib_stop("insufficient free memory for mesh", 1);
    }
    return table;
}

// Frees the cell block and the table header but no links in the cells' rings. It suits tables made
// by new_table; cells added one at a time by app_cell or add_cell need free_cells.
template <class L> void free_lol_of(CellTableOf<L>* table)
{
    if (!table) return;
    dos_free(table->first);
    dos_free(table);
}

} // namespace

// --- singly linked ---

List* new_list() { return dos_new<List>(); }

Link* new_link(void* data, Link* next)
{
    Link* l = dos_new<Link>();
    if (!l) return nullptr;
    l->data = data;
    l->next = next;
    l->mark = 0;
    return l;
}

int app_node(void* data, List* list) { return append(list, new_link(data, nullptr)); }

// A null prev inserts at the front. The link is made before the list is touched, so a return of 0
// leaves the list unchanged.
int ins_node(List* list, Link* prev, void* data)
{
    Link* l = new_link(data, nullptr);
    if (!l) return 0;
    if (!prev) {
        l->next = list->count > 0 ? list->first : nullptr;
        list->first = l;
        if (list->count == 0) list->last = l;
    } else {
        l->next = prev->next;
        prev->next = l;
        if (!l->next) list->last = l;
    }
    ++list->count;
    return 1;
}

// A link holds no way back to the one before it, so the caller names the victim's predecessor, or
// null for the first link. Without a victim nothing happens.
void del_after(List* list, Link* prev)
{
    Link* victim = prev ? prev->next : (list->count > 0 ? list->first : nullptr);
    if (!victim) return;
    if (prev) {
        prev->next = victim->next;
        if (!victim->next) list->last = prev;
    } else {
        list->first = victim->next;
    }
    dos_free(victim);
    --list->count;
}

void clear_list(List* list)
{
    while (list->count > 0) {
        Link* l = list->first;
        // The count still promises a link here, so a null pointer means that count and chain
        // disagree.
        if (!l) list_assert("first");
        list->first = l->next;
        dos_free(l);
        --list->count;
    }
    list->first = nullptr;
}

// n = 0 gives link itself; a chain that ends before n steps gives null.
Link* nth_link(Link* link, int n)
{
    while (n-- > 0 && link) link = link->next;
    return link;
}

// --- doubly linked ---

DList* new_dlist()
{
    DList* d = dos_new<DList>();
    if (!d) {
        dos_perror("\n FATAL ERROR: Out of RAM");
        std::fputs("Abnormal program termination\n", stderr);
        std::fflush(stderr);
        lib_stop("Out of RAM", 3);
    }
    return d;
}

DLink* new_dlink(void* data, DLink* prev, DLink* next)
{
    DLink* l = dos_new<DLink>();
    if (!l) return nullptr;
    l->data = data;
    l->prev = prev;
    l->next = next;
    l->mark = 0;
    return l;
}

int app_dbly(void* data, DList* dlist)
{
    // append sets only the forward pointers, so the new link gets its prev here.
    return append(dlist, new_dlink(data, dlist->count > 0 ? dlist->last : nullptr, nullptr));
}

// before must not be null, so this cannot add at the end of a list; app_dbly does that.
int ins_dbly(DList* dlist, DLink* before, void* data)
{
    DLink* l = new_dlink(data, before->prev, before);
    if (!l) return 0;
    if (!l->prev) dlist->first = l;
    else l->prev->next = l;
    before->prev = l;
    ++dlist->count;
    return 1;
}

// link must belong to dlist, since a missing neighbour is taken to mean that end of this list.
// Deleting the only link sets both first and last to null.
void del_dbly(DList* dlist, DLink* link)
{
    if (link->prev) link->prev->next = link->next;
    else dlist->first = link->next;
    if (link->next) link->next->prev = link->prev;
    else dlist->last = link->prev;
    dos_free(link);
    --dlist->count;
}

void clear_dlist(DList* dlist)
{
    while (dlist->count > 0) {
        // The list is taken down from the back along prev; next is not read.
        DLink* l = dlist->last;
        if (!l) list_assert("last");
        dlist->last = l->prev;
        dos_free(l);
        --dlist->count;
    }
    dlist->first = nullptr;
    dlist->last = nullptr;
}

void free_dlist(DList* dlist)
{
    clear_dlist(dlist);
    dos_free(dlist);
}

// The new link takes over old's neighbours, so position and count stay the same. On 0 old is still
// in place; on 1 it has been freed and pointers to it are dead.
int rep_dbly(DList* dlist, DLink* old, void* data)
{
    DLink* l = new_dlink(data, old->prev, old->next);
    if (!l) return 0;
    if (l->prev) l->prev->next = l;
    else dlist->first = l;
    if (l->next) l->next->prev = l;
    else dlist->last = l;
    dos_free(old);
    return 1;
}

DLink* nth_link(DLink* link, int n)
{
    while (n-- > 0 && link) link = link->next;
    return link;
}

// --- cells and tables ---

void purge_links(CellTable* table)
{
    for (Cell* cell = table->count > 0 ? table->first : nullptr; cell; cell = cell->next) {
        // prev stays on the last link kept. With data a, null, b it rests on a while the second
        // link is deleted, then moves to b.
        Link* prev = nullptr;
        Link* l = cell->count > 0 ? cell->first : nullptr;
        while (l) {
            Link* following = l->next;
            if (!l->data) del_after(cell, prev);
            else prev = l;
            l = following;
        }
    }
}

void purge_dlinks(DCellTable* table)
{
    for (DCell* cell = table->count > 0 ? table->first : nullptr; cell; cell = cell->next) {
        DLink* l = cell->count > 0 ? cell->first : nullptr;
        while (l) {
            // Read ahead, because del_dbly frees l.
            DLink* following = l->next;
            if (!l->data) del_dbly(cell, l);
            l = following;
        }
    }
}

// Leaves failure to the caller as null, where crt_lol ends the program. Negative counts are
// stopped here because new_table does not check for them.
CellTable* new_lol(int n) { return n < 0 ? nullptr : new_table<Link>(n); }
CellTable* crt_lol(int n) { return make_lol<Link>(n); }
DCellTable* crt_dlol(int n) { return make_lol<DLink>(n); }
void free_lol(CellTable* table) { free_lol_of(table); }
void free_dlol(DCellTable* table) { free_lol_of(table); }

// Each link gets a PointRecord of its own. clear_dlist and free_dlist free links only, so the
// records must be released separately.
DList* cr_double(int n)
{
    DList* d = new_dlist();
    for (int i = 0; i < n; ++i) {
        PointRecord* p = dos_new<PointRecord>();
        if (!p) fatal_err("\n FATAL: Memory allocation error");
        if (!app_dbly(p, d)) fatal_err("\n FATAL: ERROR appending list : cr_double");
    }
    return d;
}

DCell* new_cell(const DList* src, DCell* next, void* payload)
{
    DCell* c = dos_new<DCell>();
    if (!c) return nullptr;
    if (src) copy_head<DLink>(c, src);
    c->payload = payload;
    c->next = next;
    return c;
}

int app_cell(const DList* src, DCellTable* table, void* payload)
{
    // A null from new_cell passes through append and comes back as 0, with the table unchanged.
    return append(table, new_cell(src, nullptr, payload));
}

DCell* add_cell(DCellTable* table, void* payload)
{
    DCell* c = new_cell(nullptr, nullptr, payload);
    if (!c) fatal_err("Unable to create new link");
    // The cell is known to exist, so append cannot fail and its result is not needed.
    append(table, c);
    return c;
}

void free_cells(DCellTable* table)
{
    if (!table) list_assert("list");
    DCell* c = table->first;
    // Driven by the count and not by a null next, so a chain shorter than the count is caught by
    // the check.
    for (int i = table->count; i > 0; --i) {
        if (!c) list_assert("first");
        DCell* next = c->next;
        dos_free(c);
        c = next;
    }
    dos_free(table);
}

// Empties every ring while the cells still exist, then lets free_cells release the cells and the
// table. The records that the links point to are not freed.
void free_mesh(DCellTable* table)
{
    if (!table) list_assert("list");
    DCell* cl = table->first;
    for (int i = table->count; i > 0; --i) {
        if (!cl) list_assert("cl");
        clear_dlist(cl);
        cl = cl->next;
    }
    free_cells(table);
}
