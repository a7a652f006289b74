// SPDX-License-Identifier: Apache-2.0
// Values beyond the implementation limits of PDF/A (integers, reals, strings, names,
// array and dictionary sizes, the number of indirect objects): ISO 19005-1, 6.1.12 with
// the limits of ISO 32000-1, Annex C (Table C.1), and ISO 19005-2/-3, 6.1.13.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "core/object_id.hpp"
#include "reader/pdf_reader.hpp"
#include "core/profile.hpp"
#include "core/rule_recording.hpp"
#include "syntax/syntax.hpp"

namespace veltra {

// Each list holds, per offending value, the id of the indirect object in which the
// value was found (an object with three overlong names appears three times), in object
// id order. A rule's failed-check count is the length of its list.
struct ObjectLimitsSummary {
    // ISO 32000-1, Table C.1: integers within -2^31 .. 2^31-1.
    std::vector<PdfObjectId> out_of_range_integers;
    // ISO 19005-1, 6.1.12 / Table C.1: reals within +-32767.0 (infinite or NaN too).
    std::vector<PdfObjectId> out_of_range_reals;
    // ISO 19005-2, 6.1.13: reals within +-3.403e38 (infinite or NaN too).
    std::vector<PdfObjectId> out_of_range_reals_pdfa_2;
    // ISO 19005-2, 6.1.13: a non-zero real closer to zero than +-1.175e-38.
    std::vector<PdfObjectId> underflow_reals_pdfa_2;
    // ISO 19005-1, 6.1.12 / Table C.1: strings of at most 65535 bytes.
    std::vector<PdfObjectId> overlong_strings;
    // ISO 19005-2, 6.1.13: strings shorter than 32768 bytes.
    std::vector<PdfObjectId> overlong_strings_pdfa_2;
    // Table C.1: names (dictionary keys included) of at most 127 bytes.
    std::vector<PdfObjectId> overlong_names;
    // Table C.1: arrays of at most 8191 elements.
    std::vector<PdfObjectId> oversized_arrays;
    // Table C.1: dictionaries of at most 4095 entries.
    std::vector<PdfObjectId> oversized_dictionaries;
    // Table C.1: at most 8388607 indirect objects in the document.
    bool too_many_indirect_objects = false;

    friend bool operator==(const ObjectLimitsSummary&, const ObjectLimitsSummary&) = default;
};

// A view of content findings and how many repeats of them were counted without being
// stored (a form executed many times repeats its findings).
struct CountedFindings {
    std::span<const RuleFailure> findings;
    std::uint64_t repeated = 0;

    CountedFindings() = default;
    CountedFindings(const std::vector<RuleFailure>& list, std::uint64_t repeats = 0)  // NOLINT: implicit
        : findings(list), repeated(repeats) {}
};

// Findings of the same kinds made in content streams (by the content inspection), each
// with its own description. They are reported after the scan's failure of the same rule
// through aggregate_failures. Views only: the vectors they point to must outlive the call.
struct ContentObjectLimitFindings {
    CountedFindings out_of_range_integers;
    CountedFindings out_of_range_reals;
    CountedFindings out_of_range_reals_pdfa_2;
    CountedFindings underflow_reals_pdfa_2;
    CountedFindings overlong_strings;
    CountedFindings overlong_strings_pdfa_2;
    CountedFindings overlong_names;
    CountedFindings oversized_arrays;
    CountedFindings oversized_dictionaries;
};

namespace object_limits {

// Table C.1 of ISO 32000-1: a PDF/A-1 file holds at most 8388607 indirect objects.
inline constexpr bool too_many_indirect_objects(std::uint64_t object_count) { return object_count > 8388607; }

// The lists of ObjectLimitsSummary, for findings recorded apart from a summary.
enum class LimitList : std::uint8_t {
    Integers, Reals, RealsPdfa2, UnderflowRealsPdfa2, Strings, StringsPdfa2, Names, Arrays, Dictionaries,
};

// The findings of the bodies the raw scan parsed, merged with the reader's objects by
// `inspect`.
struct RawBodyFindings {
    using Key = std::pair<std::uint64_t, std::uint64_t>;  // (number, generation) as scanned
    struct Finding {
        std::uint32_t key;  // index into `keys`
        LimitList list;
    };
    std::vector<Key> keys;          // every key with a parsed body in use, ascending
    std::vector<Finding> findings;  // grouped by key
};

// Judges the values of the object bodies while the raw scan parses them (handed to
// scan_raw_syntax), so no value tree is ever built for them.
class RawBodyCollector final : public RawValueVisitor {
public:
    void begin_object(std::uint64_t number, std::uint64_t generation, std::uint64_t offset) override;
    void end_object(bool parsed) override;
    void integer(RawInteger value) override;
    void real(double value) override;
    void string(std::uint64_t decoded_bytes) override;
    void name(std::uint64_t decoded_bytes) override;
    void array(std::uint64_t items) override;
    void dictionary(std::uint64_t entries) override;

    // The findings by object id (a repeated id in file order).
    RawBodyFindings finish() &&;

private:
    struct Body {
        RawBodyFindings::Key key;
        std::uint64_t offset = 0;
        std::size_t first_finding = 0;  // into findings_
        std::size_t finding_count = 0;
    };
    std::vector<Body> bodies_;
    std::vector<LimitList> findings_;
};

// Examines each object id from one source only: the raw scan's parsed bodies when it
// has any for that id (every body, a superseded revision's included: ISO 19005-1,
// 6.1.12 speaks of what the file contains), otherwise the reader's value (objects held
// in object streams, bodies the raw scan could not parse). Lists are in object id order.
// Stream dictionaries are examined, stream data is not. Never throws for hostile input;
// every walk uses an explicit stack.
ObjectLimitsSummary inspect(const RawBodyFindings& raw_bodies, const PdfReaderDocument& document);

}  // namespace object_limits

}  // namespace veltra
