#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

/** Plays the processor on the standalone program's audio device, with the side input "CV In"
    fed from one of the device's input channels when the user picks one.

    The framework's own player feeds the main buses only (it turns every other bus off), so the
    standalone plays through this one instead. The main input takes the device's first one or two
    active input channels other than the CV channel; while the input is muted against feedback
    the main input gets silence, and the CV channel still plays: a control signal never reaches
    the output, so it cannot close a feedback loop.

    The device calls prepare (audioDeviceAboutToStart) and process (the audio callback) under its
    own callback lock, never at the same time. setProcessor and setCvInputChannel are for the
    message thread while the player is not attached to a running device: the window detaches it
    first. process neither allocates nor locks. */
class VeskStandalonePlayer : public juce::AudioIODeviceCallback
{
public:
    static constexpr int noChannel = -1;

    /** The flag is the framework holder's "Mute audio input" switch; it must outlive the player. */
    explicit VeskStandalonePlayer (const std::atomic<bool>& inputMuted);
    ~VeskStandalonePlayer() override;

    void setProcessor (juce::AudioProcessor* processorToPlay);
    juce::AudioProcessor* getProcessor() const noexcept { return processor; }

    /** The device input channel (its index among the device's input channel names) that feeds
        "CV In", or noChannel. A channel that is not active on the device feeds nothing. */
    void setCvInputChannel (int deviceChannel) noexcept { cvInputChannel = deviceChannel; }
    int getCvInputChannel() const noexcept { return cvInputChannel; }

    /** Which of the callback's input channels (its positions, in device order of the active
        channels) go where. */
    struct Routing
    {
        std::array<int, 2> mainSlots { noChannel, noChannel };
        int numMainInputs = 0;
        int cvSlot = noChannel;
        int numOutputs = 0;
    };

    /** The routing for a device's active input channels and output count. */
    static Routing routeChannels (const juce::BigInteger& activeInputs, int cvInputChannel, int numActiveOutputs);

    /** Lays the processor's buses out for the device's channels and prepares it. */
    void prepare (double sampleRate, int maximumBlockSize, const juce::BigInteger& activeInputs, int numActiveOutputs);
    void process (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs, int numSamples) noexcept;
    void release();

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override;
    void audioDeviceAboutToStart (juce::AudioIODevice*) override;
    void audioDeviceStopped() override;

private:
    const std::atomic<bool>& muted;
    juce::AudioProcessor* processor = nullptr;
    int cvInputChannel = noChannel;

    Routing routing;
    bool prepared = false;
    int blockSize = 0;
    int processorMainInputs = 0;
    bool processorHasCv = false;
    int processorOutputs = 0;
    juce::AudioBuffer<float> scratch;
    juce::MidiBuffer noMidi;

    juce::AudioProcessor::BusesLayout layoutFor (const Routing&) const;
    void fillInputs (juce::AudioBuffer<float>& block, const float* const* inputs, int numInputs, int offset) const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeskStandalonePlayer)
};
