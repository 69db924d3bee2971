// Full-precision DXF drawings (release 12 layout: HEADER, TABLES with the
// line type and the layers, ENTITIES), the form every CAD package and GDAL's
// DXF driver read. Coordinates are the shortest texts that read back as
// exactly the doubles held, so heights survive the trip unchanged.
//
// A drawing is dxf_begin, any entities, dxf_finish; all writes go through an
// OutText and fail as it does.
#pragma once
#include <string>
#include <vector>

#include "inputs.h"
#include "outfile.h"

struct DxfLayer {
    std::string name;
    int colour;   // the CAD package's colour number, 1 to 255
};

// The drawing's head; extents xyz min and max (6 values).
void dxf_begin(OutText& o, const std::vector<DxfLayer>& layers, const double* ext);
// A 3D face of three corners (the fourth repeats the third).
void dxf_face(OutText& o, const std::string& layer, const double* a, const double* b, const double* c);
// A 3D polyline through the line's vertices, closed when the line is.
void dxf_poly3d(OutText& o, const std::string& layer, const Line3& l);
// A plan polyline at elevation 0.
void dxf_poly2d(OutText& o, const std::string& layer, const Line3& l);
void dxf_finish(OutText& o);
