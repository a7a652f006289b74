// SPDX-License-Identifier: Apache-2.0
// The profiles a document declares in its XMP identification schemas, for runs given
// no profile.
#pragma once

#include <vector>

#include "core/error.hpp"
#include "model/model.hpp"
#include "core/profile.hpp"

namespace veltra {

// The declared profiles: the PDF/A claim, then the PDF/UA claim, each when present (a
// document may claim both, as dual exports do). A malformed claim, or no claim at all,
// is an error of the run (InvalidProfileDeclaration, MissingProfileDeclaration).
Result<std::vector<ValidationProfile>> declared_profiles(const PdfDocument& document);

}  // namespace veltra
