// SPDX-License-Identifier: Apache-2.0
// The raw syntax scanner: a second, strict reading of the file's bytes that records
// the facts PDF/A judges and a tolerant object reader hides.
#include "syntax/syntax.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <functional>
#include <set>
#include <unordered_map>
#include <string_view>

#include "core/error.hpp"
#include "reader/lexer.hpp"
#include "reader/pdf_reader.hpp"
#include "core/rule_recording.hpp"

namespace veltra {
namespace {

constexpr std::uint64_t npos = std::numeric_limits<std::uint64_t>::max();
// 2^127 - 1, written so that no step overflows.
constexpr RawInteger raw_integer_max = ((static_cast<RawInteger>(1) << 126) - 1) * 2 + 1;

std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The first occurrence of `needle` at or after `from`, npos when none.
std::uint64_t find_from(std::string_view text, std::string_view needle, std::uint64_t from) {
    if (from >= text.size()) return npos;
    // glibc's memmem skips through the bytes far faster than a search that stops at
    // every occurrence of the needle's first byte.
    const void* found = memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
    return found == nullptr ? npos : static_cast<std::uint64_t>(static_cast<const char*>(found) - text.data());
}

// Every "endobj" and every "endstream" of the text, in one pass: both begin with "end",
// and none of the three words can overlap itself, so each occurrence of "end" is
// checked for the two keywords. Searched a window at a time, so that the pages behind
// the search can be given back as it moves (a word across two windows is found in the
// first: the windows overlap by the longest keyword's length less one).
void find_end_keywords(std::string_view text, std::vector<std::uint64_t>& endobj,
                       std::vector<std::uint64_t>& endstream, const InputPaging* paging) {
    constexpr std::string_view end_word = "end";
    constexpr std::uint64_t longest = 9;  // "endstream"
    constexpr std::uint64_t window = std::uint64_t{8} << 20;
    std::uint64_t from = 0;
    while (from < text.size()) {
        const std::uint64_t stop = std::min<std::uint64_t>(text.size(), from + window);
        const std::string_view part = text.substr(0, std::min<std::uint64_t>(text.size(), stop + longest - 1));
        std::uint64_t at = find_from(part, end_word, from);
        for (; at != npos && at < stop; at = find_from(part, end_word, at + end_word.size())) {
            const std::string_view rest = text.substr(at);
            if (rest.starts_with("endobj")) endobj.push_back(at);
            if (rest.starts_with("endstream")) endstream.push_back(at);
        }
        from = stop;
        if (paging != nullptr) paging->passed(from);
    }
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The run of decimal digits [begin, end) as an unsigned value, saturating at 2^64-1.
inline std::uint64_t digits_value(std::span<const std::uint8_t> bytes, std::uint64_t begin, std::uint64_t end) {
    const std::string_view digits(reinterpret_cast<const char*>(bytes.data()) + begin, end - begin);
    return pdf_decimal_value(digits, std::numeric_limits<std::uint64_t>::max());
}

// A non-negative integer that fits 64 bits (an offset or a count).
std::optional<std::uint64_t> as_unsigned(RawInteger integer) {
    if (integer < 0 || integer > static_cast<RawInteger>(std::numeric_limits<std::uint64_t>::max())) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(integer);
}

// The same of a direct integer value.
std::optional<std::uint64_t> as_unsigned(const RawValue* value) {
    const RawInteger* integer = value != nullptr ? value->as_integer() : nullptr;
    return integer != nullptr ? as_unsigned(*integer) : std::nullopt;
}

// ISO 32000-1, 14.4: the file identifier is the array of two strings of /ID; its
// bytes are compared as the concatenation of the strings.
std::optional<RawBytes> trailer_id(const std::optional<RawValue>& trailer) {
    if (!trailer) return std::nullopt;
    const RawValue* id = trailer->dictionary_value("ID");
    if (id == nullptr || id->as_array() == nullptr) return std::nullopt;
    RawBytes out;
    for (const RawValue& item : id->as_array()->items) {
        if (const RawString* text = item.as_string()) out.insert(out.end(), text->bytes.begin(), text->bytes.end());
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// RawValue

const RawValue* RawValue::dictionary_value(std::string_view key) const {
    const RawDictionary* dictionary = as_dictionary();
    if (dictionary == nullptr) return nullptr;
    for (auto it = dictionary->entries.rbegin(); it != dictionary->entries.rend(); ++it) {
        if (as_text(it->first) == key) return &it->second;
    }
    return nullptr;
}

bool RawValue::is_name(std::string_view text) const {
    const RawName* name = as_name();
    return name != nullptr && as_text(name->bytes) == text;
}

// ---------------------------------------------------------------------------
// RawParser

namespace {

// Builds the value tree parse_value returns.
struct TreeBuilder {
    using Value = RawValue;
    using Array = RawArray;
    using Dictionary = RawDictionary;
    using Key = RawBytes;

    static Value null() { return RawValue{RawNull{}}; }
    static Value boolean(bool value) { return RawValue{value}; }
    static Value integer(RawInteger value) { return RawValue{value}; }
    static Value real(double value) { return RawValue{value}; }
    static Value reference(RawReference value) { return RawValue{value}; }
    static Value other(std::string_view token) { return RawValue{RawOther{RawBytes(token.begin(), token.end())}}; }
    static Value name(std::string_view decoded) { return RawValue{RawName{RawBytes(decoded.begin(), decoded.end())}}; }
    template <class Form>
    static Value string(const Form& form, std::string_view decoded) {
        RawString out;
        out.bytes.assign(decoded.begin(), decoded.end());
        out.decoded_length = out.bytes.size();
        out.hex_count = form.hex_count;
        out.is_hex = form.is_hex;
        out.contains_only_hex = form.contains_only_hex;
        return RawValue{std::move(out)};
    }
    static Array begin_array() { return {}; }
    static void item(Array& array, Value&& value) { array.items.push_back(std::move(value)); }
    static Value end_array(Array&& array) { return RawValue{std::move(array)}; }
    static Dictionary begin_dictionary(std::uint64_t) { return {}; }
    static Key key(std::string_view decoded) { return Key(decoded.begin(), decoded.end()); }
    static void entry(Dictionary& dictionary, Key&& key, Value&& value) {
        dictionary.entries.push_back({std::move(key), std::move(value)});
    }
    static Value end_dictionary(Dictionary&& dictionary) { return RawValue{std::move(dictionary)}; }
    static void begin_dropped() {}
    static void end_dropped() {}
};

// Builds nothing: keeps the facts of the outermost value (RawBodyFacts) and reports
// every value to a visitor, except inside a dropped value.
class FactsBuilder {
public:
    explicit FactsBuilder(RawValueVisitor* visitor) : visitor_(visitor) {}

    struct Value {
        enum class Kind : std::uint8_t { Other, Integer, Reference, XRefName };
        Kind kind = Kind::Other;
        RawInteger integer = 0;
        RawReference reference;
    };
    struct Array {
        std::uint64_t items = 0;
    };
    struct Dictionary {
        std::uint64_t entries = 0;
        bool outermost = false;
    };
    struct Key {
        enum class Known : std::uint8_t { None, Length, Type, Linearized };
        std::uint64_t length = 0;
        Known known = Known::None;
        bool outermost = false;
    };

    Value null() { return {}; }
    Value boolean(bool) { return {}; }
    Value integer(RawInteger value) {
        if (reporting()) visitor_->integer(value);
        return Value{Value::Kind::Integer, value, {}};
    }
    Value real(double value) {
        if (reporting()) visitor_->real(value);
        return {};
    }
    Value reference(RawReference value) { return Value{Value::Kind::Reference, 0, value}; }
    Value other(std::string_view) { return {}; }
    Value name(std::string_view decoded) {
        if (reporting()) visitor_->name(decoded.size());
        return Value{decoded == "XRef" ? Value::Kind::XRefName : Value::Kind::Other, 0, {}};
    }
    template <class Form>
    Value string(const Form&, std::string_view decoded) {
        if (reporting()) visitor_->string(decoded.size());
        return {};
    }
    Array begin_array() { return {}; }
    void item(Array& array, Value&&) { ++array.items; }
    Value end_array(Array&& array) {
        if (reporting()) visitor_->array(array.items);
        return {};
    }
    Dictionary begin_dictionary(std::uint64_t depth) { return Dictionary{0, depth == 0 && dropped_ == 0}; }
    Key key(std::string_view decoded) {
        Key key{decoded.size(), Key::Known::None, false};
        if (decoded == "Length") key.known = Key::Known::Length;
        if (decoded == "Type") key.known = Key::Known::Type;
        if (decoded == "Linearized") key.known = Key::Known::Linearized;
        return key;
    }
    void entry(Dictionary& dictionary, Key&& key, Value&& value) {
        ++dictionary.entries;
        if (reporting()) visitor_->name(key.length);
        if (!dictionary.outermost) return;
        switch (key.known) {
            case Key::Known::Length:
                facts.length_form = form_of(value);
                facts.length_value = value_of(value);
                break;
            case Key::Known::Type: facts.type_is_xref = value.kind == Value::Kind::XRefName; break;
            case Key::Known::Linearized: facts.has_linearized = true; break;
            case Key::Known::None: break;
        }
    }
    Value end_dictionary(Dictionary&& dictionary) {
        if (reporting()) visitor_->dictionary(dictionary.entries);
        return {};
    }
    void begin_dropped() { ++dropped_; }
    void end_dropped() { --dropped_; }

    RawBodyFacts facts;

    static RawBodyFacts::Form form_of(const Value& value) {
        switch (value.kind) {
            case Value::Kind::Integer: return RawBodyFacts::Form::Integer;
            case Value::Kind::Reference: return RawBodyFacts::Form::Reference;
            default: return RawBodyFacts::Form::None;
        }
    }
    static RawReference value_of(const Value& value) {
        return value.kind == Value::Kind::Integer ? RawReference{value.integer, 0} : value.reference;
    }

private:
    bool reporting() const { return visitor_ != nullptr && dropped_ == 0; }

    RawValueVisitor* visitor_;
    std::uint64_t dropped_ = 0;
};

}  // namespace

RawParser::RawParser(std::span<const std::uint8_t> bytes_, std::uint64_t maximum_depth_, std::uint64_t maximum_nodes_)
    : bytes(bytes_), maximum_depth(std::min(maximum_depth_, nesting_ceiling)), maximum_nodes(maximum_nodes_) {}

void RawParser::skip_whitespace() {
    // ISO 32000-1, 7.2.3: a comment runs to the end of the line and counts as white space.
    if (position < bytes.size()) position = skip_pdf_whitespace_and_comments(text(), position);
}

bool RawParser::at_keyword(std::string_view keyword) const { return pdf_keyword_at(text(), position, keyword); }

// Compiled with the token step inline in it: the value loops call it once per token of
// every object body.
[[gnu::flatten]] bool RawParser::peek_token(PdfToken& token) {
    PdfLexer lexer(text(), position);
    if (lexer.next_significant(token)) {
        position = token.start;
        return true;
    }
    position = std::max<std::uint64_t>(position, bytes.size());
    return false;
}

// Keywords that cannot occur inside a value: an unterminated array or dictionary ends
// there instead of swallowing the rest of the file.
bool RawParser::is_container_stop(std::string_view keyword) {
    return keyword == "endobj" || keyword == "stream" || keyword == "endstream";
}

std::optional<RawValue> RawParser::parse_value() {
    PdfToken token;
    if (!peek_token(token)) return std::nullopt;
    TreeBuilder builder;
    return parse_with(builder, token, 0);
}

RawBodyFacts RawParser::examine_value(RawValueVisitor* visitor) {
    PdfToken token;
    if (!peek_token(token)) return {};
    FactsBuilder builder(visitor);
    const auto value = parse_with(builder, token, 0);
    RawBodyFacts facts = std::move(builder.facts);
    facts.parsed = value.has_value();
    if (!value) return RawBodyFacts{};
    facts.body_form = FactsBuilder::form_of(*value);
    facts.body_value = FactsBuilder::value_of(*value);
    return facts;
}

template <class Builder>
std::optional<typename Builder::Value> RawParser::parse_with(Builder& builder, const PdfToken& token,
                                                             std::uint64_t depth) {
    if (depth > maximum_depth || nodes >= maximum_nodes) {
        skip_value(token);
        return std::nullopt;
    }
    ++nodes;
    position = token.end;
    switch (token.kind) {
        case PdfTokenKind::ArrayOpen: return parse_array(builder, depth);
        case PdfTokenKind::DictionaryOpen: return parse_dictionary(builder, depth);
        case PdfTokenKind::LiteralString:
        case PdfTokenKind::HexString: {
            StringForm form;
            const std::string_view decoded = decode_string(token, form);
            return builder.string(form, decoded);
        }
        case PdfTokenKind::Name: return builder.name(decode_name(token));
        case PdfTokenKind::Integer:
        case PdfTokenKind::Real: return parse_number(builder, token);
        case PdfTokenKind::Keyword:
            if (token.text == "true") return builder.boolean(true);
            if (token.text == "false") return builder.boolean(false);
            if (token.text == "null") return builder.null();
            return builder.other(token.text);
        case PdfTokenKind::DictionaryClose:
            // A stray ">>" is two stray delimiters, each a value of its own.
            position = token.start + 1;
            return builder.other(token.text.substr(0, 1));
        default:
            // A stray delimiter such as ')' or '}': one byte, so the scan always moves on.
            return builder.other(token.text);
    }
}

template <class Builder>
std::optional<typename Builder::Value> RawParser::parse_array(Builder& builder, std::uint64_t depth) {
    auto array = builder.begin_array();
    PdfToken token;
    while (peek_token(token)) {
        if (token.kind == PdfTokenKind::ArrayClose) {
            position = token.end;
            break;
        }
        if (token.kind == PdfTokenKind::Keyword && is_container_stop(token.text)) break;
        if (auto item = parse_with(builder, token, depth + 1)) builder.item(array, std::move(*item));
    }
    return builder.end_array(std::move(array));
}

template <class Builder>
std::optional<typename Builder::Value> RawParser::parse_dictionary(Builder& builder, std::uint64_t depth) {
    auto dictionary = builder.begin_dictionary(depth);
    const auto ends_dictionary = [](const PdfToken& token) {
        return token.kind == PdfTokenKind::DictionaryClose ||
               (token.kind == PdfTokenKind::Keyword && is_container_stop(token.text));
    };
    PdfToken token;
    while (peek_token(token)) {
        if (ends_dictionary(token)) {
            if (token.kind == PdfTokenKind::DictionaryClose) position = token.end;
            break;
        }
        if (token.kind != PdfTokenKind::Name) {
            // Not a key: read the value to move past it, and drop it.
            builder.begin_dropped();
            parse_with(builder, token, depth + 1);
            builder.end_dropped();
            continue;
        }
        position = token.end;
        auto key = builder.key(decode_name(token));
        PdfToken value_token;
        if (!peek_token(value_token) || ends_dictionary(value_token)) continue;
        if (auto value = parse_with(builder, value_token, depth + 1)) {
            builder.entry(dictionary, std::move(key), std::move(*value));
        }
    }
    return builder.end_dictionary(std::move(dictionary));
}

namespace {

// The value of an integer token, saturating at +-(2^127 - 1).
RawInteger raw_integer(const PdfToken& token) {
    const bool signed_text = token.text[0] == '+' || token.text[0] == '-';
    const std::string_view digits = token.text.substr(signed_text ? 1 : 0);
    // Up to 19 digits fit 64 bits: the 128-bit steps are needed only beyond.
    const RawInteger magnitude = digits.size() <= 19
                                     ? pdf_decimal_value(digits, std::numeric_limits<std::uint64_t>::max())
                                     : pdf_decimal_value(digits, raw_integer_max);
    return token.text[0] == '-' ? -magnitude : magnitude;
}

// The value of a real token, correctly rounded. Beyond the range of a double, a
// magnitude too large reads as infinity and a nonzero one too small as the smallest
// subnormal of its sign, never as zero: ISO 19005-2, 6.1.13 judges reals nearer to
// zero than 1.175e-38, so range checks must still see what was written.
double raw_real(const PdfToken& token) {
    double value = pdf_number_value(token).real;
    if (value == 0 && token.text.find_first_of("123456789") != std::string_view::npos) {
        value = std::copysign(std::numeric_limits<double>::denorm_min(), value);
    }
    return value;
}

}  // namespace

std::optional<RawReference> RawParser::reference_after(const PdfToken& number) {
    // ISO 32000-1, 7.3.10: "n g R" with two unsigned integers is a reference.
    const std::string_view bytes_text = text();
    if (number.kind != PdfTokenKind::Integer || !is_pdf_digit(number.text[0])) return std::nullopt;
    // White space and comments; the common single space costs no call.
    const auto skip_blanks = [&](std::size_t at) {
        while (at < bytes_text.size() && is_pdf_whitespace(bytes_text[at])) ++at;
        return at < bytes_text.size() && bytes_text[at] == '%' ? skip_pdf_whitespace_and_comments(bytes_text, at) : at;
    };
    const std::size_t second_start = skip_blanks(number.end);
    if (second_start >= bytes_text.size() || !is_pdf_digit(bytes_text[second_start])) return std::nullopt;
    PdfLexer lexer(bytes_text, second_start);
    PdfToken generation;
    // A run of regular characters that starts with a digit: an integer when all are digits.
    if (!lexer.next(generation) || generation.kind != PdfTokenKind::Integer) return std::nullopt;
    const std::size_t keyword = skip_blanks(generation.end);
    if (!pdf_keyword_at(bytes_text, keyword, "R")) return std::nullopt;
    position = keyword + 1;
    return RawReference{raw_integer(number), raw_integer(generation)};
}

template <class Builder>
typename Builder::Value RawParser::parse_number(Builder& builder, const PdfToken& token) {
    if (token.kind == PdfTokenKind::Real) return builder.real(raw_real(token));
    if (const auto reference = reference_after(token)) return builder.reference(*reference);
    return builder.integer(raw_integer(token));
}

std::string_view RawParser::decode_string(const PdfToken& token, StringForm& form) {
    const std::string_view body = token.body();
    if (token.kind == PdfTokenKind::LiteralString) {
        form = StringForm{};
        if (literal_string_is_plain(body)) return body;
        scratch_.clear();
        append_unescaped_literal_string(body, scratch_);
        return scratch_;
    }
    scratch_.clear();
    const PdfHexDigits written = append_decoded_hex_string(body, scratch_);
    // ISO 19005-1, 6.1.6: an even number of digits and nothing but digits and white space.
    if (written.digits % 2 != 0) saw_odd_hex_string = true;
    if (!written.only_digits_and_whitespace) saw_non_hex_character = true;
    form = StringForm{written.digits, true, written.only_digits_and_whitespace};
    return scratch_;
}

std::string_view RawParser::decode_name(const PdfToken& token) {
    const std::string_view body = token.body();
    if (pdf_name_is_plain(body)) return body;
    scratch_.clear();
    // ISO 32000-1, 7.3.5: #xx stands for the byte xx; a '#' without two hex digits stays.
    append_decoded_pdf_name(body, scratch_, PdfNameEscapes::TwoDigits);
    return scratch_;
}

// Moves past one value without building it or recording its facts. Nesting is
// followed with a counter, not recursion, so any depth costs no stack.
void RawParser::skip_value(const PdfToken& first) {
    position = first.end;
    if (first.kind == PdfTokenKind::Integer) {
        reference_after(first);  // a reference is one value
        return;
    }
    if (first.kind == PdfTokenKind::DictionaryClose) {
        position = first.start + 1;
        return;
    }
    if (first.kind != PdfTokenKind::ArrayOpen && first.kind != PdfTokenKind::DictionaryOpen) return;
    PdfLexer lexer(text(), first.start);
    PdfToken token;
    std::uint64_t level = 0;
    while (lexer.next(token)) {
        switch (token.kind) {
            case PdfTokenKind::ArrayOpen:
            case PdfTokenKind::DictionaryOpen: ++level; break;
            case PdfTokenKind::ArrayClose:
            case PdfTokenKind::DictionaryClose:
                if (level > 0) --level;
                if (level == 0) {
                    position = token.end;
                    return;
                }
                break;
            case PdfTokenKind::Keyword:
                if (is_container_stop(token.text)) {
                    position = token.start;
                    return;
                }
                break;
            case PdfTokenKind::Name:
                // The skip passes a name as its slash and then a word: a name spelling a
                // stop keyword (/stream) ends the skip after its slash, as that keyword.
                if (is_container_stop(token.body())) {
                    position = token.start + 1;
                    return;
                }
                break;
            default: break;
        }
    }
    position = bytes.size();
}

// ---------------------------------------------------------------------------
// Object table

void RawObjectTable::append(std::uint64_t offset, RawObjectLocation&& location) {
    entries_.emplace_back(offset, std::move(location));
}

RawObjectTable::const_iterator RawObjectTable::find(std::uint64_t offset) const {
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), offset,
                                     [](const Entry& entry, std::uint64_t wanted) { return entry.first < wanted; });
    return it != entries_.end() && it->first == offset ? it : entries_.end();
}

// ---------------------------------------------------------------------------
// Stream index

std::uint64_t RawStreamIndexBuilder::content_hash(std::span<const std::uint8_t> data) {
    return std::hash<std::string_view>{}(as_text(data));
}

void RawStreamIndexBuilder::add(const RawStreamLocation& location) {
    const std::uint64_t start = std::min<std::uint64_t>(location.data_start, bytes_.size());
    const std::uint64_t end =
        location.endstream ? std::clamp<std::uint64_t>(*location.endstream, start, bytes_.size()) : start;
    index_.locations.push_back(location);
    index_.ranges.emplace_back(start, end);
}

std::unordered_map<std::uint64_t, std::vector<std::size_t>> RawStreamIndex::by_content_hash(
    std::span<const std::uint8_t> bytes) const {
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> hashes;
    for (std::size_t slot = 0; slot < ranges.size(); ++slot) {
        const auto [start, end] = ranges[slot];
        if (end > bytes.size() || start > end) continue;
        hashes[RawStreamIndexBuilder::content_hash(bytes.subspan(start, end - start))].push_back(slot);
    }
    return hashes;
}

std::optional<std::size_t> RawStreamIndex::by_start(std::uint64_t start) const {
    const auto it = std::lower_bound(ranges.begin(), ranges.end(), start,
                                     [](const auto& range, std::uint64_t wanted) { return range.first < wanted; });
    if (it == ranges.end() || it->first != start) return std::nullopt;
    return static_cast<std::size_t>(it - ranges.begin());
}

// ---------------------------------------------------------------------------
// The scan

namespace {

// "n g obj" found by walking back from an "obj" keyword.
struct ObjectHeader {
    std::uint64_t start = 0;    // first digit of the object number
    std::uint64_t keyword = 0;  // the 'o' of "obj"
    std::uint64_t number = 0;
    std::uint64_t generation = 0;
    bool valid = false;
};

std::optional<ObjectHeader> header_before(std::span<const std::uint8_t> bytes, std::uint64_t keyword) {
    const std::uint64_t after = keyword + 3;
    if (keyword >= 3 && as_text(bytes).substr(static_cast<std::size_t>(keyword - 3), 3) == "end") return std::nullopt;
    if (after < bytes.size() && !is_pdf_token_end(bytes[after])) return std::nullopt;
    std::uint64_t at = keyword;
    std::uint64_t blanks_before_keyword = 0;
    while (at > 0 && is_pdf_whitespace(bytes[at - 1])) --at, ++blanks_before_keyword;
    const std::uint64_t generation_end = at;
    while (at > 0 && is_pdf_digit(bytes[at - 1])) --at;
    const std::uint64_t generation_start = at;
    if (generation_start == generation_end) return std::nullopt;
    std::uint64_t blanks_between = 0;
    while (at > 0 && is_pdf_whitespace(bytes[at - 1])) --at, ++blanks_between;
    if (blanks_between == 0) return std::nullopt;
    const std::uint64_t number_end = at;
    while (at > 0 && is_pdf_digit(bytes[at - 1])) --at;
    if (at == number_end) return std::nullopt;
    if (at > 0 && !is_pdf_token_end(bytes[at - 1])) return std::nullopt;

    ObjectHeader header;
    header.start = at;
    header.keyword = keyword;
    header.number = digits_value(bytes, at, number_end);
    header.generation = digits_value(bytes, generation_start, generation_end);
    // ISO 19005-1, 6.1.8: the object number starts a line, number, generation and
    // "obj" are separated by one white-space byte each, and "obj" ends its line.
    header.valid = (at == 0 || is_pdf_eol(bytes[at - 1])) && blanks_between == 1 && blanks_before_keyword == 1 &&
                   after < bytes.size() && is_pdf_eol(bytes[after]);
    return header;
}

// Yields object headers in file order on demand, so a file of millions of headers
// never needs them all in memory. Queries must not go backwards.
class HeaderCursor {
public:
    explicit HeaderCursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // The first header starting at or after `from`.
    const ObjectHeader* first_from(std::uint64_t from) {
        if (!started_) {
            started_ = true;
            advance();
        }
        while (current_ && current_->start < from) advance();
        return current_ ? &*current_ : nullptr;
    }

private:
    void advance() {
        current_.reset();
        for (;;) {
            const std::uint64_t keyword = find_from(as_text(bytes_), "obj", search_from_);
            if (keyword == npos) {
                search_from_ = bytes_.size();
                return;
            }
            search_from_ = keyword + 3;
            if ((current_ = header_before(bytes_, keyword))) return;
        }
    }

    std::span<const std::uint8_t> bytes_;
    std::uint64_t search_from_ = 0;
    bool started_ = false;
    std::optional<ObjectHeader> current_;
};

// The first position in a sorted list at or after `from`.
std::optional<std::uint64_t> first_at_or_after(const std::vector<std::uint64_t>& sorted, std::uint64_t from) {
    auto it = std::lower_bound(sorted.begin(), sorted.end(), from);
    if (it == sorted.end()) return std::nullopt;
    return *it;
}

// After "stream", spaces and tabs, then one EOL marker; the data starts after it.
std::optional<std::uint64_t> stream_data_start(std::span<const std::uint8_t> bytes, std::uint64_t after_keyword) {
    std::uint64_t at = after_keyword;
    while (at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '\t')) ++at;
    if (at >= bytes.size() || !is_pdf_eol(bytes[at])) return std::nullopt;
    if (bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n') return at + 2;
    return at + 1;
}

// Reads "n g obj" forward at `at`; returns the position after "obj".
std::optional<std::pair<ObjectHeader, std::uint64_t>> header_at(std::span<const std::uint8_t> bytes,
                                                                std::uint64_t at) {
    std::uint64_t p = at;
    const std::uint64_t number_start = p;
    while (p < bytes.size() && is_pdf_digit(bytes[p])) ++p;
    const std::uint64_t number_end = p;
    if (number_end == number_start) return std::nullopt;
    while (p < bytes.size() && is_pdf_whitespace(bytes[p])) ++p;
    const std::uint64_t generation_start = p;
    while (p < bytes.size() && is_pdf_digit(bytes[p])) ++p;
    const std::uint64_t generation_end = p;
    if (generation_start == generation_end || generation_start == number_end) return std::nullopt;
    while (p < bytes.size() && is_pdf_whitespace(bytes[p])) ++p;
    if (as_text(bytes).substr(static_cast<std::size_t>(p)).substr(0, 3) != "obj") return std::nullopt;
    ObjectHeader header;
    header.start = at;
    header.keyword = p;
    header.number = digits_value(bytes, number_start, number_end);
    header.generation = digits_value(bytes, generation_start, generation_end);
    return std::pair{header, p + 3};
}

// The entry that decides each object number: the newest section's (ISO 32000-1,
// 7.5.6); within a section the first entry listed (a hybrid file's stream first).
using FinalXref = std::unordered_map<std::uint64_t, RawXrefEntry>;

FinalXref final_xref_entries(const std::vector<Revision>& revisions) {
    FinalXref entries;
    for (const Revision& revision : revisions) {
        for (const RawXrefEntry& entry : revision.entries) entries.try_emplace(entry.object_number, entry);
    }
    return entries;
}

// The value of a stream's /Length: a direct integer, or the integer object a reference
// names through the cross-reference data (LibreOffice and others write the length as
// an object after the stream).
std::optional<std::uint64_t> stream_length(std::span<const std::uint8_t> bytes, const RawBodyFacts& body,
                                           const FinalXref& xref) {
    if (const auto length = body.length()) return as_unsigned(*length);
    const std::optional<RawReference> reference = body.length_reference();
    if (!reference || reference->number < 0) return std::nullopt;
    const auto entry = xref.find(static_cast<std::uint64_t>(std::min<RawInteger>(
        reference->number, static_cast<RawInteger>(std::numeric_limits<std::uint64_t>::max()))));
    if (entry == xref.end() || entry->second.kind != RawXrefEntry::Kind::InUse) return std::nullopt;
    const auto header = header_at(bytes, entry->second.offset);
    if (!header || static_cast<RawInteger>(header->first.number) != reference->number) return std::nullopt;
    RawParser parser(bytes, 1, 1);
    parser.position = header->second;
    const auto value = parser.parse_value();
    return value ? as_unsigned(&*value) : std::nullopt;
}

// Where a stream's data ends: at its declared length when "endstream" follows there
// (after at most one EOL marker), so data that itself contains the keyword (an
// embedded PDF file) is measured right; otherwise at the first "endstream".
std::optional<std::uint64_t> stream_end(std::span<const std::uint8_t> bytes, std::uint64_t data_start,
                                        std::optional<std::uint64_t> length, const RawKeywordPositions& keywords) {
    if (length && *length <= bytes.size() - data_start) {
        std::uint64_t at = data_start + *length;
        if (at + 1 < bytes.size() && bytes[at] == '\r' && bytes[at + 1] == '\n') {
            at += 2;
        } else if (at < bytes.size() && is_pdf_eol(bytes[at])) {
            at += 1;
        }
        if (std::binary_search(keywords.endstream.begin(), keywords.endstream.end(), at)) return at;
    }
    return first_at_or_after(keywords.endstream, data_start);
}

void scan_objects(std::span<const std::uint8_t> bytes, const SafetyLimits& limits, RawScanIndex& index,
                  SyntaxSummary& summary, RawParser& parser, RawStreamIndexBuilder& streams, const FinalXref& xref,
                  RawValueVisitor* visitor, const InputPaging* paging) {
    HeaderCursor cursor(bytes);
    std::uint64_t consumed = 0;
    bool odd_hex_string = false;
    bool non_hex_character = false;
    while (const ObjectHeader* found = cursor.first_from(consumed)) {
        const ObjectHeader header = *found;
        index.object_header_count = saturating_add(index.object_header_count, 1);

        RawObjectLocation location;
        location.object_number = header.number;
        location.generation = header.generation;
        location.header_valid = header.valid;
        const auto entry = xref.find(header.number);
        location.is_free = entry != xref.end() && entry->second.kind == RawXrefEntry::Kind::Free;
        parser.position = header.keyword + 3;
        parser.skip_whitespace();
        parser.saw_odd_hex_string = false;
        parser.saw_non_hex_character = false;
        location.body_start = parser.position;
        // An object written without a value ("n g obj" EOL "endobj", as Ghostscript
        // writes unused objects) reads as null; its endobj is its own.
        // Free objects are not part of the document; past the object limit the run
        // fails anyway, and nothing is kept of the objects there.
        const bool over_limit = index.object_header_count > limits.max_object_count;
        RawValueVisitor* const body_visitor = location.is_free || over_limit ? nullptr : visitor;
        if (body_visitor != nullptr) body_visitor->begin_object(header.number, header.generation, header.start);
        if (!parser.at_keyword("endobj")) location.body = parser.examine_value(body_visitor);
        if (body_visitor != nullptr) body_visitor->end_object(location.body.parsed);
        if (!location.is_free) {
            odd_hex_string = odd_hex_string || parser.saw_odd_hex_string;
            non_hex_character = non_hex_character || parser.saw_non_hex_character;
        }
        std::uint64_t body_end = parser.position;

        parser.skip_whitespace();
        if (parser.at_keyword("stream")) {
            if (auto data_start = stream_data_start(bytes, parser.position + 6)) {
                RawStreamLocation stream;
                stream.data_start = *data_start;
                stream.declared_length = location.body.length();
                stream.endstream =
                    stream_end(bytes, *data_start, stream_length(bytes, location.body, xref), index.keyword_positions);
                body_end = stream.endstream ? *stream.endstream + 9 : *data_start;
                location.stream = stream;
            }
        }

        // ISO 19005-1, 6.1.8: endobj on its own line. The object's endobj must come
        // before the next object header; a later one belongs to another object.
        const ObjectHeader* next = cursor.first_from(body_end);
        const std::uint64_t bound = next ? next->start : bytes.size();
        std::optional<std::uint64_t> endobj = first_at_or_after(index.keyword_positions.endobj, body_end);
        if (endobj && *endobj >= bound) endobj.reset();
        location.endobj = endobj;
        location.endobj_valid = endobj && *endobj > 0 && is_pdf_eol(bytes[*endobj - 1]) && *endobj + 6 < bytes.size() &&
                                is_pdf_eol(bytes[*endobj + 6]);
        consumed = endobj ? *endobj + 6 : body_end;
        if (consumed <= header.keyword) consumed = header.keyword + 3;
        if (paging != nullptr) paging->passed(header.start);

        if (!location.is_free && (!location.header_valid || !location.endobj_valid)) {
            summary.has_invalid_indirect_object_syntax = true;
        }
        if (location.stream && !location.is_free) {
            streams.add(*location.stream);
            if (header.number <= std::numeric_limits<std::uint32_t>::max() &&
                header.generation <= std::numeric_limits<std::uint16_t>::max()) {
                const PdfObjectId id{static_cast<std::uint32_t>(header.number),
                                     static_cast<std::uint16_t>(header.generation)};
                // Ids mostly ascend with the offsets: try the end of the map first.
                summary.raw_stream_locations.insert_or_assign(summary.raw_stream_locations.end(), id, *location.stream);
            }
        }
        // Past the object limit the run fails anyway: keep counting, stop storing.
        if (index.object_header_count <= limits.max_object_count) {
            // ISO 32000-1, F.3.1: a linearised file's first object is its parameter dictionary.
            if (index.objects.empty()) summary.header.is_linearized = location.body.has_linearized;
            index.objects.append(header.start, std::move(location));
        }
    }
    parser.saw_odd_hex_string = odd_hex_string;
    parser.saw_non_hex_character = non_hex_character;
}

// The first element of a one-element array, or the value itself.
const RawValue* single(const RawValue* value) {
    if (value != nullptr && value->as_array() != nullptr) {
        const auto& items = value->as_array()->items;
        return items.size() == 1 ? &items[0] : nullptr;
    }
    return value;
}

// The data of the stream whose dictionary the parser has just read: /Length bytes
// after the "stream" line when /Length is a direct integer, else up to "endstream".
std::optional<std::span<const std::uint8_t>> stream_data_after(std::span<const std::uint8_t> bytes,
                                                              const RawValue& dictionary, RawParser& parser) {
    parser.skip_whitespace();
    if (!parser.at_keyword("stream")) return std::nullopt;
    const std::optional<std::uint64_t> start = stream_data_start(bytes, parser.position + 6);
    if (!start) return std::nullopt;
    std::uint64_t end = npos;
    if (auto length = as_unsigned(dictionary.dictionary_value("Length")); length && *length <= bytes.size() - *start) {
        end = *start + *length;
    } else {
        end = find_from(as_text(bytes), "endstream", *start);
        if (end == npos) return std::nullopt;
        if (end > *start && bytes[end - 1] == '\n') --end;
        if (end > *start && bytes[end - 1] == '\r') --end;
    }
    return bytes.subspan(static_cast<std::size_t>(*start), static_cast<std::size_t>(end - *start));
}

// The entries of a cross-reference stream (ISO 32000-1, 7.5.8.2 and 7.5.8.3). Data the
// scan cannot decode (a filter other than FlateDecode, damaged data) gives no entries.
std::vector<RawXrefEntry> xref_stream_entries(std::span<const std::uint8_t> bytes, const RawValue& dictionary,
                                              RawParser& parser, std::uint64_t max_decoded) {
    const auto data = stream_data_after(bytes, dictionary, parser);
    if (!data) return {};
    std::string decoded;
    const RawValue* filter = single(dictionary.dictionary_value("Filter"));
    if (filter == nullptr) {
        decoded.assign(reinterpret_cast<const char*>(data->data()), data->size());
    } else if (filter->is_name("FlateDecode")) {
        FlatePredictor predictor;
        if (const RawValue* parameters = single(dictionary.dictionary_value("DecodeParms"));
            parameters != nullptr && parameters->as_dictionary() != nullptr) {
            predictor.predictor = as_unsigned(parameters->dictionary_value("Predictor")).value_or(1);
            predictor.colors = as_unsigned(parameters->dictionary_value("Colors")).value_or(1);
            predictor.bits_per_component = as_unsigned(parameters->dictionary_value("BitsPerComponent")).value_or(8);
            predictor.columns = as_unsigned(parameters->dictionary_value("Columns")).value_or(1);
        }
        StreamDecodeResult result = decode_flate_bytes(*data, predictor, max_decoded);
        if (result.status != StreamDecodeResult::Status::Ok) return {};
        decoded = std::move(result.data);
    } else {
        return {};
    }

    // /W gives the byte widths of the three fields; a zero-width type field means type 1.
    const RawValue* widths = dictionary.dictionary_value("W");
    if (widths == nullptr || widths->as_array() == nullptr || widths->as_array()->items.size() != 3) return {};
    std::array<std::uint64_t, 3> width{};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto value = as_unsigned(&widths->as_array()->items[i]);
        if (!value || *value > 8) return {};
        width[i] = *value;
    }
    const std::uint64_t row = width[0] + width[1] + width[2];
    if (row == 0) return {};

    std::vector<std::pair<std::uint64_t, std::uint64_t>> subsections;  // (first, count)
    if (const RawValue* index = dictionary.dictionary_value("Index"); index != nullptr && index->as_array()) {
        const auto& items = index->as_array()->items;
        for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
            subsections.emplace_back(as_unsigned(&items[i]).value_or(0), as_unsigned(&items[i + 1]).value_or(0));
        }
    } else {
        subsections.emplace_back(0, as_unsigned(dictionary.dictionary_value("Size")).value_or(0));
    }

    std::vector<RawXrefEntry> entries;
    std::uint64_t at = 0;
    auto field = [&](std::uint64_t size) {
        std::uint64_t value = 0;
        for (std::uint64_t i = 0; i < size; ++i) value = (value << 8) | static_cast<std::uint8_t>(decoded[at++]);
        return value;
    };
    for (const auto& [first, count] : subsections) {
        for (std::uint64_t i = 0; i < count && decoded.size() - at >= row; ++i) {
            const std::uint64_t type = width[0] == 0 ? 1 : field(width[0]);
            const std::uint64_t second = field(width[1]);
            (void)field(width[2]);
            const std::uint64_t number = saturating_add(first, i);
            if (type == 0) {
                entries.push_back(RawXrefEntry{number, RawXrefEntry::Kind::Free, 0});
            } else if (type == 1) {
                entries.push_back(RawXrefEntry{number, RawXrefEntry::Kind::InUse, second});
            } else if (type == 2) {
                entries.push_back(RawXrefEntry{number, RawXrefEntry::Kind::Compressed, 0});
            }
        }
    }
    return entries;
}

// ISO 19005-1, 6.1.4 on a cross-reference table at `at` (the "xref" keyword).
void read_xref_table(std::span<const std::uint8_t> bytes, std::uint64_t at, Revision& revision, RawParser& parser,
                     std::uint64_t max_decoded) {
    XrefTableReader rows(bytes, at, XrefTableReader::Layout::OnePerLine);
    // Exactly one EOL marker, and the first subsection header right after it.
    const std::uint64_t after = rows.after_eol_markers();
    revision.eol_compliant =
        rows.eol_markers_after_keyword() == 1 && !(after < bytes.size() && is_pdf_whitespace(bytes[after]));

    std::vector<RawXrefEntry> table_entries;
    std::uint64_t next_number = 0;
    XrefTableRow row;
    while (rows.next(row)) {
        const auto [first, second, type] = row.words;
        if (row.kind == XrefTableRow::Kind::Subsection) {
            if (second.first - first.second != 1 || bytes[first.second] != ' ') revision.spacing_compliant = false;
            revision.object_count = saturating_add(revision.object_count, row.values[1]);
            next_number = row.values[0];
            continue;
        }
        // "offset generation n|f": the entry of the next object number of the subsection.
        const std::string_view type_text = as_text(bytes).substr(type.first, type.second - type.first);
        if (type_text == "n" || type_text == "f") {
            const auto kind = type_text == "f" ? RawXrefEntry::Kind::Free : RawXrefEntry::Kind::InUse;
            table_entries.push_back(RawXrefEntry{next_number, kind, row.values[0]});
        }
        next_number = saturating_add(next_number, 1);
    }
    revision.entries = std::move(table_entries);
    if (!rows.trailer()) return;
    parser.position = *rows.trailer() + 7;
    auto trailer = parser.parse_value();
    if (!trailer || trailer->as_dictionary() == nullptr) return;
    revision.previous = as_unsigned(trailer->dictionary_value("Prev"));
    // ISO 32000-1, 7.5.8.4: a hybrid file names its cross-reference stream in /XRefStm;
    // a reader that knows streams takes its entries over the table's.
    revision.xref_stream = as_unsigned(trailer->dictionary_value("XRefStm"));
    if (revision.xref_stream) {
        RawParser stream_parser(bytes, parser.maximum_depth, parser.maximum_nodes);
        stream_parser.position = *revision.xref_stream;
        std::vector<RawXrefEntry> stream_entries;
        if (auto header = header_at(bytes, *revision.xref_stream)) {
            stream_parser.position = header->second;
            if (auto dictionary = stream_parser.parse_value()) {
                stream_entries = xref_stream_entries(bytes, *dictionary, stream_parser, max_decoded);
            }
        }
        stream_entries.insert(stream_entries.end(), revision.entries.begin(), revision.entries.end());
        revision.entries = std::move(stream_entries);
    }
    revision.trailer = std::move(trailer);
}

// The cross-reference section at `offset`: a table, or a stream object of /Type /XRef.
std::optional<Revision> read_revision(std::span<const std::uint8_t> bytes, std::uint64_t offset, RawParser& parser,
                                      std::uint64_t max_decoded) {
    if (offset >= bytes.size()) return std::nullopt;
    const std::uint64_t at = xref_section_start(bytes, offset);
    Revision revision;
    revision.offset = offset;
    parser.position = at;
    if (parser.at_keyword("xref")) {
        read_xref_table(bytes, at, revision, parser, max_decoded);
        return revision;
    }
    auto header = header_at(bytes, at);
    if (!header) return std::nullopt;
    parser.position = header->second;
    auto dictionary = parser.parse_value();
    if (!dictionary || !dictionary->dictionary_value("Type") || !dictionary->dictionary_value("Type")->is_name("XRef")) {
        return std::nullopt;
    }
    revision.xref_stream = offset;
    revision.previous = as_unsigned(dictionary->dictionary_value("Prev"));
    // ISO 32000-1, 7.5.8.2: /Index pairs (first, count) declare the entries; default [0 /Size].
    const RawValue* subsections = dictionary->dictionary_value("Index");
    if (subsections != nullptr && subsections->as_array() != nullptr) {
        const auto& items = subsections->as_array()->items;
        for (std::size_t i = 1; i < items.size(); i += 2) {
            revision.object_count = saturating_add(revision.object_count, as_unsigned(&items[i]).value_or(0));
        }
    } else {
        revision.object_count = as_unsigned(dictionary->dictionary_value("Size")).value_or(0);
    }
    revision.entries = xref_stream_entries(bytes, *dictionary, parser, max_decoded);
    revision.trailer = std::move(dictionary);
    return revision;
}

// Follows /Prev from the last startxref before the last %%EOF (ISO 32000-1, 7.5.5,
// 7.5.6). A chain longer than max_xref_revisions, or one that revisits an offset,
// is discarded whole: the document then has no usable raw revision chain.
std::vector<Revision> read_revision_chain(std::span<const std::uint8_t> bytes, const SafetyLimits& limits,
                                          RawParser& parser) {
    const std::optional<StartXref> startxref = find_startxref(bytes);
    if (!startxref || startxref->digits_start == startxref->digits_end) return {};
    std::optional<std::uint64_t> next = startxref->value;

    std::vector<Revision> revisions;
    std::set<std::uint64_t> visited;
    while (next) {
        const std::uint64_t offset = *next;
        if (!visited.insert(offset).second || revisions.size() >= limits.max_xref_revisions) return {};
        auto revision = read_revision(bytes, offset, parser, limits.max_decoded_stream_size);
        if (!revision) break;
        next = revision->previous;
        revisions.push_back(std::move(*revision));
    }
    return revisions;
}

}  // namespace

std::uint64_t xref_section_start(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    while (offset < bytes.size() && is_pdf_whitespace(bytes[offset])) ++offset;
    return offset;
}

std::optional<std::uint64_t> after_object_header(std::span<const std::uint8_t> bytes, std::uint64_t at) {
    const auto header = header_at(bytes, at);
    if (!header) return std::nullopt;
    return header->second;
}

std::optional<StartXref> find_startxref(std::span<const std::uint8_t> bytes) {
    const std::string_view text = as_text(bytes);
    const auto eof = text.rfind("%%EOF");
    const auto keyword = (eof == std::string_view::npos ? text : text.substr(0, eof)).rfind("startxref");
    if (keyword == std::string_view::npos) return std::nullopt;
    StartXref found;
    found.keyword = keyword;
    found.digits_start = skip_pdf_whitespace_and_comments(text, keyword + 9);
    found.digits_end = found.digits_start;
    while (found.digits_end < text.size() && is_pdf_digit(text[found.digits_end])) ++found.digits_end;
    found.value = digits_value(bytes, found.digits_start, found.digits_end);
    return found;
}

XrefTableReader::XrefTableReader(std::span<const std::uint8_t> bytes, std::uint64_t keyword, Layout layout)
    : bytes_(bytes), layout_(layout) {
    const std::string_view text = as_text(bytes);
    std::uint64_t at = keyword + 4;
    while (const std::size_t eol = pdf_eol_length(text, at)) {
        at += eol;
        ++eol_markers_;
    }
    after_eol_markers_ = at;
    position_ = at;
}

bool XrefTableReader::next(XrefTableRow& row) {
    if (done_) return false;
    done_ = true;
    const std::string_view text = as_text(bytes_);
    const std::uint64_t size = text.size();
    // The word at or after `p`, past white space (line ends too unless `in_line`).
    const auto word_after = [&](std::uint64_t p, bool in_line) -> std::optional<XrefTableRow::Span> {
        while (p < size && is_pdf_whitespace(text[p]) && !(in_line && is_pdf_eol(text[p]))) ++p;
        if (p >= size || is_pdf_whitespace(text[p])) return std::nullopt;
        const std::uint64_t start = p;
        while (p < size && !is_pdf_whitespace(text[p])) ++p;
        return XrefTableRow::Span{start, p};
    };
    const auto digits = [&](const XrefTableRow::Span& word) {
        for (std::uint64_t i = word.first; i < word.second; ++i) {
            if (!is_pdf_digit(text[i])) return false;
        }
        return true;
    };
    const auto is_type = [&](const XrefTableRow::Span& word) {
        return word.second - word.first == 1 && (text[word.first] == 'n' || text[word.first] == 'f');
    };

    // Most rows are entries written as ISO 32000-1, 7.5.4 has them: 20 bytes,
    // "nnnnnnnnnn ggggg n" and SP CR, SP LF or CR LF. Their words need no search.
    std::uint64_t p = position_;
    while (p < size && is_pdf_whitespace(text[p])) ++p;
    if (size - p >= 20 && (text[p + 17] == 'n' || text[p + 17] == 'f') && text[p + 10] == ' ' && text[p + 16] == ' ' &&
        ((text[p + 18] == ' ' && is_pdf_eol(text[p + 19])) || (text[p + 18] == '\r' && text[p + 19] == '\n')) &&
        digits({p, p + 10}) && digits({p + 11, p + 16})) {
        row.kind = XrefTableRow::Kind::Entry;
        row.words = {XrefTableRow::Span{p, p + 10}, XrefTableRow::Span{p + 11, p + 16},
                     XrefTableRow::Span{p + 17, p + 18}};
        row.values = {digits_value(bytes_, p, p + 10), digits_value(bytes_, p + 11, p + 16)};
        row.end = position_ = p + 18;
        done_ = false;
        return true;
    }
    const std::optional<XrefTableRow::Span> first = word_after(p, false);
    if (!first) return false;
    if (pdf_keyword_at(text, first->first, "trailer")) {
        trailer_ = first->first;
        return false;
    }
    const bool in_line = layout_ == Layout::OnePerLine;
    const std::optional<XrefTableRow::Span> second = word_after(first->second, in_line);
    if (!digits(*first) || !second || !digits(*second)) return false;
    std::optional<XrefTableRow::Span> third = word_after(second->second, in_line);
    if (in_line) {
        // Nothing but white space may follow the row on its line.
        if (third && word_after(third->second, true)) return false;
    } else if (third && !is_type(*third)) {
        third.reset();  // not an entry: a subsection header, and the word starts the next row
    }
    row.kind = third ? XrefTableRow::Kind::Entry : XrefTableRow::Kind::Subsection;
    row.words = {*first, *second, third.value_or(XrefTableRow::Span{})};
    row.values = {digits_value(bytes_, first->first, first->second),
                  digits_value(bytes_, second->first, second->second)};
    row.end = position_ = third ? third->second : second->second;
    done_ = false;
    return true;
}

std::optional<RawValue> parse_object_body(std::span<const std::uint8_t> bytes, const RawObjectLocation& location,
                                          const SafetyLimits& limits) {
    if (!location.body.parsed) return std::nullopt;
    RawParser parser(bytes, limits.max_reference_depth, limits.max_object_count);
    parser.position = location.body_start;
    return parser.parse_value();
}

HeaderSummary scan_header(std::span<const std::uint8_t> bytes) {
    HeaderSummary header;
    const std::string_view text = as_text(bytes);
    const auto pdf = text.find("%PDF-");
    if (pdf != std::string_view::npos) {
        header.offset = pdf;
        auto line_end = text.find_first_of("\r\n", pdf);
        if (line_end == std::string_view::npos) line_end = text.size();
        // ISO 19005-1, 6.1.2: "%PDF-n.m" at byte 0 as the whole first line.
        header.has_valid_header = pdf == 0 && line_end == 8 && text.size() > 8 && is_pdf_digit(bytes[5]) &&
                                  bytes[6] == '.' && is_pdf_digit(bytes[7]);
        // ISO 19005-2, 6.1.2: and the version is 1.0 to 1.7.
        header.has_valid_pdfa23_header =
            header.has_valid_header && bytes[5] == '1' && bytes[7] >= '0' && bytes[7] <= '7';
        // ISO 19005-1, 6.1.2: the next line is a comment of at least four bytes >= 128.
        if (line_end < text.size()) {
            std::uint64_t next = line_end + 1;
            if (bytes[line_end] == '\r' && next < bytes.size() && bytes[next] == '\n') ++next;
            header.has_binary_comment = next + 4 < bytes.size() && bytes[next] == '%' && bytes[next + 1] >= 128 &&
                                        bytes[next + 2] >= 128 && bytes[next + 3] >= 128 && bytes[next + 4] >= 128;
        }
    }
    // ISO 19005-1, 6.1.3: nothing but a single EOL marker may follow the last %%EOF.
    const auto eof = text.rfind("%%EOF");
    if (eof == std::string_view::npos) {
        header.has_post_eof_data = true;
    } else {
        const std::string_view tail = text.substr(eof + 5);
        header.has_post_eof_data = !(tail.empty() || tail == "\n" || tail == "\r" || tail == "\r\n");
    }
    return header;
}

RawScanIndex scan_raw_syntax(std::span<const std::uint8_t> bytes, const SafetyLimits& limits,
                             SyntaxSummary& summary, RawValueVisitor* visitor, const InputPaging* paging) {
    summary = SyntaxSummary{};
    summary.header = scan_header(bytes);
    RawScanIndex index;
    const std::string_view text = as_text(bytes);
    find_end_keywords(text, index.keyword_positions.endobj, index.keyword_positions.endstream, paging);

    // Trailers get a parser of their own so that the node budget of the objects is
    // the objects' alone. The chain is read first: its entries tell which objects are
    // free and where indirect stream lengths are.
    RawParser trailer_parser(bytes, limits.max_reference_depth, limits.max_object_count);
    index.revisions = read_revision_chain(bytes, limits, trailer_parser);
    const FinalXref xref = final_xref_entries(index.revisions);

    RawParser parser(bytes, limits.max_reference_depth, limits.max_object_count);
    RawStreamIndexBuilder streams(bytes);
    // The final cross-reference data names about as many objects as the body holds
    // (its rows were read from the file, so the figure is bounded by the file's size).
    index.objects.reserve(std::min<std::uint64_t>(xref.size(), limits.max_object_count));
    scan_objects(bytes, limits, index, summary, parser, streams, xref, visitor, paging);
    index.streams = std::move(streams).build();

    summary.has_odd_hex_string = parser.saw_odd_hex_string || trailer_parser.saw_odd_hex_string;
    summary.has_non_hex_character = parser.saw_non_hex_character || trailer_parser.saw_non_hex_character;

    std::uint64_t declared = 0;
    std::set<PdfObjectId> xref_streams;
    auto note_xref_stream_object = [&](const RawObjectLocation& location) {
        if (location.object_number <= std::numeric_limits<std::uint32_t>::max() &&
            location.generation <= std::numeric_limits<std::uint16_t>::max()) {
            xref_streams.insert(PdfObjectId{static_cast<std::uint32_t>(location.object_number),
                                            static_cast<std::uint16_t>(location.generation)});
        }
    };
    for (const Revision& revision : index.revisions) {
        declared = saturating_add(declared, revision.object_count);
        if (!revision.eol_compliant) summary.has_invalid_xref_eol = true;
        if (!revision.spacing_compliant) summary.has_invalid_xref_subsection_spacing = true;
        if (revision.xref_stream) {
            summary.has_xref_stream = true;
            if (auto it = index.objects.find(*revision.xref_stream); it != index.objects.end()) {
                note_xref_stream_object(it->second);
            }
        }
    }
    // ISO 19005-1, 6.1.4: a cross-reference stream anywhere in the file, chained or not.
    for (const auto& [offset, location] : index.objects) {
        if (!location.is_free && location.stream && location.body.type_is_xref) {
            summary.has_xref_stream = true;
            note_xref_stream_object(location);
        }
    }
    summary.xref_stream_objects.assign(xref_streams.begin(), xref_streams.end());

    // The first-page section of a linearised file is the one nearest its start.
    if (!index.revisions.empty()) {
        summary.header.last_trailer_id = trailer_id(index.revisions.front().trailer);
        if (summary.header.is_linearized) {
            const auto first_section = std::min_element(
                index.revisions.begin(), index.revisions.end(),
                [](const Revision& a, const Revision& b) { return a.offset < b.offset; });
            summary.header.first_linearized_trailer_id = trailer_id(first_section->trailer);
            summary.header.has_first_linearized_trailer_id = summary.header.first_linearized_trailer_id.has_value();
        }
    }

    // ISO 32000-1 bounds nothing here; our limit does (max_object_count).
    const std::uint64_t actual = std::max(declared, index.object_header_count);
    if (actual > limits.max_object_count) {
        throw PdfError(pdf_error::TooManyObjects{actual, limits.max_object_count});
    }
    return index;
}

}  // namespace veltra
