#!/usr/bin/python3
"""The report pages of `tarrow group --summary` and `tarrow compare --report` in headless
Chromium driven by Selenium.

usage: report_test.py TARROW REFDATA_DIR

Groups every example with a run summary, and compares the sample set with a copy in which one
trigger row gives another HRG; opens both pages from disk and checks that they render with no
console message of any level above info, that they fetched nothing, that every canvas holds a
drawn chart, and that the tables hold the numbers of the JSON summaries. Every wait is bounded.
"""

import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

from page_test import DRAWN, WAIT, browser, check

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def make_reports(tool, refdata, work):
    examples = os.path.join(work, "all.jsonl")
    with open(examples, "w") as out:
        for path in sorted(glob.glob(os.path.join(ROOT, "examples", "*.jsonl"))):
            with open(path) as file:
                out.write(file.read())
    subprocess.run([tool, "group", "--refdata", refdata, "-q", "--allow-failures", "-o", os.devnull,
                    "--summary", os.path.join(work, "run.html"), "--summary-json", os.path.join(work, "run.json"),
                    examples], check=True, timeout=WAIT)
    plain = os.path.join(work, "plain")
    shutil.copytree(os.path.join(ROOT, "data"), plain)
    triggers = os.path.join(plain, "TriggerAndRulesToHrg.csv")
    with open(triggers) as file:
        text = file.read()
    with open(triggers, "w") as file:
        file.write(text.replace("I 05+T 01,TRUE,VB01Z,", "I 05+T 01,TRUE,VB02Z,"))
    subprocess.run([tool, "pack", plain, os.path.join(work, "changed")], check=True, capture_output=True,
                   timeout=WAIT)
    done = subprocess.run([tool, "compare", "--old", refdata, "--new", os.path.join(work, "changed"), "-q",
                           "--json", "--report", os.path.join(work, "compare.html"), examples],
                          check=True, capture_output=True, text=True, timeout=WAIT)
    with open(os.path.join(work, "compare.json"), "w") as file:
        file.write(done.stdout)


def table(driver, name):
    rows = driver.find_elements(By.CSS_SELECTOR, f'table[data-table="{name}"] tbody tr')
    return [[cell.text for cell in row.find_elements(By.TAG_NAME, "td")] for row in rows]


def open_report(driver, path):
    driver.get("file://" + path)
    WebDriverWait(driver, WAIT).until(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-charts"))
    messages = [entry for entry in driver.get_log("browser") if entry["level"] not in ("DEBUG", "INFO")]
    check(not messages, f"{os.path.basename(path)} renders with no console error or warning {messages}")
    fetched = driver.execute_script("return performance.getEntriesByType('resource').length")
    check(fetched == 0, f"{os.path.basename(path)} fetches nothing")
    charts = driver.execute_script(DRAWN, "canvas")
    count = int(driver.find_element(By.TAG_NAME, "body").get_attribute("data-charts"))
    check(count == len(charts) > 0, f"{os.path.basename(path)} has {count} charts, one per canvas")
    undrawn = [c["name"] for c in charts if not c["chart"] or c["inked"] < 100]
    check(not undrawn, f"every chart of {os.path.basename(path)} has drawn {undrawn}")


def run(driver, work):
    with open(os.path.join(work, "run.json")) as file:
        run_summary = json.load(file)
    open_report(driver, os.path.join(work, "run.html"))
    check(table(driver, "outcomes") == [[m["Mode"], str(m["Records"]), str(m["Grouped"]), str(m["NoHrg"]),
                                         str(m["Failed"])] for m in run_summary["Modes"]],
          "the outcome table holds the summary's counts for every mode")
    for mode in run_summary["Modes"]:
        check(table(driver, mode["Mode"] + "-hrgs") == [[h["Hrg"], str(h["Count"])] for h in mode["Hrgs"][:20]],
              f"the top HRGs of {mode['Mode']} are the summary's")
        check(table(driver, mode["Mode"] + "-fields") ==
              [[f["Field"], str(f["Count"])] for f in mode["ErrorsByField"][:20]],
              f"the errors by field of {mode['Mode']} are the summary's")

    with open(os.path.join(work, "compare.json")) as file:
        compare = json.load(file)
    open_report(driver, os.path.join(work, "compare.html"))
    names = ["Unchanged", "ChangedCoreHrg", "ChangedOtherOutputs", "NewlyFailing", "NewlyGrouped"]
    check(table(driver, "changes") == [[m["Mode"], str(m["Records"])] + [str(m[n]) for n in names]
                                       for m in compare["Modes"]],
          "the changes table holds the summary's counts for every mode")
    check(table(driver, "EM-transitions") == [["VB01Z", "VB02Z", "1"]], "the EM transition table shows VB01Z -> VB02Z")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    tool, refdata = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    work = tempfile.mkdtemp(prefix="tarrow-report-test-")
    driver = None
    try:
        make_reports(tool, refdata, work)
        driver = browser(os.path.join(work, "profile"), logging=True)
        run(driver, work)
    finally:
        if driver is not None:
            driver.quit()
        shutil.rmtree(work, ignore_errors=True)
    print("report test passed")


if __name__ == "__main__":
    main()
