#include "Dither.h"

#include <cmath>

TpdfDither::TpdfDither (int bitsPerSample, int numChannels)
    : bits (bitsPerSample), steps (std::ldexp (1.0, bitsPerSample - 1))
{
    // Each channel its own sequence, so the two sides' noise is not the same.
    for (int ch = 0; ch < numChannels; ++ch)
        states.push_back (0x9e3779b9u * (std::uint32_t) (ch + 1));
}

double TpdfDither::nextUniform (int ch) noexcept
{
    // Marsaglia's xorshift: fast, and its 24 top bits are as even as dither needs.
    auto& x = states[(size_t) ch];
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return (double) (x >> 8) / 16777216.0;
}

void TpdfDither::quantise (const juce::AudioBuffer<float>& source, int numSamples, std::vector<std::vector<int>>& destination)
{
    destination.resize ((size_t) source.getNumChannels());
    const int shift = 32 - bits;

    for (int ch = 0; ch < source.getNumChannels(); ++ch)
    {
        auto& out = destination[(size_t) ch];
        out.resize ((size_t) numSamples);
        const float* in = source.getReadPointer (ch);

        for (int i = 0; i < numSamples; ++i)
        {
            // The difference of two uniform numbers: triangular between -1 and +1 step.
            const double noise = nextUniform (ch) - nextUniform (ch);
            const double rounded = std::floor ((double) in[i] * steps + noise + 0.5);
            const auto word = (std::int32_t) juce::jlimit (-steps, steps - 1.0, rounded);
            out[(size_t) i] = (int) ((std::uint32_t) word << shift);
        }
    }
}
