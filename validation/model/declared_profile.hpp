// The profile a document declares in its XMP identification schemas, for runs given
// no profile.
#pragma once

#include "core/error.hpp"
#include "model/model.hpp"
#include "core/profile.hpp"

namespace veltra {

// The declared PDF/A or PDF/UA profile. A missing or contradictory declaration is an
// error of the run (MissingProfileDeclaration, InvalidProfileDeclaration).
Result<ValidationProfile> declared_profile(const PdfDocument& document);

}  // namespace veltra
