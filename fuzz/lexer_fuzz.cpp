// SPDX-License-Identifier: Apache-2.0
// Fuzz target: the lexical layer over arbitrary bytes. The tokens must cover the input in
// order without overlap (only white space between them), every decoder must stay within
// its token, and the content readers built on the lexer must agree with each other: the
// token measurements fed from the lexer's tokens equal the ones read on their own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "content/content_support.hpp"
#include "reader/lexer.hpp"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

std::string findings_text(const veltra::ContentExecutionSummary& summary) {
    std::string out;
    for (const auto* list : {&summary.overlong_names, &summary.underflow_reals_pdfa_2}) {
        for (const auto& finding : *list) out += finding.description + '\n';
        out += "--\n";
    }
    return out;
}

void check_token(std::string_view input, const veltra::PdfToken& token) {
    using veltra::PdfTokenKind;
    require(token.start < token.end && token.end <= input.size());
    require(token.text.data() == input.data() + token.start && token.text.size() == token.end - token.start);
    const std::string_view body = token.body();
    require(body.data() >= token.text.data() && body.data() + body.size() <= token.text.data() + token.text.size());
    const char first = token.text[0];
    std::string out;
    switch (token.kind) {
        case PdfTokenKind::Name: {
            require(first == '/');
            veltra::append_decoded_pdf_name(body, out);
            require(out.size() <= body.size());
            // The two-digit reading decodes a subset of the escapes: never shorter.
            const std::string two_digits = veltra::decode_pdf_name(body, veltra::PdfNameEscapes::TwoDigits);
            require(two_digits.size() >= out.size() && two_digits.size() <= body.size());
            require(!veltra::pdf_name_is_plain(body) || (out == body && two_digits == body));
            break;
        }
        case PdfTokenKind::LiteralString:
            require(first == '(' && (token.unterminated || token.text.back() == ')'));
            veltra::append_unescaped_literal_string(body, out);
            require(out.size() <= body.size());
            require(!veltra::literal_string_is_plain(body) || out == body);
            break;
        case PdfTokenKind::HexString: {
            require(first == '<' && (token.unterminated || token.text.back() == '>'));
            const veltra::PdfHexDigits written = veltra::append_decoded_hex_string(body, out);
            require(out.size() <= (body.size() + 1) / 2);
            // One byte per two digits, an odd last digit included; any other byte that is
            // not white space clears the flag.
            std::size_t digits = 0;
            bool only = true;
            for (const char c : body) {
                if (veltra::is_pdf_hex_digit(c)) {
                    ++digits;
                } else if (!veltra::is_pdf_whitespace(c)) {
                    only = false;
                }
            }
            require(written.digits == digits && out.size() == (digits + 1) / 2);
            require(written.only_digits_and_whitespace == only);
            break;
        }
        case PdfTokenKind::Integer:
        case PdfTokenKind::Real: {
            const auto number = veltra::parse_pdf_number(token.text);
            require(number.has_value());
            require((number->kind == veltra::PdfNumber::Kind::Real) == (token.kind == PdfTokenKind::Real));
            break;
        }
        case PdfTokenKind::Keyword:
            require(veltra::is_pdf_regular(first) && !veltra::parse_pdf_number(token.text).has_value());
            break;
        case PdfTokenKind::Comment: require(first == '%'); break;
        default: require(veltra::is_pdf_delimiter(first) && token.text.size() <= 2); break;
    }
    if (token.kind != PdfTokenKind::LiteralString && token.kind != PdfTokenKind::HexString) {
        require(!token.unterminated);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    // Coverage: tokens in order, white space only between them.
    veltra::PdfLexer lexer(input);
    veltra::PdfToken token;
    std::size_t covered = 0;
    while (lexer.next(token)) {
        require(token.start >= covered);
        for (std::size_t i = covered; i < token.start; ++i) require(veltra::is_pdf_whitespace(input[i]));
        check_token(input, token);
        covered = token.end;
        require(lexer.position() == covered);
    }
    for (std::size_t i = covered; i < size; ++i) require(veltra::is_pdf_whitespace(input[i]));

    // The content tokens advance and stay inside the input.
    std::size_t pos = 0;
    while (const auto content = veltra::next_content_token(input, pos)) {
        require(content->start >= pos && content->end > content->start && content->end <= size);
        pos = content->end;
    }

    // The balance check and the scan agree; the single-pass measurements equal the
    // measurements read on their own.
    const veltra::ContentSyntaxScan full = veltra::scan_content_syntax(input, false);
    require(full.balanced == veltra::content_syntax_is_balanced(input));
    veltra::ContentExecutionSummary alone;
    veltra::ContentTokenMeasurement(input, std::nullopt, "c", alone).finish();
    veltra::ContentExecutionSummary followed;
    veltra::ContentTokenMeasurement measurement(input, std::nullopt, "c", followed);
    veltra::PdfLexer again(input);
    while (again.next_significant(token)) measurement.follow(token);
    measurement.finish();
    require(findings_text(alone) == findings_text(followed));

    const veltra::InlineImageTokenization images = veltra::tokenize_inline_images(input);
    require(images.content(input).size() <= size + 4 * images.images.size());
    return 0;
}
