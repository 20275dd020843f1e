#!/usr/bin/env python3
"""Seed inputs for a fuzz target, read from the tests' own fixtures.

Usage: fuzz_seeds.py OUT_DIR JOIN SOURCE...

Every C string literal of each source line becomes a seed. With JOIN "nul"
the literals of one line are joined by NUL bytes into one seed (a command
line, for askbox); with "each" every literal is a seed of its own. Nothing is
copied into the tree: the seeds are written to OUT_DIR in the build folder.
"""
import hashlib
import os
import re
import sys

LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
ESCAPES = {"n": b"\n", "r": b"\r", "t": b"\t", "0": b"\0", "\\": b"\\", '"': b'"', "'": b"'",
           "a": b"\a", "b": b"\b", "f": b"\f", "v": b"\v", "?": b"?"}


def unescape(text):
    out = bytearray()
    i = 0
    while i < len(text):
        c = text[i]
        if c != "\\" or i + 1 == len(text):
            out += c.encode("latin-1", "replace")
            i += 1
            continue
        n = text[i + 1]
        if n == "x":
            m = re.match(r"[0-9a-fA-F]{1,2}", text[i + 2:])
            out.append(int(m.group(0), 16) if m else 0)
            i += 2 + (len(m.group(0)) if m else 0)
        elif n in "01234567":
            m = re.match(r"[0-7]{1,3}", text[i + 1:])
            out.append(int(m.group(0), 8) & 0xFF)
            i += 1 + len(m.group(0))
        else:
            out += ESCAPES.get(n, n.encode("latin-1", "replace"))
            i += 2
    return bytes(out)


def main():
    out_dir, join, sources = sys.argv[1], sys.argv[2], sys.argv[3:]
    os.makedirs(out_dir, exist_ok=True)
    seeds = set()
    for source in sources:
        with open(source, encoding="latin-1") as f:
            for line in f:
                if line.lstrip().startswith(("#include", "//")):
                    continue
                # Adjacent literals ("a" "b") are one string in C.
                literals = [unescape(m) for m in LITERAL.findall(line)]
                if not literals:
                    continue
                if join == "nul":
                    seeds.add(b"\0".join(literals))
                else:
                    seeds.update(x for x in literals if x)
    for seed in seeds:
        name = hashlib.sha1(seed).hexdigest()
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(seed)
    print(f"{len(seeds)} seeds from {len(sources)} test sources in {out_dir}")


if __name__ == "__main__":
    main()
