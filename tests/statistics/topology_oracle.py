#!/usr/bin/python3
"""Independent counts for the topological statistics.

Usage: topology_oracle.py OUT_DIR MESH...
Writes random triangle and quadrangle soups into OUT_DIR as .mesh files, then
prints, for each given mesh and each soup, one line
    path free free_components non_manifold nm_components surface outside_surface outside_volume
with the free and non-manifold edge counts from VTK's vtkFeatureEdges, the
components from a union-find, and the edges outside elements from a plain
walk. Meshes are read with meshio.
"""
import os
import random
import sys

import meshio
import numpy as np
import vtk


def feature_edge_count(points, faces, boundary):
    poly = vtk.vtkPolyData()
    pts = vtk.vtkPoints()
    pts.SetDataTypeToDouble()
    for p in points:
        pts.InsertNextPoint(*p)
    cells = vtk.vtkCellArray()
    for f in faces:
        cells.InsertNextCell(len(f))
        for v in f:
            cells.InsertCellPoint(int(v))
    poly.SetPoints(pts)
    poly.SetPolys(cells)
    fe = vtk.vtkFeatureEdges()
    fe.SetInputData(poly)
    fe.SetBoundaryEdges(1 if boundary else 0)
    fe.SetNonManifoldEdges(0 if boundary else 1)
    fe.SetFeatureEdges(0)
    fe.SetManifoldEdges(0)
    fe.ColoringOff()
    fe.Update()
    return fe.GetOutput().GetNumberOfLines()


class UnionFind:
    def __init__(self):
        self.parent = {}

    def find(self, x):
        self.parent.setdefault(x, x)
        while self.parent[x] != x:
            self.parent[x] = self.parent[self.parent[x]]
            x = self.parent[x]
        return x

    def union(self, a, b):
        self.parent[self.find(a)] = self.find(b)

    def count(self):
        return sum(1 for x in self.parent if self.find(x) == x)


def counts(points, faces, edges, tets):
    sides = {}
    for i, f in enumerate(faces):
        n = len(f)
        for s in range(n):
            key = frozenset((f[s], f[(s + 1) % n]))
            sides.setdefault(key, []).append(i)
    faces_uf = UnionFind()
    for i in range(len(faces)):
        faces_uf.find(i)
    free_uf, nm_uf = UnionFind(), UnionFind()
    for key, users in sides.items():
        for u in users[1:]:
            faces_uf.union(users[0], u)
        a, b = tuple(key)
        if len(users) == 1:
            free_uf.union(a, b)
        elif len(users) >= 3:
            nm_uf.union(a, b)
    free = feature_edge_count(points, faces, True)
    nm = feature_edge_count(points, faces, False) if faces else 0
    tet_pairs = set()
    for t in tets:
        for i in range(4):
            for j in range(i + 1, 4):
                tet_pairs.add(frozenset((t[i], t[j])))
    outside_surface = sum(1 for e in edges if frozenset(e) not in sides)
    outside_volume = sum(1 for e in edges if frozenset(e) not in tet_pairs)
    return [free if faces else 0, free_uf.count(), nm, nm_uf.count(), faces_uf.count(),
            outside_surface, outside_volume]


def read(path):
    m = meshio.read(path)
    faces, edges, tets = [], [], []
    for block in m.cells:
        data = block.data.tolist()
        if block.type in ("triangle", "quad"):
            faces += data
        elif block.type == "line":
            edges += data
        elif block.type == "tetra":
            tets += data
    # meshio lists blocks by type; the library numbers triangles first, then
    # quadrangles, which changes no count.
    return m.points, faces, edges, tets


def soup(path, rng, quads):
    n_vertices = rng.randint(8, 40)
    points = np.array([[rng.random(), rng.random(), rng.random()] for _ in range(n_vertices)])
    tris, quad_list = [], []
    # VTK finds the faces across an edge as the faces holding both of its
    # points, so a quadrangle whose diagonal is another face's edge would count
    # there; such faces are left out of the soups.
    sides, diagonals = set(), set()
    for _ in range(rng.randint(1, 80)):
        k = 4 if quads and rng.random() < 0.5 else 3
        f = rng.sample(range(n_vertices), k)
        own_sides = {frozenset((f[s], f[(s + 1) % k])) for s in range(k)}
        own_diagonals = {frozenset((f[0], f[2])), frozenset((f[1], f[3]))} if k == 4 else set()
        if own_sides & diagonals or own_diagonals & sides:
            continue
        sides |= own_sides
        diagonals |= own_diagonals
        (quad_list if k == 4 else tris).append(f)
    edges = [rng.sample(range(n_vertices), 2) for _ in range(rng.randint(0, 30))]
    cells = []
    if edges:
        cells.append(("line", np.array(edges)))
    if tris:
        cells.append(("triangle", np.array(tris)))
    if quad_list:
        cells.append(("quad", np.array(quad_list)))
    meshio.write(path, meshio.Mesh(points, cells), file_format="medit")
    return points, tris + quad_list, edges, []


def main():
    out_dir = sys.argv[1]
    lines = []
    for path in sys.argv[2:]:
        lines.append((path, counts(*read(path))))
    rng = random.Random(2026)
    for i in range(24):
        path = os.path.join(out_dir, "soup_%02d.mesh" % i)
        data = soup(path, rng, quads=i % 2 == 1)
        lines.append((path, counts(*data)))
    for path, c in lines:
        print(path, " ".join(str(x) for x in c))


if __name__ == "__main__":
    main()
