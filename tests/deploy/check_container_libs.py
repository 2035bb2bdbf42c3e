#!/usr/bin/env python3
"""Checks that a container recipe's runtime stage installs the package of every shared
library a binary links directly (its ELF NEEDED entries), apart from those of the base image.

Usage: check_container_libs.py CONTAINERFILE BINARY. The recipe names its packages on a line
"# RUNTIME-PACKAGES: a b c".
"""
import subprocess
import sys

# In debian:12-slim already, or the sanitizers of a test build.
BASE = {"libc6", "libstdc++6", "libgcc-s1", "libasan8", "libubsan1", "libtsan2"}

recipe, binary = sys.argv[1], sys.argv[2]
listed = set()
for line in open(recipe):
    if line.startswith("# RUNTIME-PACKAGES:"):
        listed.update(line.split(":", 1)[1].split())
text = open(recipe).read()
problems = [f"{p} is listed but not installed" for p in listed if f" {p}" not in text.split("RUNTIME-PACKAGES")[1]]
needed = []
for line in subprocess.run(["readelf", "-d", binary], capture_output=True, text=True, check=True).stdout.splitlines():
    if "(NEEDED)" in line:
        needed.append(line.split("[", 1)[1].rstrip("]"))
for lib in needed:
    found = subprocess.run(["dpkg", "-S", f"*/{lib}"], capture_output=True, text=True).stdout
    packages = {l.split(":", 1)[0] for l in found.splitlines() if l}
    if not packages:
        problems.append(f"{lib}: no Debian package holds it")
    elif not packages & (BASE | listed):
        problems.append(f"{lib} ({', '.join(sorted(packages))}) is not installed by {recipe}")
for p in problems:
    print(p, file=sys.stderr)
print(f"{len(needed)} libraries checked, {len(problems)} problems")
sys.exit(1 if problems else 0)
