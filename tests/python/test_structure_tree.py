# SPDX-License-Identifier: Apache-2.0
"""The structure tree and role map rules, end to end on small tagged documents."""

import copy

import pytest

import veltra
from pdf_builder import Name, PdfBuilder

STRUCTURE_RULES = {
    "PDFUA1-TAGGED-DOCUMENT-001", "PDFUA1-SUSPECTS-001", "PDFUA1-STRUCT-TREE-ROOT-001",
    "PDFUA1-STRUCT-TREE-ROLE-MAP-CYCLE-001", "PDFUA1-STRUCT-TREE-ROLE-MAP-001",
    "PDFUA1-STRUCT-TREE-ROLE-MAP-STANDARD-001", "PDFUA1-STRUCT-ELEMENT-PARENT-001",
    "PDFUA1-FORM-CHILDREN-001", "PDFUA1-TOCI-PARENT-001", "PDFUA1-LI-PARENT-001",
    "PDFUA1-LBODY-PARENT-001", "PDFUA1-TOC-KIDS-001", "PDFUA1-TOC-CAPTION-001",
    "PDFUA1-L-CAPTION-001", "PDFUA1-L-KIDS-001", "PDFUA1-LI-KIDS-001",
    "PDFUA1-FIGURE-ALTERNATIVE-TEXT-001", "PDFUA1-FORMULA-ALTERNATIVE-TEXT-001",
    "PDFUA1-NOTE-ID-001", "PDFUA1-NOTE-ID-UNIQUE-001", "PDFUA1-HEADING-NESTING-001",
    "PDFUA1-HEADING-CHILD-COUNT-001", "PDFUA1-HEADING-STRUCTURE-001",
}


def E(s, kids=(), **attrs):
    """A structure element: type `s` (a name), its kids (elements or MCIDs), entries."""
    return (s, list(kids), attrs)


class Tree:
    """Writes elements as indirect objects with /P set, and remembers each Ref by label."""

    def __init__(self, builder):
        self.b, self.refs = builder, {}

    def add(self, element, parent):
        s, kids, attrs = element
        label = attrs.pop("label", None)
        ref = self.b.add({})
        no_parent = attrs.pop("no_parent", False)
        body = {"S": Name(s), **attrs}
        if not no_parent:
            body["P"] = parent
        written = [k if isinstance(k, (int, dict)) else self.add(k, ref) for k in kids]
        if written:
            body["K"] = written if len(written) != 1 else written[0]
        self.b.replace(ref, body)
        if label:
            self.refs[label] = ref
        return ref


def tagged_document(kids, role_map=None, mark_info=None, root_extra=None):
    b = PdfBuilder(version="1.7")
    doc = b.minimal_document()
    root = b.add({})
    tree = Tree(b)
    refs = [tree.add(k, root) for k in kids]
    body = {"Type": Name("StructTreeRoot"), "K": refs}
    if role_map is not None:
        body["RoleMap"] = {k: Name(v) for k, v in role_map.items()}
    body.update(root_extra or {})
    b.replace(root, body)
    b.get(doc.catalog)["StructTreeRoot"] = root
    b.get(doc.catalog)["MarkInfo"] = {"Marked": True} if mark_info is None else mark_info
    return b.build(), tree.refs, doc, root


def structure_failures(data):
    report = veltra.validate_pdf_bytes(data, profile="ua1")
    return {f.rule_id: f for f in report.failures if f.rule_id in STRUCTURE_RULES}, report


CASES = {
    # Headings
    "headings-h1-h2-h4": ([E("H1"), E("H2"), E("H4", label="bad")], {"PDFUA1-HEADING-NESTING-001": "bad"}),
    "headings-h1-h3": ([E("H1"), E("H3", label="bad")], {"PDFUA1-HEADING-NESTING-001": "bad"}),
    "headings-first-is-h2": ([E("H2", label="bad"), E("H3")], {"PDFUA1-HEADING-NESTING-001": "bad"}),
    "headings-h1-h3-h2": ([E("H1"), E("H3", label="bad"), E("H2")], {"PDFUA1-HEADING-NESTING-001": "bad"}),
    "headings-back-to-shallower": ([E("H1"), E("H2"), E("H3"), E("H1"), E("H2")], {}),
    "h-alone-is-fine": ([E("Sect", [E("H"), E("P")])], {}),
    "h-beside-hn": ([E("Sect", [E("H", label="h")]), E("H1")], {"PDFUA1-HEADING-STRUCTURE-001": "h"}),
    "two-h-kids": ([E("Sect", [E("H"), E("H")], label="sect")], {"PDFUA1-HEADING-CHILD-COUNT-001": "sect"}),
    # Figures and formulas
    "figure-with-alt": ([E("Figure", Alt="a cat")], {}),
    "figure-empty-alt": ([E("Figure", Alt="", label="f")], {"PDFUA1-FIGURE-ALTERNATIVE-TEXT-001": "f"}),
    "figure-empty-actualtext": ([E("Figure", ActualText="")], {}),
    "figure-nothing": ([E("Figure", label="f")], {"PDFUA1-FIGURE-ALTERNATIVE-TEXT-001": "f"}),
    "formula-nothing": ([E("Formula", label="f")], {"PDFUA1-FORMULA-ALTERNATIVE-TEXT-001": "f"}),
    "role-mapped-figure": ([E("Picture", label="f")], {"PDFUA1-FIGURE-ALTERNATIVE-TEXT-001": "f"}),
    # Notes
    "note-with-id": ([E("Note", ID=b"n1"), E("Note", ID=b"n2")], {}),
    "note-empty-id": ([E("Note", ID=b"", label="n")], {"PDFUA1-NOTE-ID-001": "n"}),
    "note-missing-id": ([E("Note", label="n")], {"PDFUA1-NOTE-ID-001": "n"}),
    # TOC
    "toc-caption-first": ([E("TOC", [E("Caption"), E("TOCI")])], {}),
    "toc-mcid-before-caption": ([E("TOC", [0, E("Caption"), E("TOCI")])], {}),
    "toc-caption-second": ([E("TOC", [E("TOCI"), E("Caption")], label="toc")],
                           {"PDFUA1-TOC-CAPTION-001": "toc"}),
    "toc-with-paragraph": ([E("TOC", [E("TOCI"), E("P", label="p")])], {"PDFUA1-TOC-KIDS-001": "p"}),
    "toci-outside-toc": ([E("Sect", [E("TOCI", label="t")])], {"PDFUA1-TOCI-PARENT-001": "t"}),
    "mapped-toci-not-checked": ([E("Sect", [E("Entry")])], {}),
    # Lists
    "list-well-formed": ([E("L", [E("Caption"), E("LI", [E("Lbl"), E("LBody")])])], {}),
    "li-unmapped-kid": ([E("L", [E("LI", [E("Whatever")], label="li")])],
                        {"PDFUA1-LI-KIDS-001": "li", "PDFUA1-STRUCT-TREE-ROLE-MAP-001": None}),
    "li-outside-list": ([E("Sect", [E("LI", [E("LBody")], label="li")])], {"PDFUA1-LI-PARENT-001": "li"}),
    "lbody-outside-li": ([E("Sect", [E("LBody", label="b")])], {"PDFUA1-LBODY-PARENT-001": "b"}),
    "list-with-paragraph": ([E("L", [E("P")], label="l")], {"PDFUA1-L-KIDS-001": "l"}),
    "list-caption-second": ([E("L", [E("LI", [E("LBody")]), E("Caption")], label="l")],
                            {"PDFUA1-L-CAPTION-001": "l"}),
    # Parent entry
    "element-without-parent": ([E("P", no_parent=True, label="p")], {"PDFUA1-STRUCT-ELEMENT-PARENT-001": "p"}),
    # Form elements
    "form-with-printfield-role": ([E("Form", A={"O": Name("PrintField"), "Role": Name("rb")})], {}),
}

ROLE_MAP = {"Picture": "Figure", "Entry": "TOCI"}


@pytest.mark.parametrize("case", sorted(CASES))
def test_structure_element_rules(case):
    kids, expected = CASES[case]
    data, refs, _, root = tagged_document(copy.deepcopy(kids), role_map=ROLE_MAP)
    failures, _ = structure_failures(data)
    assert set(failures) == set(expected)
    for rule, label in expected.items():
        got = failures[rule].object_id
        if label is None:
            assert got is not None and got.object_number == root.num
        else:
            assert got is not None and got.object_number == refs[label].num


def test_three_notes_sharing_an_id_report_the_first_once():
    data, refs, _, _ = tagged_document([E("Note", ID=b"x", label="a"), E("Note", ID=b"x"), E("Note", ID=b"x")])
    failures, report = structure_failures(data)
    assert set(failures) == {"PDFUA1-NOTE-ID-UNIQUE-001"}
    # Three findings on three objects: one failure naming the first, three checks.
    failure = failures["PDFUA1-NOTE-ID-UNIQUE-001"]
    assert failure.object_id == failure.occurrences[0].object_id
    assert len({o.object_id for o in failure.occurrences}) == 3
    assert failures["PDFUA1-NOTE-ID-UNIQUE-001"].message == "a Note structure element has an ID shared with another Note"
    other = sum(1 for f in report.failures if f.rule_id not in STRUCTURE_RULES)
    assert report.checks.failed >= 3 + other


def make_form_case(kids_kind):
    b = PdfBuilder(version="1.7")
    doc = b.minimal_document()
    widget = b.add({"Type": Name("Annot"), "Subtype": Name("Widget"), "Rect": [0, 0, 10, 10]})
    link = b.add({"Type": Name("Annot"), "Subtype": Name("Link"), "Rect": [0, 0, 10, 10]})
    root = b.add({})
    form = b.add({})
    objr = {"Type": Name("OBJR"), "Obj": widget}
    k = {"one-widget": objr, "one-widget-in-array": [objr], "two-widgets": [objr, objr],
         "link": {"Type": Name("OBJR"), "Obj": link}, "mcid": 0}[kids_kind]
    b.replace(form, {"S": Name("Form"), "P": root, "K": k})
    b.replace(root, {"Type": Name("StructTreeRoot"), "K": [form]})
    b.get(doc.catalog).update({"StructTreeRoot": root, "MarkInfo": {"Marked": True}})
    return b.build(), form


@pytest.mark.parametrize("kids_kind,fails", [("one-widget", False), ("one-widget-in-array", False),
                                             ("two-widgets", True), ("link", True), ("mcid", True)])
def test_form_element_needs_one_widget(kids_kind, fails):
    data, form = make_form_case(kids_kind)
    failures, _ = structure_failures(data)
    assert ("PDFUA1-FORM-CHILDREN-001" in failures) == fails
    if fails:
        assert failures["PDFUA1-FORM-CHILDREN-001"].object_id.object_number == form.num


def test_form_role_through_class_map():
    b = PdfBuilder(version="1.7")
    doc = b.minimal_document()
    root = b.add({})
    form = b.add({"S": Name("Form"), "P": root, "C": Name("field")})
    b.replace(root, {"Type": Name("StructTreeRoot"), "K": [form],
                     "ClassMap": {"field": {"O": Name("PrintField"), "Role": Name("cb")}}})
    b.get(doc.catalog).update({"StructTreeRoot": root, "MarkInfo": {"Marked": True}})
    failures, _ = structure_failures(b.build())
    assert "PDFUA1-FORM-CHILDREN-001" not in failures


@pytest.mark.parametrize("role_map,expected", [
    ({"Foo": "Bar", "Bar": "Foo"}, {"PDFUA1-STRUCT-TREE-ROLE-MAP-CYCLE-001", "PDFUA1-STRUCT-TREE-ROLE-MAP-001"}),
    ({"Foo": "P"}, set()),
    ({"Foo": "Span", "P": "Span"}, {"PDFUA1-STRUCT-TREE-ROLE-MAP-STANDARD-001"}),
    ({"Foo": "Nothing"}, {"PDFUA1-STRUCT-TREE-ROLE-MAP-001"}),
    # ISO 14289-1, 7.1: an entry for a standard type is a remap, even onto itself.
    ({"Foo": "P", "LI": "LI"}, {"PDFUA1-STRUCT-TREE-ROLE-MAP-STANDARD-001"}),
], ids=["cycle", "mapped", "standard-remapped", "unmapped", "standard-mapped-to-itself"])
def test_role_map_rules(role_map, expected):
    data, _, _, root = tagged_document([E("Foo")], role_map=role_map)
    failures, _ = structure_failures(data)
    assert set(failures) == expected
    for rule in expected:
        assert failures[rule].object_id.object_number == root.num


@pytest.mark.parametrize("mark_info,expected", [
    ({"Marked": True}, set()),
    ({"Marked": False}, {"PDFUA1-TAGGED-DOCUMENT-001"}),
    ({}, {"PDFUA1-TAGGED-DOCUMENT-001"}),
    ({"Marked": True, "Suspects": True}, {"PDFUA1-SUSPECTS-001"}),
    ({"Marked": "true"}, {"PDFUA1-TAGGED-DOCUMENT-001"}),
])
def test_mark_info(mark_info, expected):
    data, _, _, _ = tagged_document([E("P")], mark_info=mark_info)
    failures, _ = structure_failures(data)
    assert set(failures) == expected


def test_missing_and_invalid_structure_tree_root():
    b = PdfBuilder(version="1.7")
    doc = b.minimal_document(catalog_extra={"MarkInfo": {"Marked": True}})
    data = b.build()
    failures, _ = structure_failures(data)
    assert set(failures) == {"PDFUA1-STRUCT-TREE-ROOT-001"}
    assert failures["PDFUA1-STRUCT-TREE-ROOT-001"].object_id.object_number == doc.catalog.num
    pdfa = veltra.validate_pdf_bytes(data, profile="1a")
    assert "PDFA1A-STRUCT-TREE-ROOT-001" in {f.rule_id for f in pdfa.failures}

    # An integer root is present but not valid: level a reports it, PDF/UA does not.
    b.get(doc.catalog)["StructTreeRoot"] = 7
    data = b.build()
    failures, _ = structure_failures(data)
    assert "PDFUA1-STRUCT-TREE-ROOT-001" not in failures
    pdfa = veltra.validate_pdf_bytes(data, profile="2a")
    assert "PDFA2A-STRUCT-TREE-ROOT-001" in {f.rule_id for f in pdfa.failures}


def test_level_a_reads_a_standard_type_mapped_to_itself_as_no_remap():
    data, _, _, _ = tagged_document([E("LI")], role_map={"LI": "LI"})
    ids = {f.rule_id for f in veltra.validate_pdf_bytes(data, profile="2a").failures}
    assert not any("ROLE-MAP" in i for i in ids)


def test_level_a_rules_only_for_level_a_profiles():
    data, _, _, _ = tagged_document([E("Foo")], role_map={"Foo": "Bar", "Bar": "Foo", "P": "Span"},
                                    mark_info={"Marked": False})
    ids = {f.rule_id for f in veltra.validate_pdf_bytes(data, profile="3a").failures}
    assert {"PDFA3A-TAGGED-DOCUMENT-001", "PDFA3A-STRUCT-TREE-ROLE-MAP-CYCLE-001",
            "PDFA3A-STRUCT-TREE-ROLE-MAP-001", "PDFA3A-STRUCT-TREE-ROLE-MAP-STANDARD-001"} <= ids
    ids_b = {f.rule_id for f in veltra.validate_pdf_bytes(data, profile="3b").failures}
    assert not any("STRUCT-TREE" in i or "TAGGED-DOCUMENT" in i for i in ids_b)


def test_self_referencing_tree_ends_the_run_with_reference_depth():
    b = PdfBuilder(version="1.7")
    doc = b.minimal_document()
    root = b.add({})
    element = b.add({})
    b.replace(element, {"S": Name("Div"), "P": root, "K": [element]})
    b.replace(root, {"Type": Name("StructTreeRoot"), "K": element})
    b.get(doc.catalog).update({"StructTreeRoot": root, "MarkInfo": {"Marked": True}})
    with pytest.raises(veltra.SafetyLimitError):
        veltra.validate_pdf_bytes(b.build(), profile="ua1")


def nested(depth):
    b = PdfBuilder(version="1.7")
    doc = b.minimal_document()
    root = b.add({})
    refs = [b.add({}) for _ in range(depth)]
    for i, ref in enumerate(refs):
        body = {"S": Name("Div"), "P": refs[i - 1] if i else root}
        if i + 1 < depth:
            body["K"] = refs[i + 1]
        b.replace(ref, body)
    b.replace(root, {"Type": Name("StructTreeRoot"), "K": refs[0]})
    b.get(doc.catalog).update({"StructTreeRoot": root, "MarkInfo": {"Marked": True}})
    return b.build()


def test_structure_depth_limit_just_under_and_just_over():
    limits = veltra.SafetyLimits(max_reference_depth=20)
    veltra.validate_pdf_bytes(nested(21), profile="ua1", limits=limits)
    with pytest.raises(veltra.SafetyLimitError):
        veltra.validate_pdf_bytes(nested(22), profile="ua1", limits=limits)
