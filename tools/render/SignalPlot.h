#pragma once

#include <juce_graphics/juce_graphics.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <complex>
#include <string>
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

/** Levels of a signal over time and frequency: Hann frames at a fixed hop, each reduced to
    the mean power in bands spaced evenly in log frequency from 20 Hz to half the rate, in dB
    relative to a full-scale sine (dBFS). */
class Spectrogram
{
public:
    /** `longest` is the most samples that will be added; the hop follows from it so that the
        frames stay few enough to keep. */
    Spectrogram (int numChannels, double sampleRate, juce::int64 longest);

    void add (const juce::AudioBuffer<float>&, int numSamples);

    int getNumFrames() const noexcept               { return (int) frames.size() / numBands; }
    int getHop() const noexcept                     { return hop; }

    /** Frame `frame`'s level in band `band` (0 = lowest), in dBFS, at least minimumLevel. */
    float levelDb (int frame, int band) const;

    /** The frequency at the lower edge of band `band`; band numBands is the top edge. */
    double bandEdgeHz (int band) const;

    static constexpr int numBands = 200;
    static constexpr float minimumLevel = -120.0f;

private:
    void analyseFrame();

    static constexpr int order = 11;
    Fft fft { order };
    int numChannels;
    double sampleRate;
    int hop;
    std::vector<std::vector<float>> history;
    int filled = 0, skip = 0;
    std::vector<float> window;
    std::vector<int> firstBin, lastBin; // per band
    std::vector<juce::uint8> frames;    // numBands levels per frame, 0 = minimumLevel, 240 = 0 dBFS
};

/** Collects what a render fed to the effect and what came out, and draws both as waveforms
    and spectra, one above the other, and a spectrogram of the output into an image. */
class SignalPlot
{
public:
    /** `longest` is the most samples the render can produce (with an automatic tail, more than
        it will); the plot spans the samples actually added. */
    SignalPlot (juce::int64 longest, juce::int64 inputLength, double sampleRate,
                int inputChannels, int outputChannels);

    void addBlock (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                   int numSamples, juce::int64 position);

    /** Call once after the last block. */
    void finish();

    /** Draws the five panels under a title and lines that name the settings. */
    juce::Image draw (const juce::String& title, const juce::StringArray& settingsLines) const;

    static constexpr int width = 1200, height = 1250;

private:
    /** Minimum and maximum per stretch of `chunk` samples and channel; the stretches are
        gathered into plot columns when drawn, once the real length is known. */
    struct Trace
    {
        std::vector<float> minimum, maximum;
        int numChannels = 0;
    };

    void addToTrace (Trace&, const juce::AudioBuffer<float>&, int numSamples, juce::int64 position);
    void drawWaveform (juce::Graphics&, juce::Rectangle<float>, const Trace&, const juce::String& label) const;
    void drawSpectrum (juce::Graphics&, juce::Rectangle<float>, const SpectrumAverage& main,
                       const SpectrumAverage* reference, const juce::String& label) const;
    void drawSpectrogram (juce::Graphics&, juce::Rectangle<float>, const juce::String& label) const;
    void drawTimeAxis (juce::Graphics&, juce::Rectangle<float>) const;

    juce::int64 longest, inputLength, totalSamples = 0;
    double sampleRate;
    int columns;
    juce::int64 chunk, numChunks;
    Trace inputTrace, outputTrace;
    SpectrumAverage inputSpectrum, outputSpectrum;
    Spectrogram outputSpectrogram;
};

/** Writes an image as PNG into a file; false and the reason if it could not be written
    completely. */
bool writePng (const juce::Image&, const juce::File&, std::string& error);
