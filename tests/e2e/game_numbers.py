"""The game's numbers and tables, as the build wrote them from the game's own
headers (tools/game_numbers.cpp writes game_numbers.json beside the game), so
that the walks type none of them again: import this module and read its
names, which are the C++ names (game_numbers.TAKE_POINTS).

The file is $TALVEN_NUMBERS, else game_numbers.json in $BUILD_DIR, beside
$TALVEN_BINARY, or in build/ of the checkout, the first that exists.
"""

import json
import os

_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def _path():
    if os.environ.get("TALVEN_NUMBERS"):
        return os.environ["TALVEN_NUMBERS"]
    places = [os.environ.get("BUILD_DIR"),
              os.path.dirname(os.environ["TALVEN_BINARY"]) if os.environ.get("TALVEN_BINARY") else None,
              os.path.join(_ROOT, "build")]
    for place in places:
        if place and os.path.isfile(os.path.join(place, "game_numbers.json")):
            return os.path.join(place, "game_numbers.json")
    raise FileNotFoundError("no game_numbers.json in $BUILD_DIR, beside $TALVEN_BINARY or in "
                            f"{os.path.join(_ROOT, 'build')}: build the game first "
                            "(scripts/build.sh normal), or name the file in $TALVEN_NUMBERS")


with open(_path(), encoding="utf-8") as _file:
    globals().update(json.load(_file))
