# SPDX-License-Identifier: Apache-2.0
"""Headless Chromium driven by Selenium, for tests that open generated pages.

Uses Debian's `chromium` and `chromium-driver` (scripts/install-deps installs them
with selenium); the tests skip only when the browser itself is absent. The driver
path is given explicitly, so Selenium never tries to download one.
"""

import json
import shutil

import pytest


def _executables():
    browser = shutil.which("chromium") or shutil.which("chromium-browser")
    driver = shutil.which("chromedriver")
    return browser, driver


@pytest.fixture(scope="session")
def browser():
    """One headless Chromium for the session; its performance log records the
    network requests of each page."""
    binary, driver_path = _executables()
    if binary is None or driver_path is None:
        pytest.skip("chromium and chromium-driver are not installed (scripts/install-deps installs them)")
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = binary
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--window-size=1200,1600", "--no-first-run", "--disable-extensions"):
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"performance": "ALL"})
    driver = webdriver.Chrome(service=Service(driver_path), options=options)
    driver.set_page_load_timeout(120)
    try:
        yield driver
    finally:
        driver.quit()


def open_page(driver, path):
    """Loads a local file, forgetting the log of earlier pages; returns its URL."""
    driver.get_log("performance")
    url = path.resolve().as_uri()
    driver.get(url)
    return url


def requested_urls(driver):
    """The URLs the browser asked for since the last call."""
    urls = []
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message["method"] == "Network.requestWillBeSent":
            urls.append(message["params"]["request"]["url"])
    return urls
