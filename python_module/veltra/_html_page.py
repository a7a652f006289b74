# SPDX-License-Identifier: Apache-2.0
"""The page around the HTML report: its skeleton, style sheet and script.

The page is self-contained: inline style and script, inline SVG, no request to any
server. Its Content-Security-Policy allows exactly this script (by hash) and inline
style, and no network access, so even a report text that escaped escaping could not
run or fetch anything. The script only reads data attributes, hides, shows and
reorders elements the renderer wrote; it never builds markup from text.
"""

from __future__ import annotations

import base64
import hashlib
import string

STYLE = """
:root { --ok: #1b7f3b; --bad: #b42318; --err: #8a5a00; --line: #d0d5dd; --muted: #555e6b;
        --head: #f2f4f7; font-family: system-ui, -apple-system, "Segoe UI", sans-serif; }
body { margin: 0 auto; max-width: 72rem; padding: 1rem 1.5rem 3rem; color: #1d2433; line-height: 1.4; }
h1 { font-size: 1.6rem; margin: 0.5rem 0 0; }
h2 { font-size: 1.2rem; margin: 2rem 0 0.6rem; border-bottom: 1px solid var(--line); padding-bottom: 0.2rem; }
.meta, .note { color: var(--muted); margin: 0.2rem 0; }
.cards { display: flex; flex-wrap: wrap; gap: 0.8rem; }
.card { border: 1px solid var(--line); border-radius: 6px; padding: 0.6rem 1rem; min-width: 8rem; }
.card .num { display: block; font-size: 1.8rem; font-weight: 600; }
.card.ok .num { color: var(--ok); } .card.bad .num { color: var(--bad); } .card.err .num { color: var(--err); }
.tables { display: flex; flex-wrap: wrap; gap: 1.5rem; align-items: flex-start; margin-top: 1rem; }
table { border-collapse: collapse; font-size: 0.9rem; }
th, td { border: 1px solid var(--line); padding: 0.25rem 0.5rem; text-align: left; vertical-align: top; }
th { background: var(--head); }
td.n, th.n { text-align: right; font-variant-numeric: tabular-nums; }
caption { text-align: left; font-weight: 600; padding-bottom: 0.3rem; }
code, .rule-id, .file-name { font-family: ui-monospace, "DejaVu Sans Mono", monospace; font-size: 0.85rem;
                             overflow-wrap: anywhere; }
th button { font: inherit; font-weight: 600; background: none; border: 0; padding: 0; cursor: pointer; }
th[aria-sort=ascending] button::after { content: " \\25B2"; }
th[aria-sort=descending] button::after { content: " \\25BC"; }
#rule-table { width: 100%; } #rule-table th { white-space: nowrap; }
#rule-table .clause { color: var(--muted); font-size: 0.85rem; white-space: nowrap; }
.chart text { font: 12px ui-monospace, "DejaVu Sans Mono", monospace; fill: #1d2433; }
.chart rect { fill: var(--bad); }
#filters { display: flex; flex-wrap: wrap; gap: 0.8rem; align-items: center; margin-bottom: 0.8rem;
           padding: 0.5rem; background: var(--head); border-radius: 6px; }
#filters[hidden] { display: none; }
#filters select { max-width: 22rem; }
details.file { border: 1px solid var(--line); border-radius: 6px; margin: 0.3rem 0;
               content-visibility: auto; contain-intrinsic-size: auto 2.2rem; }
details.file > summary { padding: 0.35rem 0.6rem; cursor: pointer; display: flex; gap: 0.7rem;
                         align-items: baseline; flex-wrap: wrap; }
details.file > div { padding: 0.2rem 0.9rem 0.7rem; border-top: 1px solid var(--line); }
.badge { font-size: 0.75rem; font-weight: 600; border-radius: 4px; padding: 0.05rem 0.4rem; color: #fff;
         white-space: nowrap; }
.badge.compliant { background: var(--ok); } .badge.not-compliant { background: var(--bad); }
.badge.error { background: var(--err); }
.file .profile, .file .failed { color: var(--muted); font-size: 0.85rem; }
dl.facts { display: grid; grid-template-columns: max-content 1fr; gap: 0.1rem 1rem; margin: 0.5rem 0; }
dl.facts dt { color: var(--muted); } dl.facts dd { margin: 0; }
table.failures { width: 100%; margin-top: 0.5rem; }
table.failures td:first-child, #rule-table td:first-child { white-space: nowrap; font-family: ui-monospace,
  "DejaVu Sans Mono", monospace; font-size: 0.85rem; }
table.failures tbody th { background: none; font-weight: 600; padding-top: 0.5rem; }
details.places { margin-top: 0.5rem; } details.places > summary { cursor: pointer; color: var(--muted); }
table.occurrences { width: 100%; margin-top: 0.4rem; }
table.occurrences td:first-child { white-space: nowrap; font-family: ui-monospace, "DejaVu Sans Mono", monospace;
  font-size: 0.85rem; }
table.occurrences td:last-child { white-space: nowrap; }
table.occurrences tbody th { background: none; font-weight: 600; padding-top: 0.5rem; }
#run-limits { margin-top: 1rem; } #run-limits > summary { cursor: pointer; }
#run-limits table { margin-top: 0.4rem; }
.error-text { color: var(--err); }
"""

SCRIPT = """
(function () {
  "use strict";
  var list = document.getElementById("file-list");
  var files = Array.prototype.slice.call(list.children);
  var form = document.getElementById("filters");
  var verdict = document.getElementById("filter-verdict");
  var profile = document.getElementById("filter-profile");
  var rule = document.getElementById("filter-rule");
  var order = document.getElementById("file-order");
  var shown = document.getElementById("shown");
  var names = null;

  function apply() {
    var v = verdict.value, p = profile.value, r = rule.value ? " " + rule.value + " " : "";
    var count = 0;
    for (var i = 0; i < files.length; i++) {
      var d = files[i].dataset;
      var match = (!v || d.verdict === v) && (!p || d.profile === p) && (!r || d.rules.indexOf(r) >= 0);
      if (files[i].hidden === match) files[i].hidden = !match;
      if (match) count++;
    }
    shown.textContent = "Showing " + count + " of " + files.length + " files";
  }

  function index(element) { return Number(element.dataset.index); }

  function reorder() {
    var sorted = files.slice();
    if (order.value === "failed") {
      sorted.sort(function (a, b) { return b.dataset.failed - a.dataset.failed || index(a) - index(b); });
    } else if (order.value === "name") {
      if (!names) names = files.map(function (f) { return f.querySelector(".file-name").textContent; });
      sorted.sort(function (a, b) {
        var x = names[index(a)], y = names[index(b)];
        return x < y ? -1 : x > y ? 1 : index(a) - index(b);
      });
    } else {
      sorted.sort(function (a, b) { return index(a) - index(b); });
    }
    var fragment = document.createDocumentFragment();
    sorted.forEach(function (f) { fragment.appendChild(f); });
    list.appendChild(fragment);
  }

  [verdict, profile, rule].forEach(function (s) { s.addEventListener("change", apply); });
  order.addEventListener("change", reorder);
  form.addEventListener("reset", function () { setTimeout(function () { apply(); reorder(); }, 0); });

  document.querySelectorAll("a.rule-link").forEach(function (link) {
    link.addEventListener("click", function () {
      verdict.value = "";
      profile.value = "";
      rule.value = link.dataset.rule;
      apply();
    });
  });

  var table = document.getElementById("rule-table");
  if (table) {
    var body = table.tBodies[0];
    table.querySelectorAll("th button").forEach(function (button) {
      button.addEventListener("click", function () {
        var th = button.parentNode, column = th.cellIndex, numeric = th.classList.contains("n");
        var descending = th.getAttribute("aria-sort") ? th.getAttribute("aria-sort") === "ascending" : numeric;
        table.querySelectorAll("th").forEach(function (h) { h.removeAttribute("aria-sort"); });
        th.setAttribute("aria-sort", descending ? "descending" : "ascending");
        var rows = Array.prototype.slice.call(body.rows).map(function (row, i) {
          var text = row.cells[column].textContent;
          return { row: row, key: numeric ? Number(text) : text, i: i };
        });
        rows.sort(function (a, b) {
          var c = a.key < b.key ? -1 : a.key > b.key ? 1 : 0;
          return (descending ? -c : c) || a.i - b.i;
        });
        var fragment = document.createDocumentFragment();
        rows.forEach(function (r) { fragment.appendChild(r.row); });
        body.appendChild(fragment);
      });
    });
  }

  form.hidden = false;
  apply();
})();
"""

# The script's hash for the Content-Security-Policy (CSP Level 2, 'sha256-...').
SCRIPT_HASH = base64.b64encode(hashlib.sha256(SCRIPT.encode("utf-8")).digest()).decode("ascii")

CONTENT_SECURITY_POLICY = (f"default-src 'none'; script-src 'sha256-{SCRIPT_HASH}'; "
                           "style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'")

# $-fields are filled by the renderer with markup it escaped; the style and the
# script go in as they are.
PAGE = string.Template("""<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="$policy">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>$title</title>
<style>$style</style>
</head>
<body>
<header>
<h1>$title</h1>
<p class="meta">$meta</p>
</header>
<main>
<section id="summary">
<h2>Summary</h2>
$summary
</section>
<section id="chart">
<h2>Most frequent failing rules</h2>
$chart
</section>
<section id="rules">
<h2>Failing rules</h2>
$rules
</section>
<section id="files">
<h2>Files</h2>
<form id="filters" hidden>
$filters
<button type="reset">Show all</button>
<output id="shown"></output>
</form>
<div id="file-list">
$files
</div>
</section>
</main>
<script>$script</script>
</body>
</html>
""")
