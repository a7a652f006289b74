# SPDX-License-Identifier: Apache-2.0
"""An XMP date written without an offset is local time: PDF/A-1 compares it with the
Info date (which always carries an offset) in the time zone of the machine running the
check. The zone is found at run time: TZ (a zone name, a file or a POSIX rule), else
/etc/localtime, looked up in $TZDIR, the system's zoneinfo, then the `tzdata` package.
A zone that the machine names but no database holds places no date, so the dates do
not compare equal; the names of UTC itself need no database."""

import os
import struct

import pytest

import veltra
from pdf_builder import pdfa_pdf, xmp_packet

RULE = "PDFA1B-INFO-CREATIONDATE-001"


def document(info_date: bytes, xmp_date: str) -> bytes:
    extra = f'<xmp:CreateDate xmlns:xmp="http://ns.adobe.com/xap/1.0/">{xmp_date}</xmp:CreateDate>'
    return pdfa_pdf(1, "B", metadata=xmp_packet(pdfa=(1, "B"), extra=extra), info={"CreationDate": info_date})


def date_rule_fails(pdf: bytes) -> bool:
    report = veltra.validate_pdf_bytes(pdf, profile="1b")
    return RULE in {failure.rule_id for failure in report.failures}


def tzif(offset_seconds: int, rule: str) -> bytes:
    """A TZif file (RFC 8536, version 2) with no transitions: the footer rule holds throughout."""
    header = b"TZif2" + bytes(15) + struct.pack(">6I", 0, 0, 0, 0, 1, 1)
    block = struct.pack(">iBB", offset_seconds, 0, 0) + b"\0"
    return header + block + header + block + b"\n" + rule.encode() + b"\n"


@pytest.fixture
def zone_database(tmp_path, monkeypatch):
    """$TZDIR, searched first, holding the zone "Veltra/Plus0930" (+09:30 all year)."""
    (tmp_path / "Veltra").mkdir()
    (tmp_path / "Veltra" / "Plus0930").write_bytes(tzif(34200, "<+0930>-9:30"))
    monkeypatch.setenv("TZDIR", str(tmp_path))
    return tmp_path


@pytest.mark.parametrize("tz, info_date, xmp_date, fails", [
    pytest.param("Veltra/Plus0930", b"D:20240102030405+09'30'", "2024-01-02T03:04:05", False,
                 id="named-zone-from-tzdir"),
    pytest.param("Veltra/Plus0930", b"D:20240102030405Z", "2024-01-02T03:04:05", True,
                 id="named-zone-other-instant"),
    pytest.param(":Veltra/Plus0930", b"D:20240101183405Z", "2024-01-02T04:04:05", False,
                 id="colon-prefix-and-day-carry"),
    pytest.param("<+0930>-9:30", b"D:20240102030405+09'30'", "2024-01-02T03:04:05", False,
                 id="posix-rule"),
    pytest.param("UTC", b"D:20240102030405Z", "2024-01-02T03:04:05", False, id="utc-name"),
    pytest.param("", b"D:20240102030405Z", "2024-01-02T03:04:05", False, id="empty-tz-is-utc"),
    pytest.param("Veltra/Missing", b"D:20240102030405Z", "2024-01-02T03:04:05", True,
                 id="zone-found-nowhere-places-no-date"),
    pytest.param("Veltra/Missing", b"D:20240102030405+09'30'", "2024-01-02T03:04:05+09:30", False,
                 id="date-with-offset-needs-no-zone"),
])
def test_local_dates_in_the_named_zone(zone_database, monkeypatch, tz, info_date, xmp_date, fails):
    monkeypatch.setenv("TZ", tz)
    assert date_rule_fails(document(info_date, xmp_date)) is fails


def test_zone_file_by_absolute_path(zone_database, monkeypatch):
    monkeypatch.setenv("TZ", str(zone_database / "Veltra" / "Plus0930"))
    assert not date_rule_fails(document(b"D:20240102030405+09'30'", "2024-01-02T03:04:05"))


def test_tzdir_is_searched_before_the_system_database(zone_database, monkeypatch):
    (zone_database / "Europe").mkdir()
    (zone_database / "Europe" / "Berlin").write_bytes(tzif(34200, "<+0930>-9:30"))
    monkeypatch.setenv("TZ", "Europe/Berlin")
    assert not date_rule_fails(document(b"D:20240102030405+09'30'", "2024-01-02T03:04:05"))


@pytest.mark.skipif(not os.path.isfile("/usr/share/zoneinfo/Europe/Berlin"), reason="no system zone database")
@pytest.mark.parametrize("info_date, xmp_date, fails", [
    pytest.param(b"D:20240115120000+01'00'", "2024-01-15T12:00:00", False, id="winter"),
    pytest.param(b"D:20240715120000+02'00'", "2024-07-15T12:00:00", False, id="summer"),
    pytest.param(b"D:20240715120000+01'00'", "2024-07-15T12:00:00", True, id="summer-with-winter-offset"),
    # 27 October 2024, 02:30 happens twice in Berlin: the later instant (+01:00) counts.
    pytest.param(b"D:20241027023000+01'00'", "2024-10-27T02:30:00", False, id="fold-later-instant"),
    pytest.param(b"D:20241027023000+02'00'", "2024-10-27T02:30:00", True, id="fold-earlier-instant"),
])
def test_system_database(monkeypatch, info_date, xmp_date, fails):
    monkeypatch.delenv("TZDIR", raising=False)
    monkeypatch.setenv("TZ", "Europe/Berlin")
    assert date_rule_fails(document(info_date, xmp_date)) is fails
