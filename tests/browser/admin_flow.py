#!/usr/bin/env python3
"""The administrator's pages in headless Chromium: the guard sends a visitor to the login page,
the administrator logs in, sees the student list, changes the password and logs out, after which
the guard redirects again. Then an error page on a phone-sized window.

Runs quiz-server on a copy of the sample deployment against a database of its own on the private
test instance (scripts/test.sh starts it), and drives Chromium through chromedriver's WebDriver
protocol with nothing but the standard library. Screenshots go to the artefacts folder,
outside the repository ($QUIZ_TEST_ARTIFACTS, default /tmp/quiz-test-artifacts/browser).

Usage: admin_flow.py <quiz-server binary>
Exit status 77 (skipped) without the test database, Chromium or chromedriver.
"""
import base64
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
DATABASE = "quiz_test_browser"
ELEMENT = "element-6066-11e4-a52e-4f735466cecf"


def skip(reason):
    print("skipped: " + reason)
    sys.exit(77)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def sql(statements):
    subprocess.run(["bash", os.path.join(ROOT, "scripts", "db.sh"), "client", "test", "--batch", "-e", statements],
                   check=True, stdout=subprocess.DEVNULL)


def prepare_database():
    with open(os.path.join(ROOT, "deploy", "schema.sql"), encoding="utf-8") as f:
        schema = f.read()
    sql(f"DROP DATABASE IF EXISTS {DATABASE}; CREATE DATABASE {DATABASE} CHARACTER SET utf8mb4; USE {DATABASE};"
        + schema
        + "INSERT INTO admin VALUES ('kepala', 'sandi-awal-1');"
        + "INSERT INTO mahasiswa (email, nama, coin, powerups, isAdmin) VALUES "
        + "('zaki@kampus.ac.id', 'Zaki Ramadhan', 120, 2, 0), ('ayu@kampus.ac.id', 'Ayu Lestari', 75, 4, 1);")


def start_server(binary, workdir):
    deployment = os.path.join(workdir, "deploy")
    for part in ("framework", "modules", "quiz"):
        shutil.copytree(os.path.join(ROOT, "deploy", part), os.path.join(deployment, part))
    conf_path = os.path.join(deployment, "quiz", "conf", "app.conf")
    with open(conf_path, encoding="utf-8") as f:
        conf = f.read()
    password = open(os.path.join(ROOT, ".local", "secrets", "db-password-test"), encoding="utf-8").read().strip()
    socket_path = os.environ["QUIZ_TEST_DB_SOCKET"]
    overrides = {"http.addr": "127.0.0.1", "http.port": "0", "app.secret": "browser-test-secret",
                 "db.spec": f"quiz:{password}@unix({socket_path})/{DATABASE}",
                 "log.request.output": "off", "log.info.output": "off"}
    lines = [line for line in conf.splitlines()
             if not any(re.match(r"\s*" + re.escape(key) + r"\s*[=:]", line) for key in overrides)]
    with open(conf_path, "w", encoding="utf-8") as f:
        f.write("".join(f"{key} = {value}\n" for key, value in overrides.items()) + "\n".join(lines) + "\n")
    server = subprocess.Popen([binary, "-srcPath", deployment, "-importPath", "quiz", "-runMode", "dev"],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    deadline = time.time() + 20
    while time.time() < deadline:
        line = server.stdout.readline()
        match = re.search(r"Listening on .*:(\d+)", line)
        if match:
            # Keep reading what the server says, so a full pipe never stops it.
            threading.Thread(target=lambda: [None for _ in server.stdout], daemon=True).start()
            return server, int(match.group(1))
        if not line and server.poll() is not None:
            break
    server.kill()
    raise RuntimeError("quiz-server did not start")


class Browser:
    """A Chromium session through chromedriver."""

    def __init__(self, workdir):
        self.port = free_port()
        self.driver = subprocess.Popen([CHROMEDRIVER, f"--port={self.port}"], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        for _ in range(100):
            try:
                self.call("GET", "/status")
                break
            except (urllib.error.URLError, ConnectionError):
                time.sleep(0.1)
        args = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--disable-dev-shm-usage", f"--user-data-dir={os.path.join(workdir, 'chromium-profile')}",
                "--window-size=1280,900"]
        capabilities = {"alwaysMatch": {"browserName": "chrome",
                                        "goog:chromeOptions": {"binary": CHROMIUM, "args": args}}}
        self.session = self.call("POST", "/session", {"capabilities": capabilities})["sessionId"]

    def call(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else (b"{}" if method == "POST" else None)
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=60) as reply:
                return json.loads(reply.read() or b"{}").get("value", {})
        except urllib.error.HTTPError as error:
            raise RuntimeError(f"{method} {path}: {error.read().decode(errors='replace')}") from None

    def do(self, method, path, body=None):
        return self.call(method, f"/session/{self.session}{path}", body)

    def go(self, url):
        self.do("POST", "/url", {"url": url})

    def url(self):
        return self.do("GET", "/url")

    def source(self):
        return self.do("GET", "/source")

    def find(self, css):
        return self.do("POST", "/element", {"using": "css selector", "value": css})[ELEMENT]

    def type(self, css, text):
        element = self.find(css)
        self.do("POST", f"/element/{element}/clear")
        self.do("POST", f"/element/{element}/value", {"text": text})

    def click(self, css):
        self.do("POST", f"/element/{self.find(css)}/click")

    def value(self, css):
        return self.do("GET", f"/element/{self.find(css)}/property/value")

    def size(self, width, height):
        self.do("POST", "/window/rect", {"width": width, "height": height})

    def script(self, code):
        return self.do("POST", "/execute/sync", {"script": code, "args": []})

    def screenshot(self, path):
        with open(path, "wb") as f:
            f.write(base64.b64decode(self.do("GET", "/screenshot")))

    def close(self):
        try:
            self.do("DELETE", "")
        finally:
            self.driver.terminate()
            self.driver.wait(10)


def wait_for(condition, what, timeout=10):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if condition():
            return
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def run(browser, base, shots):
    def shot(name):
        browser.screenshot(os.path.join(shots, name + ".png"))

    browser.go(base + "/")
    wait_for(lambda: "Kuis Kampus" in browser.source(), "the landing page")
    shot("0-landing")

    # The guard sends a visitor without the session to the login page.
    browser.go(base + "/admin/mahasiswa")
    wait_for(lambda: browser.url().endswith("/admin/login"), "the guard's redirect to the login page")
    check(browser.value("#username") == "kepala", "the login page names the administrator")
    check("sandi-awal" not in browser.source(), "the login page shows the password")
    shot("1-login")

    browser.type("#password", "salah-sekali")
    browser.click("button[type=submit]")
    wait_for(lambda: "Nama pengguna atau kata sandi salah." in browser.source(), "the refusal message")
    shot("2-login-refused")

    browser.type("#password", "sandi-awal-1")
    browser.click("button[type=submit]")
    wait_for(lambda: browser.url().endswith("/admin"), "the administration page after logging in")
    check("kepala" in browser.source(), "the administration page names the administrator")
    shot("3-admin")

    browser.click("a[href='/admin/mahasiswa']")
    wait_for(lambda: browser.url().endswith("/admin/mahasiswa"), "the student list")
    page = browser.source()
    check(page.find("ayu@kampus.ac.id") < page.find("zaki@kampus.ac.id") and "ayu@kampus.ac.id" in page,
          "the students come in e-mail order")
    shot("4-students")
    browser.size(390, 844)
    shot("5-students-phone")
    browser.size(1280, 900)

    browser.go(base + "/admin")
    browser.type("input[name='admin.Password']", "sandi-baru-yang-panjang")
    browser.click("form[action='/admin/password'] button")
    wait_for(lambda: "Password admin berhasil diupdate" in browser.source(), "the password change")
    shot("6-password-changed")

    browser.go(base + "/admin")
    browser.click("form[action='/logout'] button")
    wait_for(lambda: browser.url().endswith("/admin/login"), "the login page after logging out")
    browser.go(base + "/admin/mahasiswa")
    wait_for(lambda: browser.url().endswith("/admin/login"), "the guard's redirect after logging out")
    shot("7-logged-out")

    # The old password no longer opens the session; the new one does.
    browser.type("#password", "sandi-awal-1")
    browser.click("button[type=submit]")
    wait_for(lambda: "Nama pengguna atau kata sandi salah." in browser.source(), "the old password refused")
    browser.type("#password", "sandi-baru-yang-panjang")
    browser.click("button[type=submit]")
    wait_for(lambda: browser.url().endswith("/admin"), "the new password accepted")

    # An error page on a phone, in dev mode: the card keeps a margin from the screen's edges, and
    # nothing below the description draws an empty divider.
    browser.size(390, 844)
    browser.go(base + "/tidak-ada/halaman-ini")
    wait_for(lambda: "Not Found" in browser.source(), "the 404 page")
    shot("8-error-page-phone")
    card = browser.script("const r = document.querySelector('main').getBoundingClientRect();"
                          "return [r.left, document.documentElement.clientWidth - r.right];")
    check(card[0] >= 8 and card[1] >= 8, f"the error card keeps off the screen's edges: {card}")
    details = browser.script("const d = document.querySelector('.details');"
                             "return d ? [d.getBoundingClientRect().height, getComputedStyle(d).borderTopWidth] : null;")
    check(details is None or (details[0] == 0 and details[1] == "0px"),
          f"an empty details section draws nothing: {details}")
    browser.size(1280, 900)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    if not os.environ.get("QUIZ_TEST_DB_SOCKET"):
        skip("no test database (run through scripts/test.sh)")
    for program in (CHROMIUM, CHROMEDRIVER):
        if not os.access(program, os.X_OK):
            skip(program + " is not installed (scripts/setup.sh installs it)")
    shots = os.environ.get("QUIZ_TEST_ARTIFACTS", os.path.join(tempfile.gettempdir(), "quiz-test-artifacts"))
    shots = os.path.join(shots, "browser")
    os.makedirs(shots, exist_ok=True)

    prepare_database()
    workdir = tempfile.mkdtemp(prefix="quiz-browser-")
    server = browser = None
    try:
        server, port = start_server(sys.argv[1], workdir)
        browser = Browser(workdir)
        run(browser, f"http://127.0.0.1:{port}", shots)
        print(f"browser flow passed; screenshots in {shots}")
        return 0
    except AssertionError as failure:
        print("FAILED: " + str(failure))
        if browser:
            browser.screenshot(os.path.join(shots, "failure.png"))
        return 1
    finally:
        if browser:
            browser.close()
        if server:
            server.terminate()
            server.wait(30)
        shutil.rmtree(workdir, ignore_errors=True)
        sql(f"DROP DATABASE IF EXISTS {DATABASE}")


if __name__ == "__main__":
    sys.exit(main())
