#!/usr/bin/env python3
"""Writes the demo's European country outlines in the borders answer's format.

Usage: make_europe_outlines.py COUNTRIES_50M_JSON > tools/demo/europe_outlines.json

COUNTRIES_50M_JSON is countries-50m.json of the npm package world-atlas 2.0.2 (TopoJSON made from
Natural Earth's public-domain 1:50m countries; `npm pack world-atlas@2.0.2`). The outlines of the
European countries are simplified to about 2 km, rounded to 3 decimals and written as
{"countries": [{"code", "polys": [[[lat1, lng1, lat2, lng2, ...], hole...], ...]}]}; parts far
from Europe (overseas territories, Russia east of Kaliningrad) are left out.
"""
import json
import sys

# ISO 3166-1 numeric to alpha-2.
CODES = {
    '008': 'AL', '020': 'AD', '040': 'AT', '056': 'BE', '070': 'BA', '100': 'BG', '112': 'BY',
    '191': 'HR', '196': 'CY', '203': 'CZ', '208': 'DK', '233': 'EE', '246': 'FI', '250': 'FR',
    '276': 'DE', '300': 'GR', '348': 'HU', '352': 'IS', '372': 'IE', '380': 'IT', '428': 'LV',
    '438': 'LI', '440': 'LT', '442': 'LU', '470': 'MT', '492': 'MC', '498': 'MD', '499': 'ME',
    '528': 'NL', '578': 'NO', '616': 'PL', '620': 'PT', '642': 'RO', '643': 'RU', '674': 'SM',
    '688': 'RS', '703': 'SK', '705': 'SI', '724': 'ES', '752': 'SE', '756': 'CH', '792': 'TR',
    '804': 'UA', '807': 'MK', '826': 'GB',
}
NAMES = {'Kosovo': 'XK'}
WEST, EAST, SOUTH, NORTH = -25.0, 45.0, 34.0, 72.0
TOLERANCE = 0.02


def decode_arcs(topo):
    sx, sy = topo['transform']['scale']
    tx, ty = topo['transform']['translate']
    arcs = []
    for arc in topo['arcs']:
        x = y = 0
        pts = []
        for dx, dy in arc:
            x += dx
            y += dy
            pts.append((x * sx + tx, y * sy + ty))
        arcs.append(pts)
    return arcs


def ring_of(arcs, indices):
    out = []
    for i in indices:
        pts = arcs[i] if i >= 0 else list(reversed(arcs[~i]))
        out.extend(pts if not out else pts[1:])
    return out


def simplify(pts, tol):
    if len(pts) < 4:
        return pts
    keep = [False] * len(pts)
    keep[0] = keep[-1] = True
    stack = [(0, len(pts) - 1)]
    while stack:
        a, b = stack.pop()
        ax, ay = pts[a]
        bx, by = pts[b]
        dx, dy = bx - ax, by - ay
        norm = (dx * dx + dy * dy) ** 0.5
        best, at = -1.0, -1
        for i in range(a + 1, b):
            px, py = pts[i]
            d = abs(dy * (px - ax) - dx * (py - ay)) / norm if norm else ((px - ax) ** 2 + (py - ay) ** 2) ** 0.5
            if d > best:
                best, at = d, i
        if best > tol:
            keep[at] = True
            stack += [(a, at), (at, b)]
    return [p for p, k in zip(pts, keep) if k]


def in_europe(ring):
    xs = [p[0] for p in ring]
    ys = [p[1] for p in ring]
    cx, cy = (min(xs) + max(xs)) / 2, (min(ys) + max(ys)) / 2
    return WEST <= cx <= EAST and SOUTH <= cy <= NORTH and max(xs) - min(xs) < 60


def main():
    topo = json.load(open(sys.argv[1]))
    arcs = decode_arcs(topo)
    countries = []
    for g in topo['objects']['countries']['geometries']:
        code = CODES.get(str(g.get('id', ''))) or NAMES.get(g.get('properties', {}).get('name', ''))
        if not code or g['type'] not in ('Polygon', 'MultiPolygon'):
            continue
        polygons = [g['arcs']] if g['type'] == 'Polygon' else g['arcs']
        polys = []
        for polygon in polygons:
            rings = [ring_of(arcs, r) for r in polygon]
            if not rings or not in_europe(rings[0]):
                continue
            out = []
            for ring in rings:
                ring = simplify(ring, TOLERANCE)
                if len(ring) < 4:
                    continue
                flat = []
                for lng, lat in ring[:-1]:
                    flat += [round(lat, 3), round(lng, 3)]
                out.append(flat)
            if out:
                polys.append(out)
        if polys:
            countries.append({'code': code, 'polys': polys})
    countries.sort(key=lambda c: c['code'])
    json.dump({'countries': countries}, sys.stdout, separators=(',', ':'))
    sys.stdout.write('\n')


if __name__ == '__main__':
    main()
