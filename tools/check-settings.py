#!/usr/bin/env python3
"""Fails when a unit below the windows reads the settings itself instead of being handed them.

The units of src/core (but the settings units), src/model, src/formats, src/sites and the units of
src/maps that are no windows (a window's file name starts with "f") may not call GetSettings(),
CoordinatePrecision() (the settings' precision) or an option source of the whole process
(SettingsOptionSource, SettingsOptionSnapshot, ActiveOptionSource, UseOptionSource). Comments and
string literals do not count.

usage: check-settings.py [--src src]
"""
import argparse
import os
import re
import sys

UNIT_ENDINGS = (".h", ".hpp", ".cpp", ".c", ".inc")
FOLDERS = ("core", "model", "formats", "sites", "maps")
# The settings units themselves: the singleton, its store, and the store as an option source.
SETTINGS_UNITS = {"core/uSettings", "core/uSettingsStore", "core/uOptionSource"}
CALLS = ("GetSettings", "CoordinatePrecision", "SettingsOptionSource", "SettingsOptionSnapshot",
         "ActiveOptionSource", "UseOptionSource")
CALL = re.compile(r"(?<![\w.>:])(?:::)?(%s)\s*\(" % "|".join(CALLS))
# Comments, then string and character literals (raw strings are not used in these folders).
NOISE = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


def blank(match):
    """The match with everything but its line breaks turned into spaces, so lines keep their numbers."""
    return re.sub(r"[^\n]", " ", match.group(0))


def scanned(src):
    for folder in FOLDERS:
        top = os.path.join(src, folder)
        for root, _dirs, files in os.walk(top):
            for name in sorted(files):
                if not name.endswith(UNIT_ENDINGS):
                    continue
                path = os.path.join(root, name)
                unit = os.path.relpath(path, src).replace(os.sep, "/").split(".")[0]
                if unit in SETTINGS_UNITS:
                    continue
                if folder == "maps" and name.startswith("f"):
                    continue
                yield path


def check(src):
    problems = []
    for path in scanned(src):
        text = NOISE.sub(blank, open(path, encoding="utf-8", errors="replace").read())
        for number, line in enumerate(text.splitlines(), 1):
            for match in CALL.finditer(line):
                problems.append("%s:%d: calls %s(); hand the value in from the windows"
                                % (os.path.relpath(path, os.path.dirname(src)), number, match.group(1)))
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--src", default="src")
    args = parser.parse_args()
    if not os.path.isdir(args.src):
        sys.exit("no folder %s" % args.src)
    problems = check(os.path.normpath(args.src))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
