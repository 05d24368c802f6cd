#!/usr/bin/env python3
"""Checks that the package's AppStream metadata describes this package.

Usage: check_metainfo.py METAINFO VERSION SCREENSHOTS

appstreamcli checks the format; this checks what it cannot know: the file is
named after its id, it launches talven.desktop and provides the talven
command, its newest release is VERSION (the package's), and every screenshot
it links is a PNG in SCREENSHOTS (docs/screenshots/, which the project's pages
publish) of the width and height it states, one of them the default.
Exits 1 with the reasons otherwise.
"""

import os
import struct
import sys
import xml.etree.ElementTree as ET


def png_size(path):
    """The width and height of a PNG file, or None when it is none."""
    try:
        with open(path, "rb") as file:
            head = file.read(24)
    except OSError:
        return None
    if len(head) < 24 or head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def problems_of(path, version, screenshots):
    root = ET.parse(path).getroot()
    cid = root.findtext("id")
    if os.path.basename(path) != f"{cid}.metainfo.xml":
        yield f"the file is not named after its id {cid}"
    if root.findtext("launchable[@type='desktop-id']") != "talven.desktop":
        yield "it does not launch talven.desktop"
    if root.findtext("provides/binary") != "talven":
        yield "it does not provide the talven command"
    newest = root.find("releases/release")
    if newest is None or newest.get("version") != version:
        yield f"its newest release is not {version}"
    shots = root.findall("screenshots/screenshot")
    if not any(shot.get("type") == "default" for shot in shots):
        yield "no screenshot is the default"
    for image in root.iterfind("screenshots/screenshot/image"):
        name = image.text.rsplit("/", 1)[-1]
        stated = (int(image.get("width", 0)), int(image.get("height", 0)))
        found = png_size(os.path.join(screenshots, name))
        if found != stated:
            yield f"screenshot {name}: {screenshots} holds {found}, not a PNG of {stated}"


def main():
    path, version, screenshots = sys.argv[1:]
    problems = list(problems_of(path, version, screenshots))
    for problem in problems:
        print(f"{path}: {problem}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
