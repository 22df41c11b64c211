// Figures of the tube, the colour filter and the output chain measured on the output.

#include "FigureRig.h"

#include <gtest/gtest.h>

#include <string>

using namespace figures;

namespace
{
    /** Steady amplitude at `hz` of channel 0 for a sine of `amplitude` in, after 0.3 s. */
    double steadyAmplitude (EngineRig& rig, double hz, float amplitude, bool cvConnected = false, float cv = 0.0f, int harmonic = 1)
    {
        const int from = 14400, count = 9600;
        const auto out = run (rig, from + count, sine (hz, amplitude), cvConnected, cv);
        return amplitudeAt (out, 0, hz * harmonic, from, count) / amplitudeOfUnitSine (hz * harmonic, from, count);
    }

    double colourFrequency (double c) { return 18.0 * std::pow (1200.0, c); }

    double colourCoefficientFor (double c, double rate)
    {
        return c > 0.995 ? 1.0 : 1.0 - std::exp (-2.0 * pi * std::min (colourFrequency (c) / rate, 0.45));
    }

    /** The tube's static curve over one cycle of its input, the line's output tanh(p sin), with
        the envelope at its mean |input|: the first three harmonics of the stage's output before
        the DC blocker and the level, as amplitudes. p is chosen so that the input's fundamental
        is `amplitude`. */
    std::array<double, 3> tubeHarmonics (double amplitude, double d, double bias, double warmth)
    {
        const int points = 4096;
        auto input = [&] (double p, int i) { return std::tanh (p * std::sin (2.0 * pi * i / points)); };
        double p = amplitude;
        for (int iteration = 0; iteration < 20; ++iteration)
        {
            double fundamental = 0.0;
            for (int i = 0; i < points; ++i)
                fundamental += input (p, i) * std::sin (2.0 * pi * i / points) * 2.0 / points;
            p *= amplitude / fundamental;
        }

        double envelope = 0.0;
        for (int i = 0; i < points; ++i)
            envelope += std::abs (input (p, i)) / points;

        const double r = 0.1 * d + bias - 0.08 * envelope;
        std::complex<double> h[3] = {};
        for (int i = 0; i < points; ++i)
        {
            const double theta = 2.0 * pi * i / points;
            const double o = input (p, i);
            const double u = o * (8.0 * d + 1.0) / (2.0 * envelope * warmth + 1.0) + r;
            const double t = std::tanh (u) - std::tanh (r);
            const double a = std::atan (t * (2.0 * d + 1.0));
            const double v = a * (1.0 - 0.12 * t);
            for (int k = 0; k < 3; ++k)
                h[k] += v * std::polar (2.0 / points, -(k + 1) * theta);
        }
        return { std::abs (h[0]), std::abs (h[1]), std::abs (h[2]) };
    }

    /** Controls for the tube on the output path alone, at full mix and unity level. */
    EngineControls tubeOnTheOutput (float drive, float bias, float warmth)
    {
        EngineControls c = cleanLine();
        c.tubePath = 1.0f;
        c.tubeMix = 1.0f;
        c.trim = 1.0f;
        c.overdrive = drive;
        c.bias = bias;
        c.warmth = warmth;
        return c;
    }
}

// The colour low-pass: fc = 18 x 1200 ^ c Hz, coefficient 1 - exp(-2 pi min(fc / rate, 0.45)),
// none above 0.995. The level at fc with the filter against the same line without it.
TEST (Figures, ColourFilterAtItsCutoff)
{
    struct Case { float colour, filterPath, target, amount, cv; double rate, control; bool filtered; };
    const Case cases[] = {
        { 0.2f, 0, 0, 0, 0, 48000, 0.2, true },
        { 0.58f, 0, 0, 0, 0, 48000, 0.58, true },
        { 0.8f, 1, 0, 0, 0, 48000, 0.8, true },
        { 0.95f, 0, 0, 0, 0, 48000, 0.95, true },
        { 0.99f, 0, 0, 0, 0, 44100, 0.99, true },    // 20.5 kHz is above 0.45 x 44.1 kHz: the ceiling
        { 0.995f, 0, 0, 0, 0, 48000, 0.995, true },  // still filtering
        { 0.996f, 0, 0, 0, 0, 48000, 0.996, false }, // not any more
        { 0.4f, 2, 0, 0, 0, 48000, 0.4, false },     // on the return only: the output is not filtered
        { 0.3f, 0, 2, 0.6f, 0.5f, 48000, 0.6, true },  // the Colour target moves it
        { 0.7f, 0, 2, 0.5f, -1.0f, 48000, 0.2, true },
        { 0.7f, 0, 1, 0.5f, -1.0f, 48000, 0.7, true }, // another target does not
    };

    for (const auto& tc : cases)
    {
        const double hz = std::min (colourFrequency (tc.control), 0.4 * tc.rate);
        auto level = [&] (bool filtered) {
            EngineRig rig ((float) tc.rate);
            rig.controls = cleanLine();
            rig.controls.colour = filtered ? tc.colour : 1.0f;
            rig.controls.filterPath = tc.filterPath;
            rig.controls.target = filtered ? tc.target : 0.0f;
            rig.controls.amount = tc.amount;
            const int from = (int) (0.1 * tc.rate), count = (int) (0.4 * tc.rate);
            const auto out = run (rig, from + count, sine (hz, 0.01f, tc.rate), tc.target != 0, tc.cv);
            return amplitudeAt (out, 0, hz, from, count, tc.rate);
        };

        const double measured = level (true) / level (false);
        const double expected = tc.filtered ? onePoleGain (colourCoefficientFor (tc.control, tc.rate), hz / tc.rate) : 1.0;
        EXPECT_NEAR (measured, expected, 5e-4 * expected) << "colour " << tc.colour << " path " << tc.filterPath << " target " << tc.target;
    }
}

// The colour filter on the return path darkens every echo by its gain: the echo-to-echo ratio of a
// 200 Hz burst is 1.18 x F x the filter's gain at 200 Hz when the filter is in the loop.
TEST (Figures, ColourFilterInTheLoop)
{
    const struct { float colour, filterPath; bool inLoop; } cases[] = {
        { 0.3f, 2, true }, { 0.45f, 0, true }, { 0.3f, 1, false },
    };
    for (const auto& tc : cases)
    {
        EngineRig rig;
        rig.controls = cleanLine();
        rig.controls.range = 1.0f;
        rig.controls.syncTime = 4.0f; // 3000 samples
        rig.controls.feedback = 0.8f;
        rig.controls.tubePath = 1.0f;
        rig.controls.colour = tc.colour;
        rig.controls.filterPath = tc.filterPath;

        const int burst = 960;
        const auto out = run (rig, 3 * 3000 + 2500, [&] (int n) {
            const double w = n < burst ? 0.5 - 0.5 * std::cos (2.0 * pi * n / burst) : 0.0;
            const float s = (float) (0.003 * w * std::sin (2.0 * pi * 200.0 * n / 48000.0));
            return std::array<float, 2> { s, s };
        });
        auto echo = [&] (int e) {
            std::complex<double> acc = 0.0;
            for (int n = e * 3000 - 300; n < e * 3000 + 2400; ++n)
                acc += (double) out[(size_t) n][0] * std::polar (1.0, -2.0 * pi * 200.0 * n / 48000.0);
            return std::abs (acc);
        };

        const double f = 200.0 / 48000.0;
        double expected = 1.18 * 0.8 * std::pow (onePoleGain (clockFilterCoefficient (4096, 3000), f), 3.0);
        if (tc.inLoop)
            expected *= onePoleGain (colourCoefficientFor (tc.colour, 48000.0), f);
        EXPECT_NEAR (echo (2) / echo (1), expected, 2e-3 * expected) << "colour " << tc.colour << " path " << tc.filterPath;
        EXPECT_NEAR (echo (3) / echo (2), expected, 2e-3 * expected) << "colour " << tc.colour << " path " << tc.filterPath;
    }
}

// The tube's small-signal gain at 200 Hz: (8d + 1) x (2d + 1) x tanh'(r) / (2 x envelope x warmth + 1)
// with r = 0.1 d + bias - 0.08 x envelope, less the DC blocker's 7 Hz corner, times the level;
// tubeMix crossfades it with the clean signal. Against the same line with the tube at zero mix.
TEST (Figures, TubeSmallSignalGain)
{
    struct Case { float drive, bias, warmth, amplitude, trim, tubeMix, target, amount, cv; double d; };
    const Case cases[] = {
        { 0.34f, 0.12f, 0.35f, 0.003f, 1.0f, 1.0f, 0, 0, 0, 0.34 },
        { 0.0f, 0.0f, 0.0f, 0.003f, 1.0f, 1.0f, 0, 0, 0, 0.0 },
        { 0.8f, -0.3f, 0.9f, 0.01f, 1.0f, 1.0f, 0, 0, 0, 0.8 },
        { 0.5f, 0.4f, 0.0f, 0.01f, 1.0f, 1.0f, 0, 0, 0, 0.5 },
        { 0.34f, 0.12f, 1.0f, 0.02f, 0.6f, 1.0f, 0, 0, 0, 0.34 },
        { 0.6f, 0.1f, 0.35f, 0.005f, 1.3f, 0.4f, 0, 0, 0, 0.6 },
        { 0.2f, 0.1f, 0.5f, 0.005f, 1.0f, 1.0f, 3, 0.6f, 0.5f, 0.5 }, // the Drive target moves it
        { 0.2f, 0.1f, 0.5f, 0.005f, 1.0f, 1.0f, 5, 0.6f, 0.5f, 0.2 }, // and only that target
    };

    const double f = 200.0 / 48000.0;
    const double blocker = dcBlockerGain (45.0 / 48000.0, f);
    for (const auto& tc : cases)
    {
        EngineRig clean, tubed;
        clean.controls = cleanLine();
        clean.controls.target = tc.target == 5 ? 0.0f : tc.target;
        tubed.controls = tubeOnTheOutput (tc.drive, tc.bias, tc.warmth);
        tubed.controls.trim = tc.trim;
        tubed.controls.tubeMix = tc.tubeMix;
        tubed.controls.target = tc.target;
        tubed.controls.amount = tc.amount;
        if (tc.target == 5) // keep the mix where it is while the Mix target is set
            tubed.controls.dryWet = 1.0f - 0.6f * 0.5f;

        const bool cv = tc.target != 0;
        const double in = steadyAmplitude (clean, 200.0, tc.amplitude, cv, tc.cv);
        double out = steadyAmplitude (tubed, 200.0, tc.amplitude, cv, tc.cv);
        const auto h = tubeHarmonics (in, tc.d, tc.bias, tc.warmth);
        const double tube = tc.trim * h[0] / in * blocker;
        const double expected = (1.0 - tc.tubeMix) + tc.tubeMix * tube; // in phase at 200 Hz within 0.02 %
        EXPECT_NEAR (out / in, expected, 5e-4 * expected) << "drive " << tc.drive << " bias " << tc.bias << " warmth " << tc.warmth;
    }
}

/** The tube's linear response at `cyclesPerSample`, before the DC blocker: four sub-steps per
    sample interpolating linearly from the previous input, the two smoothing poles (0.42 and
    0.45) at four times the rate, and the mean of the four sub-steps. The sub-step sequence is
    split into its four components at the raised rate, each filtered and averaged back. */
static std::complex<double> tubeLinearResponse (double cyclesPerSample)
{
    const double w = 2.0 * pi * cyclesPerSample;
    auto poles = [] (double theta) {
        std::complex<double> p = 1.0;
        for (double a : { 0.42, 0.45 })
            p *= a / (1.0 - (1.0 - a) * std::polar (1.0, -theta));
        return p;
    };

    std::complex<double> c[5];
    for (int s = 1; s <= 4; ++s)
        c[s] = (1.0 - s / 4.0) * std::polar (1.0, -w) + s / 4.0;

    std::complex<double> h = 0.0;
    for (int k = 0; k < 4; ++k)
    {
        const double theta = w / 4.0 + pi * k / 2.0;
        std::complex<double> a = 0.0, back = 0.0;
        for (int s = 1; s <= 4; ++s)
        {
            a += 0.25 * c[s] * std::polar (1.0, -theta * s);
            back += 0.25 * std::polar (1.0, theta * s);
        }
        h += a * poles (theta) * back;
    }
    return h;
}

// The tube's frequency response at small signals, against its gain at 1 kHz: the oversampled
// smoothing at the top, the DC blocker (45 / rate, a corner near 7 Hz) at the bottom.
TEST (Figures, TubeFrequencyResponse)
{
    const double reference = 1000.0;
    const double hz[] = { 8.0, 20.0, 4000.0, 10000.0, 16000.0, 21000.0 };
    auto tubeGainAt = [] (double f) {
        EngineRig clean, tubed;
        clean.controls = cleanLine();
        tubed.controls = tubeOnTheOutput (0.34f, -0.034f, 0.0f);
        const int from = f < 100 ? 48000 : 9600, count = f < 100 ? 96000 : 9600;
        const auto a = run (clean, from + count, sine (f, 0.002f));
        const auto b = run (tubed, from + count, sine (f, 0.002f));
        return amplitudeAt (b, 0, f, from, count) / amplitudeAt (a, 0, f, from, count);
    };

    const double k = 45.0 / 48000.0;
    const double at1k = tubeGainAt (reference);
    for (double f : hz)
    {
        const double expected = std::abs (tubeLinearResponse (f / 48000.0)) / std::abs (tubeLinearResponse (reference / 48000.0))
                              * dcBlockerGain (k, f / 48000.0) / dcBlockerGain (k, reference / 48000.0);
        EXPECT_NEAR (tubeGainAt (f) / at1k, expected, 2e-3 * expected) << f << " Hz";
    }
}

// The tube's envelope follows |input| with 30 / rate per sub-step, four sub-steps per sample
// interpolating from the previous input. Fed the clean line's own output (a level step and a
// tone), the envelope is worked out sample by sample and compared with the stage's state.
TEST (Figures, TubeEnvelope)
{
    for (float rate : { 48000.0f, 96000.0f })
    {
        EngineRig clean (rate), tubed (rate);
        clean.controls = cleanLine();
        tubed.controls = tubeOnTheOutput (0.34f, 0.12f, 0.35f);
        tubed.controls.tubeMix = 0.0f; // the stage runs, the output stays the clean line's
        auto input = [&] (int n) {
            const float s = n < 3000 ? 0.4f : 0.2f * (float) std::sin (2.0 * pi * 300.0 * n / rate);
            return std::array<float, 2> { s, s };
        };

        double envelope = 0.0, previous = 0.0;
        const double e = 30.0 / rate;
        for (int n = 0; n < 8000; ++n)
        {
            const auto y = clean.step (input (n)[0], input (n)[1]);
            tubed.step (input (n)[0], input (n)[1]);
            for (int s = 1; s <= 4; ++s)
            {
                const double o = previous + s * 0.25 * ((double) y[0] - previous);
                envelope += (std::abs (o) - envelope) * e;
            }
            previous = y[0];
            if (n % 500 == 499)
            {
                EXPECT_NEAR (tubed.engine.channels[0].outputTube.envelope, envelope, 1e-5 * envelope + 1e-9) << rate << " Hz, sample " << n;
            }
        }
    }
}

// The tube's second and third harmonics of a 200 Hz sine, relative to the fundamental, against
// the static curve of the stage (warmth 0, so the envelope moves only the operating point).
TEST (Figures, TubeHarmonics)
{
    struct Case { float drive, bias, amplitude; };
    const Case cases[] = {
        { 0.34f, 0.12f, 0.08f },
        { 0.6f, 0.0f, 0.05f },
        { 0.9f, -0.4f, 0.1f },
        { 0.2f, 0.3f, 0.15f },
        { 0.0f, 0.5f, 0.3f },
    };

    for (const auto& tc : cases)
    {
        EngineRig clean, tubed;
        clean.controls = cleanLine();
        tubed.controls = tubeOnTheOutput (tc.drive, tc.bias, 0.0f);
        tubed.controls.trim = 0.5f; // below the soft limit whatever the drive
        const double in = steadyAmplitude (clean, 200.0, tc.amplitude);
        double measured[3];
        for (int k = 0; k < 3; ++k)
        {
            EngineRig rig;
            rig.controls = tubed.controls;
            measured[k] = steadyAmplitude (rig, 200.0, tc.amplitude, false, 0.0f, k + 1);
        }

        const auto h = tubeHarmonics (in, tc.drive, tc.bias, 0.0);
        const double second = h[1] / h[0], third = h[2] / h[0];
        EXPECT_NEAR (measured[1] / measured[0], second, 0.01 * second + 2e-5) << "drive " << tc.drive << " bias " << tc.bias;
        EXPECT_NEAR (measured[2] / measured[0], third, 0.01 * third + 2e-5) << "drive " << tc.drive << " bias " << tc.bias;
    }
}

// The output chain on steady levels through a clean line: mid and side with the side scaled by
// width, the right wet channel negated in the Ensemble with phaseInvert on, the dry/wet mix of the
// clamped dry input, the output gain and the soft limit 0.9 + 0.1 tanh(10 (|v| - 0.9)).
TEST (Figures, OutputChain)
{
    struct Case { float mode, width, phaseInvert, dryWet, output, inL, inR; };
    const Case cases[] = {
        { 0, 1.0f, 1, 1.0f, 1.0f, 0.5f, -0.2f },
        { 0, 0.0f, 1, 1.0f, 1.0f, 0.5f, -0.2f },
        { 0, 2.0f, 1, 1.0f, 1.0f, 0.5f, -0.2f },
        { 0, 1.4f, 1, 1.0f, 1.0f, 0.3f, 0.1f },
        { 2, 1.0f, 1, 1.0f, 1.0f, 0.4f, 0.4f },
        { 2, 0.4f, 1, 1.0f, 1.0f, 0.4f, 0.2f },
        { 2, 1.0f, 0, 1.0f, 1.0f, 0.4f, 0.2f },
        { 1, 1.0f, 1, 1.0f, 1.0f, 0.4f, 0.2f },
        { 0, 1.0f, 1, 0.3f, 0.8f, 0.6f, 0.1f },
        { 0, 1.0f, 1, 0.0f, 1.0f, 1.0f, 0.95f },   // the soft limit: 0.9762 and 0.9462
        { 0, 1.0f, 1, 0.0f, 1.0f, 0.9f, -1.5f },
        { 0, 1.0f, 1, 0.0f, 1.0f, 0.87f, -0.89f },   // just below the knee: untouched
        { 0, 1.0f, 1, 0.0f, 0.5f, 9.0f, -1.5f },   // the dry input is held at 8 before the gain
        { 0, 1.0f, 1, 0.0f, 0.1f, 9.0f, -20.0f },  // 0.8 and -0.8
        { 0, 1.0f, 1, 0.7f, 1.0f, 3.0f, -0.6f },
    };

    auto wetOf = [] (double S) {
        const double sat = std::clamp ((std::abs (std::clamp (S, -8.0, 8.0)) - 0.65) * 1.6, 0.0, 1.0);
        const double x = std::clamp (S, -8.0, 8.0);
        return std::tanh (x + sat * (std::tanh (1.35 * x) - x));
    };
    auto softLimited = [] (double v) {
        return std::abs (v) < 0.9 ? v : std::copysign (0.9 + 0.1 * std::tanh (10.0 * (std::abs (v) - 0.9)), v);
    };

    for (const auto& tc : cases)
    {
        EngineRig rig;
        rig.controls = cleanLine();
        rig.controls.effectMode = tc.mode;
        rig.controls.width = tc.width;
        rig.controls.phaseInvert = tc.phaseInvert;
        rig.controls.dryWet = tc.dryWet;
        rig.controls.output = tc.output;
        const auto out = run (rig, 6000, constant (tc.inL, tc.inR));

        const double w0 = wetOf (tc.inL);
        const double w1 = (tc.mode == 2 && tc.phaseInvert != 0 ? -1.0 : 1.0) * wetOf (tc.inR);
        const double mid = (w0 + w1) * 0.5, side = (w0 - w1) * 0.5 * tc.width;
        const double dryL = std::clamp ((double) tc.inL, -8.0, 8.0), dryR = std::clamp ((double) tc.inR, -8.0, 8.0);
        const double L = softLimited (((1 - tc.dryWet) * dryL + tc.dryWet * (mid + side)) * tc.output);
        const double R = softLimited (((1 - tc.dryWet) * dryR + tc.dryWet * (mid - side)) * tc.output);
        EXPECT_NEAR (out.back()[0], L, 5e-6) << "mode " << tc.mode << " width " << tc.width << " mix " << tc.dryWet << " in " << tc.inL;
        EXPECT_NEAR (out.back()[1], R, 5e-6) << "mode " << tc.mode << " width " << tc.width << " mix " << tc.dryWet << " in " << tc.inR;
    }
}

// The smoothed controls glide by min(100 / rate, 1) of the distance per sample: a step of a
// control after priming is read sample by sample on the output.
TEST (Figures, ControlSmoothing)
{
    struct Case { const char* field; float rate; };
    const Case cases[] = { { "output", 48000 }, { "output", 96000 }, { "dryWet", 48000 }, { "width", 48000 }, { "amount", 44100 } };

    for (const auto& tc : cases)
    {
        EngineRig rig (tc.rate);
        rig.controls = modulationProbe();
        const std::string field = tc.field;
        float* control = field == "output" ? &rig.controls.output
                       : field == "dryWet" ? &rig.controls.dryWet
                       : field == "width" ? &rig.controls.width : &rig.controls.amount;
        std::function<double (double)> expectedOut;
        std::array<float, 2> in { 0.5f, 0.5f };
        double from, to;

        if (field == "width")
        {
            // A clean line on opposite levels: the left output is tanh(0.3) x width.
            rig.controls = cleanLine();
            in = { 0.3f, -0.3f };
            from = 0.2; to = 1.8;
            expectedOut = [] (double w) { return std::tanh (0.3) * w; };
        }
        else if (field == "amount")
        {
            // The probe with the CV at 1: m = 0.5 + amount.
            from = -0.4; to = 0.3;
            expectedOut = [] (double a) { return 0.5 * (1.0 - (0.5 + a)); };
        }
        else if (field == "dryWet")
        {
            rig.controls.amount = 0.0f;
            from = 0.1; to = 0.9;
            expectedOut = [] (double m) { return 0.5 * (1.0 - m); };
        }
        else
        {
            rig.controls.amount = 0.0f;
            from = 0.2; to = 1.0;
            expectedOut = [] (double g) { return 0.5 * 0.5 * g; };
        }

        *control = (float) from;
        const bool cv = field == "amount";
        for (int n = 0; n < 4000; ++n)
            rig.step (in[0], in[1], cv, 1.0f);

        *control = (float) to;
        const double E = 100.0 / tc.rate;
        for (int n = 1; n <= 2000; ++n)
        {
            const auto out = rig.step (in[0], in[1], cv, 1.0f);
            if (n % 250 == 0)
            {
                EXPECT_NEAR (out[0], expectedOut (to + (from - to) * std::pow (1.0 - E, n)), 2e-6) << tc.field << " at " << tc.rate << " Hz, sample " << n;
            }
        }
    }
}

// The return signal is clamped to -1 ... 1 before it is stored: a hot tube at full level in the
// loop drives it onto the clamp, never past it.
TEST (Figures, ReturnClampedToOne)
{
    for (float filterPath : { 0.0f, 1.0f, 2.0f })
    {
        EngineRig rig;
        rig.controls = tubeOnTheOutput (1.0f, 0.3f, 0.0f);
        rig.controls.tubePath = 0.0f;
        rig.controls.trim = 1.5f;
        rig.controls.feedback = 1.0f;
        rig.controls.filterPath = filterPath;
        double highest = 0.0, lowest = 0.0;
        for (int n = 0; n < 20000; ++n)
        {
            const float s = 0.9f * (float) std::sin (2.0 * pi * 150.0 * n / 48000.0);
            rig.step (s, s);
            highest = std::max (highest, (double) rig.engine.channels[0].feedbackSample);
            lowest = std::min (lowest, (double) rig.engine.channels[0].feedbackSample);
        }
        EXPECT_EQ (highest, 1.0) << "filterPath " << filterPath;
        EXPECT_EQ (lowest, -1.0) << "filterPath " << filterPath;
    }
}
