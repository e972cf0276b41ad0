#!/usr/bin/env python3
"""Build step: gathers what the customer's program loads into a staging folder and has
orderform-bundle turn it into the portable runtime.

The libraries come from the dynamic sections (ldd walks them), never from a hand list, so a
library added to the program is carried without touching this file. Left out are exactly the
libraries every Linux desktop already has; carrying them would clash with the desktop's own
graphics drivers and fonts.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

# By the package that brings them on a desktop without Qt (a Debian 12 system with
# libx11-6 libx11-xcb1 libxcb1 libxext6 libxrender1 libxkbcommon0 libfontconfig1
# libfreetype6 libglib2.0-0 libdbus-1-3 libgl1 libegl1, and what those depend on).
DESKTOP_LIBRARIES = [
    # The C library and the loader.
    r"ld-linux.*", r"linux-vdso\.so.*", r"libc", r"libm", r"libdl", r"libpthread", r"librt",
    r"libresolv", r"libutil",
    # The C++ runtime of GCC 12 (in every base system: the package manager needs it).
    r"libstdc\+\+", r"libgcc_s",
    # libX11 and libxcb core.
    r"libX11", r"libX11-xcb", r"libxcb", r"libXau", r"libXdmcp", r"libbsd", r"libmd",
    r"libXext", r"libXrender", r"libxkbcommon",
    # OpenGL and EGL (the desktop's drivers must match them). libOpenGL, a thin front of
    # the same dispatcher that not every desktop installs, is carried.
    r"libGL", r"libGLX", r"libGLdispatch", r"libEGL",
    # fontconfig and freetype.
    r"libfontconfig", r"libexpat", r"libfreetype", r"libpng16", r"libbrotlidec",
    r"libbrotlicommon", r"libz",
    # GLib.
    r"libglib-2\.0", r"libgobject-2\.0", r"libgio-2\.0", r"libgmodule-2\.0", r"libgthread-2\.0",
    r"libpcre2-8", r"libffi", r"libmount", r"libblkid", r"libselinux",
    # D-Bus and the system libraries it brings.
    r"libdbus-1", r"libsystemd", r"libcap", r"libgcrypt", r"libgpg-error", r"liblzma",
    r"liblz4", r"libzstd",
    # The printing system: its library must match the desktop's print server, and Debian 12's
    # needs a newer C library than Ubuntu 22.04 and Fedora 36 have. Without it the print
    # plugin stays unloaded and printing offers a PDF file only.
    r"libcups",
]
_DESKTOP = re.compile(r"^(?:" + "|".join(DESKTOP_LIBRARIES) + r")\.so(?:\.[0-9.]+)?$")


def is_desktop_library(soname):
    return bool(_DESKTOP.match(soname))


def resolved(path):
    """soname -> path of everything `path` loads, as the build machine's loader finds it."""
    out = subprocess.run(["ldd", path], check=True, capture_output=True, text=True).stdout
    found = {}
    for line in out.splitlines():
        m = re.match(r"\s*(\S+) => (\S+) \(0x", line)
        if m:
            found[m.group(1)] = os.path.realpath(m.group(2))
        elif "not found" in line:
            sys.exit(f"collect_runtime: {path} needs {line.split()[0]}, which is not installed")
    return found


def soname_of(path):
    out = subprocess.run(["objdump", "-p", path], check=True, capture_output=True,
                         text=True).stdout
    found = re.search(r"^\s*SONAME\s+(\S+)", out, re.M)
    if not found:
        sys.exit(f"collect_runtime: {path} names no SONAME")
    return found.group(1)


def needed(path):
    out = subprocess.run(["objdump", "-p", path], check=True, capture_output=True,
                         text=True).stdout
    return re.findall(r"^\s*NEEDED\s+(\S+)", out, re.M)


def carried_libraries(root):
    """What `root` loads, following NEEDED entries but not into the desktop's libraries:
    what only a desktop library needs is the desktop's business."""
    paths = resolved(root)
    found, queue = {}, [root]
    while queue:
        for soname in needed(queue.pop()):
            if soname in found or is_desktop_library(soname):
                continue
            found[soname] = paths[soname]
            queue.append(paths[soname])
    return found


def version_floor(paths, prefix):
    """The newest `prefix`_x.y version any of `paths` takes from an undefined symbol."""
    newest = ()
    pattern = re.compile(r"\*UND\*.*\s\(?" + re.escape(prefix) + r"_([0-9][0-9.]*)\)?\s")
    for path in paths:
        out = subprocess.run(["objdump", "-T", path], check=True, capture_output=True,
                             text=True).stdout
        for m in pattern.finditer(out):
            newest = max(newest, tuple(int(x) for x in m.group(1).split(".")))
    return ".".join(str(x) for x in newest)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--bundler", required=True)
    parser.add_argument("--stage", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--level", default="19", help="zstd compression level")
    parser.add_argument("--plugin", action="append", default=[],
                        help="a Qt plugin; carried in the folder it sits in")
    parser.add_argument("--opened", action="append", default=[],
                        help="a library the program opens by its SONAME when it needs it")
    parser.add_argument("--embedded", action="append", default=[],
                        help="a module the program carries inside itself; what it loads is "
                             "carried")
    args = parser.parse_args()

    shutil.rmtree(args.stage, ignore_errors=True)
    os.makedirs(os.path.join(args.stage, "lib"))
    carried = []  # (staged path, RUNPATH to give it)

    program = os.path.join(args.stage, "orderform")
    # The customer has no use for the debugger's data; it would double the file.
    subprocess.run(["strip", "--strip-debug", "-o", program, args.program], check=True)
    carried.append((program, "$ORIGIN/lib"))
    roots = [args.program]
    for plugin in args.plugin:
        folder = os.path.join(args.stage, "plugins", os.path.basename(os.path.dirname(plugin)))
        os.makedirs(folder, exist_ok=True)
        staged = os.path.join(folder, os.path.basename(plugin))
        shutil.copy2(plugin, staged)
        carried.append((staged, "$ORIGIN/../../lib"))
        roots.append(plugin)

    libraries = {}
    # The program's own modules find these through its RPATH, as it does.
    for root in roots + args.embedded:
        libraries.update(carried_libraries(root))
    # Opened by name, so no dynamic section names them: carried under their SONAME, with
    # what they load in turn.
    for path in args.opened:
        libraries[soname_of(path)] = os.path.realpath(path)
        libraries.update(carried_libraries(os.path.realpath(path)))
    for soname, path in sorted(libraries.items()):
        staged = os.path.join(args.stage, "lib", soname)
        shutil.copy2(path, staged)
        os.chmod(staged, 0o755)
        carried.append((staged, "$ORIGIN"))

    # Each carried file finds the others beside itself, and nothing leaks into the
    # environment of programs the form starts (a mail program, a browser). DT_RPATH rather
    # than RUNPATH: it goes before a customer's LD_LIBRARY_PATH, which may name another Qt.
    for path, runpath in carried:
        subprocess.run(["patchelf", "--force-rpath", "--set-rpath", runpath, path], check=True)
    with open(os.path.join(args.stage, "qt.conf"), "w") as conf:
        conf.write("[Paths]\nPrefix=.\nPlugins=plugins\n")

    launcher = os.path.join(os.path.dirname(os.path.abspath(args.stage)), "launcher.stripped")
    subprocess.run(["strip", "--strip-debug", "-o", launcher, args.launcher], check=True)
    checked = [path for path, _ in carried] + [launcher]
    glibc = version_floor(checked, "GLIBC")
    glibcxx = version_floor(checked, "GLIBCXX")
    subprocess.run([args.bundler, "--launcher", launcher, "--stage", args.stage,
                    "--glibc", glibc, "--glibcxx", glibcxx, "--level", args.level, "-o", args.output],
                   check=True)
    print(f"collect_runtime: {len(libraries)} libraries carried; needs glibc {glibc} and "
          f"libstdc++ GLIBCXX_{glibcxx} or newer")


if __name__ == "__main__":
    main()
