#!/usr/bin/python3
"""The single-case page in a real browser: headless Chromium driven by Selenium.

usage: page_test.py TARROW REFDATA_DIR

Starts `TARROW serve --port 0` on 127.0.0.1, loads the page, enters an EM
attendance and an APC spell of two episodes (one code invalid), submits,
reads the HRGs and the error shown in the page (and its highlighted field),
checks them against the server's own answer for the case copied out as JSON,
opens the trace, and pastes a request in. Every wait is bounded.
"""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as ec
from selenium.webdriver.support.ui import Select, WebDriverWait

WAIT = 20


def start_server(tool, refdata):
    log = tempfile.TemporaryFile()
    server = subprocess.Popen([tool, "serve", "--refdata", refdata, "--port", "0"], stderr=log,
                              stdout=subprocess.DEVNULL)
    deadline = time.time() + WAIT
    while time.time() < deadline:
        log.seek(0)
        found = re.search(rb"serving on (http://127\.0\.0\.1:\d+/)", log.read())
        if found:
            return server, found.group(1).decode(), log
        if server.poll() is not None:
            break
        time.sleep(0.05)
    server.kill()
    log.seek(0)
    sys.exit("page_test: the server did not start: " + log.read().decode(errors="replace"))


def browser(profile, logging=False):
    options = Options()
    if logging:
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    for argument in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--disable-extensions", "--disable-default-apps", "--window-size=1400,1000",
                     "--user-data-dir=" + profile]:
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium refuses to run its sandbox as root
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"),
                              options=options)
    driver.set_page_load_timeout(WAIT)
    driver.set_script_timeout(WAIT)
    return driver


class Page:
    def __init__(self, driver, url):
        self.d = driver
        self.url = url
        driver.get(url)
        WebDriverWait(driver, WAIT).until(ec.visibility_of_element_located((By.ID, "app")))

    def mode(self, name):
        Select(self.d.find_element(By.ID, "mode")).select_by_value(name)

    def set(self, element_id, value):
        field = self.d.find_element(By.ID, element_id)
        field.clear()
        field.send_keys(value)

    def set_list(self, prefix, values):
        """Makes the list input PREFIX hold exactly VALUES."""
        holder = self.d.find_element(By.ID, prefix)
        while len(holder.find_elements(By.CSS_SELECTOR, "li")) > max(1, len(values)):
            holder.find_elements(By.CSS_SELECTOR, "li button")[-1].click()
        while len(holder.find_elements(By.CSS_SELECTOR, "li")) < len(values):
            holder.find_element(By.CSS_SELECTOR, "button.add-item").click()
        for i, value in enumerate(values or [""]):
            self.set(f"{prefix}-{i}", value)

    def submit(self):
        self.d.execute_script("document.getElementById('result').hidden = true")
        self.d.find_element(By.ID, "submit").click()
        WebDriverWait(self.d, WAIT).until(ec.visibility_of_element_located((By.ID, "result")))

    def text(self, selector):
        return self.d.find_element(By.CSS_SELECTOR, selector).text.strip()

    def request_json(self):
        self.d.find_element(By.ID, "copy-json").click()
        return json.loads(self.d.find_element(By.ID, "json").get_attribute("value"))


def grouped(url, request):
    post = urllib.request.Request(url + "v1/group", data=json.dumps(request).encode(),
                                  headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(post, timeout=WAIT) as answer:
        return json.load(answer)


def check(condition, message):
    if not condition:
        raise AssertionError(message)
    print("ok:", message)


def run(driver, url):
    page = Page(driver, url)

    # An EM attendance: CT with resuscitation.
    page.mode("EM")
    page.set("ep0-Age", "45")
    page.set("ep0-AEPatGroup", "10")
    page.set_list("ep0-Invest", ["05"])
    page.set_list("ep0-Treat", ["01"])
    page.submit()
    check(page.text("#result-episode-0 td.hrg") == "VB01Z", "the EM attendance shows HRG VB01Z")
    check(page.text("#result-episode-0 .badge") == "grouped", "the EM attendance is marked grouped")

    # An APC spell of two episodes; the second carries an invalid diagnosis.
    page.mode("APC")
    first = {"Age": "81", "SEX": "2", "ADMIMETH": "21", "EpiDur": "6"}
    for field, value in first.items():
        page.set(f"ep0-{field}", value)
    page.set_list("ep0-Diagnosis", ["S720", "S270"])
    page.set_list("ep0-Procedure", ["W371"])
    driver.find_element(By.ID, "add-episode").click()
    WebDriverWait(driver, WAIT).until(ec.presence_of_element_located((By.ID, "ep1-Age")))
    check(driver.find_element(By.ID, "ep1-Age").get_attribute("value") == "81",
          "a new episode keeps the fields the schema marks to persist")
    page.set("ep1-EpiDur", "8")
    page.set_list("ep1-Diagnosis", ["I219", "ZZZ9"])
    page.set_list("ep1-Procedure", ["K401"])
    page.submit()

    request = page.request_json()
    check(request["Group"] == "APC" and len(request["Spell"]["Episodes"]) == 2, "the case copies out as request JSON")
    answer = grouped(url, request)
    check(page.text("#result-spell td.hrg") == answer["HRG"], f"the spell HRG {answer['HRG']} is shown")
    for index, episode in enumerate(answer["Episodes"]):
        check(page.text(f"#result-episode-{index} td.hrg") == episode["HRG"],
              f"episode {index + 1} shows HRG {episode['HRG']}")
    errors = [e.text for e in driver.find_elements(By.CSS_SELECTOR, "#result-episode-1 li.error")]
    check("Diagnosis[1]: is invalid 'ZZZ9'" in errors, "the invalid diagnosis is shown as an error")
    check("invalid" in driver.find_element(By.ID, "ep1-Diagnosis-1").get_attribute("class").split(),
          "the invalid diagnosis is highlighted in the form")
    check("invalid" not in driver.find_element(By.ID, "ep1-Diagnosis-0").get_attribute("class").split(),
          "the valid diagnosis is not highlighted")

    # The trace opens as a tree of steps, each step opening in turn.
    trace = driver.find_element(By.CSS_SELECTOR, "#result-episode-0 details.trace")
    check(trace.get_attribute("open") is None, "the trace starts folded")
    trace.find_element(By.TAG_NAME, "summary").click()
    WebDriverWait(driver, WAIT).until(lambda d: trace.get_attribute("open") is not None)
    stages = [s.text for s in trace.find_elements(By.CSS_SELECTOR, "ol.steps > li .stage") if s.is_displayed()]
    check(len(stages) >= 3, f"the open trace shows its steps: {', '.join(stages[:6])}")
    step = trace.find_element(By.CSS_SELECTOR, "ol.steps > li > details.step")
    step.find_element(By.TAG_NAME, "summary").click()
    check(step.get_attribute("open") is not None, "a step opens onto what it did")

    # A request pasted in fills the form.
    pasted = {"Group": "EM", "Spell": {"Id": "pasted", "Episodes": [
        {"Id": "1", "Age": "51", "AEPatGroup": "60", "Invest": ["01", "05"], "Treat": ["05", "99"]}]}}
    box = driver.find_element(By.ID, "json")
    driver.execute_script("arguments[0].value = arguments[1]", box, json.dumps(pasted))
    driver.find_element(By.ID, "paste-json").click()
    check(Select(driver.find_element(By.ID, "mode")).first_selected_option.get_attribute("value") == "EM",
          "pasting a request chooses its mode")
    check(driver.find_element(By.ID, "ep0-Invest-1").get_attribute("value") == "05", "pasting fills list fields")
    page.submit()
    check(page.text("#result-episode-0 td.hrg") == grouped(url, pasted)["Episodes"][0]["HRG"],
          "the pasted request groups as the server groups it")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    server, url, log = start_server(sys.argv[1], sys.argv[2])
    profile = tempfile.mkdtemp(prefix="tarrow-page-test-")
    driver = None
    try:
        driver = browser(profile)
        run(driver, url)
    finally:
        if driver is not None:
            driver.quit()
        shutil.rmtree(profile, ignore_errors=True)
        server.send_signal(signal.SIGTERM)
        try:
            status = server.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            server.kill()
            status = "killed"
    if status != 0:
        sys.exit(f"page_test: the server exited with {status} after SIGTERM")
    print("page test passed")


if __name__ == "__main__":
    main()
