"""The ``veltra`` command: validate PDF files from the shell.

    veltra FILE_OR_DIR... [--profile P] [--format text|json|jsonl|html|csv] [-o FILE]
                          [--compliance-only] [--jobs N] [--max-input-size N] ...
                          [--scheduler ADDRESS|local:N]
    veltra --explain RULE_ID [--explain RULE_ID ...]
    veltra --list-rules [--profile P] [--format text|json|jsonl]

Directories are searched recursively for ``*.pdf`` files, in sorted order. Several
files are validated on a thread pool (the validator releases the interpreter, so
threads run in parallel); the output keeps the order of the inputs. The text form
of more than one file ends with a summary line (files, compliant, not compliant,
errors); ``html`` writes one self-contained page and ``csv`` one row per file.
With --scheduler the files are validated on a Dask cluster (veltra.distributed),
inputs may also be glob patterns and fsspec URLs, and the output is the same.

Exit status: 0 when every file is compliant, 1 when some file is not, 2 when some
file could not be validated, 64 for a usage error.
"""

from __future__ import annotations

import argparse
import concurrent.futures
import contextlib
import json
import os
import sys
from collections import Counter
from dataclasses import dataclass
from importlib import metadata
from typing import Callable, Optional, Sequence, TextIO

import veltra
from veltra import _csv, _html, _records, _rules
from veltra._inputs import local_files
from veltra._records import error_record, json_text, printable
from veltra._settings import LIMIT_FIELDS, UNLIMITED, check_profile, limit_default, limits_fields, make_limits

EXIT_COMPLIANT = 0
EXIT_NOT_COMPLIANT = 1
EXIT_ERROR = 2
EXIT_USAGE = 64  # EX_USAGE of sysexits.h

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
    if not 0 <= value <= UNLIMITED:
        raise argparse.ArgumentTypeError(f"must be between 0 and {UNLIMITED}: {text!r}")
    return value


def _jobs_value(text: str) -> int:
    try:
        value = int(text, 10)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a whole number: {text!r}") from None
    if value < 1:
        raise argparse.ArgumentTypeError(f"must be at least 1: {text!r}")
    return value


def _version_text() -> str:
    """The package version and the native libraries the extension was built with."""
    from veltra._build_info import LIBRARY_VERSIONS

    libraries = ", ".join(f"{name} {version}" for name, version in LIBRARY_VERSIONS.items())
    return f"veltra {veltra.__version__} ({libraries})"


def _build_parser() -> argparse.ArgumentParser:
    parser = _ArgumentParser(
        prog="veltra",
        description="Validate PDF files against a PDF/A or PDF/UA profile.",
        epilog="Exit status: 0 all compliant, 1 some file not compliant, "
        "2 some file could not be validated, 64 usage error.",
    )
    parser.add_argument("--version", action="version", version=_version_text(),
                        help="show the version and those of libqpdf, FreeType and expat, then exit")
    parser.add_argument("inputs", nargs="*", metavar="FILE_OR_DIR",
                        help="PDF files, or directories searched recursively for *.pdf")
    parser.add_argument("--profile", "-p", metavar="P",
                        help="profile to check, e.g. 2b, PDF/A-1a, ua1 "
                        "(default: the profile the document declares)")
    parser.add_argument("--format", "-f", choices=("text", "json", "jsonl", "html", "csv"), default="text",
                        help="output format (default: text); html is one self-contained page, "
                        "csv one row per file")
    parser.add_argument("--output", "-o", metavar="FILE",
                        help="write the output to FILE instead of standard output")
    parser.add_argument("--compliance-only", action="store_true",
                        help="only answer compliant or not; stops at the first failing rule group")
    parser.add_argument("--jobs", "-j", type=_jobs_value, metavar="N",
                        help="files validated at once (default: the number of CPUs)")
    parser.add_argument("--scheduler", metavar="ADDRESS|local:N",
                        help="validate on a Dask cluster: its scheduler's address, or local:N for "
                        "N local worker processes (needs veltra[dask]); inputs may then also be "
                        "glob patterns and URLs (s3://..., memory://...)")
    rules = parser.add_argument_group("the rule table", "Describe rules instead of validating files.")
    rules.add_argument("--explain", action="append", metavar="RULE_ID",
                       help="print what a rule checks: its profiles, ISO clauses and message; "
                       "takes stored ids (PDFA1B-...) and ids as reports give them (PDFA2B-...)")
    rules.add_argument("--list-rules", action="store_true",
                       help="list the rules, one per line; with --profile, those the profile evaluates, "
                       "under the ids its reports use (--format json/jsonl for records)")
    parser.add_argument("--no-progress", action="store_true",
                        help="never show the progress bar")
    limits = parser.add_argument_group("safety limits", "Bounds on the work one file may cause.")
    limits.add_argument("--unlimited", action="store_true",
                        help="disable every limit (trusted files only); --max-... options still apply")
    for name in LIMIT_FIELDS:
        limits.add_argument("--" + name.replace("_", "-"), dest=name, type=_limit_value, metavar="N",
                            help=f"default {limit_default(name)}")
    return parser


# ---- the rule table (--explain, --list-rules) ----------------------------------------

def _clause_text(clauses: str) -> str:
    return "; ".join("ISO " + entry for entry in clauses.split("; "))


def _explanation(explained: _rules.Explained) -> str:
    rule = explained.rule
    names = sorted({reported for reported, _ in explained.reported} - {rule.id})
    heading = f"Rule: {rule.id}" + (f" (reported as {', '.join(names)})" if names else "")
    lines = [
        heading,
        f"Category: {rule.category.value.capitalize()}",
        f"Profiles: {', '.join(profile.display_name for profile in rule.profiles)}",
        f"Clauses: {_clause_text(rule.clauses)}",
        f"Description: {rule.description}",
        f"Message ({rule.message_kind}): {rule.message}",
    ]
    return "\n".join(lines) + "\n"


def _rule_record(rule: _rules.Rule) -> dict:
    return {"id": rule.id, "category": rule.category.value, "profiles": [p.value for p in rule.profiles],
            "clauses": rule.clauses, "description": rule.description, "message_kind": rule.message_kind,
            "message": rule.message}


def _describe_rules(options: argparse.Namespace, parser: argparse.ArgumentParser, stdout: TextIO,
                    stderr: TextIO) -> int:
    """--explain and --list-rules: rows of the rule table, no file read."""
    if options.inputs:
        parser.error("--explain and --list-rules take no FILE_OR_DIR")
    try:
        listed = _rules.rules(options.profile) if options.list_rules else ()
    except ValueError as error:
        parser.print_usage(stderr)
        stderr.write(f"veltra: error: {error}\n")
        return EXIT_USAGE
    unknown = []
    blocks = []
    for rule_id in options.explain or ():
        explained = _rules.explain(rule_id)
        if explained is None:
            unknown.append(rule_id)
        else:
            blocks.append(explained)
    if options.format in ("json", "jsonl"):
        records = [_rule_record(rule) for rule in listed] + [
            {**_rule_record(e.rule), "reported_as": sorted({r for r, _ in e.reported})} for e in blocks]
        if options.format == "json":
            text = json.dumps(records, ensure_ascii=False, indent=1) + "\n"
        else:
            text = "".join(json_text(record) + "\n" for record in records)
    else:
        lines = [f"{rule.id}\t{rule.category.value}\t{','.join(p.value for p in rule.profiles)}\t"
                 f"{rule.clauses}\t{rule.description}\n" for rule in listed]
        text = "".join(lines) + "\n".join(_explanation(e) for e in blocks)
    try:
        stream = open(options.output, "w", encoding="utf-8") if options.output else stdout
    except OSError as error:
        stderr.write(f"veltra: {printable(options.output)}: I/O error: {error.strerror}\n")
        return EXIT_ERROR
    stream.write(text)
    if stream is stdout:
        stream.flush()
    else:
        stream.close()
    for rule_id in unknown:
        stderr.write(f"veltra: error: no rule has the id {rule_id!r}\n")
    return EXIT_USAGE if unknown else EXIT_COMPLIANT


# ---- inputs --------------------------------------------------------------------

def _check_profile(profile: Optional[str]) -> None:
    """Refuses an unknown profile before any file is read."""
    try:
        check_profile(profile)
    except ValueError as error:
        raise _UsageError(str(error)) from None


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


def _json_record(outcome: _Outcome) -> str:
    if outcome.report is not None:
        return outcome.report.to_json()
    if outcome.error is None:
        return json_text({"file": printable(outcome.path), "compliant": outcome.compliant})
    return json_text(error_record(outcome.path, outcome.error))


def _rendered(outcome: _Outcome, render: Callable[[_Outcome], str]) -> str:
    """The outcome in one output form; a file whose report cannot be written becomes
    that file's error record, so one file never ends a batch."""
    try:
        return render(outcome)
    except Exception as error:
        outcome.report, outcome.compliant, outcome.error = None, None, error
        return render(outcome)


def _text_record(outcome: _Outcome) -> str:
    if outcome.report is not None:
        return f"File: {printable(outcome.path)}\n{outcome.report}"
    if outcome.error is None:
        verdict = "compliant" if outcome.compliant else "not compliant"
        return f"{printable(outcome.path)}: {verdict}\n"
    return ""  # the error line on stderr is the whole record


def _tool_version() -> Optional[str]:
    try:
        return getattr(veltra, "__version__", None) or metadata.version("veltra")
    except metadata.PackageNotFoundError:
        return None


def _verdict(outcome: _Outcome) -> str:
    if outcome.error is not None:
        return _records.ERROR
    return _records.COMPLIANT if outcome.compliant else _records.NOT_COMPLIANT


def _summary_line(verdicts: Counter) -> str:
    files, errors = sum(verdicts.values()), verdicts[_records.ERROR]
    return (f"{files} file{'' if files == 1 else 's'}: {verdicts[_records.COMPLIANT]} compliant, "
            f"{verdicts[_records.NOT_COMPLIANT]} not compliant, {errors} error{'' if errors == 1 else 's'}\n")


class _Output:
    """Writes the outcomes in input order, in the chosen format. The HTML page needs
    the whole batch, so its records are kept and the page is written at the end."""

    def __init__(self, stream: TextIO, errors: TextIO, form: str,
                 limits: Optional[veltra.SafetyLimits] = None):
        self.stream, self.errors, self.form = stream, errors, form
        self.limits = limits
        self.written = 0
        self.verdicts: Counter = Counter()
        self.records: list = []  # for html
        self.csv: Optional[_csv.CsvWriter] = None

    def begin(self) -> None:
        if self.form == "json":
            self.stream.write("[")
        elif self.form == "csv":
            self.csv = _csv.CsvWriter(self.stream)

    def write(self, outcome: _Outcome) -> None:
        if self.form == "text":
            text = _rendered(outcome, _text_record)
        else:
            text = _rendered(outcome, _json_record)
        self.verdicts[_verdict(outcome)] += 1
        if outcome.error is not None:
            self.errors.write(f"veltra: {printable(outcome.path)}: {_error_kind(outcome.error)}: "
                              f"{outcome.error}\n")
            self.errors.flush()
        if self.form == "text":
            if not text:
                return
            if self.written and outcome.report is not None:
                self.stream.write("\n")
            self.stream.write(text)
        elif self.form == "json":
            self.stream.write(("," if self.written else "") + "\n" + text)
        elif self.form == "jsonl":
            self.stream.write(text + "\n")
        else:
            # html and csv read the same record as the JSON forms, plus the
            # document facts the JSON leaves out.
            record = json.loads(text)
            if outcome.report is not None:
                record["document"] = _records.document_facts(outcome.report)
            if self.csv is not None:
                self.csv.write(record)
            else:
                self.records.append(record)
        self.written += 1
        self.stream.flush()

    def end(self) -> None:
        if self.form == "json":
            self.stream.write("\n]\n" if self.written else "]\n")
        elif self.form == "html":
            limits = limits_fields(self.limits)
            self.stream.write(_html.render(self.records, limits=limits, version=_tool_version()))
        elif self.form == "text" and sum(self.verdicts.values()) > 1:
            # A batch ends with one line that counts its verdicts.
            self.stream.write(("\n" if self.written else "") + _summary_line(self.verdicts))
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

    if options.scheduler:
        for outcome in _cluster_outcomes(files, options, limits):
            progress.done += 1
            emit(outcome)
        return outcomes

    jobs = options.jobs or os.cpu_count() or 1
    if jobs == 1 or len(files) <= 1:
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


# ---- on a Dask cluster (--scheduler) -------------------------------------------

class _ClusterUnavailable(Exception):
    pass


def _check_scheduler(scheduler: Optional[str]) -> None:
    """Refuses --scheduler without the dask extra, or a malformed local:N."""
    if scheduler is None:
        return
    try:
        from veltra import distributed
        distributed.local_workers(scheduler)
    except ImportError as error:
        raise _UsageError(f"--scheduler needs Dask: pip install 'veltra[dask]' ({error})") from None
    except ValueError as error:
        raise _UsageError(str(error)) from None


def _cluster_inputs(arguments: Sequence[str], errors: list) -> list:
    """The inputs listed on the client, as veltra.distributed.Input items."""
    from veltra import distributed
    return distributed.expand_inputs(arguments, errors=errors)


def _cluster_outcomes(files: list, options: argparse.Namespace, limits: veltra.SafetyLimits):
    """The outcomes in input order: records come back from the workers, never reports."""
    if not files:
        return
    from veltra import distributed
    with contextlib.ExitStack() as stack:
        try:
            client = stack.enter_context(distributed.cluster_client(options.scheduler, limits=limits))
        except OSError as error:
            raise _ClusterUnavailable(f"cannot reach the scheduler {options.scheduler}: {error}") from None
        for item, record, extras in distributed._validate_many(
                files, client=client, profile=options.profile, limits=limits,
                compliance_only=options.compliance_only, report_extras=True):
            yield _Outcome(item.name, **distributed._outcome_fields(record, extras))


def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = _build_parser()
    options = parser.parse_args(argv)
    stdout, stderr = sys.stdout, sys.stderr
    if options.explain or options.list_rules:
        return _describe_rules(options, parser, stdout, stderr)
    if not options.inputs:
        parser.error("the following arguments are required: FILE_OR_DIR")
    try:
        _check_profile(options.profile)
        _check_scheduler(options.scheduler)
    except _UsageError as error:
        parser.print_usage(stderr)
        stderr.write(f"veltra: error: {error}\n")
        return EXIT_USAGE

    walk_errors: list = []
    if options.scheduler:
        files = _cluster_inputs(options.inputs, walk_errors)
    else:
        files = local_files(options.inputs, walk_errors)
    for walk_error in walk_errors:
        stderr.write(f"veltra: {printable(str(walk_error.filename))}: I/O error: {walk_error.strerror}\n")
    if not files and not walk_errors:
        stderr.write("veltra: no PDF files found\n")

    try:
        stream = open(options.output, "w", encoding="utf-8") if options.output else stdout
    except OSError as error:
        stderr.write(f"veltra: {printable(options.output)}: I/O error: {error.strerror}\n")
        return EXIT_ERROR
    limits = make_limits(options.unlimited, vars(options))
    output = _Output(stream, stderr, options.format, limits=limits)
    progress = _Progress(stderr, len(files),
                         enabled=len(files) > 1 and not options.no_progress and stderr.isatty())
    try:
        output.begin()
        outcomes = _run(files, options, limits, output, progress)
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
    except _ClusterUnavailable as error:
        progress.clear()
        stderr.write(f"veltra: error: {error}\n")
        return EXIT_ERROR
    if stream is not stdout:
        stream.close()

    if walk_errors or any(outcome.error is not None for outcome in outcomes):
        return EXIT_ERROR
    if not all(outcome.compliant for outcome in outcomes):
        return EXIT_NOT_COMPLIANT
    return EXIT_COMPLIANT


if __name__ == "__main__":
    sys.exit(main())
