"""Lighthouse (the npm package in tools/web-audit, run with Debian's
Chromium) over the built page served on 127.0.0.1, as a phone: it prints the
four categories' scores and what fell short, and fails when Accessibility,
Best practices or SEO is under 100. Performance is a figure only: it
measures time on a machine that may be busy.

    python3 tests/web/lighthouse_check.py [SITE]

Exits 77 ("SKIPPED: ...") where Lighthouse is not installed.
"""

import json
import os
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path[:0] = [HERE, os.path.join(ROOT, "web")]
import chromium  # noqa: E402
import serve  # noqa: E402

LIGHTHOUSE = os.path.join(ROOT, "tools", "web-audit", "node_modules", ".bin", "lighthouse")
JUDGED = ("accessibility", "best-practices", "seo")


def run(site):
    if not os.path.exists(LIGHTHOUSE):
        print(f"SKIPPED: Lighthouse is not installed ({LIGHTHOUSE}; npm ci in tools/web-audit)")
        return 77
    flags = [flag for flag in chromium.FLAGS if not flag.startswith(("--remote-debugging", "--window-size"))]
    if os.getuid() == 0:
        flags.append("--no-sandbox")  # Chromium's sandbox refuses to run as root
    server = serve.start(site)
    with tempfile.TemporaryDirectory(prefix="talven-lighthouse-") as folder:
        report_path = os.path.join(folder, "report.json")
        environment = dict(os.environ, CHROME_PATH=chromium.find_chromium() or "chromium", TMPDIR=folder)
        try:
            subprocess.run([LIGHTHOUSE, server.url, "--quiet", f"--chrome-flags={' '.join(flags)}",
                            "--output=json", f"--output-path={report_path}",
                            "--only-categories=performance,accessibility,best-practices,seo"],
                           env=environment, check=True, timeout=240)
        finally:
            server.shutdown()
            server.server_close()
        with open(report_path) as f:
            report = json.load(f)
    version = report.get("lighthouseVersion")
    scores = {name: round(category["score"] * 100) for name, category in report["categories"].items()
              if category["score"] is not None}
    print(f"Lighthouse {version}, {report.get('environment', {}).get('hostUserAgent', '')}")
    print("scores: " + ", ".join(f"{name} {score}" for name, score in scores.items()))
    for name in ("first-contentful-paint", "largest-contentful-paint", "total-blocking-time",
                 "cumulative-layout-shift", "mainthread-work-breakdown"):
        audit = report["audits"].get(name)
        if audit:
            print(f"figure: {audit['title']}: {audit.get('displayValue')}")
    for name, category in report["categories"].items():
        for reference in category["auditRefs"]:
            audit = report["audits"][reference["id"]]
            if audit["score"] is not None and audit["score"] < 1 and reference["weight"] > 0:
                print(f"{name}: short of full marks: {audit['title']} {audit.get('displayValue', '')}".rstrip())
    short = [name for name in JUDGED if scores.get(name) != 100]
    if short:
        print(f"FAIL: under 100: {', '.join(f'{name} {scores.get(name)}' for name in short)}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(run(os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-web", "site"))))
