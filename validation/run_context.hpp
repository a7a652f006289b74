// What every inspector is handed: the run's input, its prepared document and its
// limits, plus the vocabulary with which the pipeline tells an inspector how much
// detail the run needs.
#pragma once

#include <cstdint>
#include <span>

#include "limits.hpp"

namespace veltra {

struct ValidationPreparation;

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

// One run's shared, read-only context. Nothing in it outlives the run.
struct RunContext {
    std::span<const std::uint8_t> input;       // the caller's bytes, unrepaired
    const ValidationPreparation& preparation;  // loaded document, raw scan, page list
    const SafetyLimits& limits;
    const EnclosingRun* enclosing = nullptr;   // this run's own entry in the chain, when known
};

}  // namespace veltra
