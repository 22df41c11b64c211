#pragma once

#include <juce_graphics/juce_graphics.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <complex>
#include <vector>

/** An in-place radix-2 FFT of one fixed size. */
class Fft
{
public:
    explicit Fft (int order);

    int getSize() const noexcept { return size; }

    /** Forward transform: X[k] = sum x[n] e^(-2 pi i k n / N). data must hold getSize() values. */
    void perform (std::complex<float>* data) const noexcept;

private:
    int size;
    std::vector<int> bitReversed;
    std::vector<std::complex<float>> twiddles;
};

/** The average power spectrum of a signal fed block by block (Hann frames, half overlapping),
    in dB relative to a full-scale sine. */
class SpectrumAverage
{
public:
    SpectrumAverage (int numChannels, double sampleRate);

    void add (const juce::AudioBuffer<float>&, int numSamples);

    /** A signal shorter than one frame is analysed as one zero-padded frame. */
    void finish();

    /** Level in dB of the band from lowHz to highHz (a single bin's neighbourhood if narrower). */
    float levelDb (double lowHz, double highHz) const;

    double getSampleRate() const noexcept { return sampleRate; }

private:
    void analyseFrame();

    static constexpr int order = 12;
    Fft fft { order };
    int numChannels;
    double sampleRate;
    std::vector<std::vector<float>> history;
    int filled = 0;
    std::vector<float> window;
    std::vector<double> powerSum;
    int frames = 0;
};

/** Collects what a render fed to the effect and what came out, and draws both as waveforms
    and spectra, one above the other, into an image. */
class SignalPlot
{
public:
    SignalPlot (juce::int64 totalSamples, juce::int64 inputLength, double sampleRate,
                int inputChannels, int outputChannels);

    void addBlock (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                   int numSamples, juce::int64 position);

    /** Call once after the last block. */
    void finish();

    /** Draws the four panels under a title and lines that name the settings. */
    juce::Image draw (const juce::String& title, const juce::StringArray& settingsLines) const;

    static constexpr int width = 1200, height = 1000;

private:
    struct Trace
    {
        std::vector<float> minimum, maximum; // per plot column and channel
        int numChannels = 0;
    };

    void addToTrace (Trace&, const juce::AudioBuffer<float>&, int numSamples, juce::int64 position);
    void drawWaveform (juce::Graphics&, juce::Rectangle<float>, const Trace&, const juce::String& label) const;
    void drawSpectrum (juce::Graphics&, juce::Rectangle<float>, const SpectrumAverage& main,
                       const SpectrumAverage* reference, const juce::String& label) const;

    juce::int64 totalSamples, inputLength;
    double sampleRate;
    int columns;
    Trace inputTrace, outputTrace;
    SpectrumAverage inputSpectrum, outputSpectrum;
};

/** Writes an image as PNG into a file; false if it could not be written completely. */
bool writePng (const juce::Image&, const juce::File&);
