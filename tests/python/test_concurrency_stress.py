# SPDX-License-Identifier: Apache-2.0
"""Eight threads validating a mixed set of documents over and over: every outcome must be
the one a single thread gets. The set is built documents, the fuzz seeds and, when
../shared is beside the repository, a fixed sample of the conformance corpus and two
real-world files."""

import threading
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import veltra
from pdf_builder import PdfBuilder, pdfa_pdf, simple_pdf, xmp_packet

REPOSITORY = Path(__file__).resolve().parents[2]
SEEDS = REPOSITORY / "fuzz" / "seeds" / "pdf"
CORPUS = REPOSITORY.parent / "shared" / "corpus"
REALWORLD = REPOSITORY.parent / "shared" / "realworld"
PROFILES = [None, "1b", "1a", "2b", "2u", "3a", "ua1"]
THREADS = 8
ROUNDS = 3


def built_documents():
    b = PdfBuilder()
    b.minimal_document(pages=3)
    return {
        "pdfa-2b-40-pages": pdfa_pdf(pages=40),
        "pdfa-1a": pdfa_pdf(part=1, conformance="A"),
        "ua1-declared": simple_pdf(metadata=xmp_packet(pdfua=1)),
        "no-declaration": b.build(),
        "truncated": pdfa_pdf()[:-40],
        "not-a-pdf": b"%PDF-1.7\n1 0 obj <<",
    }


def documents():
    found = built_documents()
    found.update((f"seed/{p.name}", p.read_bytes()) for p in sorted(SEEDS.glob("*.pdf")))
    if CORPUS.is_dir():
        corpus = sorted(CORPUS.rglob("*.pdf"))
        # Every n-th file: a spread over all profiles and clauses, the same on every run.
        for path in corpus[:: max(1, len(corpus) // 60)]:
            found[f"corpus/{path.relative_to(CORPUS)}"] = path.read_bytes()
    for name in ("pdftex-pdfa2b/latex-article.pdf", "libreoffice-tagged/structured-report.pdf"):
        if (REALWORLD / name).is_file():
            found[f"realworld/{name}"] = (REALWORLD / name).read_bytes()
    return found


def outcome(function, data, profile):
    """A call's result in a comparable form: the report's JSON and text, the verdict,
    or the error's class and message."""
    try:
        result = function(data, profile=profile)
    except veltra.ValidationError as error:
        return ("error", type(error).__name__, str(error))
    if isinstance(result, bool):
        return ("verdict", result)
    return ("report", result.to_json(), str(result))


def test_eight_threads_reproduce_the_single_thread_outcomes():
    calls = []
    for index, (name, data) in enumerate(sorted(documents().items())):
        profile = PROFILES[index % len(PROFILES)]
        calls.append((name, veltra.validate_pdf_bytes, data, profile))
        calls.append((name, veltra.is_pdf_compliant_bytes, data, profile))
    expected = [outcome(function, data, profile) for _, function, data, profile in calls]
    assert any(e[0] == "report" for e in expected) and any(e[0] == "error" for e in expected)

    barrier = threading.Barrier(THREADS)

    def worker(offset):
        barrier.wait()  # start together so the runs overlap from the first call
        # Each thread walks the list from its own offset, so different documents run
        # side by side, and then again to reuse whatever a run may have left behind.
        order = [(offset + k) % len(calls) for k in range(len(calls))] * ROUNDS
        return [(i, outcome(*calls[i][1:])) for i in order]

    with ThreadPoolExecutor(max_workers=THREADS) as pool:
        offsets = [t * len(calls) // THREADS for t in range(THREADS)]
        results = list(pool.map(worker, offsets))
    mismatches = sorted({calls[i][0] for result in results for i, got in result if got != expected[i]})
    assert mismatches == []
