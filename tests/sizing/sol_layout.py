#!/usr/bin/python3
"""Independent .sol/.solb layout for the sizemap file tests, written from the
keyword format's byte layout, not through the library.

  sol_layout.py write DIR       writes v{1,2,3}_{le,be,ascii}_d{2,3}_{scalar,matrix}.sol[b]
                                 with 5 vertices, value k of vertex v = v + k/4
  sol_layout.py check FILE F N  parses a .solb, .sol or .bb file written by the
                                 library: N vertices of F values (1 or 6), value
                                 k of vertex v = v + k/8; exit 0 when they match
"""
import os
import struct
import sys

SOL_AT_VERTICES = 62
DIMENSION = 3
END = 54


def binary(version, dimension, field, order):
    e = "<" if order == "le" else ">"
    word = lambda v: struct.pack(e + "i", v)
    pos_size = 8 if version >= 3 else 4
    pos = lambda v: struct.pack(e + ("q" if pos_size == 8 else "i"), v)
    real = (lambda v: struct.pack(e + "f", v)) if version == 1 else (lambda v: struct.pack(e + "d", v))
    per = 1 if field == "scalar" else dimension * (dimension + 1) // 2
    out = bytearray()
    out += word(1) + word(version)
    # Dimension block: keyword, next position, value.
    start = len(out)
    nxt = start + 4 + pos_size + 4
    out += word(DIMENSION) + pos(nxt) + word(dimension)
    # Solution block: keyword, next, line count, type count, types, lines.
    body = bytearray()
    for v in range(1, 6):
        for k in range(per):
            body += real(v + k / 4.0)
    start = len(out)
    nxt = start + 4 + pos_size + 4 + 4 + 4 + len(body)
    out += word(SOL_AT_VERTICES) + pos(nxt) + word(5) + word(1) + word(1 if field == "scalar" else 3)
    out += body
    out += word(END) + pos(0)
    return bytes(out)


def ascii_file(version, dimension, field):
    per = 1 if field == "scalar" else dimension * (dimension + 1) // 2
    lines = ["MeshVersionFormatted %d" % version, "Dimension %d" % dimension, "SolAtVertices", "5",
             "1 %d" % (1 if field == "scalar" else 3)]
    for v in range(1, 6):
        lines.append(" ".join(repr(v + k / 4.0) for k in range(per)))
    lines.append("End")
    return ("\n".join(lines) + "\n").encode()


def write(directory):
    for version in (1, 2, 3):
        for order in ("le", "be", "ascii"):
            for dimension in (2, 3):
                for field in ("scalar", "matrix"):
                    name = "v%d_%s_d%d_%s%s" % (version, order, dimension, field,
                                                ".sol" if order == "ascii" else ".solb")
                    data = (ascii_file(version, dimension, field) if order == "ascii"
                            else binary(version, dimension, field, order))
                    with open(os.path.join(directory, name), "wb") as f:
                        f.write(data)


def parse_solb(data):
    e = "<" if struct.unpack("<i", data[:4])[0] == 1 else ">"
    word = lambda at: struct.unpack(e + "i", data[at:at + 4])[0]
    version = word(4)
    pos_size = 8 if version >= 3 else 4
    at = 8
    values = None
    while True:
        kw = word(at)
        nxt = struct.unpack(e + ("q" if pos_size == 8 else "i"), data[at + 4:at + 4 + pos_size])[0]
        body = at + 4 + pos_size
        if kw == SOL_AT_VERTICES:
            n, types, t = word(body), word(body + 4), word(body + 8)
            assert types == 1
            per = 1 if t == 1 else 6
            fmt = e + ("f" if version == 1 else "d") * (n * per)
            size = struct.calcsize(fmt)
            values = list(struct.unpack(fmt, data[body + 12:body + 12 + size]))
        if kw == END or nxt == 0:
            break
        at = nxt
    return values


def parse_text(data, bb):
    words = data.split()
    if bb:
        dim, fields, n, kind = (int(w) for w in words[:4])
        assert dim == 3 and kind == 2
        return [float(w) for w in words[4:]]
    i = words.index(b"SolAtVertices")
    n, types, t = int(words[i + 1]), int(words[i + 2]), int(words[i + 3])
    assert types == 1
    per = 1 if t == 1 else 6
    return [float(w) for w in words[i + 4:i + 4 + n * per]]


def check(path, fields, n):
    data = open(path, "rb").read()
    if path.endswith(".solb"):
        values = parse_solb(data)
    else:
        values = parse_text(data, path.endswith(".bb"))
    expected = [v + k / 8.0 for v in range(1, n + 1) for k in range(fields)]
    if len(values) != len(expected):
        print("count", len(values), len(expected))
        return 1
    for a, b in zip(values, expected):
        if abs(a - b) > 1e-7 * abs(b):
            print("value", a, b)
            return 1
    return 0


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2])
        sys.exit(0)
    sys.exit(check(sys.argv[2], int(sys.argv[3]), int(sys.argv[4])))
