#pragma once

#include "AudioInput.h"

#include "plugin/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>
#include <optional>

/** A signal to feed the effect, read block by block. Past its end it reads silence. */
class SignalSource
{
public:
    virtual ~SignalSource() = default;

    virtual int getNumChannels() const = 0;
    virtual juce::int64 getLength() const = 0;

    /** Fills channels 0 to getNumChannels() - 1 of dest with numSamples from position start. */
    virtual bool read (juce::AudioBuffer<float>& dest, juce::int64 start, int numSamples) = 0;
};

/** An audio file being read as it is rendered. */
class FileSource : public SignalSource
{
public:
    explicit FileSource (AudioInput& in) : input (in) {}

    int getNumChannels() const override     { return (int) input.reader->numChannels; }
    juce::int64 getLength() const override  { return input.length; }
    bool read (juce::AudioBuffer<float>& dest, juce::int64 start, int numSamples) override
    {
        return input.read (dest, start, numSamples);
    }

private:
    AudioInput& input;
};

/** A signal held in memory (the demo). */
class BufferSource : public SignalSource
{
public:
    explicit BufferSource (const juce::AudioBuffer<float>& b) : buffer (b) {}

    int getNumChannels() const override     { return buffer.getNumChannels(); }
    juce::int64 getLength() const override  { return buffer.getNumSamples(); }
    bool read (juce::AudioBuffer<float>& dest, juce::int64 start, int numSamples) override;

private:
    const juce::AudioBuffer<float>& buffer;
};

/** What follows the input: a fixed time, or as long as the effect still sounds: until it holds
    nothing above `quietLevel` (the line's contents and every state) and its output has stayed
    below that for `quietSeconds`, at most `longestAutomaticTail`. */
enum class TailMode { fixed, automatic };

constexpr float quietLevel = 3.1622777e-5f; // -90 dBFS
constexpr double quietSeconds = 0.1;
constexpr double longestAutomaticTail = 60.0;

/** How the effect is run: the host-side conditions of one render. */
struct HostSetup
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    TailMode tailMode = TailMode::automatic;
    double tailSeconds = 0.0; // for TailMode::fixed
    bool monoOut = false;
    std::optional<double> tempo; // none: no play head
};

/** Called after each block with the input as read (the source's channels) and the effect's
    output (one or two channels), both numSamples long. Returning false stops the render. */
using BlockCallback = std::function<bool (const juce::AudioBuffer<float>& input,
                                          const juce::AudioBuffer<float>& output,
                                          int numSamples, juce::int64 position)>;

/** Runs the processor over a signal exactly as a host does: settles the bus layout (stereo
    main input, the "CV In" bus mono when a CV signal is given and disabled otherwise, stereo or
    mono output), prepares it at the signal's rate, then hands it consecutive blocks of the
    block size (the last one shorter), followed by the tail: silence for the effect to ring out. */
class OfflineHost
{
public:
    OfflineHost (VeskAudioProcessor&, const HostSetup&, bool withCv);
    ~OfflineHost();

    /** Samples the render produces: the input's length plus the tail; with an automatic tail,
        the most it can produce. */
    juce::int64 getTotalSamples (juce::int64 inputLength) const;
    juce::int64 getTotalBlocks (juce::int64 inputLength) const;

    /** Samples the last run handed to its callback. */
    juce::int64 getRenderedSamples() const noexcept { return rendered; }

    /** Settles the buses, sets the play head and prepares the processor, on the thread a host
        uses for that (the message thread). False if the processor refuses the layout. */
    bool prepare();

    /** Processes the whole signal; may run on another thread, as a host's audio thread does.
        False if a block could not be read or the callback stopped the render. */
    bool run (SignalSource& input, SignalSource* cv, const BlockCallback&);

    /** True when the processor reported its CV bus connected during the last block. */
    bool sawCvConnected() const noexcept { return cvConnected; }

    /** After an automatic tail that reached its limit while the effect still sounded: the
        output's level over its last second, in dBFS RMS. Nothing otherwise. */
    std::optional<double> getCutTailLevel() const noexcept { return cutTailLevel; }

    int getNumOutputChannels() const noexcept { return setup.monoOut ? 1 : 2; }

private:
    class TempoPlayHead;

    VeskAudioProcessor& processor;
    HostSetup setup;
    bool withCv;
    bool cvConnected = false;
    juce::int64 rendered = 0;
    std::optional<double> cutTailLevel;
    std::unique_ptr<TempoPlayHead> playHead;
};

/** Describes the buses a render uses: "in stereo, CV In off, out stereo". */
juce::String describeBuses (const HostSetup&, bool withCv);
