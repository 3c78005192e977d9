#!/usr/bin/env python3
"""Writes include/quorvane/mesh_slot_functions.h from the slot table.

The table in include/quorvane/mesh_slots.h (the X-macro rows, the argument
lists and the callback types of each shape) is the single source: this
script turns it into one plain prototype with a short comment per exported
slot function, so that a C reader (and grep) finds every function.

  generate_mesh_slot_header.py            rewrite the committed header
  generate_mesh_slot_header.py --check    exit 1 (with a diff) when the
                                          committed header is out of date
  generate_mesh_slot_header.py --output F write the text to F instead
"""
import argparse
import difflib
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLE = os.path.join(ROOT, "include", "quorvane", "mesh_slots.h")
HEADER = os.path.join(ROOT, "include", "quorvane", "mesh_slot_functions.h")

ROW = re.compile(r"X\(\s*(\d+),\s*(\w+),\s*(\w+),\s*(\w+),\s*(\w+),\s*(\d+),\s*(\w+)\)")
DEFINE = re.compile(r"#define QUORVANE_MESH_(GET|SET)_(PARAMS|CALLBACK)_(\w+)\(TYPE\)\s+(.*)")


def joined_lines(text):
    """The table's lines with backslash continuations joined."""
    return re.sub(r"\\\n\s*", " ", text).splitlines()


def read_table(path):
    with open(path, encoding="utf-8") as f:
        lines = joined_lines(f.read())
    slots, required_kinds, shapes = [], [], {}
    for line in lines:
        if line.startswith("#define QUORVANE_MESH_ATTRIBUTE_SLOTS(X)") or line.startswith(
                "#define QUORVANE_MESH_SUBDOMAIN_SLOTS(X)"):
            for m in ROW.finditer(line):
                slots.append({"number": int(m.group(1)), "name": m.group(2),
                              "kind": m.group(3), "shape": m.group(4), "type": m.group(5),
                              "arity": int(m.group(6))})
        elif line.startswith("#define QUORVANE_MESH_REQUIRED_STATUS_KINDS(X)"):
            required_kinds = re.findall(r"X\((\w+)\)", line)
        else:
            m = DEFINE.match(line)
            if m:
                direction, what, shape, text = m.groups()
                shapes.setdefault(shape, {})[direction + "_" + what] = text.strip()
    slots.sort(key=lambda s: s["number"])
    if [s["number"] for s in slots] != list(range(1, len(slots) + 1)) or not required_kinds:
        sys.exit("mesh slot table not understood: " + path)
    return slots, required_kinds, shapes


def expand(text, value_type):
    """A macro body of the table with TYPE and token pasting applied."""
    return re.sub(r"\s*##\s*", "", text.replace("TYPE", value_type))


def plural(kind):
    return {"vertex": "vertices", "hexahedron": "hexahedra", "tetrahedron": "tetrahedra"}.get(
        kind, kind + "s")


def what_of(slot):
    """Short description of one item of the slot."""
    shape, kind, arity, value_type = slot["shape"], slot["kind"], slot["arity"], slot["type"]
    if shape == "COUNT":
        return "the number of " + plural(kind)
    if shape == "ITEM":
        values = "%d %ss" % (arity, value_type) if arity > 1 else "one " + value_type
        return "%s of %s `index` (%s)" % (slot["name"], kind, values)
    if shape == "VECTOR":
        return "the vector (3 doubles) at local vertex 1..%d of %s `index`" % (arity, kind)
    if shape == "EXTRA":
        return ("the extra-vertex type code of %s `index` and its list of code modulo 1000 "
                "vertex numbers" % kind)
    return "subdomain `index`: tag, seed type, seed index and orientation"


CALL = ("through the slot's callback and returns its status (-1 for a NULL mesh or an "
        "empty slot).")
INSTALL = ("with its user data in the slot (NULL allowed); 0, -1 for a NULL mesh. The "
           "callback stays the caller's.")


def comment(text, indent=""):
    """A C comment wrapped at 92 columns."""
    words, lines, line = text.split(), [], "/*"
    for word in words:
        if len(line) + 1 + len(word) > 92:
            lines.append(line)
            line = " *"
        line += " " + word
    lines.append(line + " */")
    return "\n".join(indent + l for l in lines)


def prototype(name, params):
    return "QUORVANE_API quorvane_status %s(quorvane_mesh* mesh, %s);" % (name, params)


def generate(slots, required_kinds, shapes):
    out = []
    out.append("/* Written by scripts/generate_mesh_slot_header.py from the slot table in")
    out.append(" * quorvane/mesh_slots.h; edit the table and run the script, never this file.")
    out.append(" *")
    out.append(" * The four functions of every mesh slot: the getter and the setter call the")
    out.append(" * slot's callback with their own arguments followed by the slot's user data;")
    out.append(" * the two installers store a get or a set callback. Included by")
    out.append(" * quorvane/mesh.h, which declares the callback types. */")
    out.append("#ifndef QUORVANE_MESH_SLOT_FUNCTIONS_H")
    out.append("#define QUORVANE_MESH_SLOT_FUNCTIONS_H")
    out.append("")
    out.append('#include "quorvane/mesh.h" /* the callback types */')
    out.append("")
    out.append("#ifdef __cplusplus")
    out.append('extern "C" {')
    out.append("#endif")
    by_name = {}
    for slot in slots:
        shape = shapes[slot["shape"]]
        t = slot["type"]
        name = slot["name"]
        get_params = expand(shape["GET_PARAMS"], t)
        set_params = expand(shape["SET_PARAMS"], t)
        get_callback = expand(shape["GET_CALLBACK"], t)
        set_callback = expand(shape["SET_CALLBACK"], t)
        by_name[name] = (get_params, set_params, get_callback, set_callback)
        what = what_of(slot)
        out.append("")
        out.append("/* ---- slot %d: %s */" % (slot["number"], name))
        out.append(comment("Reads %s %s" % (what, CALL)))
        out.append(prototype("quorvane_mesh_get_" + name, get_params))
        out.append(comment("Writes %s %s" % (what, CALL)))
        out.append(prototype("quorvane_mesh_set_" + name, set_params))
        out.append(comment("Installs the get callback of %s %s" % (name, INSTALL)))
        out.append(prototype("quorvane_mesh_set_get_" + name, get_callback + " callback, void* user_data"))
        out.append(comment("Installs the set callback of %s %s" % (name, INSTALL)))
        out.append(prototype("quorvane_mesh_set_set_" + name, set_callback + " callback, void* user_data"))
    out.append("")
    out.append("/* ---- further names of the KIND_required_property functions */")
    for kind in required_kinds:
        name = kind + "_required_property"
        get_params, set_params, get_callback, set_callback = by_name[name]
        alias = kind + "_required_status"
        out.append("")
        for prefix, params in (("get_", get_params), ("set_", set_params),
                               ("set_get_", get_callback + " callback, void* user_data"),
                               ("set_set_", set_callback + " callback, void* user_data")):
            out.append(comment("Another name of quorvane_mesh_%s%s." % (prefix, name)))
            out.append(prototype("quorvane_mesh_" + prefix + alias, params))
    out.append("")
    out.append("#ifdef __cplusplus")
    out.append("}")
    out.append("#endif")
    out.append("")
    out.append("#endif")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--output")
    args = parser.parse_args()
    text = generate(*read_table(TABLE))
    if args.check:
        with open(HEADER, encoding="utf-8") as f:
            committed = f.read()
        if committed != text:
            sys.stdout.writelines(difflib.unified_diff(
                committed.splitlines(True), text.splitlines(True),
                "committed " + os.path.relpath(HEADER, ROOT), "from the slot table"))
            print("mesh_slot_functions.h is out of date: run scripts/generate_mesh_slot_header.py")
            return 1
        print("mesh_slot_functions.h matches the slot table")
        return 0
    with open(args.output or HEADER, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
