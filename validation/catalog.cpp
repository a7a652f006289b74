#include "catalog.hpp"

namespace veltra {

void validate_encryption(const PdfDocument& document, ValidationProfile, ValidationFailures& failures) {
    if (document.encrypted) record_rule(failures, "PDFA1B-ENCRYPTION-001");
}

void validate_catalog(const PdfDocument& document, ValidationProfile, ValidationFailures& failures) {
    if (!document.catalog_present) record_rule(failures, "PDFA1B-CATALOG-001");
}

void validate_pdfua_encryption(const PdfDocument& document, ValidationFailures& failures) {
    constexpr std::uint64_t extract_for_accessibility = 1u << 9;  // bit 10, counted from 1
    if (!document.encrypted) return;
    if (!document.encryption_permissions || (*document.encryption_permissions & extract_for_accessibility) == 0) {
        record_rule(failures, "PDFUA1-ENCRYPTION-P-001");
    }
}

Result<ValidationProfile> declared_profile(const PdfDocument& document) {
    if (document.xmp_parse_error) {
        return ValidationError(validation_error::InvalidProfileDeclaration{"XMP metadata could not be parsed: " +
                                                                            *document.xmp_parse_error});
    }
    // The identification schemas are read from the parsed packet; until a packet
    // declares one, the document declares no profile.
    return ValidationError(validation_error::MissingProfileDeclaration{});
}

}  // namespace veltra
