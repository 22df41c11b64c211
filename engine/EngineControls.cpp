/*
 * Expands the header's single row list into three constant tables, so index i means the same
 * control in each.
 */
#include "engine/EngineControls.h"

// operator[] reads this unchecked, so an index must stay below numFields.
const std::array<float EngineControls::*, EngineControls::numFields> EngineControls::fieldPointers {
#define VESK_ENGINE_CONTROL_POINTER(id, defaultValue) &EngineControls::id,
    VESK_ENGINE_CONTROLS (VESK_ENGINE_CONTROL_POINTER)
#undef VESK_ENGINE_CONTROL_POINTER
};

// The IDs are the field names as text, so renaming a field renames its parameter.
const std::array<const char*, EngineControls::numFields> engineControlIds {
#define VESK_ENGINE_CONTROL_ID(id, defaultValue) #id,
    VESK_ENGINE_CONTROLS (VESK_ENGINE_CONTROL_ID)
#undef VESK_ENGINE_CONTROL_ID
};

const std::array<EngineControlSpec, EngineControls::numFields> engineControlTable {
#define VESK_ENGINE_CONTROL_SPEC(id, defaultValue) EngineControlSpec { #id, &EngineControls::id, defaultValue },
    VESK_ENGINE_CONTROLS (VESK_ENGINE_CONTROL_SPEC)
#undef VESK_ENGINE_CONTROL_SPEC
};
