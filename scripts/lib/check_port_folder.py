#!/usr/bin/env python3
"""Checks the handheld port's metadata against what the ports collection reads.

Usage: check_port_folder.py SUBMISSION ZIP MIN_GLIBC

SUBMISSION is the folder the collection's repository takes (ports/talven/),
ZIP the port's zip. Checked:
  - port.json: file format 4, exactly the keys the installer keeps (version,
    name, items, items_opt, attr), each of the type the installer expects;
    attr with title, desc, inst, genres, porter, image, rtr, exp, runtime,
    reqs, arch and min_glibc; genres from the collection's list; name is the
    zip's file name and the folder's name with .zip; items name the launcher
    and the game folder; min_glibc as given;
  - the folder as the collection's release script takes it: a clean port
    name, only the files it knows (README.md, screenshot.png, port.json,
    gameinfo.xml, one launcher *.sh, the port folder of the same name, no
    scripts inside it, no file of 90 MiB or more);
  - screenshot.png: a PNG of exactly 640x480, the game's 320x240 frame at
    twice its size with crisp pixels (each 2x2 block one colour);
  - gameinfo.xml: a gameList whose one game starts ./Talven.sh, is named as
    port.json's title and shows the screenshot from the game folder;
  - the zip holds port.json, screenshot.png and gameinfo.xml in the game
    folder, the same bytes as the submission's.
Prints one line per part that holds; exits 1 with the reasons otherwise.
"""

import json
import re
import struct
import sys
import xml.etree.ElementTree as ElementTree
import zipfile
import zlib
from pathlib import Path

# The collection's genres, as its installer and release script list them.
GENRES = {"action", "adventure", "arcade", "casino/card", "fps", "platformer", "puzzle",
          "racing", "rhythm", "rpg", "simulation", "sports", "strategy", "visual novel", "other"}
ARCHITECTURES = {"aarch64", "armhf", "x86_64"}
ROOT_KEYS = {"version": int, "name": str, "items": list, "items_opt": (list, type(None)), "attr": dict}
# Each attribute with the types the installer accepts for it.
ATTR_KEYS = {
    "title": str, "desc": str, "inst": str, "genres": list, "porter": list,
    "image": (dict, type(None)), "rtr": bool, "exp": bool, "runtime": (list, type(None)),
    "reqs": list, "arch": list, "min_glibc": str,
}
PORT_NAME = re.compile(r"^[a-z0-9][a-z0-9._]*$")
LARGEST_FILE = 90 * 1024 * 1024
SIDE_FILES = ("port.json", "screenshot.png", "gameinfo.xml")

problems = []


def problem(text):
    problems.append(text)


def type_name(types):
    types = types if isinstance(types, tuple) else (types,)
    return " or ".join("null" if t is type(None) else t.__name__ for t in types)


def has_type(value, types):
    # bool is an int to Python, never to the installer's JSON.
    if isinstance(value, bool) and bool not in (types if isinstance(types, tuple) else (types,)):
        return False
    return isinstance(value, types)


def check_keys(where, data, keys):
    for key in sorted(set(keys) - set(data)):
        problem(f"{where} lacks {key!r}")
    for key in sorted(set(data) - set(keys)):
        problem(f"{where} has {key!r}, which the installer drops")
    for key, types in keys.items():
        if key in data and not has_type(data[key], types):
            problem(f"{where}[{key!r}] is {json.dumps(data[key])}, not {type_name(types)}")


def strings(where, values, allowed=None, empty_ok=True):
    if not isinstance(values, list):
        return
    if not values and not empty_ok:
        problem(f"{where} is empty")
    for value in values:
        if not isinstance(value, str) or not value.strip():
            problem(f"{where} holds {json.dumps(value)}, not a name")
        elif allowed is not None and value not in allowed:
            problem(f"{where} holds {value!r}, which is not one of {sorted(allowed)}")


def check_port_json(info, folder, zip_path, min_glibc):
    check_keys("port.json", info, ROOT_KEYS)
    if info.get("version") != 4:
        problem(f"port.json's version is {json.dumps(info.get('version'))}, not the file format 4")
    if info.get("name") != zip_path.name:
        problem(f"port.json's name {info.get('name')!r} is not the zip's name {zip_path.name!r}")
    if info.get("name") != folder.name + ".zip":
        problem(f"port.json's name {info.get('name')!r} is not the folder's name {folder.name + '.zip'!r}")
    strings("port.json's items", info.get("items"), empty_ok=False)
    strings("port.json's items_opt", info.get("items_opt") or [])
    for item in (info.get("items") or []) + (info.get("items_opt") or []):
        if isinstance(item, str) and (item.startswith("/") or item.startswith("../") or "/../" in item):
            problem(f"port.json's items name {item!r} outside the ports folder")
    attr = info.get("attr")
    if not isinstance(attr, dict):
        return
    check_keys("port.json's attr", attr, ATTR_KEYS)
    for key in ("title", "desc", "inst"):
        if isinstance(attr.get(key), str) and not attr[key].strip():
            problem(f"port.json's attr[{key!r}] is empty")
    strings("port.json's genres", attr.get("genres"), GENRES, empty_ok=False)
    strings("port.json's porter", attr.get("porter"), empty_ok=False)
    strings("port.json's reqs", attr.get("reqs"))
    strings("port.json's arch", attr.get("arch"), ARCHITECTURES, empty_ok=False)
    strings("port.json's runtime", attr.get("runtime") or [])
    if attr.get("min_glibc") != min_glibc:
        problem(f"port.json's min_glibc is {attr.get('min_glibc')!r}, the files need {min_glibc!r}")
    if isinstance(attr.get("min_glibc"), str) and not re.fullmatch(r"[0-9]+\.[0-9]+", attr["min_glibc"]):
        problem(f"port.json's min_glibc {attr['min_glibc']!r} is no glibc version")


def check_folder(folder, info):
    if not PORT_NAME.match(folder.name):
        problem(f"the port name {folder.name!r} is not lower-case letters, digits, '.' and '_'")
    scripts, dirs, known = [], [], set()
    for entry in sorted(folder.iterdir(), key=lambda p: p.name):
        if entry.is_dir():
            dirs.append(entry.name)
        elif entry.name.endswith(".sh"):
            scripts.append(entry.name)
        elif entry.name in ("README.md",) + SIDE_FILES:
            known.add(entry.name)
        else:
            problem(f"{entry.name} is a file the release script does not know")
    for required in ("README.md",) + SIDE_FILES:
        if required not in known:
            problem(f"the folder lacks {required}")
    if len(scripts) != 1:
        problem(f"the folder holds {len(scripts)} launcher scripts: {scripts}")
    if dirs != [folder.name]:
        problem(f"the folder's own folders are {dirs}, not just {folder.name}/")
    if sorted(info.get("items") or []) != sorted(scripts + dirs):
        problem(f"port.json's items {info.get('items')} are not the folder's {scripts + dirs}")
    for path in folder.rglob("*"):
        if path.is_file() and path.parent != folder and path.name.endswith(".sh"):
            problem(f"{path.relative_to(folder)} is a script inside the port folder")
        if path.is_file() and path.stat().st_size >= LARGEST_FILE:
            problem(f"{path.relative_to(folder)} is too large for the collection")
    return scripts[0] if len(scripts) == 1 else None


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", data[16:24])


def png_rows(data):
    """The rows of an 8-bit RGB or RGBA PNG without interlacing, as bytes."""
    width, height = png_size(data)
    depth, colour, interlace = data[24], data[25], data[28]
    channels = {2: 3, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace != 0:
        return None
    chunks, at = [], 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == b"IDAT":
            chunks.append(data[at + 8:at + 8 + length])
        at += 12 + length
    raw = zlib.decompress(b"".join(chunks))
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - channels] if x >= channels else 0
            up, corner = previous[x], previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + left) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + up) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                guess = left + up - corner
                best = min((abs(guess - left), 0, left), (abs(guess - up), 1, up), (abs(guess - corner), 2, corner))
                line[x] = (line[x] + best[2]) & 0xFF
        rows.append(bytes(line))
        previous = line
    return rows, channels


def check_screenshot(path):
    data = path.read_bytes() if path.is_file() else b""
    size = png_size(data)
    if size != (640, 480):
        problem(f"screenshot.png is {'no PNG picture' if size is None else '%dx%d' % size}, not 640x480")
        return
    decoded = png_rows(data)
    if decoded is None:
        problem("screenshot.png is not an 8-bit RGB picture")
        return
    rows, channels = decoded
    # The game's 320x240 frame at twice its size with crisp pixels: each
    # 2x2 block is one colour.
    for y in range(0, 480, 2):
        if rows[y] != rows[y + 1]:
            problem(f"screenshot.png's rows {y} and {y + 1} differ: not the game's frame at twice its size")
            return
        for x in range(0, 640 * channels, 2 * channels):
            if rows[y][x:x + channels] != rows[y][x + channels:x + 2 * channels]:
                problem(f"screenshot.png's pixels {x // channels} and {x // channels + 1} of row {y} differ: "
                        "not crisp pixels at twice the game's size")
                return


def check_gameinfo(path, folder, script, title):
    try:
        root = ElementTree.parse(path).getroot()
    except (ElementTree.ParseError, OSError) as error:
        problem(f"gameinfo.xml does not parse: {error}")
        return
    games = root.findall("game")
    if root.tag != "gameList" or len(games) != 1:
        problem("gameinfo.xml is not a gameList with one game")
        return
    expected = {"path": f"./{script}", "name": title, "image": f"./{folder.name}/screenshot.png"}
    for tag, value in expected.items():
        found = games[0].findtext(tag)
        if found != value:
            problem(f"gameinfo.xml's {tag} is {found!r}, not {value!r}")
    if not (games[0].findtext("desc") or "").strip():
        problem("gameinfo.xml has no desc")


def check_zip(zip_path, folder):
    with zipfile.ZipFile(zip_path) as archive:
        names = set(archive.namelist())
        for side in SIDE_FILES:
            inside = f"{folder.name}/{side}"
            if inside not in names:
                problem(f"the zip lacks {inside}")
            elif archive.read(inside) != (folder / side).read_bytes():
                problem(f"the zip's {inside} is not the submission's {side}")


def main(argv):
    if len(argv) != 4:
        print(__doc__.splitlines()[2], file=sys.stderr)
        return 2
    folder, zip_path, min_glibc = Path(argv[1]), Path(argv[2]), argv[3]
    try:
        info = json.loads((folder / "port.json").read_text(encoding="utf-8"))
    except (OSError, ValueError) as error:
        print(f"port.json cannot be read: {error}", file=sys.stderr)
        return 1
    if not isinstance(info, dict):
        print("port.json is not a JSON object", file=sys.stderr)
        return 1
    check_port_json(info, folder, zip_path, min_glibc)
    count = len(problems)
    if count == 0:
        print(f"port.json: format 4, the installer's keys and types, name {info['name']}, min_glibc {min_glibc}")
    script = check_folder(folder, info)
    check_screenshot(folder / "screenshot.png")
    if script is not None:
        title = info.get("attr", {}).get("title") if isinstance(info.get("attr"), dict) else None
        check_gameinfo(folder / "gameinfo.xml", folder, script, title)
    check_zip(zip_path, folder)
    if len(problems) == count:
        print(f"{folder.name}/: the release script's names and files, a 640x480 screenshot of crisp pixels, "
              f"gameinfo.xml for ./{script}, the same side files in the zip")
    for text in problems:
        print(f"FAIL: {text}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
