#include "PluginProcessor.h"
#include "ParameterTypes.h"
#include "Parameters.h"
#include "editor/PluginEditor.h"

#include <cmath>

VeskAudioProcessor::VeskAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withInput ("CV In", juce::AudioChannelSet::mono(), false)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    outputScope.reset (1);
    modScope.reset (1);

    // The parameter tree derives its plain values from normalised ones snapped to the step, which
    // moves some declared defaults (a tap offset of 1/7 becomes 0.143, bias 0.12 comes back an
    // ulp high). A fresh instance holds the declared defaults exactly, in the engine's values and
    // in the saved state alike, so it plays and saves the same numbers as the engine-control
    // record. The raw value is set first, so the tree sees no change to apply.
    for (const auto& spec : parameterSpecs)
    {
        if (auto* floating = dynamic_cast<FloatWithExactDefault*> (parameters.getParameter (spec.id)))
            floating->holdExactDefault();

        parameters.getRawParameterValue (spec.id)->store (spec.defaultValue);
        parameters.state.getChildWithProperty ("id", juce::String (spec.id))
                  .setProperty ("value", spec.defaultValue, nullptr);
    }

    for (size_t i = 0; i < EngineControls::numFields; ++i)
    {
        rawParameterValues[i] = parameters.getRawParameterValue (engineControlIds[i]);
        engineParameterValues[i] = PlainParameterValue (*parameters.getParameter (engineControlIds[i]));
    }

    cvInputSense.setHostAlwaysConnects (wrapperType == wrapperType_LV2);
}

VeskAudioProcessor::~VeskAudioProcessor() = default;

const juce::String VeskAudioProcessor::getName() const { return "VESK DEMO"; }

void VeskAudioProcessor::prepareToPlay (double sampleRate, int)
{
    outputScope.reset (ScopeRing::outputDecimationFor (sampleRate));
    modScope.reset (ScopeRing::modDecimationFor (sampleRate));
    engine.prepare ((float) sampleRate);
    cvInputSense.prepare (sampleRate);
}

void VeskAudioProcessor::releaseResources() {}

double VeskAudioProcessor::getTailLengthSeconds() const { return 2.5; }
bool VeskAudioProcessor::acceptsMidi() const   { return false; }
bool VeskAudioProcessor::producesMidi() const  { return false; }
bool VeskAudioProcessor::isMidiEffect() const  { return false; }

juce::AudioProcessorEditor* VeskAudioProcessor::createEditor() { return new VeskAudioProcessorEditor (*this); }
bool VeskAudioProcessor::hasEditor() const { return true; }

bool VeskAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto isMonoOrStereo = [] (const juce::AudioChannelSet& set)
    {
        return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
    };

    if (! isMonoOrStereo (layouts.getMainOutputChannelSet()))
        return false;

    if (! isMonoOrStereo (layouts.getMainInputChannelSet()))
        return false;

    if (layouts.inputBuses.size() > 1)
    {
        const auto& cv = layouts.inputBuses.getReference (1);
        if (cv.size() > 0 && cv != juce::AudioChannelSet::mono())
            return false;
    }

    return true;
}

EngineControls VeskAudioProcessor::snapshotControls() const noexcept
{
    EngineControls controls;

    for (size_t i = 0; i < EngineControls::numFields; ++i)
        controls[i] = engineParameterValues[i].load();

    return controls;
}

//==============================================================================
void VeskAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    // A block can arrive before prepareToPlay (the lines have no storage yet) or with a bus
    // layout that leaves the main buses without channels: play silence and change nothing.
    if (! engine.isPrepared() || getBusBuffer (buffer, true, 0).getNumChannels() == 0
        || getBusBuffer (buffer, false, 0).getNumChannels() == 0)
    {
        buffer.clear();
        return;
    }

    const auto controls = snapshotControls();

    const auto cvBus = getBusBuffer (buffer, true, 1);
    const bool cvOn = getBusCount (true) > 1 && cvBus.getNumChannels() > 0
                      && cvInputSense.isConnected (cvBus.getReadPointer (0), buffer.getNumSamples());
    cvConnected.exchange (cvOn);

    float bpm = 120.0f;
    if (auto* hostPlayHead = getPlayHead())
        if (const auto position = hostPlayHead->getPosition())
            if (const auto tempo = position->getBpm())
                // A host that reports a NaN or infinite tempo is treated as one without a tempo.
                if (std::isfinite (*tempo))
                    bpm = juce::jlimit (1.0f, 999.0f, (float) *tempo);

    auto out = getBusBuffer (buffer, false, 0);
    const auto in = getBusBuffer (buffer, true, 0);
    const int numSamples = buffer.getNumSamples();
    const int numIn = in.getNumChannels();
    const int numOut = out.getNumChannels();

    const float* inLeft = in.getReadPointer (0);
    const float* inRight = in.getReadPointer (numIn - 1);
    const float* cvSamples = cvOn ? cvBus.getReadPointer (0) : nullptr;
    float* outLeft = out.getWritePointer (0);
    float* outRight = numOut > 1 ? out.getWritePointer (1) : nullptr;

    // The engine runs the block and its analysis; what it leaves is published here.
    const EngineBlock block { inLeft, inRight, cvSamples, outLeft, outRight, numSamples };
    if (referenceMaths)
        engine.processBlock (block, controls, bpm, cvOn, outputScope, modScope);
    else
        engine.processBlockFast (block, controls, bpm, cvOn, outputScope, modScope);

    const BlockAnalysis& analysis = engine.analysis;
    for (size_t k = 0; k < 4; ++k)
        meterLevels[k].exchange (nextMeterLevel (meterLevels[k].load(), analysis.meterDecay, analysis.peaks[k]));

    tubeGlow.exchange (analysis.tubeGlow);
    modValue.exchange (engine.modValue);

    delayTimeMs.exchange (engine.delayTimeMs);
    outputPeak.exchange (engine.outputPeak);
    correlation.exchange (engine.correlation);
    stereoSpread.exchange (engine.stereoSpread);
    lfoPhase.exchange (engine.lfoPhase);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VeskAudioProcessor();
}
