// SPDX-License-Identifier: Apache-2.0
// Content bytes before execution: tokens, balance, inline images, the implementation
// limits measured on the raw bytes, and the capped, cached decode of content streams.
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include "content/content_support.hpp"
#include "core/error.hpp"
#include "core/text.hpp"

namespace veltra {

namespace {

constexpr bool is_token_end(char c) { return is_pdf_token_end(c); }

// The shortest decimal text, without exponent, that reads back as `value`.
std::string plain_decimal(double value) {
    char buffer[512];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc{}) return std::to_string(value);
    return std::string(buffer, result.ptr);
}

// The bytes that start a construct the syntax scan looks at; every other byte is skipped.
constexpr std::array<bool, 256> make_scan_stops() {
    std::array<bool, 256> stops{};
    for (const char c : {'%', '(', '<', '>', '[', ']'}) stops[static_cast<unsigned char>(c)] = true;
    return stops;
}
constexpr std::array<bool, 256> scan_stops = make_scan_stops();

// The first position at or after `pos` holding a scan stop, or the end of the bytes.
std::size_t next_scan_stop(const char* data, std::size_t size, std::size_t pos) {
    while (pos < size && !scan_stops[static_cast<unsigned char>(data[pos])]) ++pos;
    return pos;
}

// ISO 32000-1, 7.3.4.3: how each byte of a hexadecimal string counts for the digit
// check: white space other than NUL is skipped, any other byte is a digit or not.
enum class HexByte : std::uint8_t { Digit, NonDigit, Skipped };
constexpr std::array<HexByte, 256> make_hex_bytes() {
    std::array<HexByte, 256> bytes{};
    for (std::size_t c = 0; c < bytes.size(); ++c) {
        const auto byte = static_cast<unsigned char>(c);
        bytes[c] = is_pdf_hex_digit(byte) ? HexByte::Digit
                   : byte != '\0' && is_pdf_whitespace(byte) ? HexByte::Skipped
                                                             : HexByte::NonDigit;
    }
    return bytes;
}
constexpr std::array<HexByte, 256> hex_bytes = make_hex_bytes();

}  // namespace

ContentToken content_token(const PdfToken& token) {
    const auto make = [&](ContentTokenKind kind, std::size_t end, std::string_view text) {
        return ContentToken{kind, text, token.start, end};
    };
    switch (token.kind) {
        case PdfTokenKind::Name: return make(ContentTokenKind::Name, token.end, token.body());
        case PdfTokenKind::Integer:
        case PdfTokenKind::Real:
        case PdfTokenKind::Keyword: return make(ContentTokenKind::Bare, token.end, token.text);
        case PdfTokenKind::ArrayOpen: return make(ContentTokenKind::OpenArray, token.end, token.text);
        case PdfTokenKind::ArrayClose: return make(ContentTokenKind::CloseArray, token.end, token.text);
        case PdfTokenKind::DictionaryOpen:
        case PdfTokenKind::DictionaryClose:
            return make(ContentTokenKind::Other, token.start + 1, token.text.substr(0, 1));
        default: return make(ContentTokenKind::Other, token.end, token.text);
    }
}

std::optional<ContentToken> next_content_token(std::string_view bytes, std::size_t pos) {
    PdfLexer lexer(bytes, pos);
    PdfToken token;
    if (!lexer.next_significant(token)) return std::nullopt;
    return content_token(token);
}

bool content_syntax_is_balanced(std::string_view bytes) { return scan_content_syntax(bytes, true).balanced; }

ContentSyntaxScan scan_content_syntax(std::string_view bytes, bool stop_when_unbalanced) {
    ContentSyntaxScan scan;
    std::size_t arrays = 0;
    std::size_t dictionaries = 0;
    const char* data = bytes.data();
    const std::size_t size = bytes.size();
    const auto unbalanced = [&] {
        scan.balanced = false;
        return stop_when_unbalanced;
    };
    std::size_t pos = 0;
    while ((pos = next_scan_stop(data, size, pos)) < size) {
        switch (data[pos]) {
            case '%': pos = pdf_comment_end(bytes, pos); break;
            case '(': {
                const PdfSpanEnd string = pdf_literal_string_end(bytes, pos);
                if (string.closed) {
                    // ISO 19005-1, Table C.1 and ISO 19005-2, 6.1.13: the length as written.
                    const std::size_t length = string.end - pos - 2;
                    if (length > 32767) scan.long_literal_strings.push_back(length);
                } else if (unbalanced()) {
                    return scan;
                }
                pos = string.end;
                break;
            }
            case '<':
                if (pos + 1 < size && data[pos + 1] == '<') {
                    ++dictionaries;
                    pos += 2;
                    break;
                }
                // ISO 19005-1, 6.1.6: an even number of hexadecimal digits; white space
                // other than NUL does not count.
                {
                    std::size_t digits = 0;
                    ++pos;
                    while (pos < size && data[pos] != '>') {
                        const HexByte kind = hex_bytes[static_cast<unsigned char>(data[pos++])];
                        if (kind == HexByte::Skipped) continue;
                        ++digits;
                        if (kind == HexByte::NonDigit) scan.has_non_hex_character = true;
                    }
                    if (digits % 2 != 0) scan.has_odd_hex_string = true;
                    if (pos < size) {
                        ++pos;
                    } else if (unbalanced()) {
                        return scan;
                    }
                }
                break;
            case '>':
                if (pos + 1 < size && data[pos + 1] == '>') {
                    if (dictionaries == 0) {
                        if (unbalanced()) return scan;
                    } else {
                        --dictionaries;
                    }
                    pos += 2;
                } else {
                    ++pos;
                }
                break;
            case '[': ++arrays, ++pos; break;
            default:  // ']'
                if (arrays == 0) {
                    if (unbalanced()) return scan;
                } else {
                    --arrays;
                }
                ++pos;
                break;
        }
    }
    if (arrays != 0 || dictionaries != 0) scan.balanced = false;
    return scan;
}

void record_content_syntax_scan(const ContentSyntaxScan& scan, std::optional<PdfObjectId> id,
                                std::string_view context, ContentExecutionSummary& summary) {
    if (scan.has_odd_hex_string) summary.has_odd_hex_string = true;
    if (scan.has_non_hex_character) summary.has_non_hex_character = true;
    // ISO 19005-1, 6.1.6 and Table C.1: literal strings of at most 65535 bytes (32767
    // in ISO 19005-2, 6.1.13).
    for (const std::size_t length : scan.long_literal_strings) {
        if (length > 65535) {
            summary.overlong_strings.push_back(
                {std::string(context) + " contains a literal string longer than 65535 bytes", id});
        }
        summary.overlong_strings_pdfa_2.push_back(
            {std::string(context) + " contains a literal string longer than 32767 bytes", id});
    }
}

void ContentTokenMeasurement::follow(const PdfToken& token) {
    if (finished_ || token.kind == PdfTokenKind::Comment) return;
    if (measured_ == caller_end_ && token.kind != PdfTokenKind::DictionaryOpen &&
        token.kind != PdfTokenKind::DictionaryClose) {
        // Both readings skip the same white space and comments to the same token.
        if (token.kind == PdfTokenKind::Name) {
            measure_name(token.body());
        } else if (token.kind == PdfTokenKind::Keyword || (token.is_number() && token.text.size() >= 40)) {
            // A number token has no exponent: below 40 bytes it cannot underflow.
            measure_bare(token.text);
        }
        measured_ = token.end;
    } else {
        while (measured_ < token.end) {
            const std::optional<ContentToken> own = next_content_token(bytes_, measured_);
            if (!own) {
                measured_ = bytes_.size();
                break;
            }
            measure(*own);
            measured_ = own->end;
        }
    }
    caller_end_ = token.end;
}

void ContentTokenMeasurement::finish() {
    while (const std::optional<ContentToken> own = next_content_token(bytes_, measured_)) {
        measure(*own);
        measured_ = own->end;
    }
    measured_ = bytes_.size();
    finished_ = true;
}

void ContentTokenMeasurement::measure(const ContentToken& token) {
    if (token.kind == ContentTokenKind::Name) {
        measure_name(token.text);
    } else if (token.kind == ContentTokenKind::Bare) {
        measure_bare(token.text);
    }
}

// ISO 19005-1, Table C.1: names of at most 127 bytes.
void ContentTokenMeasurement::measure_name(std::string_view raw_name) {
    // Only names with an escape can shrink when decoded.
    std::size_t length = raw_name.size();
    if (length > 127 && raw_name.find('#') != std::string_view::npos) length = decode_pdf_name(raw_name).size();
    if (length > 127) {
        summary_.overlong_names.push_back({std::string(context_) + " contains a name of " + std::to_string(length) +
                                               " bytes, exceeding the 127-byte limit",
                                           id_});
    }
}

// ISO 19005-2, 6.1.13: nonzero reals nearer to zero than 1.175e-38. The text is read as
// a floating-point number with an exponent too, as the check has always read it.
void ContentTokenMeasurement::measure_bare(std::string_view text) {
    const char first = text[0];
    // Only texts that could be a number are parsed: the common operators are not.
    if (!((first >= '0' && first <= '9') || first == '.' || first == '-' || first == '+')) return;
    // Without an exponent, a value below 1.175e-38 needs at least 38 zeros after the
    // point: shorter plain numbers (integers included) are never below it.
    if (text.size() < 40 && text.find_first_of("eE") == std::string_view::npos) return;
    if (!is_valid_utf8(text)) return;
    double value = 0;
    const std::string_view body = text[0] == '+' ? text.substr(1) : text;
    const auto result = std::from_chars(body.data(), body.data() + body.size(), value);
    if (result.ec != std::errc{} && result.ec != std::errc::result_out_of_range) return;
    if (result.ptr != body.data() + body.size()) return;
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value unchanged on underflow: recompute it.
        value = std::strtod(std::string(body).c_str(), nullptr);
    }
    if (std::isfinite(value) && value != 0.0 && std::fabs(value) < 1.175e-38) {
        summary_.underflow_reals_pdfa_2.push_back(
            {std::string(context_) + " contains nonzero real value " + plain_decimal(value) +
                 " below the PDF/A-2/3 minimum",
             id_});
    }
}

bool is_pdfa2_inline_filter(std::string_view name) {
    static constexpr std::string_view allowed[] = {"ASCIIHexDecode", "AHx",  "ASCII85Decode",   "A85",
                                                   "FlateDecode",    "Fl",   "RunLengthDecode", "RL",
                                                   "CCITTFaxDecode", "CCF",  "DCTDecode",       "DCT"};
    for (const std::string_view candidate : allowed) {
        if (candidate == name) return true;
    }
    return false;
}

namespace {

// ISO 32000-1, 8.9.7: the end of inline image data: the first "EI" preceded by a token
// end and followed by a token end or the end of the bytes; the end of the bytes if none.
std::size_t inline_image_end(std::string_view bytes, std::size_t from) {
    std::size_t pos = from;
    while (true) {
        const std::size_t found = bytes.find("EI", pos);
        if (found == std::string_view::npos) return bytes.size();
        const bool before = found > 0 && is_token_end(bytes[found - 1]);
        const bool after = found + 2 >= bytes.size() || is_token_end(bytes[found + 2]);
        if (before && after) return found + 2;
        pos = found + 1;
    }
}

enum class Pending : std::uint8_t { None, Filter, Interpolate, ColorSpace, Intent };

void note_filter(InlineImage& image, std::string_view raw_name) {
    const std::string name = decode_pdf_name(raw_name);
    if (name == "LZW" || name == "LZWDecode") image.has_lzw = true;
    if (!is_pdfa2_inline_filter(name)) image.has_invalid_pdfa2_filter = true;
}

// Reads the image dictionary after BI; the position after ID, or none without ID.
std::optional<std::size_t> read_inline_dictionary(std::string_view bytes, std::size_t pos, InlineImage& image) {
    Pending pending = Pending::None;
    std::size_t filter_array_depth = 0;  // inside an array that follows /Filter
    while (auto token = next_content_token(bytes, pos)) {
        pos = token->end;
        if (filter_array_depth > 0) {
            if (token->kind == ContentTokenKind::OpenArray) {
                ++filter_array_depth;
            } else if (token->kind == ContentTokenKind::CloseArray) {
                --filter_array_depth;
            } else if (token->kind == ContentTokenKind::Name) {
                note_filter(image, token->text);
            } else if (token->kind == ContentTokenKind::Bare && token->text == "ID") {
                return pos;
            }
            continue;
        }
        if (token->kind == ContentTokenKind::Bare && token->text == "ID") return pos;
        if (token->kind == ContentTokenKind::Name) {
            if (pending == Pending::None) {
                const std::string key = decode_pdf_name(token->text);
                if (key == "F" || key == "Filter") {
                    pending = Pending::Filter;
                } else if (key == "I" || key == "Interpolate") {
                    pending = Pending::Interpolate;
                } else if (key == "CS" || key == "ColorSpace") {
                    pending = Pending::ColorSpace;
                } else if (key == "Intent") {
                    pending = Pending::Intent;
                }
                continue;
            }
            if (pending == Pending::ColorSpace) image.color_space = decode_pdf_name(token->text);
            if (pending == Pending::Intent) image.rendering_intent = decode_pdf_name(token->text);
            if (pending == Pending::Filter) note_filter(image, token->text);
            pending = Pending::None;
            continue;
        }
        if (pending == Pending::Filter && token->kind == ContentTokenKind::OpenArray) {
            filter_array_depth = 1;
        } else if (pending == Pending::Interpolate && token->kind == ContentTokenKind::Bare &&
                   token->text == "true") {
            image.has_interpolate = true;
        }
        pending = Pending::None;
    }
    return std::nullopt;
}

}  // namespace

InlineImageTokenization tokenize_inline_images(std::string_view bytes) {
    InlineImageTokenization result;
    // Most content has no inline image at all: one fast search spares the token walk.
    if (bytes.find("BI") == std::string_view::npos) return result;
    std::size_t array_depth = 0;
    std::size_t copied = 0;          // bytes before this offset are in the new buffer
    std::size_t previous_end = 0;    // end of the token before the current one
    std::size_t pos = 0;
    while (auto token = next_content_token(bytes, pos)) {
        pos = token->end;
        if (token->kind == ContentTokenKind::OpenArray) {
            ++array_depth;
        } else if (token->kind == ContentTokenKind::CloseArray) {
            if (array_depth > 0) --array_depth;
        } else if (token->kind == ContentTokenKind::Bare && token->text == "BI" && array_depth == 0) {
            InlineImage image;
            if (const auto data_start = read_inline_dictionary(bytes, pos, image)) {
                const std::size_t image_end = inline_image_end(bytes, *data_start);
                if (!result.rewritten) {
                    result.rewritten.emplace();
                    result.rewritten->reserve(bytes.size());
                }
                result.rewritten->append(bytes.substr(copied, previous_end - copied));
                result.rewritten->append(" BI ");
                result.images.push_back(std::move(image));
                copied = image_end;
                pos = image_end;
            }
        }
        previous_end = pos;
    }
    if (result.rewritten) result.rewritten->append(bytes.substr(copied));
    return result;
}

void inspect_content_syntax_limits(std::string_view bytes, std::optional<PdfObjectId> id, std::string_view context,
                                   ContentExecutionSummary& summary) {
    record_content_syntax_scan(scan_content_syntax(bytes, false), id, context, summary);
    ContentTokenMeasurement(bytes, id, context, summary).finish();
}

std::shared_ptr<const std::string> decode_content_stream_cached(const PdfObject& stream,
                                                                std::optional<PdfObjectId> id,
                                                                RunResources& resources) {
    if (id) {
        if (const auto found = resources.content_streams.find(*id); found != resources.content_streams.end()) {
            return found->second;
        }
    }
    const SafetyLimits& limits = resources.limits();
    const std::uint64_t max_decoded = limits.max_decoded_stream_size;
    StreamDecodeResult decoded = stream.decode(max_decoded);
    std::string data;
    if (decoded.status == StreamDecodeResult::Status::LimitExceeded) {
        throw PdfError(pdf_error::ContentDecodeLimit{max_decoded});
    }
    if (decoded.status == StreamDecodeResult::Status::Ok) {
        data = std::move(decoded.data);
    } else {
        // A filter the reader cannot run: the content is examined as stored.
        data = stream.raw_data().value_or(std::string());
    }
    if (data.size() > max_decoded) throw PdfError(pdf_error::ContentDecodeLimit{max_decoded});
    if (!resources.charge(&SafetyLimits::max_total_decoded_content_size, data.size())) {
        throw PdfError(pdf_error::TotalContentDecodeLimit{limits.max_total_decoded_content_size});
    }
    auto shared = std::make_shared<const std::string>(std::move(data));
    if (id) resources.content_streams.emplace(*id, shared);
    return shared;
}

}  // namespace veltra
