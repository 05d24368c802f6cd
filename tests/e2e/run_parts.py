#!/usr/bin/env python3
"""Runs parts of the end-to-end walks as CTest runs them: like
`python3 -m unittest -v NAME...`, but ends with status 77 (which CTest
reports as skipped) when every part was skipped, saying why, since unittest
counts a skipped part as passed.

Usage: run_parts.py MODULE.CLASS...   (from anywhere; the modules are here)
"""

import os
import sys
import unittest

SKIPPED = 77


def main(names):
    if not names:
        print(__doc__, file=sys.stderr)
        return 2
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    suite = unittest.defaultTestLoader.loadTestsFromNames(names)
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
    if not result.wasSuccessful():
        return 1
    if result.skipped and len(result.skipped) >= result.testsRun:
        for _test, reason in result.skipped:
            print(f"e2e: SKIPPED: {reason}")
        return SKIPPED
    if result.testsRun == 0:
        print(f"e2e: FAIL: no test in {' '.join(names)}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
