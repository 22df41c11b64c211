#include "FactoryPrograms.h"

const std::array<const char*, numFactoryPrograms> factoryProgramNames {
    "Tape drift",        "Tape drift / Wide",
    "Dark BBD",          "Dark BBD / Wide",
    "Dub return",        "Dub return / Wide",
    "Sub echo",          "Sub echo / Wide",
    "Vintage ensemble",  "Vintage ensemble / Wide",
    "Warm chorus",       "Warm chorus / Wide",
    "Industrial comb",   "Industrial comb / Wide",
    "Valve bus",         "Valve bus / Wide",
};

namespace
{
    /** The fields in which one program of a pair differs from the defaults. */
    struct ProgramValues
    {
        float delayTime, range, feedback, overdrive, colour, modFreq, cvLevel, output, effectMode;
    };

    // One row per pair: odd programs as given, their "/ Wide" partners add width 1.5 and cross 1.
    constexpr ProgramValues pairs[numFactoryPrograms / 2] {
        { 0.76f, 1.0f, 0.53f, 0.34f, 0.58f, 0.22f, 0.06f,  0.76f, 0.0f }, // Tape drift
        { 0.9f,  1.0f, 0.57f, 0.39f, 0.39f, 0.3f,  0.04f,  0.76f, 0.0f }, // Dark BBD
        { 1.0f,  1.0f, 0.75f, 0.18f, 0.53f, 0.1f,  0.015f, 0.76f, 0.0f }, // Dub return
        { 0.89f, 1.0f, 0.73f, 0.4f,  0.15f, 0.17f, 0.12f,  0.76f, 0.0f }, // Sub echo
        { 0.52f, 0.0f, 0.15f, 0.32f, 0.69f, 0.35f, 0.6f,   0.76f, 2.0f }, // Vintage ensemble
        { 0.7f,  0.0f, 0.21f, 0.5f,  0.6f,  0.22f, 0.5f,   0.76f, 2.0f }, // Warm chorus
        { 0.21f, 0.0f, 0.83f, 0.57f, 0.88f, 0.16f, 0.82f,  0.55f, 1.0f }, // Industrial comb
        { 0.0f,  0.0f, 0.0f,  0.92f, 1.0f,  0.0f,  0.0f,   0.76f, 0.0f }, // Valve bus
    };
}

EngineControls buildFactoryProgram (int index) noexcept
{
    EngineControls c;

    if (index < 0 || index >= numFactoryPrograms)
        return c;

    const auto& p = pairs[index / 2];
    c.delayTime  = p.delayTime;
    c.range      = p.range;
    c.feedback   = p.feedback;
    c.overdrive  = p.overdrive;
    c.colour     = p.colour;
    c.modFreq    = p.modFreq;
    c.cvLevel    = p.cvLevel;
    c.output     = p.output;
    c.effectMode = p.effectMode;

    if (index % 2 == 1)
    {
        c.width = 1.5f;
        c.cross = 1.0f;

        if (index == 13) // "Industrial comb / Wide" also flips the flanger's feedback
            c.negative = 1.0f;
    }

    return c;
}
