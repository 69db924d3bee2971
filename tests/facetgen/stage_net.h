// Small hand-made networks for the triangulation stages: node i carries
// point i at the given position; edges go into both rings by angle.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "console.h"
#include "fg_fixture.h"
#include "cross.h"
#include "dos_mem.h"
#include "boundary.h"
#include "geom.h"
#include "octant_pass.h"
#include "passes.h"
#include "run.h"
#include "pfile.h"
#include "testkit.h"

struct Net {
    CellTable* net;
    NetEdit edit;   // the network as the stages edit it
    explicit Net(const std::vector<std::pair<double, double>>& pts, double z = 0)
        : net(new_network(static_cast<int>(pts.size()))), edit(net)
    {
        for (size_t i = 0; i < pts.size(); ++i) {
            auto* p = dos_new<PointRecord>();
            p->x = pts[i].first;
            p->y = pts[i].second;
            p->z = z;
            p->num = static_cast<int16_t>(i);
            cell_at(net, static_cast<int>(i))->payload = p;
        }
    }
    ~Net() { free_network(net); }
    Net(const Net&) = delete;
    Net& operator=(const Net&) = delete;

    Cell* node(int i) const { return cell_at(net, i); }
    PointRecord* pt(int i) const { return static_cast<PointRecord*>(node(i)->payload); }
    // One direction a -> b.
    Link* arc(int a, int b, uint8_t mark = 0)
    {
        Link* l = insbyang(node(a), pt(b));
        l->mark = mark;
        return l;
    }
    void edge(int a, int b, uint8_t mark = 0)
    {
        arc(a, b, mark);
        arc(b, a, mark);
    }
    Link* link(int a, int b) const { return ring_find(node(a), pt(b)); }
    bool has(int a, int b) const { return link(a, b) != nullptr; }
    // The edge in both rings (true) or in neither (false); one-way fails.
    bool edge_stands(int a, int b) const
    {
        EXPECT_EQ(has(a, b), has(b, a)) << "edge " << a << "-" << b << " stands in one ring only";
        return has(a, b) && has(b, a);
    }
    std::vector<int> ring(int a) const
    {
        std::vector<int> r;
        int k = 0;
        for (Link* l = node(a)->first; l && k < node(a)->count; l = l->next, ++k)
            r.push_back(static_cast<PointRecord*>(l->data)->num);
        return r;
    }
    // Every link has its mirror in the other ring.
    bool mutual() const
    {
        for (int i = 0; i < net->count; ++i)
            for (int j : ring(i))
                if (!has(j, i)) return false;
        return true;
    }
    int edges() const
    {
        int n = 0;
        for (int i = 0; i < net->count; ++i) n += node(i)->count;
        return n / 2;
    }
};

// A fresh run record for the stages, in a scratch drive.
using StageTest = FgTest;
