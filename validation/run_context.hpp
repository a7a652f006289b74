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

// One run's shared, read-only context. Nothing in it outlives the run.
struct RunContext {
    std::span<const std::uint8_t> input;       // the caller's bytes, unrepaired
    const ValidationPreparation& preparation;  // loaded document, raw scan, page list
    const SafetyLimits& limits;
};

}  // namespace veltra
