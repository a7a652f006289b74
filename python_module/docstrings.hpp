// SPDX-License-Identifier: Apache-2.0
// The docstrings of the extension module's functions, classes and exceptions, as
// help() and IDEs show them: what each does, its arguments, what it returns, the
// errors it raises and an example. A function's docstring starts with its text
// signature ("name($module, ...)\n--\n\n"), which inspect.signature reads; the
// parameter names there are those of _veltra.pyi (tests/python/test_docstrings.py
// compares them). The method and type tables refer to these constants.
#pragma once

namespace veltra::binding::docs {

// The paragraphs the validation functions share, joined by the compiler.
#define VELTRA_DOC_PROFILE                                                                      \
    "  profile: the profile to check, as a ValidationProfile or its name as text (\"2b\",\n"   \
    "    \"PDF/A-2b\", \"pdfa2b\", \"ua1\", \"PDF/UA-1\"). None, the default, takes the\n"      \
    "    profile the file declares in its XMP metadata (pdfaid and pdfuaid).\n"
#define VELTRA_DOC_LIMITS_AND_FALLBACK                                                          \
    "  limits: the SafetyLimits that bound the run's memory and work; None, the default,\n"      \
    "    uses the default limits. Raise a limit for a large file you trust.\n"                   \
    "  fallback_profile: the profile for a file that declares none (the same forms as\n"        \
    "    profile). Without it, such a file raises ProfileError.\n"
#define VELTRA_DOC_PATH                                                                         \
    "  path: the file, as str or os.PathLike (a bytes path is refused).\n"
#define VELTRA_DOC_DATA                                                                         \
    "  data: the PDF's bytes, as any object of the buffer protocol (bytes, bytearray,\n"        \
    "    memoryview, mmap.mmap, ...). It is read in place, without a copy; do not resize\n"     \
    "    or write to it while the call runs.\n"
#define VELTRA_DOC_RUN_ERRORS                                                                   \
    "Raises:\n"                                                                                 \
    "  ParseError: the input is not a PDF the reader can load (empty, no %PDF- header in\n"    \
    "    the first 1024 bytes, a damaged cross-reference table beyond repair, ...).\n"          \
    "  SafetyLimitError: the input exceeds one of the limits; its limit_names are the\n"       \
    "    SafetyLimits fields to raise to get past it, e.g. (\"max_input_size\",).\n"             \
    "  ProfileError: no profile was given and the file declares none (and there is no\n"       \
    "    fallback_profile), or it declares a malformed one.\n"                                  \
    "  ValueError: an unknown profile name; the message lists the valid ones.\n"                \
    "  TypeError: an argument of the wrong type.\n"
#define VELTRA_DOC_PATH_ERRORS                                                                  \
    "  OSError: the file cannot be read, as open() would raise it (FileNotFoundError,\n"       \
    "    IsADirectoryError, PermissionError, ...), with filename, errno and strerror set;\n"     \
    "    also when it is no regular file or pipe (a device) or shrinks or is written to\n"      \
    "    while it is read in place (errno EIO).\n"
#define VELTRA_DOC_NOT_EXCEPTIONS                                                               \
    "The document's own faults are never exceptions: they are the report's failures.\n"        \
    "The interpreter is released while the file is checked, so threads run in parallel.\n"

inline constexpr char validate_pdf[] =
    "validate_pdf($module, path, *, profile=None, limits=None, fallback_profile=None)\n--\n\n"
    "Validate the PDF file at path and return its full report.\n\n"
    "Without profile, a file that claims PDF/A and PDF/UA both is reported under its PDF/A\n"
    "claim; validate_declared gives one report per claim.\n\n"
    "Arguments:\n" VELTRA_DOC_PATH VELTRA_DOC_PROFILE VELTRA_DOC_LIMITS_AND_FALLBACK "\n"
    "Returns:\n"
    "  A ValidationReport: is_compliant, failures (one per failed rule, each with its\n"
    "  occurrences), rule and check counts and document facts; str(report) is the text\n"
    "  report and report.to_json() the JSON one.\n\n" VELTRA_DOC_RUN_ERRORS VELTRA_DOC_PATH_ERRORS "\n"
    VELTRA_DOC_NOT_EXCEPTIONS "\n"
    "Example:\n"
    "  >>> report = veltra.validate_pdf(\"invoice.pdf\", profile=\"2b\")\n"
    "  >>> report.is_compliant, [failure.rule_id for failure in report.failures]\n"
    "  (False, ['PDFA2B-HEADER-001'])\n";

inline constexpr char validate_pdf_bytes[] =
    "validate_pdf_bytes($module, data, *, profile=None, limits=None, fallback_profile=None)\n--\n\n"
    "Validate a PDF held in memory and return its full report: validate_pdf for bytes\n"
    "(the report's source is None).\n\n"
    "Arguments:\n" VELTRA_DOC_DATA VELTRA_DOC_PROFILE VELTRA_DOC_LIMITS_AND_FALLBACK "\n"
    "Returns:\n"
    "  A ValidationReport, as validate_pdf gives it.\n\n" VELTRA_DOC_RUN_ERRORS "\n"
    "Example:\n"
    "  >>> with open(\"invoice.pdf\", \"rb\") as f, mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as data:\n"
    "  ...     report = veltra.validate_pdf_bytes(data, profile=\"2b\")\n";

inline constexpr char is_pdf_compliant[] =
    "is_pdf_compliant($module, path, *, profile=None, limits=None, fallback_profile=None)\n--\n\n"
    "Whether the PDF file at path conforms: the run of validate_pdf, answered yes or no\n"
    "without building a report.\n\n"
    "Without profile, True only when the file meets every profile it declares (both\n"
    "claims of a file that claims PDF/A and PDF/UA); check_declared answers per claim.\n\n"
    "Arguments:\n" VELTRA_DOC_PATH VELTRA_DOC_PROFILE VELTRA_DOC_LIMITS_AND_FALLBACK "\n"
    "Returns:\n"
    "  True when no rule of the profile (or of any declared profile) fails, else False.\n\n"
    VELTRA_DOC_RUN_ERRORS VELTRA_DOC_PATH_ERRORS "\n"
    "Example:\n"
    "  >>> veltra.is_pdf_compliant(\"invoice.pdf\", profile=veltra.ValidationProfile.PDFA_2B)\n"
    "  True\n";

inline constexpr char is_pdf_compliant_bytes[] =
    "is_pdf_compliant_bytes($module, data, *, profile=None, limits=None, fallback_profile=None)\n--\n\n"
    "Whether a PDF held in memory conforms: is_pdf_compliant for bytes.\n\n"
    "Arguments:\n" VELTRA_DOC_DATA VELTRA_DOC_PROFILE VELTRA_DOC_LIMITS_AND_FALLBACK "\n"
    "Returns:\n"
    "  True when no rule of the profile (or of any declared profile) fails, else False.\n\n"
    VELTRA_DOC_RUN_ERRORS "\n"
    "Example:\n"
    "  >>> veltra.is_pdf_compliant_bytes(response.content, profile=\"ua1\")\n";

inline constexpr char validate_declared[] =
    "validate_declared($module, path, *, limits=None, fallback_profile=None)\n--\n\n"
    "Validate the PDF file at path under every profile it declares: one report per\n"
    "claim, PDF/A before PDF/UA. The file is read and loaded once for all of them.\n\n"
    "Arguments:\n" VELTRA_DOC_PATH VELTRA_DOC_LIMITS_AND_FALLBACK "\n"
    "Returns:\n"
    "  A list of ValidationReport, each the report validate_pdf gives under that profile;\n"
    "  a file that declares none gives one report, under fallback_profile.\n\n"
    VELTRA_DOC_RUN_ERRORS VELTRA_DOC_PATH_ERRORS "\n"
    "Example:\n"
    "  >>> for report in veltra.validate_declared(\"letter.pdf\", fallback_profile=\"2b\"):\n"
    "  ...     print(report.profile, report.is_compliant)\n"
    "  PDF/A-2b True\n"
    "  PDF/UA-1 False\n";

inline constexpr char validate_declared_bytes[] =
    "validate_declared_bytes($module, data, *, limits=None, fallback_profile=None)\n--\n\n"
    "Validate a PDF held in memory under every profile it declares: validate_declared\n"
    "for bytes.\n\n"
    "Arguments:\n" VELTRA_DOC_DATA VELTRA_DOC_LIMITS_AND_FALLBACK "\n"
    "Returns:\n"
    "  A list of ValidationReport, one per declared profile, PDF/A before PDF/UA (one\n"
    "  under fallback_profile for a file that declares none).\n\n" VELTRA_DOC_RUN_ERRORS "\n"
    "Example:\n"
    "  >>> [report.is_compliant for report in veltra.validate_declared_bytes(data)]\n";

inline constexpr char check_declared[] =
    "check_declared($module, path, *, limits=None, fallback_profile=None)\n--\n\n"
    "Whether the PDF file at path meets each profile it declares, without reports: the\n"
    "answers of validate_declared, in its order.\n\n"
    "Arguments:\n" VELTRA_DOC_PATH VELTRA_DOC_LIMITS_AND_FALLBACK "\n"
    "Returns:\n"
    "  A list of (ValidationProfile, bool) tuples, PDF/A before PDF/UA.\n\n"
    VELTRA_DOC_RUN_ERRORS VELTRA_DOC_PATH_ERRORS "\n"
    "Example:\n"
    "  >>> veltra.check_declared(\"letter.pdf\")\n"
    "  [(<ValidationProfile.PDFA_2B: '2b'>, True), (<ValidationProfile.PDFUA_1: 'ua1'>, False)]\n";

inline constexpr char check_declared_bytes[] =
    "check_declared_bytes($module, data, *, limits=None, fallback_profile=None)\n--\n\n"
    "Whether a PDF held in memory meets each profile it declares: check_declared for\n"
    "bytes.\n\n"
    "Arguments:\n" VELTRA_DOC_DATA VELTRA_DOC_LIMITS_AND_FALLBACK "\n"
    "Returns:\n"
    "  A list of (ValidationProfile, bool) tuples, PDF/A before PDF/UA.\n\n" VELTRA_DOC_RUN_ERRORS "\n"
    "Example:\n"
    "  >>> dict(veltra.check_declared_bytes(data, fallback_profile=\"2b\"))\n";

#undef VELTRA_DOC_PROFILE
#undef VELTRA_DOC_LIMITS_AND_FALLBACK
#undef VELTRA_DOC_PATH
#undef VELTRA_DOC_DATA
#undef VELTRA_DOC_RUN_ERRORS
#undef VELTRA_DOC_PATH_ERRORS
#undef VELTRA_DOC_NOT_EXCEPTIONS

inline constexpr char rule_table[] =
    "rule_table($module, /, *, profile=None)\n--\n\n"
    "Every rule as a tuple (id, profiles, category, clauses, description, message kind,\n"
    "message), sorted by stored id (PDFA1B-, PDFA1A-, PDFUA1-). With a profile, only the\n"
    "rules it evaluates, each under the id its reports give it (PDFA2B-... for PDF/A-2b).\n"
    "Message kind \"fixed\": message is the message; \"findings\": message says that the\n"
    "first finding's description is reported; \"composed\": message is the pattern;\n"
    "\"fixed or findings\": message for the file's objects, findings' own for content streams.";

inline constexpr char profile_table[] =
    "profile_table($module, /)\n--\n\n"
    "Every profile as a tuple (profile, name, family, part, level, part name), in profile\n"
    "order: (ValidationProfile.PDFA_2U, \"PDF/A-2u\", \"PDF/A\", 2, \"u\", \"PDF/A-2\"); the\n"
    "level is None where a profile has none.";

inline constexpr char parse_profile[] =
    "parse_profile($module, profile, /)\n--\n\n"
    "The ValidationProfile a validation call takes `profile` for (a member, a spelling such\n"
    "as \"PDF/A-2b\" or \"2b\", or None for the declared profile, which gives None);\n"
    "ValueError naming the valid profiles for an unknown one.";

inline constexpr char module[] =
    "The native part of veltra: the validation functions, the report classes, SafetyLimits\n"
    "and the errors. Import them from veltra, which documents the package.";

// ---- exceptions ------------------------------------------------------------------

inline constexpr char validation_error[] =
    "Base class of the errors that end a validation run before a report exists.\n\n"
    "Never raised itself: catch it to handle ParseError, SafetyLimitError and\n"
    "ProfileError alike. A file that cannot be read raises OSError instead, and faults of\n"
    "the document itself are the report's failures, not exceptions.\n\n"
    "Example:\n"
    "  >>> try:\n"
    "  ...     report = veltra.validate_pdf(path)\n"
    "  ... except veltra.ValidationError as error:\n"
    "  ...     print(f\"{path}: {type(error).__name__}: {error}\")\n";

inline constexpr char parse_error[] =
    "The input is not a PDF the reader can load: empty, no %PDF- header in the first 1024\n"
    "bytes, or damaged beyond what the reader repairs. The message says what was found.\n"
    "Nothing to adjust but the file; it counts as a parser failure in batch reports.";

inline constexpr char safety_limit_error[] =
    "The input exceeded one of the SafetyLimits, and the run stopped to bound its memory\n"
    "and time.\n\n"
    "limit_names is a tuple of the SafetyLimits fields that stopped it (empty for an error\n"
    "raised by hand); raising them, for a file you trust, gets past it.\n\n"
    "Example:\n"
    "  >>> try:\n"
    "  ...     report = veltra.validate_pdf(\"big.pdf\")\n"
    "  ... except veltra.SafetyLimitError as error:\n"
    "  ...     limits = veltra.SafetyLimits(**{name: 2 * getattr(veltra.SafetyLimits(), name)\n"
    "  ...                                     for name in error.limit_names})\n"
    "  ...     report = veltra.validate_pdf(\"big.pdf\", limits=limits)\n";

inline constexpr char profile_error[] =
    "No profile to validate under: none was given and the file declares none in its XMP\n"
    "metadata (pdfaid, pdfuaid) and no fallback_profile was given, or the file declares a\n"
    "malformed one (whatever the fallback). Pass profile= to check the file anyway.";

// ---- classes ---------------------------------------------------------------------

inline constexpr char safety_limits[] =
    "SafetyLimits(*, max_input_size=None, max_decoded_stream_size=None, max_total_decoded_content_size=None, "
    "max_form_invocations=None, max_object_count=None, max_reference_depth=None, max_xref_revisions=None, "
    "max_table_span=None, max_table_grid_rows=None, max_table_grid_columns=None, max_table_grid_cells=None, "
    "max_unicode_cmap_mappings=None)\n--\n\n"
    "Resource bounds of a validation run. A limit left out or given as None keeps its default\n"
    "(the DEFAULT_* class constants); each is a non-negative integer, in bytes or a count.\n"
    "A run that would pass one raises SafetyLimitError naming it. The fields can be set\n"
    "after construction, but not while a call that uses the object runs (RuntimeError).\n\n"
    "Raises:\n"
    "  TypeError: an unknown keyword or a value that is not an integer.\n"
    "  OverflowError: a negative value or one above 2**64 - 1.\n\n"
    "Example:\n"
    "  >>> limits = veltra.SafetyLimits(max_input_size=1 << 30)   # 1 GiB files\n"
    "  >>> veltra.validate_pdf(\"scan.pdf\", profile=\"2b\", limits=limits)\n";

inline constexpr char safety_limits_unlimited[] =
    "unlimited()\n--\n\n"
    "SafetyLimits with every configurable limit disabled (each field 2**64 - 1). Use them\n"
    "only with files you trust: a hostile file can then take any amount of memory and time.";

inline constexpr char pdf_object_id[] =
    "The identity of an indirect object of the file: its object number and generation, as\n"
    "written in \"12 0 obj\". Found on failures and their occurrences (object_id). Ids\n"
    "compare equal when number and generation are, sort by number then generation, and\n"
    "hash by value, so a set collects the objects a report names.";

inline constexpr char failure_occurrence[] =
    "One failed check of a rule and where it was found: the message, and where known the\n"
    "object (object_id), the 1-based page and the content path or structure type\n"
    "(location). count is above 1 when nested content repeats the same finding.\n\n"
    "Example:\n"
    "  >>> for occurrence in failure.occurrences:\n"
    "  ...     print(occurrence.page, occurrence.location, occurrence.message)\n";

inline constexpr char validation_failure[] =
    "One failed rule of a report: its rule_id (e.g. PDFA2B-HEADER-001), the first finding's\n"
    "message, its category and every failed check as an occurrence. object_id is the\n"
    "first occurrence's object (for a direct object, the nearest indirect one holding it);\n"
    "None for a fact of the file as a whole, such as its header. A rule appears once.\n\n"
    "Example:\n"
    "  >>> {failure.rule_id: len(failure.occurrences) for failure in report.failures}\n";

inline constexpr char validation_counts[] =
    "Rule counts of a report: total rules the profile evaluates, how many passed and how\n"
    "many failed (total == passed + failed).";

inline constexpr char validation_check_counts[] =
    "Check counts of a report: failed is the number of individual checks that failed,\n"
    "over all failed rules (a rule fails once but may fail many checks).";

inline constexpr char pdf_document[] =
    "Facts of the checked file, as read: the header's version, whether it is encrypted,\n"
    "and the number of pages and of objects.";

inline constexpr char validation_report[] =
    "The result of validating one file under one profile (returned by validate_pdf and the\n"
    "other validation functions; not created directly).\n\n"
    "is_compliant is True exactly when failures is empty. str(report) is the text report,\n"
    "report.to_json() the JSON one.\n\n"
    "Example:\n"
    "  >>> report = veltra.validate_pdf(\"invoice.pdf\", profile=\"2b\")\n"
    "  >>> print(report.profile, report.rules.failed, \"of\", report.rules.total, \"rules failed\")\n"
    "  >>> print(report)\n";

inline constexpr char validation_report_to_json[] =
    "to_json($self)\n--\n\n"
    "The report as compact JSON text, an object with file (the path, null for bytes),\n"
    "profile, compliant, the rules and checks counts and failures, each with its\n"
    "occurrences. json.loads(report.to_json()) gives it as a dict.";

}  // namespace veltra::binding::docs
