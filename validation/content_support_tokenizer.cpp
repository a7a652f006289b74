// Content bytes before execution: tokens, balance, inline images, the implementation
// limits measured on the raw bytes, and the capped, cached decode of content streams.
#include <charconv>
#include <cmath>
#include <system_error>

#include "content_support.hpp"
#include "error.hpp"

namespace veltra {

namespace {

// ISO 32000-1, 7.2.2: white-space characters.
constexpr bool is_whitespace(char c) {
    return c == '\0' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}
// ISO 32000-1, 7.2.2: delimiter characters.
constexpr bool is_delimiter(char c) {
    return c == '%' || c == '(' || c == ')' || c == '/' || c == '<' || c == '>' || c == '[' || c == ']' ||
           c == '{' || c == '}';
}
constexpr bool is_token_end(char c) { return is_whitespace(c) || is_delimiter(c); }

std::size_t skip_comment(std::string_view bytes, std::size_t pos) {
    while (pos < bytes.size() && bytes[pos] != '\n' && bytes[pos] != '\r') ++pos;
    return pos;
}

// Position after a literal string opened at `pos` (the '('), and whether it closed.
std::pair<std::size_t, bool> skip_literal_string(std::string_view bytes, std::size_t pos) {
    std::size_t depth = 1;
    ++pos;
    while (pos < bytes.size()) {
        const char c = bytes[pos];
        if (c == '\\') {
            pos += 2;
            continue;
        }
        ++pos;
        if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            return {pos, true};
        }
    }
    return {bytes.size(), false};
}

constexpr int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

// The shortest decimal text, without exponent, that reads back as `value`.
std::string plain_decimal(double value) {
    char buffer[512];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc{}) return std::to_string(value);
    return std::string(buffer, result.ptr);
}

}  // namespace

std::optional<ContentToken> next_content_token(std::string_view bytes, std::size_t pos) {
    while (pos < bytes.size()) {
        if (is_whitespace(bytes[pos])) {
            ++pos;
        } else if (bytes[pos] == '%') {
            pos = skip_comment(bytes, pos);
        } else {
            break;
        }
    }
    if (pos >= bytes.size()) return std::nullopt;
    const std::size_t start = pos;
    const auto make = [&](ContentTokenKind kind, std::size_t end, std::size_t text_start) {
        return ContentToken{kind, bytes.substr(text_start, end - text_start), start, end};
    };
    switch (bytes[pos]) {
        case '[': return make(ContentTokenKind::OpenArray, pos + 1, start);
        case ']': return make(ContentTokenKind::CloseArray, pos + 1, start);
        case '(': return make(ContentTokenKind::Other, skip_literal_string(bytes, pos).first, start);
        case ')':
        case '>':
        case '{':
        case '}': return make(ContentTokenKind::Other, pos + 1, start);
        case '<': {
            if (pos + 1 < bytes.size() && bytes[pos + 1] == '<') return make(ContentTokenKind::Other, pos + 1, start);
            const std::size_t close = bytes.find('>', pos + 1);
            return make(ContentTokenKind::Other, close == std::string_view::npos ? bytes.size() : close + 1, start);
        }
        case '/': {
            std::size_t end = pos + 1;
            while (end < bytes.size() && !is_token_end(bytes[end])) ++end;
            return make(ContentTokenKind::Name, end, start + 1);
        }
        default: {
            std::size_t end = pos;
            while (end < bytes.size() && !is_token_end(bytes[end])) ++end;
            return make(ContentTokenKind::Bare, end, start);
        }
    }
}

std::string decode_pdf_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '#' && name.size() - i >= 3) {
            // Read as a radix-16 integer parse would: an optional '+' then hex digits.
            const std::string_view pair = name.substr(i + 1, 2);
            int value = -1;
            if (pair[0] == '+') {
                value = hex_value(pair[1]);
            } else if (hex_value(pair[0]) >= 0 && hex_value(pair[1]) >= 0) {
                value = hex_value(pair[0]) * 16 + hex_value(pair[1]);
            }
            if (value >= 0) {
                out.push_back(static_cast<char>(value));
                i += 2;
                continue;
            }
        }
        out.push_back(name[i]);
    }
    return out;
}

bool content_syntax_is_balanced(std::string_view bytes) {
    std::size_t arrays = 0;
    std::size_t dictionaries = 0;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        switch (bytes[pos]) {
            case '%': pos = skip_comment(bytes, pos); break;
            case '(': {
                const auto [end, closed] = skip_literal_string(bytes, pos);
                if (!closed) return false;
                pos = end;
                break;
            }
            case '<':
                if (pos + 1 < bytes.size() && bytes[pos + 1] == '<') {
                    ++dictionaries;
                    pos += 2;
                } else {
                    const std::size_t close = bytes.find('>', pos + 1);
                    if (close == std::string_view::npos) return false;
                    pos = close + 1;
                }
                break;
            case '>':
                if (pos + 1 < bytes.size() && bytes[pos + 1] == '>') {
                    if (dictionaries == 0) return false;
                    --dictionaries;
                    pos += 2;
                } else {
                    ++pos;
                }
                break;
            case '[': ++arrays, ++pos; break;
            case ']':
                if (arrays == 0) return false;
                --arrays, ++pos;
                break;
            default: ++pos;
        }
    }
    return arrays == 0 && dictionaries == 0;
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
    const std::string prefix(context);
    // Raw pass. ISO 19005-1, 6.1.6 and Table C.1: literal strings of at most 65535 bytes
    // (32767 in ISO 19005-2, 6.1.13), hexadecimal strings of an even number of digits.
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const char c = bytes[pos];
        if (c == '%') {
            pos = skip_comment(bytes, pos);
        } else if (c == '(') {
            const auto [end, closed] = skip_literal_string(bytes, pos);
            if (closed) {
                const std::size_t length = end - pos - 2;
                if (length > 65535) {
                    summary.overlong_strings.push_back(
                        {prefix + " contains a literal string longer than 65535 bytes", id});
                }
                if (length > 32767) {
                    summary.overlong_strings_pdfa_2.push_back(
                        {prefix + " contains a literal string longer than 32767 bytes", id});
                }
            }
            pos = end;
        } else if (c == '<' && pos + 1 < bytes.size() && bytes[pos + 1] == '<') {
            pos += 2;
        } else if (c == '<') {
            std::size_t digits = 0;
            ++pos;
            while (pos < bytes.size() && bytes[pos] != '>') {
                const char h = bytes[pos++];
                if (h == '\t' || h == '\n' || h == '\f' || h == '\r' || h == ' ') continue;
                ++digits;
                if (hex_value(h) < 0) summary.has_non_hex_character = true;
            }
            if (digits % 2 != 0) summary.has_odd_hex_string = true;
            if (pos < bytes.size()) ++pos;
        } else {
            ++pos;
        }
    }
    // Token pass. ISO 19005-2, 6.1.13: nonzero reals nearer to zero than 1.175e-38;
    // ISO 19005-1, Table C.1: names of at most 127 bytes.
    pos = 0;
    while (auto token = next_content_token(bytes, pos)) {
        pos = token->end;
        if (token->kind == ContentTokenKind::Name) {
            // Only names with an escape can shrink when decoded.
            std::size_t length = token->text.size();
            if (length > 127 && token->text.find('#') != std::string_view::npos) {
                length = decode_pdf_name(token->text).size();
            }
            if (length > 127) {
                summary.overlong_names.push_back(
                    {prefix + " contains a name of " + std::to_string(length) + " bytes, exceeding the 127-byte limit",
                     id});
            }
        } else if (token->kind == ContentTokenKind::Bare) {
            const std::string_view text = token->text;
            const char first = text[0];
            // Only texts that could be a number are parsed: the common operators are not.
            if (!((first >= '0' && first <= '9') || first == '.' || first == '-' || first == '+')) continue;
            // Without an exponent, a value below 1.175e-38 needs at least 38 zeros after
            // the point: shorter plain numbers (integers included) are never below it.
            if (text.size() < 40 && text.find_first_of("eE") == std::string_view::npos) continue;
            if (!is_valid_utf8(text)) continue;
            double value = 0;
            const std::string_view body = text[0] == '+' ? text.substr(1) : text;
            const auto result = std::from_chars(body.data(), body.data() + body.size(), value);
            if (result.ec != std::errc{} && result.ec != std::errc::result_out_of_range) continue;
            if (result.ptr != body.data() + body.size()) continue;
            if (result.ec == std::errc::result_out_of_range) {
                // from_chars leaves the value unchanged on underflow: recompute it.
                value = std::strtod(std::string(body).c_str(), nullptr);
            }
            if (std::isfinite(value) && value != 0.0 && std::fabs(value) < 1.175e-38) {
                summary.underflow_reals_pdfa_2.push_back(
                    {prefix + " contains nonzero real value " + plain_decimal(value) +
                         " below the PDF/A-2/3 minimum",
                     id});
            }
        }
    }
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
