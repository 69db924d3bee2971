// The list module's edge cases, checked against the invariants.
#include <gtest/gtest.h>

#include "dos_mem.h"
#include "lib_tests.h"
#include "list.h"
#include "types.h"

namespace {

int v[8];   // elements: only their addresses matter

// The elements from first to last, checking count and last (and prev in a
// DList) on the way.
std::vector<void*> items(const List* l)
{
    std::vector<void*> out;
    const Link* prev = nullptr;
    // A List with count 0 is walked as empty without looking at first, and last is not checked
    // either. Tests that care about first after a removal must check it themselves.
    for (const Link* p = l->count ? l->first : nullptr; p; prev = p, p = p->next) out.push_back(p->data);
    EXPECT_EQ(static_cast<int>(out.size()), l->count);
    if (l->count) {
        EXPECT_EQ(l->last, prev);
    }
    return out;
}

// Unlike the List form, this walk trusts first and not count, so an empty DList must have both
// ends null: with no link visited, prev stays null and last has to equal it.
std::vector<void*> items(const DList* l)
{
    std::vector<void*> out;
    const DLink* prev = nullptr;
    for (const DLink* p = l->first; p; prev = p, p = p->next) {
        EXPECT_EQ(p->prev, prev);
        out.push_back(p->data);
    }
    EXPECT_EQ(static_cast<int>(out.size()), l->count);
    EXPECT_EQ(l->last, prev);
    return out;
}

} // namespace

TEST(List, AddingAfterTheListWasEmptiedByRemoval)
{
    List* l = new_list();
    ASSERT_TRUE(app_node(&v[0], l));
    // A null link means the position before the head, so this removes the first link.
    del_after(l, nullptr);
    EXPECT_EQ(l->count, 0);
    EXPECT_EQ(l->first, nullptr);
    // The append must treat the emptied list as new. If it hung the link behind the old last,
    // first would stay null and the two ends would differ.
    ASSERT_TRUE(app_node(&v[1], l));
    EXPECT_EQ(l->first, l->last);
    EXPECT_EQ(items(l), (std::vector<void*>{&v[1]}));
    clear_list(l);
    // Inserting at the head of an empty list must set last as well, which items() checks.
    ASSERT_TRUE(ins_node(l, nullptr, &v[2]));
    EXPECT_EQ(items(l), (std::vector<void*>{&v[2]}));
    clear_list(l);
    dos_free(l);
}

TEST(List, InsertAndRemoveKeepLast)
{
    List* l = new_list();
    ASSERT_TRUE(ins_node(l, nullptr, &v[1]));        // empty: first and last
    ASSERT_TRUE(ins_node(l, l->last, &v[3]));        // after last: new last
    ASSERT_TRUE(ins_node(l, nullptr, &v[0]));        // at the head
    // nth_link counts from 0, so index 1 is the link of v[1] and v[2] lands between v[1] and v[3].
    ASSERT_TRUE(ins_node(l, nth_link(l->first, 1), &v[2]));
    EXPECT_EQ(items(l), (std::vector<void*>{&v[0], &v[1], &v[2], &v[3]}));
    EXPECT_EQ(nth_link(l->first, 0), l->first);
    EXPECT_EQ(nth_link(l->first, 3), l->last);

    del_after(l, nth_link(l->first, 2));   // the last: last becomes prev
    EXPECT_EQ(items(l), (std::vector<void*>{&v[0], &v[1], &v[2]}));
    del_after(l, nullptr);
    EXPECT_EQ(items(l), (std::vector<void*>{&v[1], &v[2]}));
    clear_list(l);
    EXPECT_EQ(l->count, 0);
    EXPECT_EQ(l->first, nullptr);
    dos_free(l);
}

TEST(DList, InsertBeforeReplaceAndRemove)
{
    DList* d = new_dlist();
    ASSERT_TRUE(app_dbly(&v[1], d));
    ASSERT_TRUE(app_dbly(&v[3], d));
    // Kept because d->first moves to the new link; the old head's prev must then lead to it.
    DLink* old_first = d->first;
    ASSERT_TRUE(ins_dbly(d, d->first, &v[0]));   // before the first: new head
    EXPECT_EQ(old_first->prev, d->first);
    // ins_dbly puts the element before the given link, so v[2] goes ahead of v[3] and last stays
    // as it is.
    ASSERT_TRUE(ins_dbly(d, d->last, &v[2]));
    EXPECT_EQ(items(d), (std::vector<void*>{&v[0], &v[1], &v[2], &v[3]}));

    // Replacing at both ends makes first and last change as well as the neighbours' links; items()
    // follows both directions.
    ASSERT_TRUE(rep_dbly(d, d->first, &v[4]));
    ASSERT_TRUE(rep_dbly(d, d->last, &v[5]));
    EXPECT_EQ(items(d), (std::vector<void*>{&v[4], &v[1], &v[2], &v[5]}));

    del_dbly(d, d->first);
    del_dbly(d, d->last);
    EXPECT_EQ(items(d), (std::vector<void*>{&v[1], &v[2]}));
    // Two links are left: the tail goes first, then the only link, which must leave both ends
    // null.
    del_dbly(d, d->first->next);
    del_dbly(d, d->first);
    EXPECT_EQ(items(d), (std::vector<void*>{}));
    EXPECT_EQ(d->first, nullptr);

    ASSERT_TRUE(app_dbly(&v[6], d));
    ASSERT_TRUE(app_dbly(&v[7], d));
    clear_dlist(d);
    EXPECT_EQ(d->count, 0);
    EXPECT_EQ(d->first, nullptr);
    EXPECT_EQ(d->last, nullptr);
    free_dlist(d);
}

TEST(List, WithoutMemoryAddingReturnsZeroAndChangesNothing)
{
    List* l = new_list();
    DList* d = new_dlist();
    ASSERT_TRUE(app_node(&v[0], l));
    ASSERT_TRUE(app_dbly(&v[0], d));
    // Arms one allocation failure around a single operation and disarms it before returning, so
    // that the next setup or check has memory again. True means the operation returned 0.
    auto fails = [](auto op) {
        inject_alloc_fail(1);
        int r = op();
        inject_alloc_fail(0);
        return r == 0;
    };
    EXPECT_TRUE(fails([&] { return app_node(&v[1], l); }));
    EXPECT_TRUE(fails([&] { return ins_node(l, nullptr, &v[1]); }));
    EXPECT_TRUE(fails([&] { return ins_node(l, l->first, &v[1]); }));
    EXPECT_TRUE(fails([&] { return app_dbly(&v[1], d); }));
    EXPECT_TRUE(fails([&] { return ins_dbly(d, d->first, &v[1]); }));
    // A replacement needs memory too. The list must still hold v[0] afterwards, so the old link
    // may go only once the new one exists.
    EXPECT_TRUE(fails([&] { return rep_dbly(d, d->first, &v[1]); }));
    // new_list returns a pointer, so null is mapped to the 0 that the helper expects.
    EXPECT_TRUE(fails([&] { return new_list() == nullptr ? 0 : 1; }));
    EXPECT_EQ(items(l), (std::vector<void*>{&v[0]}));
    EXPECT_EQ(items(d), (std::vector<void*>{&v[0]}));
    clear_list(l);
    dos_free(l);
    free_dlist(d);
}

TEST(CellTable, PurgeDropsMarkedLinksInOrder)
{
    CellTable* t = crt_lol(3);
    Cell* c0 = cell_at(t, 0);
    Cell* c1 = cell_at(t, 1);
    for (int i = 0; i < 5; ++i) app_node(&v[i], c0);
    for (int i = 0; i < 3; ++i) app_node(&v[i], c1);
    // cell 0: drop the head, a middle one and the tail; cell 1: all.
    for (int i : {0, 2, 4}) nth_link(c0->first, i)->data = nullptr;
    for (Link* l = c1->first; l; l = l->next) l->data = nullptr;
    // Null data is the mark for removal. Cell 0 holds v[0] to v[4] with links 0, 2 and 4 marked,
    // so v[1] and v[3] remain.
    purge_links(t);
    EXPECT_EQ(items(c0), (std::vector<void*>{&v[1], &v[3]}));
    EXPECT_EQ(c1->count, 0);
    EXPECT_EQ(c1->first, nullptr);
    // The old tail was purged, so this append works only if last was moved back to the link of
    // v[3].
    ASSERT_TRUE(app_node(&v[7], c0));
    EXPECT_EQ(items(c0), (std::vector<void*>{&v[1], &v[3], &v[7]}));
    clear_list(c0);
    free_lol(t);

    DCellTable* dt = crt_dlol(2);
    DCell* d0 = cell_at(dt, 0);
    for (int i = 0; i < 4; ++i) app_dbly(&v[i], d0);
    d0->first->data = nullptr;
    d0->last->data = nullptr;
    purge_dlinks(dt);
    // Both ends were marked, so items() also shows that the new head's prev is null and that last
    // moved back.
    EXPECT_EQ(items(d0), (std::vector<void*>{&v[1], &v[2]}));
    clear_dlist(d0);
    free_dlol(dt);
}

TEST(CellTable, NodeTablesReachTheSixteenBitPointNumbers)
{
    for (int n : {1, 3449, 3450, MAX_CELLS}) {
        CellTable* t = crt_lol(n);
        ASSERT_EQ(t->count, n);
        EXPECT_EQ(t->first, cell_at(t, 0));
        EXPECT_EQ(t->last, cell_at(t, n - 1));
        EXPECT_EQ(t->last->next, nullptr);
        int chained = 0;
        bool clean = true;
        for (Cell* c = t->first; c; c = c->next, ++chained) {
            // Gathered into one flag, so a bad large table gives one failure instead of one for
            // each cell.
            clean = clean && c->count == 0 && c->first == nullptr && c->payload == nullptr && c->mark == 0;
            if (c->next) {
                // The cells lie side by side in memory, so going by index and following next must
                // reach the same cell.
                EXPECT_EQ(c->next, c + 1);
            }
        }
        EXPECT_EQ(chained, n);
        EXPECT_TRUE(clean);
        EXPECT_EQ(nth_cell(t->first, n - 1), t->last);
        free_lol(t);
    }
    // A table of no cells is still a table that has to be freed, not a null result.
    CellTable* empty = crt_lol(0);
    EXPECT_EQ(empty->count, 0);
    EXPECT_EQ(empty->first, nullptr);
    free_lol(empty);
}

TEST(CellTable, GrowingTablesAndPointLists)
{
    // An empty DList serves here as an empty DCellTable, which works only while the two structs
    // agree in their leading fields.
    DCellTable* t = reinterpret_cast<DCellTable*>(new_dlist());
    DCell* a = add_cell(t, &v[0]);
    DCell* b = add_cell(t, &v[1]);
    EXPECT_EQ(t->count, 2);
    EXPECT_EQ(t->first, a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(t->last, b);
    app_dbly(&v[2], b);
    DList* src = new_dlist();
    app_dbly(&v[3], src);
    // app_cell adds a cell with payload v[4] and hands it the links of src rather than copies.
    ASSERT_TRUE(app_cell(src, t, &v[4]));
    EXPECT_EQ(t->last->count, 1);
    EXPECT_EQ(t->last->first->data, &v[3]);
    EXPECT_EQ(t->last->payload, &v[4]);
    dos_free(src);   // its link now belongs to the cell
    free_mesh(t);

    DList* pts = cr_double(3);
    ASSERT_EQ(pts->count, 3);
    for (DLink* l = pts->first; l; l = l->next) {
        auto* p = static_cast<PointRecord*>(l->data);
        EXPECT_EQ(p->x, 0.0);
        EXPECT_EQ(p->num, 0);
        // The records are separate from the links, so they are freed here; the link itself stays
        // valid for the step to l->next, and free_dlist comes after.
        dos_free(p);
    }
    free_dlist(pts);
}

TEST(CellTable, OutOfMemoryStops)
{
    // fail_alloc tells the probe which allocation fails. In cr_double, the second is reported as a
    // memory error and the fifth as a failed append, so both error paths run.
    struct Case {
        std::vector<std::string> args;
        std::string fail_alloc;
        std::string status;
    } cases[] = {
        {{"cr_double", "3"}, "2", "\r\n FATAL: Memory allocation error"},
        {{"cr_double", "3"}, "5", "\r\n FATAL: ERROR appending list : cr_double"},
        {{"add_cell"}, "1", "Unable to create new link"},
    };
    for (const Case& c : cases) {
        DosRoot root;
        // These failures end the program with exit code 1, so each case runs in a probe process
        // and not inside the test.
        RunResult r = probe(c.args, {"PROBE_FAIL_ALLOC=" + c.fail_alloc});
        EXPECT_EQ(r.code, 1) << c.status;
        EXPECT_EQ(err_log(root), "-1\r\n" + c.status + "\r\n");
    }
}
