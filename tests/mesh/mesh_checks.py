#!/usr/bin/python3
"""Independent checks of the mesh operations, run by mesh_tests.

The C++ test writes what the library computed; this script recomputes it from
the gmsh fixture (or the data written next to it) with VTK and numpy and
exits 0 when everything agrees, 1 with a message when not, and 77 when a
module it needs is missing.

  quality   MSH VALUES     triangle and tetrahedron measures against VTK/numpy
  volumes   FILE           signed volumes against a det3 over columns
  iterators FILE           iterator walks against a brute-force enumeration
  seeds     MSH OUT        one oriented seed triangle per volume tag
  surface   FILE           concatenation, extraction and modified surface
"""
import sys

try:
    import numpy as np
except ImportError:
    sys.exit(77)


def fail(message):
    print("mismatch:", message)
    sys.exit(1)


def read_msh(path):
    """Nodes (array, 1-based ids kept by row order) and elements by type:
    {type: (vertex array, physical tag array)}."""
    with open(path) as f:
        lines = f.read().split("\n")
    i = lines.index("$Nodes")
    n = int(lines[i + 1])
    nodes = np.array([[float(x) for x in lines[i + 2 + k].split()[1:4]] for k in range(n)])
    ids = [int(lines[i + 2 + k].split()[0]) for k in range(n)]
    if ids != list(range(1, n + 1)):
        fail("node ids are not 1..n")
    i = lines.index("$Elements")
    m = int(lines[i + 1])
    by_type = {}
    for k in range(m):
        w = [int(x) for x in lines[i + 2 + k].split()]
        t, ntags = w[1], w[2]
        tag = w[3] if ntags > 0 else 0
        by_type.setdefault(t, ([], []))
        by_type[t][0].append(w[3 + ntags:])
        by_type[t][1].append(tag)
    return nodes, {t: (np.array(v), np.array(g)) for t, (v, g) in by_type.items()}


def read_rows(path):
    with open(path) as f:
        return [line.split() for line in f if line.strip()]


def close(a, b, rel, what):
    a = np.asarray(a, dtype=float)
    b = np.asarray(b, dtype=float)
    scale = np.maximum(np.abs(b), 1e-300)
    bad = np.abs(a - b) > rel * scale
    if bad.any():
        k = int(np.argmax(bad))
        fail("%s: %d values differ, first at %d: %r against %r" % (what, int(bad.sum()), k, a.flat[k], b.flat[k]))


# ---- quality ------------------------------------------------------------------

def angle(p, q, r):
    """The library's angle at q, as its numpy form: acos of the clamped cosine."""
    u = r - q
    v = p - q
    m = (u * u).sum(-1) * (v * v).sum(-1)
    c = np.where(m > 0, (u * v).sum(-1) / np.sqrt(np.where(m > 0, m, 1)), 0.0)
    return np.degrees(np.arccos(np.clip(c, -1, 1)))


def unit_normal(p, q, r):
    n = np.cross(r - p, q - p)
    length = np.linalg.norm(n, axis=-1)
    return n / np.where(length > 0, length, 1)[..., None]


def quality(msh, values_path):
    try:
        import vtk
        from vtk.util import numpy_support
    except ImportError:
        sys.exit(77)
    nodes, elements = read_msh(msh)
    tri = elements[2][0] - 1
    tet = elements[4][0] - 1
    rows = read_rows(values_path)
    tri_values = np.array([[float(x) for x in r[1:]] for r in rows if r[0] == "t"])
    tet_values = np.array([[float(x) for x in r[1:]] for r in rows if r[0] == "T"])
    if len(tri_values) != len(tri) or len(tet_values) != len(tet):
        fail("element counts")

    points = vtk.vtkPoints()
    points.SetDataTypeToDouble()
    for p in nodes:
        points.InsertNextPoint(*p)

    def measure(cells, cell_type, setter):
        grid = vtk.vtkUnstructuredGrid()
        grid.SetPoints(points)
        for c in cells:
            ids = vtk.vtkIdList()
            for v in c:
                ids.InsertNextId(int(v))
            grid.InsertNextCell(cell_type, ids)
        q = vtk.vtkMeshQuality()
        q.SetInputData(grid)
        setter(q)
        q.Update()
        return numpy_support.vtk_to_numpy(q.GetOutput().GetCellData().GetArray("Quality"))

    close(tri_values[:, 0], measure(tri, vtk.VTK_TRIANGLE, lambda q: q.SetTriangleQualityMeasureToArea()), 1e-9,
          "triangle area")
    close(tri_values[:, 1], measure(tri, vtk.VTK_TRIANGLE, lambda q: q.SetTriangleQualityMeasureToAspectRatio()),
          1e-9, "triangle aspect ratio")
    close(tri_values[:, 4:7].min(axis=1),
          measure(tri, vtk.VTK_TRIANGLE, lambda q: q.SetTriangleQualityMeasureToMinAngle()), 1e-9,
          "triangle minimum angle")
    close(tet_values[:, 0], measure(tet, vtk.VTK_TETRA, lambda q: q.SetTetQualityMeasureToVolume()), 1e-9,
          "tetrahedron volume")
    close(tet_values[:, 1], measure(tet, vtk.VTK_TETRA, lambda q: q.SetTetQualityMeasureToAspectRatio()), 1e-9,
          "tetrahedron aspect ratio")

    # Angles in their order, and the skews, from numpy forms.
    p = [nodes[tri[:, k]] for k in range(3)]
    a = np.stack([angle(p[0], p[1], p[2]), angle(p[1], p[2], p[0]), angle(p[2], p[0], p[1])], axis=1)
    close(tri_values[:, 4:7], a, 1e-12, "triangle angles")
    skew = np.maximum((a.max(1) - 60) / 120, (60 - a.min(1)) / 60)
    close(tri_values[:, 2], skew, 1e-12, "triangle equiangle skew")
    t = [nodes[tet[:, k]] for k in range(4)]
    n1, n2 = unit_normal(t[0], t[1], t[2]), unit_normal(t[0], t[3], t[1])
    n3, n4 = unit_normal(t[1], t[3], t[2]), unit_normal(t[0], t[2], t[3])
    pairs = [(n1, n2), (n3, n1), (n4, n1), (n3, n2), (n4, n2), (n4, n3)]
    d = np.stack([180 - np.arccos(np.clip((x * y).sum(-1), -1, 1)) * 57.29577319531843 for x, y in pairs], axis=1)
    close(tet_values[:, 2:8], d, 1e-12, "dihedral angles")
    # The true dihedral angles agree to the factor's 1e-7.
    close(tet_values[:, 2:8], true_dihedral(t), 2e-6, "dihedral angles against the geometry")
    dskew = np.maximum((d.max(1) - 70.5287794) / 109.4712206, (70.5287794 - d.min(1)) / 70.5287794)
    close(tet_values[:, 8], dskew, 1e-12, "dihedral skew")
    faces = [(0, 3, 1), (0, 1, 2), (1, 3, 2), (2, 3, 0)]
    face_skews = []
    for f in faces:
        x, y, z = t[f[0]], t[f[1]], t[f[2]]
        fa = np.stack([angle(x, y, z), angle(y, z, x), angle(z, x, y)], axis=1)
        face_skews.append(np.clip(np.maximum((fa.max(1) - 60) / 120, (60 - fa.min(1)) / 60), 0, 1))
    close(tet_values[:, 9], np.max(face_skews, axis=0), 1e-12, "tetrahedron equiangle skew")


def true_dihedral(t):
    """Dihedral angles at the edges 01, 12, 02, 13, 03, 23 from the planes'
    geometry, in degrees."""
    out = []
    for a, b in [(0, 1), (1, 2), (0, 2), (1, 3), (0, 3), (2, 3)]:
        c, d = [k for k in range(4) if k not in (a, b)]
        e = t[b] - t[a]
        e = e / np.linalg.norm(e, axis=-1)[:, None]
        u = t[c] - t[a]
        v = t[d] - t[a]
        u = u - (u * e).sum(-1)[:, None] * e
        v = v - (v * e).sum(-1)[:, None] * e
        cos = (u * v).sum(-1) / (np.linalg.norm(u, axis=-1) * np.linalg.norm(v, axis=-1))
        out.append(np.degrees(np.arccos(np.clip(cos, -1, 1))))
    return np.stack(out, axis=1)


# ---- volumes --------------------------------------------------------------------

def det3(a0, a1, a2, a3, a4, a5, a6, a7, a8):
    plus = (a3 * a7 * a2 + a0 * a4 * a8) + a1 * a6 * a5
    minus = (a4 * a6 * a2 + a0 * a7 * a5) + a1 * a3 * a8
    return plus - minus


def volumes(path):
    rows = read_rows(path)
    by_rows = 0
    for r in rows:
        x = [float(v) for v in r[:12]]
        got = float(r[12])
        p, q, s, u = x[0:3], x[3:6], x[6:9], x[9:12]
        a = [q[k] - p[k] for k in range(3)]
        b = [s[k] - p[k] for k in range(3)]
        c = [u[k] - p[k] for k in range(3)]
        columns = det3(a[0], b[0], c[0], a[1], b[1], c[1], a[2], b[2], c[2]) * 0.16666666666666666
        if columns != got:
            fail("volume %r against %r" % (got, columns))
        if det3(*a, *b, *c) * 0.16666666666666666 != got:
            by_rows += 1
    # The determinant's operation order matters: over rows many differ.
    if by_rows < len(rows) // 10:
        fail("only %d of %d volumes differ over rows" % (by_rows, len(rows)))
    print("over rows %d of %d differ" % (by_rows, len(rows)))


# ---- iterators ------------------------------------------------------------------

def iterators(path):
    rows = read_rows(path)
    edges, triangles, tets, definitions, walks = [], [], [], {}, []
    for r in rows:
        w = [int(x) for x in r[1:]]
        if r[0] == "e":
            edges.append(w)
        elif r[0] == "t":
            triangles.append(w)
        elif r[0] == "T":
            tets.append(w)
        elif r[0] == "d":
            definitions[w[0]] = w[2:2 + w[1]]
        elif r[0] == "w":
            walks.append(w)

    def bases(tag):
        return definitions.get(tag, [tag])

    def source_tags(sources):
        table = {}
        for s in sources:
            key = frozenset(s[:-1]) if len(s) == 3 else tuple(sorted(s[:-1]))
            b = bases(s[-1])
            tags = set(b) | ({s[-1]} if len(b) > 1 else set())
            table.setdefault(key, set()).update(tags)
        return table

    def expected(sources, targets, sides, estimate_tags):
        table = source_tags(sources)
        k = len(set(estimate_tags)) + 1
        divisor = max(len(sources) // k, 2) // 3 + 2
        result = {}
        for index, v in enumerate(targets, start=1):
            found = set()
            for side in sides:
                vs = [v[j] for j in side]
                key = frozenset(vs) if len(vs) == 2 else tuple(sorted(vs))
                found |= table.get(key, set())
            for tag in found:
                result.setdefault(tag, []).append(index)
        for tag in result:
            result[tag].sort(key=lambda e: (e % divisor, e))
        return result

    tet_edges = [(0, 1), (1, 2), (2, 0), (0, 3), (1, 3), (2, 3)]
    tet_faces = [(0, 1, 2), (1, 3, 2), (0, 3, 1), (0, 2, 3)]
    tri_edges = [(0, 1), (1, 2), (2, 0)]
    kinds = {
        0: expected(edges, tets, tet_edges, [e[-1] for e in edges]),
        1: expected(triangles, tets, tet_faces, [t[-1] for t in triangles]),
        2: expected(edges, [t[:3] for t in triangles], tri_edges, [t[-1] for t in triangles]),
    }
    checked = 0
    for w in walks:
        kind, tag, got = w[0], w[1], w[2:]
        want = kinds[kind].get(tag, [])
        if got != want:
            fail("kind %d tag %d: %r against %r" % (kind, tag, got[:12], want[:12]))
        checked += len(want)
    if checked == 0:
        fail("no element walked")


# ---- seeds ------------------------------------------------------------------------

def seeds(msh, out):
    nodes, elements = read_msh(msh)
    tri = elements[2][0]
    tet, tet_tags = elements[4]
    face_owner = {}
    for v, tag in zip(tet, tet_tags):
        for f in [(0, 1, 2), (1, 2, 3), (1, 3, 0), (0, 2, 3)]:
            key = frozenset(v[list(f)])
            face_owner.setdefault(key, []).append((tag, v))
    with open(out, "w") as f:
        for tag in sorted(set(tet_tags)):
            for index, t in enumerate(tri, start=1):
                owners = face_owner.get(frozenset(t), [])
                mine = [v for g, v in owners if g == tag]
                if not mine:
                    continue
                p, q, r = nodes[t - 1]
                other = [x for x in mine[0] if x not in t][0]
                normal = np.cross(r - p, q - p)
                side = np.dot(normal, nodes[other - 1] - p)
                f.write("%d %d %d\n" % (tag, index, 1 if side > 0 else -1))
                break


# ---- surface operations -------------------------------------------------------------

def surface(path):
    """Sections: 'm NAME' then 'p x y z tag', 'e v v tag', 't v v v tag' rows."""
    meshes, name = {}, None
    for r in read_rows(path):
        if r[0] == "m":
            name = r[1]
            meshes[name] = {"p": [], "e": [], "t": [], "ta": [], "tb": []}
        elif r[0] in ("ta", "tb"):
            meshes[name][r[0]] = [int(x) for x in r[1:]]
        else:
            meshes[name][r[0]].append([float(x) for x in r[1:]])
    src = {k: np.array(v) for k, v in meshes["source"].items()}
    # Extraction: the used vertices ranked by np.unique.
    used = np.unique(np.concatenate([src["e"][:, :2].ravel(), src["t"][:, :3].ravel()]).astype(int))
    rank = {v: i + 1 for i, v in enumerate(used)}
    ext = {k: np.array(v) for k, v in meshes["extracted"].items()}
    if not np.array_equal(ext["p"], src["p"][used - 1]):
        fail("extracted vertices")
    renumbered = np.vectorize(rank.get)(src["t"][:, :3].astype(int))
    if not np.array_equal(ext["t"][:, :3], renumbered) or not np.array_equal(ext["t"][:, 3], src["t"][:, 3]):
        fail("extracted triangles")
    if not np.array_equal(ext["e"][:, :2], np.vectorize(rank.get)(src["e"][:, :2].astype(int))):
        fail("extracted edges")
    # Concatenation with itself.
    cat = {k: np.array(v) for k, v in meshes["doubled"].items()}
    nv = len(src["p"])
    if not np.array_equal(cat["p"], np.concatenate([src["p"], src["p"]])):
        fail("doubled vertices")
    shifted = src["t"].copy()
    shifted[:, :3] += nv
    if not np.array_equal(cat["t"], np.concatenate([src["t"], shifted])):
        fail("doubled triangles")
    # Modified surface: tags of b that are not base tags of a (a holds base
    # tags only here), with the triangles beside the selected edges.
    a = set(meshes["source"]["ta"])
    selected = set(meshes["source"]["tb"]) - a
    edges = [e for e in src["e"] if int(e[2]) in selected]
    pairs = {frozenset((int(e[0]), int(e[1]))) for e in edges}
    tris = [t for t in src["t"] if int(t[3]) in selected or
            any(frozenset((int(t[i]), int(t[(i + 1) % 3]))) in pairs for i in range(3))]
    mod = {k: np.array(v) for k, v in meshes["modified"].items()}
    if not np.array_equal(mod["p"], src["p"]):
        fail("modified-surface vertices")
    if len(edges) == 0 or not np.array_equal(mod["e"], np.array(edges)):
        fail("modified-surface edges")
    if not np.array_equal(mod["t"], np.array(tris)):
        fail("modified-surface triangles: %d against %d" % (len(mod["t"]), len(tris)))
    beside = [t for t in tris if int(t[3]) not in selected]
    if not beside:
        fail("no triangle selected through an edge")


def main():
    command = sys.argv[1]
    if command == "quality":
        quality(sys.argv[2], sys.argv[3])
    elif command == "volumes":
        volumes(sys.argv[2])
    elif command == "iterators":
        iterators(sys.argv[2])
    elif command == "seeds":
        seeds(sys.argv[2], sys.argv[3])
    elif command == "surface":
        surface(sys.argv[2])
    else:
        fail("unknown command " + command)


if __name__ == "__main__":
    main()
