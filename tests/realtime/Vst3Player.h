#pragma once

#include "CountingProbe.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The SDK's headers, without the warnings they give under the project's flags.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wunused-parameter")
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <array>
#include <memory>
#include <vector>

/** The audio side of a VST3 host: its own process data, bus buffers, parameter queues and
    transport, handed to the module's IAudioProcessor::process on the host's audio thread, as a
    DAW does. The instance is loaded, laid out, prepared and given its editor through JUCE's VST3
    hosting on the message thread; only the process call is the host's own here, so that the
    counting span around it holds the module's code and nothing of the host's. */
class Vst3Player
{
public:
    /** The module's audio processor and parameter IDs, from a JUCE-hosted instance. */
    explicit Vst3Player (juce::AudioPluginInstance&);
    ~Vst3Player();

    Vst3Player (const Vst3Player&) = delete;
    Vst3Player& operator= (const Vst3Player&) = delete;

    bool valid() const noexcept { return processor != nullptr; }

    /** The host's parameters, in host order (the wrapper's bypass last). */
    int numParameters() const noexcept { return (int) parameterIds.size(); }

    /** Matches the buffers to the instance's current layout and the largest block it was
        prepared for; call after (re)preparing it. Off the audio thread. */
    void prepare (int maximumBlockSize);

    /** Whether the CV input, when the layout has it, carries a signal or silence. */
    void setCvSignal (bool on) noexcept { cvSignal = on; }

    /** Queues a change of host parameter `index` to `normalisedValue` at `offset` within the next
        block; a parameter takes up to maxPointsPerBlock changes a block. */
    void automate (int index, int offset, double normalisedValue);
    static constexpr int maxPointsPerBlock = 4;

    /** How many parameters the queued changes touch. */
    int numAutomatedParameters() const noexcept;

    /** Plays one block of `numSamples` on the calling (audio) thread: fills the inputs, then
        calls process, counted into `tally` when `counted`. Returns process's result. */
    Steinberg::tresult play (int numSamples, realtime::Tally& tally, bool counted);

    /** The largest output magnitude of the last block; infinity once a sample was not finite. */
    float lastPeak() const noexcept { return peak; }

private:
    struct Changes;

    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    std::vector<Steinberg::Vst::ParamID> parameterIds;
    juce::AudioPluginInstance& instance;

    std::unique_ptr<Changes> inputChanges, outputChanges;
    Steinberg::Vst::ProcessContext transport {};

    static constexpr int numInputBuses = 2, numOutputBuses = 1;
    std::array<std::vector<std::vector<float>>, numInputBuses + numOutputBuses> channels;
    std::array<std::vector<float*>, numInputBuses + numOutputBuses> pointers;
    std::array<Steinberg::Vst::AudioBusBuffers, numInputBuses> inputs {};
    std::array<Steinberg::Vst::AudioBusBuffers, numOutputBuses> outputs {};
    std::array<bool, numInputBuses + numOutputBuses> busActive {};

    int maximumBlock = 0;
    bool cvSignal = true;
    double phase = 0.0;
    float peak = 0.0f;
};
