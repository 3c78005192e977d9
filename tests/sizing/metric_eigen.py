"""Eigen-decomposition of symmetric metrics with numpy, as an independent
check of the anisotropic sizemaps.

usage: metric_eigen.py FILE
FILE holds one metric a line: xx xy yy xz yz zz. Prints, per metric, the
three eigenvalues in increasing order and the eigenvector of the largest."""
import sys

import numpy as np

for line in open(sys.argv[1]):
    xx, xy, yy, xz, yz, zz = (float(v) for v in line.split())
    m = np.array([[xx, xy, xz], [xy, yy, yz], [xz, yz, zz]])
    values, vectors = np.linalg.eigh(m)
    print("%.17g %.17g %.17g %.17g %.17g %.17g" % (*values, *vectors[:, 2]))
