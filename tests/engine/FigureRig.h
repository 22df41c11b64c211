#pragma once

// Measuring the model's figures on the engine's output. Every expected number in the figure
// tests is worked out from the model's own formulas with the plain arithmetic below (one-pole
// responses, phases, the generator), never with the engine's helpers.

#include "EngineRig.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <complex>
#include <functional>
#include <vector>

namespace figures
{
    constexpr double pi = 3.14159265358979323846;

    using Frames = EngineRig::Frames;

    /** Runs `length` frames; the input of each frame comes from `input(n)`, the CV from `cv`. */
    inline Frames run (EngineRig& rig, int length, const std::function<std::array<float, 2> (int)>& input,
                       bool cvConnected = false, float cv = 0.0f)
    {
        return rig.run (length, input, cvConnected, cv);
    }

    inline std::function<std::array<float, 2> (int)> sine (double hz, float amplitude, double rate = 48000.0)
    {
        return [=] (int n) {
            const float s = amplitude * (float) std::sin (2.0 * pi * hz * n / rate);
            return std::array<float, 2> { s, s };
        };
    }

    inline std::function<std::array<float, 2> (int)> constant (float left, float right)
    {
        return [=] (int) { return std::array<float, 2> { left, right }; };
    }

    inline std::function<std::array<float, 2> (int)> impulse (float height)
    {
        return [=] (int n) { return std::array<float, 2> { n == 0 ? height : 0.0f, n == 0 ? height : 0.0f }; };
    }

    /** Amplitude of the component at `hz` in channel `ch` of frames [from, from + count), with a
        Hann window (the same window on both sides of a ratio cancels its gain). */
    inline double amplitudeAt (const Frames& x, int ch, double hz, int from, int count, double rate = 48000.0)
    {
        std::complex<double> sum = 0.0;
        double windowSum = 0.0;
        for (int i = 0; i < count; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos (2.0 * pi * (i + 0.5) / count);
            const int n = from + i;
            sum += w * (double) x[(size_t) n][(size_t) ch] * std::polar (1.0, -2.0 * pi * hz * n / rate);
            windowSum += w;
        }
        return 2.0 * std::abs (sum) / windowSum;
    }

    /** Amplitude of a pure sine of amplitude 1 measured the same way: the window's own error. */
    inline double amplitudeOfUnitSine (double hz, int from, int count, double rate = 48000.0)
    {
        Frames x;
        for (int n = 0; n < from + count; ++n)
        {
            const float s = (float) std::sin (2.0 * pi * hz * n / rate);
            x.push_back ({ s, s });
        }
        return amplitudeAt (x, 0, hz, from, count, rate);
    }

    inline double sum (const Frames& x, int ch, int from, int to)
    {
        double s = 0.0;
        for (int i = from; i < to; ++i)
            s += x[(size_t) i][(size_t) ch];
        return s;
    }

    /** Centre of mass of channel `ch` within [from, to), in samples. */
    inline double centroid (const Frames& x, int ch, int from, int to)
    {
        double s = 0.0, m = 0.0;
        for (int i = from; i < to; ++i)
        {
            s += x[(size_t) i][(size_t) ch];
            m += (double) i * x[(size_t) i][(size_t) ch];
        }
        return m / s;
    }

    /** Magnitude of the one-pole low-pass s += (x - s) * k at `cyclesPerSample`. */
    inline double onePoleGain (double k, double cyclesPerSample)
    {
        return k / std::abs (1.0 - (1.0 - k) * std::polar (1.0, -2.0 * pi * cyclesPerSample));
    }

    /** Magnitude of the DC blocker x - lowpass(x) with coefficient k at `cyclesPerSample`. */
    inline double dcBlockerGain (double k, double cyclesPerSample)
    {
        const auto z = std::polar (1.0, -2.0 * pi * cyclesPerSample);
        return std::abs (1.0 - k / (1.0 - (1.0 - k) * z));
    }

    /** Magnitude of the line's linear interpolation between two neighbours for a read position
        with fractional part `fraction`. */
    inline double interpolationGain (double fraction, double cyclesPerSample)
    {
        return std::abs ((1.0 - fraction) + fraction * std::polar (1.0, -2.0 * pi * cyclesPerSample));
    }

    inline double fractionOf (double delaySamples) { return delaySamples - std::floor (delaySamples); }

    /** Group delay at DC of that one-pole low-pass, in samples. */
    inline double onePoleDelay (double k) { return (1.0 - k) / k; }

    /** The bucket clock's filter coefficient for a delay of `delaySamples` with `stages` stages:
        the clock moves a sample through all stages in the delay time, and the filters' cutoff is
        0.21 of the clock, at most 0.43 cycles per sample. */
    inline double clockFilterCoefficient (double stages, double delaySamples)
    {
        const double clockPerSample = stages / std::max (1.0, delaySamples);
        return 1.0 - std::exp (-2.0 * pi * std::min (0.21 * clockPerSample, 0.43));
    }

    /** Controls that make the line easy to read: no modulation, no feedback, wet only, no colour,
        a transparent tube, no clock noise, an input stage of unity gain (0.625 x 1.6 = 1). */
    inline EngineControls cleanLine()
    {
        EngineControls c = plainLineControls();
        c.inLevel = 0.625f;
        return c;
    }

    /** The generator: `count` steps from the engine's starting seed, as a value in -1 ... 1. */
    inline float generatorValue (int count)
    {
        std::uint32_t seed = 101;
        for (int i = 0; i < count; ++i)
            seed = lcg (seed);
        return lcgUnit (seed);
    }

    /** A modulation probe: the Mix target with amount 0.4 around a mix of 0.5, a silent wet path
        (the output tube at full mix with zero level) and a dry input of 0.5. The output is then
        0.5 x (1 - m) with m = 0.5 + 0.4 g, so each output sample tells that channel's g. */
    inline EngineControls modulationProbe()
    {
        EngineControls c = cleanLine();
        c.target = 5.0f;
        c.amount = 0.4f;
        c.dryWet = 0.5f;
        c.tubePath = 1.0f;
        c.tubeMix = 1.0f;
        c.trim = 0.0f;
        c.cvSource = 1.0f;
        c.modFreq = 0.0f;
        return c;
    }

    inline double probedG (float out) { return ((1.0 - 2.0 * (double) out) - 0.5) / 0.4; }
}
