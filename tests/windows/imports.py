#!/usr/bin/env python3
"""What each file of the unpacked release needs of Windows, against what
the manual says and what the files' headers claim.

    imports.py MANUAL_MD GAUGES_DIR TOOLS_DIR TABLE

TABLE (first_exported.txt) gives the Windows version that first exported
each function.  Every tool's header (OS and subsystem version) must be the
newest version among its imports, and the manual must name that version;
every module must import exactly what the manual's table of imports lists
for it, all of it exported by 4.0, with headers of 4.0.  Every tool carries
a manifest that declares it long-path aware."""
import glob
import os
import re
import subprocess
import sys


def fail(message):
    sys.exit("imports: " + message)


def read_table(path):
    first = {}
    with open(path) as f:
        for line in f:
            words = line.split("#")[0].split()
            if words:
                for function in words[2:]:
                    first[(words[1].lower(), function)] = tuple(int(n) for n in words[0].split("."))
    return first


def pe(path):
    """(imports as {(dll, function)}, OS version, subsystem version)"""
    text = subprocess.run(["i686-w64-mingw32-objdump", "-p", path], capture_output=True, text=True,
                          check=True).stdout
    imports, dll = set(), None
    for line in text.splitlines():
        m = re.match(r"\s*DLL Name: (\S+)", line)
        if m:
            dll = m.group(1).lower()
            continue
        m = re.match(r"\s+[0-9a-f]+\s+\d+\s+(\S+)$", line)
        if dll and m:
            imports.add((dll, m.group(1)))
        elif not line.strip():
            dll = None

    def version(kind):
        major = re.search(rf"Major{kind}Version\s+(\d+)", text)
        minor = re.search(rf"Minor{kind}Version\s+(\d+)", text)
        return int(major.group(1)), int(minor.group(1))

    return imports, version("OSystem"), version("Subsystem")


def shown(version):
    return f"{version[0]}.{version[1]}"


def main():
    manual_path, gauges, tools, table_path = sys.argv[1:5]
    first = read_table(table_path)
    manual = open(manual_path, encoding="utf-8").read()

    tool_files = sorted(glob.glob(os.path.join(tools, "*.exe")))
    if not tool_files:
        fail(f"no tools in {tools}")
    needs = set()
    for tool in tool_files:
        name = os.path.basename(tool)
        imports, os_version, subsystem = pe(tool)
        unknown = sorted(f"{d} {f}" for d, f in imports if (d, f) not in first)
        if unknown:
            fail(f"{name} imports what {table_path} does not know: " + ", ".join(unknown))
        need = max(first[i] for i in imports)
        newest = sorted(f for d, f in imports if first[(d, f)] == need)
        if os_version != need or subsystem != need:
            fail(f"{name} claims Windows {shown(os_version)} (subsystem {shown(subsystem)}) "
                 f"but needs {shown(need)} for {', '.join(newest)}")
        needs.add(need)
        # Its manifest (a resource, stored as written) lets it take paths
        # past 260 characters where Windows allows them.
        with open(tool, "rb") as f:
            if not re.search(rb"<longPathAware[^>]*>\s*true\s*</longPathAware>", f.read()):
                fail(f"{name} declares no longPathAware manifest: paths past 260 characters fail")
    if len(needs) != 1:
        fail("the tools need different versions: " + ", ".join(shown(n) for n in sorted(needs)))
    claim = re.search(r"their\s+file\s+headers\s+say\s+(\d+\.\d+)", manual)
    if not claim or claim.group(1) != shown(needs.pop()):
        fail(f"the manual does not say the tools' version as their headers do ({claim and claim.group(1)})")

    # The manual's table of what each module imports: "| `a`, `b` | `x.dll`:
    # `f`, `g` |", and a row "the other four" for those that import nothing.
    listed, others = {}, None
    for row in re.findall(r"^\| (.+?) \| (.+?) \|$", manual, re.M):
        names = re.findall(r"`([A-Za-z0-9_.]+)`", row[0])
        if row[1] == "nothing":
            others = row[0]
            continue
        m = re.match(r"`([a-z0-9]+\.dll)`: (.*)", row[1])
        if not m or not names:
            continue
        functions = {(m.group(1), f) for f in re.findall(r"`([A-Za-z_0-9]+)`", m.group(2))}
        for n in names:
            listed.setdefault(n, set()).update(functions)
    modules = sorted(glob.glob(os.path.join(gauges, "*.gau")))
    if not modules or others is None:
        fail("no modules, or the manual's table of their imports has no row for those that import nothing")
    bare = [os.path.basename(m)[:-4] for m in modules if os.path.basename(m)[:-4] not in listed]
    if not re.search(rf"the other {['no', 'one', 'two', 'three', 'four', 'five', 'six', 'seven'][len(bare)]}\b",
                     others):
        fail(f"the manual's row '{others}' does not count the {len(bare)} modules that import nothing")
    for module in modules:
        name = os.path.basename(module)[:-4]
        imports, os_version, subsystem = pe(module)
        if imports != listed.get(name, set()):
            fail(f"{name}.gau imports {sorted(imports)}, the manual says {sorted(listed.get(name, set()))}")
        late = sorted(f for d, f in imports if first.get((d, f), (99, 0)) > (4, 0))
        if late or os_version != (4, 0) or subsystem != (4, 0):
            fail(f"{name}.gau needs more than Windows 4.0: {late}, headers {shown(os_version)}, {shown(subsystem)}")
    print(f"imports: {len(tool_files)} tools need Windows {claim.group(1)}, as their headers say; "
          f"{len(modules)} modules import what the manual lists, all of Windows 4.0")


if __name__ == "__main__":
    main()
