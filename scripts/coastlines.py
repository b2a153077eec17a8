#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Makes src/spots/coastlines.bin, the map's land outline, from Natural Earth's
public-domain 1:110m countries as Debian's python3-geopandas ships them
(geopandas/datasets/naturalearth_lowres). Run once by hand; the build only
reads the file this writes.

The countries are merged into land, so their borders go; what is left is cut
into lines at the edges Natural Earth adds at longitude +-180 and along the
South Pole, which are no coast.

Format, little-endian: "LVCOAST1", then lines until the end of the file, each
a uint16 count of points and that many (int16 lon, int16 lat) in 1/100 degree.
"""
import struct
import sys

import geopandas
from shapely.ops import unary_union

out = sys.argv[1] if len(sys.argv) > 1 else "src/spots/coastlines.bin"

world = geopandas.read_file(geopandas.datasets.get_path("naturalearth_lowres"))
land = unary_union(list(world.geometry))
polygons = list(land.geoms) if land.geom_type == "MultiPolygon" else [land]


def cut(a, b):
    # Both ends on the antimeridian, or both on the pole: an edge of the data.
    return (abs(a[0]) >= 179.999 and abs(b[0]) >= 179.999 and a[0] * b[0] > 0) or (a[1] <= -89.999 and b[1] <= -89.999)


lines = []
for polygon in polygons:
    for ring in [polygon.exterior, *polygon.interiors]:
        points = [(round(x * 100), round(y * 100)) for x, y in ring.coords]
        current = [points[0]]
        for a, b in zip(points, points[1:]):
            if cut((a[0] / 100, a[1] / 100), (b[0] / 100, b[1] / 100)):
                if len(current) > 1:
                    lines.append(current)
                current = [b]
            elif b != current[-1]:
                current.append(b)
        if len(current) > 1:
            lines.append(current)

with open(out, "wb") as f:
    f.write(b"LVCOAST1")
    for line in lines:
        f.write(struct.pack("<H", len(line)))
        for lon, lat in line:
            f.write(struct.pack("<hh", lon, lat))

print(f"{out}: {len(lines)} lines, {sum(map(len, lines))} points")
