// SPDX-License-Identifier: Apache-2.0
// What every inspector is handed: the run's input, its prepared document and its
// limits, plus the vocabulary with which the pipeline tells an inspector how much
// detail the run needs.
#pragma once

#include <cstdint>
#include <span>

#include "core/error.hpp"
#include "core/limits.hpp"
#include "core/profile.hpp"
#include "reader/run_resources.hpp"

namespace veltra {

struct ValidationPreparation;
struct PageEntry;
class Resolver;

// Whether the run needs an inspector's detailed work.
enum class InspectionNeed : std::uint8_t {
    Required = 0,       // inspect fully
    NotApplicable = 1,  // the document uses nothing of that kind: detail may be skipped
    Unknown = 2,        // not settled: the inspector decides itself
};

// A run that is validating an embedded file holds the inputs of the runs around it:
// an embedded file whose bytes are an enclosing run's input would never end.
struct EnclosingRun {
    std::span<const std::uint8_t> input;
    const EnclosingRun* parent = nullptr;
    std::uint64_t depth = 1;  // 1 for the outermost run
};

// Validates an embedded PDF file in a nested compliance run and answers whether it
// conforms; the error that ended the nested run otherwise. The pipeline provides it,
// so that the embedded-file inspector never depends on the pipeline itself.
using NestedComplianceRun = Result<bool> (*)(std::span<const std::uint8_t> bytes, ValidationProfile profile,
                                             const SafetyLimits& limits, const EnclosingRun* enclosing);

// One run's context: its input, prepared document and limits, read-only, and the one
// mutable part, the run's resources. Nothing in it outlives the run.
struct RunContext {
    RunContext(std::span<const std::uint8_t> input, const ValidationPreparation& preparation,
               const SafetyLimits& limits, const EnclosingRun* enclosing = nullptr,
               NestedComplianceRun nested_compliance = nullptr)
        : input(input), preparation(preparation), limits(limits), enclosing(enclosing),
          nested_compliance(nested_compliance), resources_(limits) {}
    RunContext(const RunContext&) = delete;  // one run, one set of resources
    RunContext& operator=(const RunContext&) = delete;

    std::span<const std::uint8_t> input;       // the caller's bytes, unrepaired
    const ValidationPreparation& preparation;  // loaded document, raw scan, page list
    const SafetyLimits& limits;
    const EnclosingRun* enclosing = nullptr;   // this run's own entry in the chain, when known
    // Nested runs for embedded PDF files; without one, such a file counts as not
    // conforming (it cannot be checked).
    NestedComplianceRun nested_compliance = nullptr;

    // Bounded resolution over the prepared document under this run's limits.
    Resolver resolver() const;
    // The document's pages in order; empty when there is no catalog to walk from.
    std::span<const PageEntry> pages() const;
    // Caches and run-wide charges; stages run one after another on one thread.
    RunResources& resources() const { return resources_; }

private:
    mutable RunResources resources_;
};

}  // namespace veltra
