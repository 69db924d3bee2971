"""Reads a DXF file with ezdxf and prints its model-space entities, one a
line, with layer, coordinates and elevation.

The document model keeps no legacy elevation (group 38) of an entity, so
those are taken from the reader's own tag stream, entity by entity in file
order, and matched to the document's entities by type."""
import sys

import ezdxf
from ezdxf.lldxf.tagger import ascii_tags_loader


def pt(v):
    return "(%.6f %.6f %.6f)" % (v.x, v.y, v.z)


def raw_entities(path):
    out = []
    in_entities = False
    with open(path, encoding="ascii", newline=None) as f:
        tags = list(ascii_tags_loader(f))
    for i, t in enumerate(tags):
        if t.code == 2 and i > 0 and tags[i - 1].value == "SECTION":
            in_entities = t.value == "ENTITIES"
        elif t.code == 0:
            if in_entities and t.value not in ("ENDSEC", "EOF", "SECTION"):
                out.append([t.value, None])
        elif t.code == 38 and out and in_entities:
            out[-1][1] = float(t.value)
    return out


def main(path):
    doc = ezdxf.readfile(path)
    flat = []
    for e in doc.modelspace():
        flat.append(e)
        if e.dxftype() == "POLYLINE":
            flat.extend(e.vertices)
            flat.append(e.seqend)
    raw = raw_entities(path)
    if [e.dxftype() for e in flat] != [r[0] for r in raw]:
        sys.exit("entities differ: %s / %s" % ([e.dxftype() for e in flat], raw))
    for e, (_, elev) in zip(flat, raw):
        kind = e.dxftype()
        line = [kind, e.dxf.layer]
        if elev is not None:
            line.append("elevation %.6f" % elev)
        if kind == "LINE":
            line += [pt(e.dxf.start), pt(e.dxf.end)]
        elif kind == "VERTEX":
            line.append(pt(e.dxf.location))
        elif kind == "3DFACE":
            line += [pt(e.dxf.get(n)) for n in ("vtx0", "vtx1", "vtx2", "vtx3")]
        print(" ".join(line))


if __name__ == "__main__":
    main(sys.argv[1])
