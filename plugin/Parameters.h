#pragma once

#include "engine/EngineControls.h"

#include <array>
#include <cstddef>
#include <string_view>

/** One row of the parameter set, in host order. Plain values throughout. */
struct ParameterSpec
{
    enum class Kind { floating, choice, toggle };

    const char* id;      // also the name of the parameter's field in EngineControls
    const char* name;
    Kind kind;
    float minimum;
    float maximum;
    float step;          // 0 for a continuous float
    float defaultValue;  // the engine record's default: the index for a choice, 0 or 1 for the switch
    const char* choices; // "|"-separated texts of a choice, else empty
    const char* labels;  // "|"-separated texts of a stepped float's values (0, 1, ...), else empty
    const char* description; // one line on what the parameter does, for hosts' tooltips
};

constexpr std::size_t numParameters = EngineControls::numFields;

/** The 38 parameters in creation order, which is the host's parameter index order. */
extern const std::array<ParameterSpec, numParameters> parameterSpecs;

/** The parameter whose ID is `id`; null when no parameter has it. */
const ParameterSpec* findParameterSpec (std::string_view id) noexcept;

/** The version hint every parameter is created with. */
constexpr int parameterVersionHint = 1;
