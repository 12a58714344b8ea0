#!/usr/bin/env bash
# The single-case page and the report pages in a real browser: installs
# Chromium, its WebDriver, Selenium and the charting library the reports embed
# (Debian packages) when missing, then runs tests/browser/page_test.py and
# report_test.py against the tool in build/ (run scripts/test.sh first).
# Bounded to 5 minutes each.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --browser
timeout 300 /usr/bin/python3 tests/browser/page_test.py build/tarrow build/refdata
timeout 300 /usr/bin/python3 tests/browser/report_test.py build/tarrow build/refdata
