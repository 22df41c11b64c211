#pragma once

#include "HostTime.h"
#include "MessageThreads.h"
#include "ParameterPorts.h"
#include "plugin/PluginProcessor.h"

#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <memory>

/** One instance of the effect in an LV2 host: the processor, its parameters as control ports,
    its audio ports, the host's tempo, and its state as the other formats save it.

    The host may run any number of frames per call, changing from call to call: a run goes
    through the processor in blocks of at most `maxBlockFrames`, through buffers made once. */
class VeskLv2Plugin
{
public:
    static constexpr int maxBlockFrames = 512;

    VeskLv2Plugin (double sampleRate, const LV2_URID_Map&);
    ~VeskLv2Plugin();

    void connect (std::uint32_t port, void* data) noexcept;
    void activate();
    void run (std::uint32_t numFrames) noexcept;

    LV2_State_Status save (LV2_State_Store_Function, LV2_State_Handle);
    LV2_State_Status restore (LV2_State_Retrieve_Function, LV2_State_Handle);

    VeskAudioProcessor& getProcessor() noexcept { return *processor; }
    ParameterPorts& getParameterPorts() noexcept { return parameterPorts; }

private:
    static std::unique_ptr<VeskAudioProcessor> createProcessor();
    void processBlock (std::uint32_t offset, int numFrames) noexcept;

    // The framework's GUI and its message thread come first and go last: the processor's
    // parameter tree and the editor rely on them.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    PluginMessageThread messageThread;

    const double sampleRate;
    std::unique_ptr<VeskAudioProcessor> processor;
    ParameterPorts parameterPorts;
    HostTime hostTime;

    juce::AudioBuffer<float> blockBuffer;
    juce::MidiBuffer noMidi;

    const float* audioIn[3] {};  // left, right, "CV In"
    float* audioOut[2] {};
    float* latencyPort = nullptr;

    const LV2_URID_Map map;
    const LV2_URID stateKey, programKey, atomString, atomInt;

    JUCE_DECLARE_NON_COPYABLE (VeskLv2Plugin)
};
