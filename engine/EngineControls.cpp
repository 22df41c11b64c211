#include "engine/EngineControls.h"

const std::array<float EngineControls::*, EngineControls::numFields> EngineControls::fieldPointers {
    &EngineControls::delayTime,  &EngineControls::range,        &EngineControls::feedback,
    &EngineControls::overdrive,  &EngineControls::colour,       &EngineControls::modFreq,
    &EngineControls::cvLevel,    &EngineControls::syncTime,     &EngineControls::imperfection,
    &EngineControls::negative,   &EngineControls::resonance,    &EngineControls::phaseInvert,
    &EngineControls::width,      &EngineControls::fast,         &EngineControls::offset1,
    &EngineControls::offset2,    &EngineControls::offset3,      &EngineControls::offset4,
    &EngineControls::offset5,    &EngineControls::offset6,      &EngineControls::bias,
    &EngineControls::warmth,     &EngineControls::tubeMix,      &EngineControls::trim,
    &EngineControls::cvSource,   &EngineControls::shape,        &EngineControls::sync,
    &EngineControls::phase,      &EngineControls::stereo,       &EngineControls::target,
    &EngineControls::amount,     &EngineControls::tubePath,     &EngineControls::filterPath,
    &EngineControls::cross,      &EngineControls::inLevel,      &EngineControls::dryWet,
    &EngineControls::output,     &EngineControls::effectMode,
};

const std::array<const char*, EngineControls::numFields> engineControlIds {
    "delayTime", "range",     "feedback", "overdrive", "colour",      "modFreq",
    "cvLevel",   "syncTime",  "imperfection", "negative", "resonance", "phaseInvert",
    "width",     "fast",      "offset1",  "offset2",   "offset3",     "offset4",
    "offset5",   "offset6",   "bias",     "warmth",    "tubeMix",     "trim",
    "cvSource",  "shape",     "sync",     "phase",     "stereo",      "target",
    "amount",    "tubePath",  "filterPath", "cross",   "inLevel",     "dryWet",
    "output",    "effectMode",
};

