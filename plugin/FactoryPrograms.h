#pragma once

#include "engine/EngineControls.h"

#include <array>

constexpr int numFactoryPrograms = 16;

/** The sixteen program names, by index (program number minus 1). */
extern const std::array<const char*, numFactoryPrograms> factoryProgramNames;

/** The complete control record of program index + 1 (index 0 to 15): the defaults with the
    program's own fields set. An index outside 0 to 15 gives the defaults. */
EngineControls buildFactoryProgram (int index) noexcept;
