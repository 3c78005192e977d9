#!/usr/bin/python3
"""Random curved second-order elements of each volume kind with their
Jacobian determinant sampled from the Lagrange interpolant of the nodes
(numpy): writes jacobian_oracle.txt. Rerun: /usr/bin/python3 jacobian_oracle.py

The map of each kind is built as the interpolant, through the nodes at their
parametric positions, in the kind's own function space; J is then evaluated
from analytic derivatives of that basis, independently of any Bezier form.
"""
import itertools
import numpy as np

# Unit vertex positions in the parameters used for J, and the local edges
# and faces of the library's node order (vertices, edge nodes, quadrangle
# face nodes, hexahedron centre).
KINDS = {
    "tetrahedron": dict(
        vertices=[(0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1)],
        edges=[(0, 1), (1, 2), (2, 0), (0, 3), (1, 3), (2, 3)], quads=[]),
    "pyramid": dict(
        vertices=[(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (0, 0, 1)],
        edges=[(0, 1), (3, 2), (0, 3), (1, 2), (0, 4), (1, 4), (2, 4), (3, 4)],
        quads=[(3, 2, 1, 0)]),
    "prism": dict(
        vertices=[(0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1), (1, 0, 1), (0, 1, 1)],
        edges=[(0, 1), (1, 2), (2, 0), (3, 4), (4, 5), (5, 3), (0, 3), (1, 4), (2, 5)],
        quads=[(0, 1, 4, 3), (1, 2, 5, 4), (3, 5, 2, 0)]),
    "hexahedron": dict(
        vertices=[(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0),
                  (0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1)],
        edges=[(0, 1), (3, 2), (7, 6), (4, 5), (0, 3), (4, 7), (5, 6), (1, 2),
               (0, 4), (1, 5), (2, 6), (3, 7)],
        quads=[(0, 4, 7, 3), (1, 2, 6, 5), (0, 1, 5, 4), (3, 7, 6, 2), (0, 3, 2, 1),
               (4, 5, 6, 7)]),
}


def parameters(kind):
    d = KINDS[kind]
    v = np.array(d["vertices"], float)
    pts = list(v)
    pts += [(v[a] + v[b]) / 2 for a, b in d["edges"]]
    pts += [v[list(q)].mean(axis=0) for q in d["quads"]]
    if kind == "hexahedron":
        pts.append(np.array([0.5, 0.5, 0.5]))
    return np.array(pts)


def basis(kind, p):
    """Values and (d/du, d/dv, d/dw) of the kind's basis at parameter p."""
    u, v, w = p
    val, du, dv, dw = [], [], [], []
    if kind == "tetrahedron":
        exps = [e for e in itertools.product(range(3), repeat=3) if sum(e) <= 2]
    elif kind == "prism":
        exps = [(a, b, c) for a in range(3) for b in range(3) for c in range(3) if a + b <= 2]
    elif kind == "hexahedron":
        exps = list(itertools.product(range(3), repeat=3))
    if kind != "pyramid":
        for a, b, c in exps:
            val.append(u**a * v**b * w**c)
            du.append(a * u**max(a - 1, 0) * v**b * w**c)
            dv.append(b * u**a * v**max(b - 1, 0) * w**c)
            dw.append(c * u**a * v**b * w**max(c - 1, 0))
        return np.array(val), np.array([du, dv, dw])
    # Pyramid: w^z (1-w)^(2-z) xi^x eta^y, x, y <= 2 - z, xi = u / (1 - w);
    # derivatives taken in (xi, eta, w), J divided by (1 - w)^2 later.
    xi = u / (1 - w) if w < 1 else 0.0
    eta = v / (1 - w) if w < 1 else 0.0
    for z in range(3):
        n = 2 - z
        for x in range(n + 1):
            for y in range(n + 1):
                g = w**z * (1 - w)**n
                dg = (z * w**max(z - 1, 0) * (1 - w)**n if z > 0 else 0.0) - \
                     (n * w**z * (1 - w)**max(n - 1, 0) if n > 0 else 0.0)
                val.append(g * xi**x * eta**y)
                du.append(g * x * xi**max(x - 1, 0) * eta**y)
                dv.append(g * xi**x * y * eta**max(y - 1, 0))
                dw.append(dg * xi**x * eta**y)
    return np.array(val), np.array([du, dv, dw])


def jacobian(kind, coefficients, p):
    _, d = basis(kind, p)
    m = d @ coefficients  # rows: d/du, d/dv, d/dw of X
    j = np.linalg.det(m)  # det of the rows = triple product (Xu x Xv) . Xw
    if kind == "pyramid":
        j /= (1 - p[2])**2
    return j


def samples(kind, n=9):
    g = np.linspace(0, 1, n)
    out = []
    for u, v, w in itertools.product(g, g, g):
        if kind == "tetrahedron" and u + v + w > 1 + 1e-12:
            continue
        if kind == "prism" and u + v > 1 + 1e-12:
            continue
        if kind == "pyramid":
            if w > 0.999:
                continue
            u, v = u * (1 - w), v * (1 - w)
        out.append((u, v, w))
    return out


def main():
    rng = np.random.default_rng(20261227)
    with open("jacobian_oracle.txt", "w") as f:
        for kind in ["tetrahedron", "pyramid", "prism", "hexahedron"]:
            params = parameters(kind)
            nv = len(KINDS[kind]["vertices"])
            n = len(params)
            a = np.array([basis(kind, p)[0] for p in params])
            f.write(f"{kind} 200 {n}\n")
            for _ in range(200):
                affine = np.eye(3) + rng.uniform(-0.25, 0.25, (3, 3))
                nodes = params @ affine.T + rng.uniform(-1, 1, 3)
                nodes[:nv] += rng.uniform(-0.05, 0.05, (nv, 3))
                nodes[nv:] += rng.uniform(-0.12, 0.12, (n - nv, 3))
                coefficients = np.linalg.solve(a, nodes)
                js = [jacobian(kind, coefficients, p) for p in samples(kind)]
                corners = [jacobian(kind, coefficients, params[i]) for i in range(min(nv, 4))]
                for p in nodes:
                    f.write("%.17g %.17g %.17g\n" % tuple(p))
                f.write("%.17g %.17g\n" % (min(js), max(js)))
                f.write(" ".join("%.17g" % c for c in corners) + "\n")


if __name__ == "__main__":
    main()
