#!/usr/bin/env python3
"""Fails when a library the executable needs, a vcpkg port or an npm package
bundled into the pages is missing from resources/third_party.tsv, or when a
listed license is not one GPL-3.0-or-later can take in.

Usage: third_party_test.py SOURCE_DIR EXECUTABLE"""
import json
import os
import re
import subprocess
import sys
import tempfile

# Licenses compatible with GPL-3.0-or-later. An expression passes when every
# AND term has one OR alternative in this list.
ALLOWED = {
    "MIT", "ISC", "0BSD", "BSD-2-Clause", "BSD-3-Clause", "Apache-2.0", "Zlib", "BSL-1.0",
    "curl", "libpng-2.0", "PSF-2.0", "blessing", "LGPL-2.1-or-later", "LGPL-3.0-only", "LGPL-3.0-or-later",
    "GPL-2.0-or-later", "GPL-3.0-only", "GPL-3.0-or-later",
    "GPL-3.0-or-later WITH GCC-exception-3.1",
}
# Build and test tools among the vcpkg ports: nothing of them ships.
VCPKG_TOOLS = {"gtest"}
# cmake/package.cmake names these by hand (loaded at run time).
RUNTIME_LOADED_RE = re.compile(r'set\(CPACK_DEBIAN_PACKAGE_DEPENDS\s+"([^"]*)"')


def read_table(source):
    rows = {}
    with open(os.path.join(source, "resources/third_party.tsv"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            kind, name, license_, holders = line.rstrip("\n").split("\t")
            rows[(kind, name)] = (license_, holders)
    return rows


def license_allowed(expression):
    return all(any(alt.strip() in ALLOWED for alt in term.split(" OR "))
               for term in expression.split(" AND "))


def debian_depends(source, executable):
    with tempfile.TemporaryDirectory() as work:
        os.mkdir(os.path.join(work, "debian"))
        with open(os.path.join(work, "debian/control"), "w") as f:
            f.write("Source: skiff\n\nPackage: skiff\nArchitecture: any\n")
        out = subprocess.run(["dpkg-shlibdeps", "-O", os.path.abspath(executable)], cwd=work,
                             check=True, capture_output=True, text=True).stdout
    depends = out.split("=", 1)[1]
    with open(os.path.join(source, "cmake/package.cmake"), encoding="utf-8") as f:
        depends += "," + RUNTIME_LOADED_RE.search(f.read()).group(1)
    names = set()
    for clause in depends.split(","):
        for alternative in clause.split("|")[:1]:
            names.add(alternative.split("(")[0].strip())
    return names


def vcpkg_ports(source):
    with open(os.path.join(source, "vcpkg.json"), encoding="utf-8") as f:
        deps = json.load(f)["dependencies"]
    return {d if isinstance(d, str) else d["name"] for d in deps} - VCPKG_TOOLS


def bundled_npm(source):
    with open(os.path.join(source, "ui/package-lock.json"), encoding="utf-8") as f:
        packages = json.load(f)["packages"]
    return {path.rsplit("node_modules/", 1)[1]: entry.get("license", "")
            for path, entry in packages.items() if path and not entry.get("dev")}


def main(source, executable):
    table = read_table(source)
    faults = []
    for kind, names in (("debian", debian_depends(source, executable)), ("vcpkg", vcpkg_ports(source))):
        faults += [f"{kind} {n}: missing from resources/third_party.tsv" for n in sorted(names)
                   if (kind, n) not in table]
    for name, declared in sorted(bundled_npm(source).items()):
        if ("npm", name) not in table:
            faults.append(f"npm {name}: missing from resources/third_party.tsv")
        elif table[("npm", name)][0] != declared:
            faults.append(f"npm {name}: listed as {table[('npm', name)][0]}, its package says {declared}")
    faults += [f"{kind} {name}: {lic} is not on the list of licenses GPL-3.0-or-later can take in"
               for (kind, name), (lic, _) in sorted(table.items()) if not license_allowed(lic)]
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
