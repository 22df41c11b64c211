#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

/** Rounds samples to a short word length with triangular (TPDF) dither of one step either way:
    the rounding error becomes a steady noise, independent of the signal, half a step RMS
    (-96.3 dBFS at 16 bits), where plain rounding leaves distortion that follows the signal
    and cuts quiet passages into steps. The noise repeats from render to render. */
class TpdfDither
{
public:
    TpdfDither (int bitsPerSample, int numChannels);

    /** The samples of `source`, dithered and rounded, as the left-justified 32-bit integers the
        format writers take; numSamples of each channel, into `destination`. */
    void quantise (const juce::AudioBuffer<float>& source, int numSamples, std::vector<std::vector<int>>& destination);

private:
    /** A uniform number in [0, 1) from channel `ch`'s own generator. */
    double nextUniform (int ch) noexcept;

    int bits;
    double steps;                 // steps per unit: full scale is +-steps
    std::vector<std::uint32_t> states;
};
