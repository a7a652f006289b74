# SPDX-License-Identifier: Apache-2.0
"""The ``veltra`` command: validate PDF files from the shell.

    veltra FILE_OR_DIR... [--profile P[,P...]]... [--fallback-profile P]
                          [--format text|json|jsonl|html|csv|junit] [-o FILE]
                          [--compliance-only] [--jobs N] [--max-input-size N] ...
                          [--allow-empty] [--scheduler ADDRESS|local:N]
    veltra --explain RULE_ID [--explain RULE_ID ...]
    veltra --list-rules [--profile P] [--format text|json|jsonl|csv]

Directories are searched recursively for ``*.pdf`` files, in sorted order; ``-``
reads one PDF from standard input (its record is named ``<stdin>``). Several files
are validated on a thread pool (the validator releases the interpreter, so threads
run in parallel); the output keeps the order of the inputs. The text form of more
than one file ends with a summary line (files, compliant, not compliant, errors);
``html`` writes one self-contained page, ``csv`` one row per file and ``junit`` a
JUnit XML test report (see _junit). With --scheduler the files are validated on a
Dask cluster (veltra.distributed), inputs may also be glob patterns and fsspec
URLs, and the output is the same.

Each file gives one record per profile: per profile given (``-p 2b,ua1``), else per
profile it declares (a file may claim PDF/A and PDF/UA both), else under
--fallback-profile. The exit status is the worst over all records.

Exit status: 0 when every file is compliant, 1 when some file is not, 2 when some
file could not be validated or an input names no PDF (a folder without one, unless
--allow-empty), 64 for a usage error.
"""

from __future__ import annotations

import argparse
import contextlib
import os
import sys
from typing import Optional, Sequence, TextIO

import veltra
from veltra import _records, _rule_listing
from veltra._batch import STDIN, ClusterRunner, ClusterUnavailable, LocalRunner, Runner
from veltra._progress import Progress
from veltra._settings import LIMIT_FIELDS, UNLIMITED, check_profile, limit_default, limit_option, make_limits
from veltra._writers import WRITERS, Output

EXIT_COMPLIANT = 0
EXIT_NOT_COMPLIANT = 1
EXIT_ERROR = 2
EXIT_USAGE = 64  # EX_USAGE of sysexits.h
EXIT_INTERRUPTED = 130  # as a shell reports a command ended by SIGINT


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
        "2 some file could not be validated or an input names no PDF, 64 usage error.",
    )
    parser.add_argument("--version", action="version", version=_version_text(),
                        help="show the version and those of libqpdf, FreeType and expat, then exit")
    parser.add_argument("inputs", nargs="*", metavar="FILE_OR_DIR",
                        help="PDF files, directories searched recursively for *.pdf, "
                        "or - for one PDF on standard input")
    parser.add_argument("--profile", "-p", metavar="P", action="append",
                        help="profile to check, e.g. 2b, PDF/A-1a, ua1; several (-p 2b,ua1 or -p 2b -p ua1) "
                        "give a record per file and profile (default: each profile the document declares)")
    parser.add_argument("--fallback-profile", metavar="P",
                        help="profile for a document that declares none (default: such a document is an error)")
    parser.add_argument("--format", "-f", choices=tuple(WRITERS), default="text",
                        help="output format (default: text); html is one self-contained page, "
                        "csv one row per file and profile, junit a JUnit XML test report for CI")
    parser.add_argument("--output", "-o", metavar="FILE",
                        help="write the output to FILE instead of standard output")
    parser.add_argument("--compliance-only", action="store_true",
                        help="only answer compliant or not; stops at the first failing rule group")
    parser.add_argument("--jobs", "-j", type=_jobs_value, metavar="N",
                        help="files validated at once (default: the number of CPUs)")
    parser.add_argument("--allow-empty", action="store_true",
                        help="a folder without PDF files is not an error (exit 0 when nothing else fails)")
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
                       "under the ids its reports use (--format json/jsonl for records, csv for a table)")
    parser.add_argument("--no-progress", action="store_true",
                        help="never show the progress bar")
    limits = parser.add_argument_group("safety limits", "Bounds on the work one file may cause.")
    limits.add_argument("--unlimited", action="store_true",
                        help="disable every limit (trusted files only); --max-... options still apply")
    for name in LIMIT_FIELDS:
        limits.add_argument(limit_option(name), dest=name, type=_limit_value, metavar="N",
                            help=f"default {limit_default(name)}")
    return parser


def _usage_error(parser: argparse.ArgumentParser, stderr: TextIO, message: str) -> int:
    """As argparse reports a usage error, but returned, not exited: main() is also
    called in-process."""
    parser.print_usage(stderr)
    stderr.write(f"veltra: error: {message}\n")
    return EXIT_USAGE


def _open_output(path: Optional[str], stdout: TextIO, stderr: TextIO) -> Optional[TextIO]:
    """The stream for --output (standard output without it), or None after telling why
    the file cannot be written."""
    if not path:
        return stdout
    try:
        return open(path, "w", encoding="utf-8")
    except OSError as error:
        stderr.write(f"veltra: {_records.printable(path)}: I/O error: {error.strerror}\n")
        return None


def _describe_rules(options: argparse.Namespace, parser: argparse.ArgumentParser, stdout: TextIO,
                    stderr: TextIO) -> int:
    """--explain and --list-rules."""
    if options.inputs:
        parser.error("--explain and --list-rules take no FILE_OR_DIR")
    try:
        profiles = _profiles(options.profile)
        if len(profiles) > 1:
            raise ValueError("--list-rules takes at most one --profile")
        text, unknown = _rule_listing.describe(profiles[0].value if profiles else None, options.list_rules,
                                               options.explain or (), options.format)
    except ValueError as error:
        return _usage_error(parser, stderr, str(error))
    stream = _open_output(options.output, stdout, stderr)
    if stream is None:
        return EXIT_ERROR
    stream.write(text)
    if stream is stdout:
        stream.flush()
    else:
        stream.close()
    for rule_id in unknown:
        stderr.write(f"veltra: error: no rule has the id {rule_id!r}\n")
    return EXIT_USAGE if unknown else EXIT_COMPLIANT


def _profiles(values: Optional[Sequence[str]]) -> tuple:
    """The profiles of the --profile options, each of which may name several separated
    by commas, in order and each once; ValueError for an unknown one."""
    profiles: list = []
    for value in values or ():
        for name in value.split(","):
            profile = check_profile(name)
            if profile not in profiles:
                profiles.append(profile)
    return tuple(profiles)


def _runner(options: argparse.Namespace, profiles: tuple, fallback_profile: Optional[veltra.ValidationProfile],
            limits: veltra.SafetyLimits) -> Runner:
    """Raises ImportError or ValueError for a --scheduler that cannot be used."""
    if options.scheduler:
        if STDIN in options.inputs:
            raise ValueError("- (standard input) cannot be read with --scheduler: the workers read the files")
        return ClusterRunner(options.scheduler, profiles, fallback_profile, limits, options.compliance_only)
    return LocalRunner(profiles, fallback_profile, limits, options.compliance_only,
                       options.jobs or os.cpu_count() or 1)


def _list_inputs(runner: Runner, inputs: Sequence[str], walk_errors: list) -> tuple[list, list]:
    """The files of the inputs, in order, and the inputs that name none: a folder
    without PDF files, or with --scheduler a pattern or listing that matches none.
    An input whose listing failed is in walk_errors instead."""
    files: list = []
    empty: list[str] = []
    for argument in inputs:
        errors_before = len(walk_errors)
        found = runner.files([argument], walk_errors)
        if not found and len(walk_errors) == errors_before:
            empty.append(argument)
        files.extend(found)
    return files, empty


def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = _build_parser()
    options = parser.parse_args(argv)
    stdout, stderr = sys.stdout, sys.stderr
    if options.explain or options.list_rules:
        return _describe_rules(options, parser, stdout, stderr)
    if not options.inputs:
        parser.error("the following arguments are required: FILE_OR_DIR")
    limits = make_limits(options.unlimited, vars(options))
    # An unknown profile or an unusable scheduler is refused before any file is read.
    try:
        profiles = _profiles(options.profile)
        fallback_profile = check_profile(options.fallback_profile)
        runner = _runner(options, profiles, fallback_profile, limits)
    except ImportError as error:
        return _usage_error(parser, stderr, f"--scheduler needs Dask: pip install 'veltra[dask]' ({error})")
    except ValueError as error:
        return _usage_error(parser, stderr, str(error))

    walk_errors: list = []
    files, empty = _list_inputs(runner, options.inputs, walk_errors)
    for walk_error in walk_errors:
        stderr.write(f"veltra: {_records.printable(str(walk_error.filename))}: I/O error: {walk_error.strerror}\n")
    for argument in empty:
        hint = "" if options.allow_empty else " (--allow-empty accepts a folder without any)"
        stderr.write(f"veltra: {_records.printable(argument)}: no PDF files found{hint}\n")

    stream = _open_output(options.output, stdout, stderr)
    if stream is None:
        return EXIT_ERROR
    # A batch given one profile alone has one record per file, all under that profile.
    output = Output(WRITERS[options.format](stream, limits, profiles[0] if len(profiles) == 1 else None), stderr)
    progress = Progress(stderr, len(files), enabled=len(files) > 1 and not options.no_progress and stderr.isatty())
    try:
        output.begin()
        # closing(): a writer's error stops the runner (its pool, its cluster) before
        # the error is reported below.
        with contextlib.closing(runner.outcomes(files, progress)) as outcomes:
            for outcome in outcomes:
                progress.clear()
                output.write(outcome)
                progress.draw()
        progress.clear()
        output.end()
    except KeyboardInterrupt:
        progress.clear()
        stderr.write("veltra: interrupted\n")
        return EXIT_INTERRUPTED
    except BrokenPipeError:
        # The reader went away (veltra ... | head): stop quietly.
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, stdout.fileno())
        return EXIT_ERROR
    except ClusterUnavailable as error:
        progress.clear()
        stderr.write(f"veltra: error: {error}\n")
        return EXIT_ERROR
    if stream is not stdout:
        stream.close()

    if walk_errors or output.verdicts[_records.ERROR] or (empty and not options.allow_empty):
        return EXIT_ERROR
    if output.verdicts[_records.NOT_COMPLIANT]:
        return EXIT_NOT_COMPLIANT
    return EXIT_COMPLIANT
