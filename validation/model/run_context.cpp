// SPDX-License-Identifier: Apache-2.0
#include "model/run_context.hpp"

#include "model/model.hpp"

namespace veltra {

Resolver RunContext::resolver() const { return preparation.resolver(limits); }

std::span<const PageEntry> RunContext::pages() const {
    if (!preparation.pages) return {};
    return *preparation.pages;
}

}  // namespace veltra
