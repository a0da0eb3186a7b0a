// The JavaScript reader doing what BM_Fill* of vector_bench does, for a side-by-side comparison:
// every feature of every layer read with its properties and geometry, and every polygon cut into
// triangles (rings sorted into outlines and holes, then ear clipping). Prints processor time per
// tile (median of the rounds) and the triangles, which match the C++ benchmark's count.
//
//   npm install --prefix <folder> @mapbox/vector-tile pbf earcut
//   ./build/bench/vector_bench --write-tiles=<dir> --benchmark_filter=none
//   NODE_PATH=<folder>/node_modules node bench/vector_peer.mjs <dir>/*.mvt
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import path from 'node:path';

// Packages from the folder named by NODE_PATH (or next to this script).
const require = createRequire(path.join(process.env.NODE_PATH || process.cwd(), 'x.js'));
const load = async (name) => import(require.resolve(name));
const { VectorTile, classifyRings } = await load('@mapbox/vector-tile');
const pbf = await load('pbf');
const Pbf = pbf.PbfReader || pbf.default;
const earcut = (await load('earcut')).default;

function fillTile(bytes) {
    const tile = new VectorTile(new Pbf(bytes));
    let triangles = 0, features = 0;
    for (const name of Object.keys(tile.layers)) {
        const layer = tile.layers[name];
        for (let i = 0; i < layer.length; ++i) {
            const f = layer.feature(i);
            const geometry = f.loadGeometry();
            ++features;
            if (f.type !== 3)
                continue;
            for (const polygon of classifyRings(geometry)) {
                const flat = [], holes = [];
                for (const ring of polygon) {
                    if (flat.length)
                        holes.push(flat.length / 2);
                    for (const p of ring)
                        flat.push(p.x, p.y);
                }
                triangles += earcut(flat, holes).length / 3;
            }
        }
    }
    return { triangles, features };
}

const cpuMicros = () => { const u = process.cpuUsage(); return u.user + u.system; };

for (const file of process.argv.slice(2)) {
    const bytes = readFileSync(file);
    let out = fillTile(bytes);
    // Warm up until the compiler has settled, then time rounds of about 0.2 s each.
    for (let t0 = cpuMicros(); cpuMicros() - t0 < 500000;)
        fillTile(bytes);
    const rounds = [];
    for (let r = 0; r < 7; ++r) {
        let n = 0;
        const t0 = cpuMicros();
        while (cpuMicros() - t0 < 200000) {
            out = fillTile(bytes);
            ++n;
        }
        rounds.push((cpuMicros() - t0) / n);
    }
    rounds.sort((a, b) => a - b);
    console.log(`${path.basename(file)}: ${rounds[3].toFixed(1)} us processor time per tile (median of 7), `
        + `${bytes.length} bytes, ${out.features} features, ${out.triangles} triangles`);
}
