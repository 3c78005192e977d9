"""Layer thicknesses of random growth laws on a random tagged triangle mesh,
computed with numpy as an independent check of the boundary-layer sizemap.

usage: layer_oracle.py SEED
prints "L tag h0 r1 r2 first max relative" per law, "V x y z" per vertex,
"T a b c tag" per triangle (1-based vertices) and "E triangle layer size
flag" for layers 1 to 10 of every triangle."""
import sys

import numpy as np

rng = np.random.default_rng(int(sys.argv[1]))
out = []
laws = {}
for tag in range(1, 6):
    relative = int(rng.integers(0, 2))
    h0 = rng.uniform(0.02, 0.3) if relative else rng.uniform(0.001, 0.05)
    law = (h0, rng.uniform(1.0, 1.5), rng.uniform(0.8, 2.0), int(rng.integers(0, 6)),
           int(rng.integers(-1, 7)), relative)
    laws[tag] = law
    out.append("L %d %.17g %.17g %.17g %d %d %d" % (tag, *law))

nv, nt = 40, 60
xyz = rng.uniform(0, 1, (nv, 3)) * [1, 1, 0.1]
for p in xyz:
    out.append("V %.17g %.17g %.17g" % tuple(p))
tris = np.array([rng.choice(nv, 3, replace=False) for _ in range(nt)])
tags = rng.integers(1, 8, nt)  # 6 and 7 have no law
for t, g in zip(tris, tags):
    out.append("T %d %d %d %d" % (*(t + 1), g))

layers = np.arange(1, 11)
for i, (t, g) in enumerate(zip(tris, tags)):
    if g not in laws:
        size, flag = np.zeros(10), np.zeros(10, dtype=int)
    else:
        h0, r1, r2, n, top, relative = laws[g]
        p = xyz[t]
        longest = max(np.linalg.norm(p[0] - p[1]), np.linalg.norm(p[1] - p[2]),
                      np.linalg.norm(p[2] - p[0]))
        q = r2 if r2 > 1.0 else r1
        base = h0 * longest if relative else h0
        h = np.where(layers <= n, base * r1 ** (layers - 1.0),
                     base * r1 ** (n - 1.0) * q ** (layers - float(n)))
        gone = ((top >= 1) & (layers > top)) | ((h >= longest) & (layers > n))
        size = np.where(gone, 0.0, h)
        flag = (layers <= n).astype(int)
    for k in range(10):
        out.append("E %d %d %.17g %d" % (i + 1, k + 1, size[k], flag[k]))
print("\n".join(out))
