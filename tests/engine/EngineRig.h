#pragma once

#include "engine/BbdEngine.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

/** A prepared engine with its control record, driven one frame at a time. */
struct EngineRig
{
    BbdEngine engine;
    EngineControls controls;
    float bpm = 120.0f;

    explicit EngineRig (float sampleRate = 48000.0f) { engine.prepare (sampleRate); }

    std::array<float, 2> step (float left, float right, bool cvConnected = false, float cv = 0.0f)
    {
        std::array<float, 2> out {};
        engine.processSample (out.data(), left, right, controls, bpm, cvConnected, cv);
        return out;
    }

    using Frames = std::vector<std::array<float, 2>>;

    /** Runs `length` frames; the input of frame n comes from `input(n)`, the CV from `cv`. */
    Frames run (int length, const std::function<std::array<float, 2> (int)>& input,
                bool cvConnected = false, float cv = 0.0f)
    {
        Frames out;
        out.reserve ((size_t) length);
        for (int n = 0; n < length; ++n)
        {
            const auto in = input (n);
            out.push_back (step (in[0], in[1], cvConnected, cv));
        }
        return out;
    }

    /** Left and right outputs for an impulse of `height` on both inputs followed by silence. */
    Frames impulseResponse (int length, float height = 0.5f)
    {
        return run (length, [height] (int n) {
            const float x = n == 0 ? height : 0.0f;
            return std::array<float, 2> { x, x };
        });
    }
};

/** Controls that make the line easy to read: no modulation, no feedback, wet only, no colour
    filtering and a transparent tube. */
inline EngineControls plainLineControls()
{
    EngineControls c;
    c.cvLevel = 0.0f;
    c.feedback = 0.0f;
    c.dryWet = 1.0f;
    c.colour = 1.0f;
    c.tubeMix = 0.0f;
    c.imperfection = 0.0f;
    c.output = 1.0f;
    return c;
}

/** A deterministic full-scale noise source. */
struct TestNoise
{
    std::uint32_t state = 12345;
    float next()
    {
        state = state * 747796405u + 2891336453u;
        return (float) ((state >> 8) & 0xffffff) / 8388608.0f - 1.0f;
    }
};

inline std::uint32_t lcg (std::uint32_t seed) { return seed * 1664525u + 1013904223u; }
inline float lcgUnit (std::uint32_t seed) { return (float) seed * 4.656612873077393e-10f - 1.0f; }
