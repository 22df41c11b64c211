#pragma once

// Colour and routing: the one-pole colour filter on the return and output paths, where the
// tube stages and the filter sit, the return taken for the next sample, the Ensemble's inverted
// right channel, width, dry/wet mix, output gain and the soft limit.

#include "engine/ControlSmoothing.h"
#include "engine/EngineMaths.h"
#include "engine/EngineState.h"
#include "engine/Lanes.h"
#include "engine/Modulation.h"

#include <algorithm>
#include <cmath>

/** Coefficient of the colour low-pass; 1 (no filtering) above 0.995. */
float colourCoefficient (float colourControl, float sampleRate) noexcept;

/** The output soft limit: transparent below 0.9, never above 1 in magnitude. */
float softLimit (float v) noexcept;

namespace stages
{
    // Colour: cutoff 18 Hz x 1200^colour, up to 0.45 x rate; open above 0.995.
    constexpr float colourLowestHz = 18.0f;
    constexpr float colourSpan = 1200.0f;
    constexpr float colourOpenAbove = 0.995f;
    constexpr float colourCutoffLimit = 0.45f;

    // Soft limit: linear below 0.9, then 0.9 + 0.1 tanh(10 (|v| - 0.9)).
    constexpr float limitKnee = 0.9f;
    constexpr float limitHeadroom = 0.1f;
    constexpr float limitSteepness = 10.0f;

    template <typename Maths>
    float colourPoleWith (float colourControl, float sampleRate) noexcept
    {
        if (colourControl > colourOpenAbove)
            return 1.0f;

        const float fc = colourLowestHz * Maths::pow (colourSpan, colourControl);
        return 1.0f - Maths::exp (-twoPi * std::min (fc / sampleRate, colourCutoffLimit));
    }

    template <typename Maths>
    float softLimitWith (float v) noexcept
    {
        const float magnitude = std::fabs (v);
        if (magnitude < limitKnee)
            return v;

        return std::copysign (limitKnee + limitHeadroom * Maths::tanh (limitSteepness * (magnitude - limitKnee)), v);
    }

    /** The smoothed controls of the output mix. */
    struct MixControls
    {
        float width, dryWet, output;

        static MixControls of (const EngineControls& sm) noexcept { return { sm.width, sm.dryWet, sm.output }; }
    };

    template <typename Maths>
    float mixWith (const MixControls& sm, float dry, float wet, float mixMod) noexcept
    {
        const float m = clampf (mixMod + sm.dryWet, 0.0f, 1.0f);
        const float v = ((1.0f - m) * dry + m * wet) * sm.output;
        return softLimitWith<Maths> (v);
    }

    /** The colour filter's coefficient of each channel for its modulated colour. A colour
        that the modulation moves changes every sample; otherwise it is a control. */
    template <typename Maths>
    void colourPoles (float (&wc)[2], BbdEngine& e, const ChannelModulation (&mod)[2], const EngineControls& c,
                      float sampleRate) noexcept
    {
        auto& k = e.coefficients;
        for (int ch = 0; ch < 2; ++ch)
        {
            const float colour = mod[ch].colourControl;
            wc[ch] = (int) c.target == 2
                ? keep<Maths> (k.modulatedColourPole[ch], colour, [&] (float cc) { return colourPoleWith<Maths> (cc, sampleRate); })
                : keep<Maths> (k.colourPole[ch], colour, [&] (float cc) { return colourPoleWith<LibraryMaths> (cc, sampleRate); });
        }
    }

    /** The return and output paths of both channels with their colour filters (coefficients
        `wc`). `tubed` holds the tube stages' outputs (left return, left output, right return,
        right output). Keeps each channel's return for the next sample and gives the wet signals. */
    inline void colourPaths (float (&wet)[2], BbdEngine& e, const float (&wc)[2], const float (&y)[2], F4 tubed,
                             const EngineControls& c, int mode) noexcept
    {
        const bool tubeOnReturn = c.tubePath != 1.0f;
        const bool tubeOnOutput = c.tubePath != 2.0f;

        for (int ch = 0; ch < 2; ++ch)
        {
            BbdChannel& line = e.channels[ch];

            const float ret = tubeOnReturn ? tubed[2 * ch] : y[ch];
            line.returnColour = glide (line.returnColour, ret, wc[ch]);
            line.feedbackSample = clampf (c.filterPath == 1.0f ? ret : line.returnColour, -1.0f, 1.0f);

            const float out = tubeOnOutput ? tubed[2 * ch + 1] : y[ch];
            line.outputColour = glide (line.outputColour, out, wc[ch]);
            float w = c.filterPath == 2.0f ? out : line.outputColour;

            if (ch == 1 && mode == 2 && c.phaseInvert != 0.0f)
                w = -w;

            wet[ch] = w;
        }
    }

    /** Width, dry/wet mix, output gain and soft limit of both channels. */
    template <typename Maths>
    void mixOutputs (float (&out)[2], const MixControls& sm, const float (&dry)[2], const float (&wet)[2],
                     const float (&mixMod)[2]) noexcept
    {
        const float mid = (wet[0] + wet[1]) * 0.5f;
        const float side = (wet[0] - wet[1]) * 0.5f * sm.width;
        out[0] = mixWith<Maths> (sm, dry[0], mid + side, mixMod[0]);
        out[1] = mixWith<Maths> (sm, dry[1], mid - side, mixMod[1]);
    }
}
