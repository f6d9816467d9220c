#!/usr/bin/env python3
"""The settings check passes on a copy of the sources and fails on each call planted in one below
the windows: GetSettings() in the update engine, the process's option source in a converter, the
settings' precision in a map unit that is no window. The same calls in a window, in a settings
unit and in a comment or string pass."""
import os
import shutil
import subprocess
import sys
import tempfile

top = sys.argv[1]
check = os.path.join(top, "tools", "check-settings.py")


def run(tree):
    return subprocess.run([sys.executable, check, "--src", os.path.join(tree, "src")], capture_output=True, text=True)


def fresh_copy(folder):
    tree = tempfile.mkdtemp(dir=folder)
    shutil.copytree(os.path.join(top, "src"), os.path.join(tree, "src"),
                    ignore=shutil.ignore_patterns("resources", "icons", "*.png", "*.qm"))
    return tree


def append(tree, unit, text):
    with open(os.path.join(tree, "src", unit), "a", encoding="utf-8") as f:
        f.write("\n" + text + "\n")


def plant_engine(tree):
    append(tree, "sites/uAutoUpdate.cpp", "static bool Images() { return GetSettings().DownloadImages; }")
    return "src/sites/uAutoUpdate.cpp", "GetSettings()"


def plant_converter(tree):
    append(tree, "formats/uAscii.cpp", "static int P() { return SettingsOptionSource().Precision(); }")
    return "src/formats/uAscii.cpp", "SettingsOptionSource()"


def plant_map_unit(tree):
    append(tree, "maps/uMapInternal.cpp", "static int P() { return ::CoordinatePrecision(); }")
    return "src/maps/uMapInternal.cpp", "CoordinatePrecision()"


def plant_core(tree):
    append(tree, "core/uRapi.cpp", "static void Swap() { UseOptionSource (nullptr); }")
    return "src/core/uRapi.cpp", "UseOptionSource()"


def plant_allowed(tree):
    append(tree, "maps/fMapInternal.cpp", "static int P() { return GetSettings().Precision; }")
    append(tree, "core/uOptionSource.cpp", "static int P() { return GetSettings().Precision; }")
    append(tree, "sites/uSite.cpp", '// GetSettings() is not called here\nstatic const char* T = "GetSettings()";')


with tempfile.TemporaryDirectory() as folder:
    clean = run(fresh_copy(folder))
    if clean.returncode != 0:
        sys.exit("the check fails on an unchanged copy:\n" + clean.stdout + clean.stderr)
    tree = fresh_copy(folder)
    plant_allowed(tree)
    allowed = run(tree)
    if allowed.returncode != 0:
        sys.exit("the check fails on calls it allows:\n" + allowed.stdout + allowed.stderr)
    for plant in (plant_engine, plant_converter, plant_map_unit, plant_core):
        tree = fresh_copy(folder)
        where, call = plant(tree)
        result = run(tree)
        found = [line for line in result.stdout.splitlines() if line.startswith(where) and call in line]
        if result.returncode == 0 or not found:
            sys.exit("%s: the check missed it (%s in %s expected):\n%s%s"
                     % (plant.__name__, call, where, result.stdout, result.stderr))
print("ok")
