#!/usr/bin/env bash
# The single-case page and the report pages in a real browser: installs
# Chromium, its WebDriver, Selenium, npm and the charting library the reports
# embed (Debian packages) when missing, then axe-core, the accessibility
# checker that only the test loads (npm, pinned with its checksum by
# tests/browser/package-lock.json, into build/browser-test/, never into the
# page), and runs tests/browser/page_test.py and report_test.py against the
# tool in build/ (run scripts/test.sh first). Bounded to 5 minutes each.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --browser
checker=build/browser-test
if ! cmp -s tests/browser/package-lock.json "$checker/package-lock.json" ||
   [ ! -f "$checker/node_modules/axe-core/axe.min.js" ]; then
  mkdir -p "$checker"
  cp tests/browser/package.json tests/browser/package-lock.json "$checker/"
  (cd "$checker" && timeout 120 npm ci --no-audit --no-fund --ignore-scripts >/dev/null)
fi
timeout 300 /usr/bin/python3 tests/browser/page_test.py build/tarrow build/refdata "$checker/node_modules/axe-core/axe.min.js"
timeout 300 /usr/bin/python3 tests/browser/report_test.py build/tarrow build/refdata
