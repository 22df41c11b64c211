#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "CvInputSense.h"
#include "PlainParameterValue.h"
#include "engine/BbdEngine.h"
#include "engine/EngineControls.h"
#include "engine/ScopeRing.h"

#include <array>
#include <atomic>

/** One instance of the effect: the parameter tree, the signal engine and the analysis data
    that the editor draws. The VST3, LV2 and standalone wrappers all use this class unchanged.
*/
class VeskAudioProcessor : public juce::AudioProcessor
{
public:
    VeskAudioProcessor();
    ~VeskAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** Copies the 38 plain parameter values into an engine-control record (engine order). */
    EngineControls snapshotControls() const noexcept;

    /** Replaces the parameter tree by a saved document. Returns false, changing nothing, when
        the root is not exactly "PARAMETERS". A parameter the document does not mention
        returns to its default. Shared by the host state and preset files. */
    bool restoreStateFromXml (const juce::XmlElement& root);

    /** Writes factory program programNumber (1 to 16) to all 38 parameters, each as a change the
        host hears, and remembers it in the tree's `factoryProgram` property. Other numbers do
        nothing. */
    void loadFactoryProgram (int programNumber);

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;

    /** Held by every access of the plug-in's own code to `parameters.state`: the framework's tree
        is not safe to read on one thread while another replaces it, and the host may save and
        restore the state on any thread while the panel works on the message thread. Never
        taken on the audio thread. */
    juce::CriticalSection stateLock;

    ScopeRing outputScope;
    ScopeRing modScope;

    std::atomic<float> tubeGlow { 0.0f };
    std::atomic<float> modValue { 0.0f };
    std::array<std::atomic<float>, 4> meterLevels {};
    std::atomic<float> outputPeak { 0.0f };
    std::atomic<float> correlation { 0.0f };
    std::atomic<float> stereoSpread { 0.0f };
    std::atomic<float> lfoPhase { 0.0f };
    std::atomic<bool> cvConnected { false };
    std::atomic<float> delayTimeMs { 0.0f };

    /** Pointers to the parameter tree's atomic plain values, in engine-control order. */
    std::array<std::atomic<float>*, EngineControls::numFields> rawParameterValues {};

    /** The same 38 values read from the parameters themselves, in engine-control order: what the
        block snapshot reads. The tree's copies above follow a parameter only once its listeners
        have been told of a change, which a wrapper may do later, off the audio thread. */
    std::array<PlainParameterValue, EngineControls::numFields> engineParameterValues {};

    BbdEngine engine;

    /** Runs the engine with the C library's maths instead of the fast maths; the two agree to
        well below audibility, and tests compare them. */
    bool referenceMaths = false;

private:
    CvInputSense cvInputSense;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeskAudioProcessor)
};
