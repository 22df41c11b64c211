/*
 * Instantiates the shared stage templates with LibraryMaths for single values.
 */
#include "engine/Routing.h"
#include "engine/EngineMaths.h"

float colourCoefficient (float colourControl, float sampleRate) noexcept
{
    return stages::colourPoleWith<LibraryMaths> (colourControl, sampleRate);
}

float softLimit (float v) noexcept
{
    return stages::softLimitWith<LibraryMaths> (v);
}

float BbdEngine::mixOutput (float dry, float wet, float mixMod) const noexcept
{
    // mixMod is added to the smoothed dryWet, then clamped: 0.8 + 0.5 gives 1, fully wet.
    return stages::mixWith<LibraryMaths> (stages::MixControls::of (smoothed), dry, wet, mixMod);
}
