#!/usr/bin/python3
"""The page in a real browser: headless Chromium driven by Selenium.

usage: page_test.py TARROW REFDATA_DIR AXE_JS

Starts `TARROW serve --port 0` on 127.0.0.1, loads the page, enters an APC
case from the keyboard alone (checking the focus order and the coded selects),
an EM attendance and an APC spell of two episodes (one code invalid), submits,
reads the HRGs and the error shown in the page (and its highlighted field),
checks them against the server's own answer for the case copied out as JSON,
opens the trace, pastes a request with numbers in, groups at phone width
(the answer must scroll into view), drops a CSV extract and a JSON Lines file
and downloads their answers (they must equal `tarrow group` on them; the CSV's summary
charts must be drawn, with no console error), and runs axe-core
(AXE_JS, loaded by the test only) for serious violations. Every wait is bounded.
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
from selenium.webdriver.common.keys import Keys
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
        # The form is rebuilt once the mode's fields have come.
        WebDriverWait(self.d, WAIT).until(
            lambda d: d.execute_script("return state.mode && state.mode.Name") == name)

    def set(self, element_id, value):
        field = self.d.find_element(By.ID, element_id)
        if field.tag_name == "select":
            Select(field).select_by_value(value)
            return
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

    def attendance(self, age, group, invest, treat):
        """An EM attendance entered into the form."""
        self.mode("EM")
        self.set("ep0-Age", age)
        self.set("ep0-AEPatGroup", group)
        self.set_list("ep0-Invest", invest)
        self.set_list("ep0-Treat", treat)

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


def keyboard_case(driver, page, url):
    """An APC case entered with the keyboard alone, in the form's focus order."""
    page.mode("APC")
    sex = driver.find_element(By.ID, "ep0-SEX")
    check(sex.tag_name == "select" and "1 – Male" in [o.text for o in Select(sex).options],
          "a coded field is a select of its codes with their meanings")
    check(driver.find_element(By.CSS_SELECTOR, "label[for=ep0-ADMISORC]").text.startswith("Admission source (ADMISORC)"),
          "a field is labelled in words with its code")
    check(driver.find_element(By.ID, "ep0-Diagnosis-0").get_attribute("list") == "codes-Diagnosis",
          "a long code list is offered as a searchable list")
    case = [("spell-Id", "kb-1"), ("ep0-Id", "1"), ("ep0-Age", "24"), ("ep0-SEX", "1"), ("ep0-CLASSPAT", "1"),
            ("ep0-ADMISORC", "19"), ("ep0-ADMIMETH", "21"), ("ep0-DISDEST", "19"), ("ep0-DISMETH", "1"),
            ("ep0-EpiDur", "2"), ("ep0-MAINSPEF", "100"), ("ep0-NEOCARE", "8"), ("ep0-TRETSPEF", "100"),
            ("ep0-Diagnosis-0", "k359"), ("ep0-Procedure-0", "h011")]
    driver.find_element(By.ID, "mode").send_keys("")  # focus starts on the mode
    for element_id, value in case:
        # Each field is at most a few Tab presses after the one before (a
        # list's remove and add buttons lie between), never out of order.
        for _ in range(4):
            driver.switch_to.active_element.send_keys(Keys.TAB)
            if driver.switch_to.active_element.get_attribute("id") == element_id:
                break
        active = driver.switch_to.active_element
        check(active.get_attribute("id") == element_id, f"Tab reaches {element_id}")
        if active.tag_name == "select":
            active.send_keys(value)  # typing a code picks it
            check(Select(active).first_selected_option.get_attribute("value") == value,
                  f"typing {value} picks it in {element_id}")
        else:
            active.send_keys(Keys.CONTROL, "a")
            active.send_keys(value)
    driver.execute_script("document.getElementById('result').hidden = true")
    driver.switch_to.active_element.send_keys(Keys.ENTER)
    WebDriverWait(driver, WAIT).until(ec.visibility_of_element_located((By.ID, "result")))
    check(page.text("#result-episode-0 td.hrg") == "FZ18E", "the keyboard-entered APC case groups to FZ18E")
    check(page.text("#result-episode-0 .badge") == "grouped", "it is marked grouped")
    summary = page.text("#result-episode-0 .trace-summary")
    check(summary.startswith("HRG FZ18E: ") and "TriggerAndRulesToHrg.csv" in summary,
          f"the trace opens with where the HRG came from: {summary}")


def phone_case(driver, url):
    """At phone width the answer is below the form and comes into view."""
    driver.set_window_size(390, 844)
    try:
        page = Page(driver, url)
        page.attendance("45", "10", ["05"], ["01"])
        driver.execute_script("window.scrollTo(0, 0)")
        page.submit()
        WebDriverWait(driver, WAIT).until(lambda d: d.execute_script(
            "const r = document.getElementById('result').getBoundingClientRect();"
            "return r.top >= 0 && r.top < window.innerHeight"))
        check(driver.execute_script("return window.scrollY") > 0, "at phone width the answer is scrolled into view")
    finally:
        driver.set_window_size(1400, 1000)


def drop_and_download(driver, name, text, mode, downloads):
    """Drops a file of NAME and TEXT on the page, groups it and returns the
    bytes of the answers downloaded."""
    driver.execute_script("""
        const transfer = new DataTransfer();
        transfer.items.add(new File([arguments[0]], arguments[1]));
        const zone = document.getElementById("batch");
        zone.dispatchEvent(new DragEvent("dragover", {dataTransfer: transfer, bubbles: true, cancelable: true}));
        zone.dispatchEvent(new DragEvent("drop", {dataTransfer: transfer, bubbles: true, cancelable: true}));""",
                          text, name)
    WebDriverWait(driver, WAIT).until(lambda d: name in d.find_element(By.ID, "batch-file-name").text)
    if mode:
        Select(driver.find_element(By.ID, "batch-mode")).select_by_value(mode)
        key = Select(driver.find_element(By.ID, "batch-key"))
        check(key.first_selected_option.get_attribute("value") == "SpellId",
              "the spell key column is offered from the header")
    driver.find_element(By.ID, "batch-start").click()
    link = WebDriverWait(driver, WAIT).until(ec.element_to_be_clickable((By.ID, "batch-download")))
    check(driver.find_element(By.ID, "batch-count").text.endswith("records grouped"), "the progress is shown")
    target = os.path.join(downloads, link.get_attribute("download"))
    link.click()
    deadline = time.time() + WAIT
    while not os.path.exists(target) and time.time() < deadline:
        time.sleep(0.05)
    with open(target, "rb") as f:
        return f.read()


# Per canvas that arguments[0] selects: whether the charting library holds a
# chart of it, with how many points, its accessible name, and how many of its
# pixels are not blank (the report test uses it too).
DRAWN = """
return Array.from(document.querySelectorAll(arguments[0])).map(function (canvas) {
  var chart = window.Chart && Chart.getChart(canvas);
  var pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  var inked = 0;
  for (var i = 3; i < pixels.length; i += 4) if (pixels[i] !== 0) inked++;
  return {name: canvas.dataset.chart, chart: !!chart, label: canvas.getAttribute('aria-label') || '',
          points: chart ? chart.data.datasets[0].data.length : 0, inked: inked};
});
"""


def console_problems(driver):
    return [e for e in driver.get_log("browser") if e["level"] not in ("DEBUG", "INFO")]


def dropped_files(driver, tool, refdata, downloads):
    """A CSV extract, and JSON Lines of several batches, dropped on the page."""
    examples = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")
    source = os.path.join(examples, "em.csv")
    console_problems(driver)  # only what the drop logs counts below
    with open(source, encoding="utf-8") as f:
        downloaded = drop_and_download(driver, "em.csv", f.read(), "EM", downloads)
    expected = subprocess.run([tool, "group", "-q", "--allow-failures", "--refdata", refdata, "--mode", "EM",
                               "--csv", source, "--spell-key", "SpellId"], capture_output=True, check=True).stdout
    check(downloaded == expected, "the downloaded answers equal `tarrow group --csv` on the file")
    rows = expected.decode().count("\n") - 1
    cells = [c.text for c in driver.find_elements(By.CSS_SELECTOR, "#batch-totals td")]
    check(cells and cells[0] == str(rows), f"the run summary counts the {rows} records: {cells}")
    charts = driver.execute_script(DRAWN, "#batch-result canvas")
    names = [c["name"] for c in charts]
    check(names == ["outcomes", "hrgs", "fields"], f"the run, its top HRGs and its errors have charts: {names}")
    undrawn = [c["name"] for c in charts if not c["points"] or c["inked"] < 100 or not c["label"]]
    check(not undrawn, f"each summary chart is drawn and named: {undrawn or names}")
    messages = console_problems(driver)
    check(not messages, f"the dropped extract logs no console error or warning: {messages}")

    # The same extract tab-separated: the page finds the delimiter in its header.
    tabbed = os.path.join(downloads, "em-tabs.csv")
    with open(source, encoding="utf-8") as f, open(tabbed, "w", encoding="utf-8") as out:
        out.write(f.read().replace(",", "\t"))
    with open(tabbed, encoding="utf-8") as f:
        downloaded = drop_and_download(driver, "em-tabs.csv", f.read(), "EM", downloads)
    expected = subprocess.run([tool, "group", "-q", "--allow-failures", "--refdata", refdata, "--mode", "EM",
                               "--csv", tabbed, "--spell-key", "SpellId", "--delimiter", "tab"],
                              capture_output=True, check=True).stdout
    check(downloaded == expected, "a tab-separated extract downloads as `tarrow group --delimiter tab` writes it")

    # More lines than one batch request takes, with a blank and an unusable line.
    with open(os.path.join(examples, "em.jsonl"), encoding="utf-8") as f:
        lines = f.read().splitlines()
    text = "\n".join(lines * 40 + ["", "not json"] + lines) + "\n"
    requests = os.path.join(downloads, "requests.jsonl")
    with open(requests, "w", encoding="utf-8") as f:
        f.write(text)
    downloaded = drop_and_download(driver, "requests.jsonl", text, None, downloads)
    expected = subprocess.run([tool, "group", "-q", "--allow-failures", "--refdata", refdata, requests],
                              capture_output=True, check=True).stdout
    check(downloaded == expected, "JSON Lines dropped in several batches download as `tarrow group` writes them")


def accessibility(driver, axe):
    """axe-core, loaded into the page by the test alone: no serious violation."""
    with open(axe, encoding="utf-8") as f:
        driver.execute_script(f.read())
    result = driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "axe.run(document, {resultTypes: ['violations']}).then(r => done(r.violations), e => done(String(e)));")
    check(isinstance(result, list), f"axe-core ran: {result if not isinstance(result, list) else 'ok'}")
    for v in result:
        print(f"  axe: {v['id']} ({v['impact']}) on {len(v['nodes'])} nodes")
    serious = [f"{v['id']} ({v['impact']}): {v['help']} at {[n['target'] for n in v['nodes']][:3]}"
               for v in result if v.get("impact") in ("serious", "critical")]
    check(not serious, "no serious accessibility violation" + ("".join("\n  " + s for s in serious)))


def run(driver, url, tool, refdata, axe, downloads):
    page = Page(driver, url)
    keyboard_case(driver, page, url)

    # An EM attendance: CT with resuscitation.
    page.attendance("45", "10", ["05"], ["01"])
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

    # A request pasted in fills the form; its numbers are taken as text.
    box = driver.find_element(By.ID, "json")
    driver.execute_script("arguments[0].value = arguments[1]", box, "{not json")
    driver.find_element(By.ID, "paste-json").click()
    check("error-text" in driver.find_element(By.ID, "json-message").get_attribute("class").split(),
          "a JSON error is shown as an error")
    pasted = {"Group": "EM", "Spell": {"Id": "pasted", "Episodes": [
        {"Id": "1", "Age": 51, "AEPatGroup": "60", "Invest": ["01", "05"], "Treat": ["05", 99]}]}}
    driver.execute_script("arguments[0].value = arguments[1]", box, json.dumps(pasted))
    driver.find_element(By.ID, "paste-json").click()
    WebDriverWait(driver, WAIT).until(lambda d: "Loaded" in d.find_element(By.ID, "json-message").text)
    check(Select(driver.find_element(By.ID, "mode")).first_selected_option.get_attribute("value") == "EM",
          "pasting a request chooses its mode")
    check(driver.find_element(By.ID, "ep0-Age").get_attribute("value") == "51", "a pasted number is taken as its text")
    check("Age" in driver.find_element(By.ID, "json-message").text, "the message names the fields given as numbers")
    check(driver.find_element(By.ID, "ep0-Invest-1").get_attribute("value") == "05", "pasting fills list fields")
    check(driver.find_element(By.ID, "ep0-Treat-1").get_attribute("value") == "99", "numbers in a list are text too")
    page.submit()
    as_text = json.loads(json.dumps(pasted).replace(": 51", ': "51"').replace(", 99]", ', "99"]'))
    check(page.text("#result-episode-0 td.hrg") == grouped(url, as_text)["Episodes"][0]["HRG"],
          "the pasted request groups as the server groups it")

    # A change of mode leaves nothing of the old one.
    page.mode("NRD")
    check(driver.find_element(By.ID, "json").get_attribute("value") == "" and
          driver.find_element(By.ID, "json-message").text == "" and
          not driver.find_element(By.ID, "result").is_displayed(), "a change of mode clears the old JSON and answer")

    # A spell that groups to chapter U without an error has no HRG.
    page.attendance("35", "70", ["04"], ["07"])
    page.submit()
    check(page.text("#result-episode-0 .badge") == "no HRG", "UZ01Z without an error is marked no HRG")
    driver.find_element(By.CSS_SELECTOR, "#result-episode-0 details.trace > summary").click()

    dropped_files(driver, tool, refdata, downloads)
    accessibility(driver, axe)
    phone_case(driver, url)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    tool, refdata, axe = sys.argv[1:]
    server, url, log = start_server(tool, refdata)
    profile = tempfile.mkdtemp(prefix="tarrow-page-test-")
    downloads = os.path.join(profile, "downloads")
    os.makedirs(downloads)
    driver = None
    try:
        driver = browser(profile, logging=True)
        driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
        run(driver, url, tool, refdata, axe, downloads)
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
