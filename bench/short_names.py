#!/usr/bin/env python3
"""Shortens callgrind_annotate lines: template arguments become <…>, long names are cut."""
import sys

for line in sys.stdin:
    out, depth = [], 0
    for ch in line.rstrip("\n"):
        if ch == "<":
            if depth == 0:
                out.append("<…")
            depth += 1
        elif ch == ">" and depth > 0:
            depth -= 1
            if depth == 0:
                out.append(">")
        elif depth == 0:
            out.append(ch)
    text = "".join(out).replace("(anonymous namespace)::", "")
    text = text.replace("./malloc/./malloc/malloc.c:", "").replace(" [/usr/lib/x86_64-linux-gnu/", " [")
    text = text.split(" [/")[0]
    print(text[:160])
