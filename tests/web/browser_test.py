#!/usr/bin/python3
"""The phone pages in a real browser: headless Chromium in a phone-sized window, against
trivola-cli serve on a database of the private test server (the desk's commands run beside it,
as on a competition day with a server).

    browser_test.py TRIVOLA_CLI TEMPLATE_DB [SCREENS_DIR]

Needs the environment the server tests get (TRIVOLA_TEST_SERVER, ..._DIR, ..._USER,
..._PASSWORD). Exits 77 (skipped) only when Chromium or its driver is not installed."""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import uuid

SKIP = 77


def skip(why):
    print("SKIP: " + why)
    sys.exit(SKIP)


chromium = shutil.which("chromium") or shutil.which("chromium-browser")
driver_path = shutil.which("chromedriver") or (
    "/usr/bin/chromedriver" if os.path.exists("/usr/bin/chromedriver") else None)
if not chromium or not driver_path:
    skip("Chromium or chromedriver is not installed (scripts/bootstrap installs them)")
try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support import expected_conditions as EC
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    skip("python3-selenium is not installed (scripts/bootstrap installs it)")

cli, template = sys.argv[1], sys.argv[2]
screens = sys.argv[3] if len(sys.argv) > 3 else None
server = os.environ.get("TRIVOLA_TEST_SERVER")
if not server:
    print("FAIL: TRIVOLA_TEST_SERVER is not set: run through ctest, which starts the server")
    sys.exit(1)
data_dir = os.environ["TRIVOLA_TEST_SERVER_DIR"]
user = os.environ["TRIVOLA_TEST_SERVER_USER"]
password = os.environ["TRIVOLA_TEST_SERVER_PASSWORD"]

failures = []
passed = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    (passed if condition else failures).append(what)


database = os.path.join(data_dir, "browser-%s.fdb" % uuid.uuid4().hex[:8])
shutil.copyfile(template, database)
os.chmod(database, 0o666)
connection = "%s:%s" % (server, database)
env = dict(os.environ, TRIVOLA_DATABASE=connection, ISC_USER=user, ISC_PASSWORD=password,
           QT_QPA_PLATFORM="offscreen")

# A competition of two butts: butt 1 with three archers, butt 2 with one.
sql = ["insert into GARE (GA_ID, GA_DATA, GA_DESCRI, GA_TIPO, GA_NUMPIAZZ, GA_POSTI, "
       "GA_TERMINATA, GA_USAFRECCE, GA_USA_SPEC_1, GA_USA_SPEC_2) values (1, '2026-05-10', "
       "'Trofeo delle Colline', 1, 2, 60, 0, 0, 0, 0);"]
for card, surname, butt in ((1001, "ROSSI", 1), (1002, "BIANCHI", 1), (1003, "VERDI", 1),
                            (2001, "NERI", 2)):
    sql.append("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_NOME, AR_CS, AR_INSERT) values "
               "(%d, '%s', 'Mario', 0, 1);" % (card, surname))
    sql.append("insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, IS_INATTESA, IS_ASSENTE, "
               "IS_CLASSE, IS_CATEG, IS_CONFERMATO, IS_PAGATO, IS_CAPOSQ, IS_PIAZZOLA) values "
               "(%d, 1, %d, 0, 0, 'SEM', 'AS', 1, 0, 0, %d);" % (card, card, butt))
sql.append("commit;")
with tempfile.NamedTemporaryFile("w", suffix=".sql", delete=False) as f:
    f.write("\n".join(sql) + "\n")
    script = f.name
subprocess.run(["isql-fb", "-q", "-user", user, "-password", password, connection, "-i", script],
               check=True)
os.unlink(script)


def run_cli(*args):
    return subprocess.run([cli] + list(args), env=env, capture_output=True, text=True, timeout=60)


listed = run_cli("passcodes", "--competition", "1")
check(listed.returncode == 0, "trivola-cli passcodes lists the codes")
lines = listed.stdout.strip().splitlines()
check(lines[0] == "butt\tpasscode", "the list has its header line")
codes = dict(line.split("\t") for line in lines[1:])
check(sorted(codes) == ["1", "2"], "one passcode per butt")

with socket.socket() as s:
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
serve = subprocess.Popen([cli, "serve", "--competition", "1", "--port", str(port), "--bind",
                          "127.0.0.1"], env=env, stdout=subprocess.PIPE, text=True)
browser = None
try:
    url_line = serve.stdout.readline().strip()
    check(url_line == "url\thttp://127.0.0.1:%d/" % port, "serve prints its address: " + url_line)
    base = "http://127.0.0.1:%d/" % port

    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
              "--window-size=360,740", "--lang=it"):
        options.add_argument(a)
    browser = webdriver.Chrome(service=Service(driver_path), options=options)
    browser.set_window_size(360, 740)
    wait = WebDriverWait(browser, 15)

    def picture(name):
        if screens:
            os.makedirs(screens, exist_ok=True)
            browser.save_screenshot(os.path.join(screens, name))

    # --- the group's captain types the passcode and the butt's scores
    browser.get(base + "piazzola")
    picture("phone-passcode.png")
    browser.find_element(By.ID, "codice").send_keys(codes["1"].lower())
    browser.find_element(By.ID, "apri").click()
    wait.until(EC.text_to_be_present_in_element((By.ID, "titolo"), "Piazzola 1"))
    archers = browser.find_elements(By.CSS_SELECTOR, "section.arciere")
    check(len(archers) == 3, "the butt's three archers, no other")
    check("NERI" not in browser.page_source, "no archer of another butt on the page")
    scores = {"BIANCHI": (250, 12, 3), "ROSSI": (281, 15, 4), "VERDI": (199, 6, 0)}
    for box in archers:
        name = box.find_element(By.TAG_NAME, "h3").text.split()[0]
        for field, value in zip(("punti", "spot", "super"), scores[name]):
            box.find_element(By.NAME, field).send_keys(str(value))
    picture("phone-scores.png")
    browser.find_element(By.ID, "invia").click()
    wait.until(EC.text_to_be_present_in_element((By.ID, "messaggio"), "Punteggi salvati"))
    check(True, "the butt's scores are saved")
    check("dal telefono, da verificare" in browser.find_element(By.ID, "sotto").text,
          "the phone sees they wait for the desk")
    picture("phone-saved.png")

    # --- the desk checks the card and confirms the butt: the phone can no longer change it
    confirmed = run_cli("passcodes", "--competition", "1", "--butt", "1", "--confirm")
    check(confirmed.returncode == 0, "the desk confirms butt 1")
    box = browser.find_elements(By.CSS_SELECTOR, "section.arciere")[1]
    field = box.find_element(By.NAME, "punti")
    field.clear()
    field.send_keys("100")
    browser.find_element(By.ID, "invia").click()
    wait.until(EC.text_to_be_present_in_element((By.ID, "messaggio"), "confermato"))
    check(True, "a change after the desk's confirmation is refused")
    log = run_cli("phone-log", "--competition", "1")
    check(log.stdout.count("\tsalvato\t") == 3, "the log holds the three writes")

    # --- the results page shows the new standing
    browser.get(base)
    wait.until(EC.text_to_be_present_in_element((By.ID, "gruppi"), "ROSSI"))
    rows = browser.find_elements(By.CSS_SELECTOR, "#gruppi tr")
    first = [r for r in rows if "ROSSI" in r.text]
    check(bool(first) and first[0].text.startswith("1") and "281" in first[0].text,
          "ROSSI leads with 281")
    check("provvisoria" in browser.find_element(By.ID, "stato").text,
          "the standing is marked provvisoria until the ranking is prepared")
    width = browser.execute_script("return document.documentElement.scrollWidth")
    check(width <= 360, "the results fit a 360-pixel phone (%d)" % width)
    picture("phone-results.png")
    browser.find_element(By.ID, "cerca").send_keys("bian")
    visible = [r.text for r in browser.find_elements(By.CSS_SELECTOR, "#gruppi tr") if r.text]
    check(any("BIANCHI" in t for t in visible) and not any("ROSSI" in t for t in visible),
          "the search finds by name")

    # --- a wrong passcode is refused, and after a few a pause follows
    browser.get(base + "piazzola")
    said = []
    for _ in range(6):
        code = browser.find_element(By.ID, "codice")
        code.clear()
        code.send_keys("ACDEFGHJKM")
        browser.find_element(By.ID, "apri").click()
        time.sleep(0.4)
        said.append(browser.find_element(By.ID, "messaggio").text)
    check(said[0].startswith("Codice non valido"), "a wrong passcode is refused: " + said[0])
    check("Troppi codici errati" in said[-1], "then the device must wait: " + said[-1])
    picture("phone-wrong-passcode.png")
finally:
    if browser:
        browser.quit()
    serve.terminate()
    try:
        serve.wait(timeout=20)
    except subprocess.TimeoutExpired:
        serve.kill()
    try:
        os.unlink(database)
    except OSError:
        pass

print("%d passed, %d failed" % (len(passed), len(failures)))
sys.exit(1 if failures else 0)
