"""The ``veltra`` command: validate PDF files from the shell.

    veltra FILE_OR_DIR... [--profile P] [--format text|json|jsonl]
                          [--compliance-only] [--jobs N] [--max-input-size N] ...

Directories are searched recursively for ``*.pdf`` files, in sorted order. Several
files are validated on a thread pool (the validator releases the interpreter, so
threads run in parallel); the output keeps the order of the inputs.

Exit status: 0 when every file is compliant, 1 when some file is not, 2 when some
file could not be validated, 64 for a usage error.
"""

from __future__ import annotations

import argparse
import concurrent.futures
import json
import os
import sys
from dataclasses import dataclass
from typing import Optional, Sequence, TextIO

import veltra

EXIT_COMPLIANT = 0
EXIT_NOT_COMPLIANT = 1
EXIT_ERROR = 2
EXIT_USAGE = 64  # EX_USAGE of sysexits.h

# The limits, in the order SafetyLimits declares them; each becomes --max-...
LIMIT_FIELDS = (
    "max_input_size",
    "max_decoded_stream_size",
    "max_total_decoded_content_size",
    "max_form_invocations",
    "max_object_count",
    "max_reference_depth",
    "max_xref_revisions",
    "max_table_span",
    "max_table_grid_rows",
    "max_table_grid_columns",
    "max_table_grid_cells",
    "max_unicode_cmap_mappings",
)

_U64_MAX = 2**64 - 1


class _UsageError(Exception):
    pass


class _ArgumentParser(argparse.ArgumentParser):
    """argparse exits with 2 on a usage error; 2 means "some file had an error" here."""

    def error(self, message: str):  # type: ignore[override]
        self.print_usage(sys.stderr)
        self.exit(EXIT_USAGE, f"{self.prog}: error: {message}\n")


def _limit_value(text: str) -> int:
    try:
        value = int(text, 10)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a whole number: {text!r}") from None
    if not 0 <= value <= _U64_MAX:
        raise argparse.ArgumentTypeError(f"must be between 0 and {_U64_MAX}: {text!r}")
    return value


def _jobs_value(text: str) -> int:
    try:
        value = int(text, 10)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a whole number: {text!r}") from None
    if value < 1:
        raise argparse.ArgumentTypeError(f"must be at least 1: {text!r}")
    return value


def _build_parser() -> argparse.ArgumentParser:
    parser = _ArgumentParser(
        prog="veltra",
        description="Validate PDF files against a PDF/A or PDF/UA profile.",
        epilog="Exit status: 0 all compliant, 1 some file not compliant, "
        "2 some file could not be validated, 64 usage error.",
    )
    parser.add_argument("inputs", nargs="+", metavar="FILE_OR_DIR",
                        help="PDF files, or directories searched recursively for *.pdf")
    parser.add_argument("--profile", "-p", metavar="P",
                        help="profile to check, e.g. 2b, PDF/A-1a, ua1 "
                        "(default: the profile the document declares)")
    parser.add_argument("--format", "-f", choices=("text", "json", "jsonl"), default="text",
                        help="output format (default: text)")
    parser.add_argument("--compliance-only", action="store_true",
                        help="only answer compliant or not; stops at the first failing rule group")
    parser.add_argument("--jobs", "-j", type=_jobs_value, metavar="N",
                        help="files validated at once (default: the number of CPUs)")
    parser.add_argument("--no-progress", action="store_true",
                        help="never show the progress bar")
    limits = parser.add_argument_group("safety limits", "Bounds on the work one file may cause.")
    limits.add_argument("--unlimited", action="store_true",
                        help="disable every limit (trusted files only); --max-... options still apply")
    for name in LIMIT_FIELDS:
        default = getattr(veltra.SafetyLimits, "DEFAULT_" + name.upper())
        limits.add_argument("--" + name.replace("_", "-"), dest=name, type=_limit_value, metavar="N",
                            help=f"default {default}")
    return parser


# ---- inputs --------------------------------------------------------------------

def _collect_inputs(arguments: Sequence[str], errors: list) -> list:
    """Files in argument order; a directory contributes its *.pdf files, sorted."""
    files = []
    for argument in arguments:
        if not os.path.isdir(argument):
            files.append(argument)
            continue
        found = []
        for root, dirs, names in os.walk(argument, onerror=errors.append):
            dirs.sort()
            found.extend(os.path.join(root, name) for name in names if name.lower().endswith(".pdf"))
        files.extend(sorted(found))
    return files


def _make_limits(options: argparse.Namespace) -> veltra.SafetyLimits:
    limits = veltra.SafetyLimits.unlimited() if options.unlimited else veltra.SafetyLimits()
    for name in LIMIT_FIELDS:
        value = getattr(options, name)
        if value is not None:
            setattr(limits, name, value)
    return limits


def _check_profile(profile: Optional[str]) -> None:
    """Refuses an unknown profile before any file is read.

    The binding parses the profile before it looks at the input, so an empty
    input answers the question: ValueError for an unknown profile, a run error
    (the empty input) otherwise.
    """
    if profile is None:
        return
    try:
        veltra.is_pdf_compliant_bytes(b"", profile=profile)
    except ValueError as error:
        raise _UsageError(str(error)) from None
    except veltra.ValidationError:
        pass


# ---- one file ------------------------------------------------------------------

@dataclass
class _Outcome:
    path: str
    report: Optional[veltra.ValidationReport] = None
    compliant: Optional[bool] = None
    error: Optional[BaseException] = None


def _validate(path: str, options: argparse.Namespace, limits: veltra.SafetyLimits) -> _Outcome:
    try:
        if options.compliance_only:
            compliant = veltra.is_pdf_compliant(path, profile=options.profile, limits=limits)
            return _Outcome(path, compliant=compliant)
        report = veltra.validate_pdf(path, profile=options.profile, limits=limits)
        return _Outcome(path, report=report, compliant=report.is_compliant)
    except Exception as error:  # every failure becomes one line, never a traceback
        return _Outcome(path, error=error)


def _error_kind(error: BaseException) -> str:
    if isinstance(error, veltra.ParseError):
        return "parse error"
    if isinstance(error, veltra.SafetyLimitError):
        return "safety limit exceeded"
    if isinstance(error, veltra.ProfileError):
        return "profile error"
    if isinstance(error, veltra.ValidationError):
        return "validation error"
    if isinstance(error, OSError):
        return "I/O error"
    return "internal error"


def _printable(path: str) -> str:
    """The path for display: undecodable file-name bytes become U+FFFD."""
    return path.encode("utf-8", "surrogateescape").decode("utf-8", "replace")


def _json_text(value) -> str:
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


def _json_record(outcome: _Outcome) -> str:
    if outcome.report is not None:
        return outcome.report.to_json()
    path = _printable(outcome.path)
    if outcome.error is None:
        return _json_text({"file": path, "compliant": outcome.compliant})
    error = outcome.error
    return _json_text({
        "file": path,
        "profile": None,
        "compliant": False,
        "failures": [],
        "error": {
            "kind": "parser" if isinstance(error, veltra.ParseError) else "operational",
            "rule": type(error).__name__,
            "message": str(error),
        },
    })


class _Output:
    """Writes the outcomes in input order, in the chosen format."""

    def __init__(self, stream: TextIO, errors: TextIO, form: str):
        self.stream, self.errors, self.form = stream, errors, form
        self.written = 0

    def begin(self) -> None:
        if self.form == "json":
            self.stream.write("[")

    def write(self, outcome: _Outcome) -> None:
        if outcome.error is not None:
            self.errors.write(f"veltra: {_printable(outcome.path)}: {_error_kind(outcome.error)}: "
                              f"{outcome.error}\n")
            self.errors.flush()
        if self.form == "text":
            if outcome.report is not None:
                if self.written:
                    self.stream.write("\n")
                self.stream.write(f"File: {_printable(outcome.path)}\n{outcome.report}")
            elif outcome.error is None:
                verdict = "compliant" if outcome.compliant else "not compliant"
                self.stream.write(f"{_printable(outcome.path)}: {verdict}\n")
            else:
                return
        elif self.form == "json":
            self.stream.write(("," if self.written else "") + "\n" + _json_record(outcome))
        else:
            self.stream.write(_json_record(outcome) + "\n")
        self.written += 1
        self.stream.flush()

    def end(self) -> None:
        if self.form == "json":
            self.stream.write("\n]\n" if self.written else "]\n")
            self.stream.flush()


class _Progress:
    """A one-line bar on a terminal's stderr; silent elsewhere."""

    WIDTH = 30

    def __init__(self, stream: TextIO, total: int, enabled: bool):
        self.stream, self.total, self.enabled, self.done = stream, total, enabled, 0

    def advance(self, count: int) -> None:
        self.done += count
        self.draw()

    def draw(self) -> None:
        if not self.enabled:
            return
        filled = self.WIDTH * self.done // self.total
        self.stream.write(f"\r[{'#' * filled}{'.' * (self.WIDTH - filled)}] {self.done}/{self.total}")
        self.stream.flush()

    def clear(self) -> None:
        if self.enabled:
            self.stream.write("\r\033[K")
            self.stream.flush()


def _run(files: list, options: argparse.Namespace, limits: veltra.SafetyLimits, output: _Output,
         progress: _Progress) -> list:
    outcomes = []

    def emit(outcome: _Outcome) -> None:
        progress.clear()
        output.write(outcome)
        outcomes.append(outcome)
        progress.draw()

    jobs = options.jobs or os.cpu_count() or 1
    if jobs == 1 or len(files) == 1:
        for path in files:
            outcome = _validate(path, options, limits)
            progress.done += 1
            emit(outcome)
        return outcomes

    with concurrent.futures.ThreadPoolExecutor(max_workers=min(jobs, len(files))) as pool:
        futures = [pool.submit(_validate, path, options, limits) for path in files]
        pending, next_index = set(futures), 0
        try:
            while pending:
                done, pending = concurrent.futures.wait(pending, return_when=concurrent.futures.FIRST_COMPLETED)
                progress.advance(len(done))
                while next_index < len(futures) and futures[next_index].done():
                    emit(futures[next_index].result())
                    next_index += 1
        except BaseException:
            for future in futures:
                future.cancel()
            raise
    return outcomes


def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = _build_parser()
    options = parser.parse_args(argv)
    stdout, stderr = sys.stdout, sys.stderr
    try:
        _check_profile(options.profile)
    except _UsageError as error:
        parser.print_usage(stderr)
        stderr.write(f"veltra: error: {error}\n")
        return EXIT_USAGE

    walk_errors: list = []
    files = _collect_inputs(options.inputs, walk_errors)
    for error in walk_errors:
        stderr.write(f"veltra: {_printable(str(error.filename))}: I/O error: {error.strerror}\n")
    if not files and not walk_errors:
        stderr.write("veltra: no PDF files found\n")

    output = _Output(stdout, stderr, options.format)
    progress = _Progress(stderr, len(files),
                         enabled=len(files) > 1 and not options.no_progress and stderr.isatty())
    try:
        output.begin()
        outcomes = _run(files, options, _make_limits(options), output, progress)
        progress.clear()
        output.end()
    except KeyboardInterrupt:
        progress.clear()
        stderr.write("veltra: interrupted\n")
        return 130
    except BrokenPipeError:
        # The reader went away (veltra ... | head): stop quietly.
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, stdout.fileno())
        return EXIT_ERROR

    if walk_errors or any(outcome.error is not None for outcome in outcomes):
        return EXIT_ERROR
    if not all(outcome.compliant for outcome in outcomes):
        return EXIT_NOT_COMPLIANT
    return EXIT_COMPLIANT


if __name__ == "__main__":
    sys.exit(main())
