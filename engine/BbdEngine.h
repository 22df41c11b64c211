#pragma once

// The whole signal engine: its state (EngineState.h) and its parts, one header each, with the
// stage functions the engine runs and the entry points that tests and tools call.
#include "engine/EngineState.h"
#include "engine/ControlSmoothing.h"
#include "engine/Modulation.h"
#include "engine/BbdLine.h"
#include "engine/Tube.h"
#include "engine/Routing.h"
#include "engine/Analysis.h"
