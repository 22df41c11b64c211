/*
 * Carries audio between a device's callback and a processor's buses. When the device starts,
 * prepare works out which callback inputs feed which bus, lays the processor out to match and
 * sizes the scratch buffer; process then copies inputs into scratch, runs the processor in place
 * and copies the result out. Both rely on the routing and the processor's channel counts, which
 * prepare alone writes. release undoes prepare and comes before a new preparation or a change of
 * processor.
 */
#include "editor/StandalonePlayer.h"

namespace
{
    constexpr int mainBus = 0;
    constexpr int cvBus = 1;

    juce::AudioChannelSet monoOrStereo (int numChannels)
    {
        return numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    }
}

VeskStandalonePlayer::VeskStandalonePlayer (const std::atomic<bool>& inputMuted)
    : muted (inputMuted)
{
}

VeskStandalonePlayer::~VeskStandalonePlayer()
{
    setProcessor (nullptr);
}

void VeskStandalonePlayer::setProcessor (juce::AudioProcessor* processorToPlay)
{
    if (processorToPlay == processor)
        return;

    // The old processor is released while the pointer still names it. The new one stays
    // unprepared, and process gives silence, until prepare runs. The player owns neither.
    release();
    processor = processorToPlay;
}

// Walks the device's channels from the lowest and counts a slot for each active one. With channels
// 0, 2 and 3 active and channel 2 chosen for CV, slots 0 and 2 become the main inputs and slot 1
// the CV. With no active channel the highest bit is -1, and the loop does not run.
VeskStandalonePlayer::Routing VeskStandalonePlayer::routeChannels (const juce::BigInteger& activeInputs,
                                                                  int cvInputChannel, int numActiveOutputs)
{
    Routing r;
    r.numOutputs = juce::jmax (0, numActiveOutputs);

    // The callback hands over the active channels only, in the device's order.
    int slot = 0;
    for (int channel = 0; channel <= activeInputs.getHighestBit(); ++channel)
    {
        if (! activeInputs[channel])
            continue;

        if (channel == cvInputChannel)
            r.cvSlot = slot;
        else if (r.numMainInputs < (int) r.mainSlots.size())
            r.mainSlots[(size_t) r.numMainInputs++] = slot;

        ++slot;
    }

    return r;
}

juce::AudioProcessor::BusesLayout VeskStandalonePlayer::layoutFor (const Routing& r) const
{
    auto layout = processor->getBusesLayout();

    // No input channel at all still plays the effect, on a silent stereo input.
    layout.getChannelSet (true, mainBus) = monoOrStereo (r.numMainInputs);
    layout.getChannelSet (false, mainBus) = monoOrStereo (r.numOutputs);

    if (layout.inputBuses.size() > cvBus)
        layout.getChannelSet (true, cvBus) = r.cvSlot != noChannel ? juce::AudioChannelSet::mono()
                                                                     : juce::AudioChannelSet::disabled();
    return layout;
}

void VeskStandalonePlayer::prepare (double sampleRate, int maximumBlockSize, const juce::BigInteger& activeInputs,
                                    int numActiveOutputs)
{
    release();
    routing = routeChannels (activeInputs, cvInputChannel, numActiveOutputs);

    if (processor == nullptr || sampleRate <= 0 || maximumBlockSize <= 0)
        return;

    if (! processor->setBusesLayout (layoutFor (routing)))
    {
        // A layout the processor refuses: its main buses alone, as the framework's player would.
        processor->disableNonMainBuses();
        routing.cvSlot = noChannel;
    }

    // Read back from the processor, as the layout it took may differ from the one asked for: after
    // the fallback above, its main buses can have more or fewer channels than the device.
    processorMainInputs = processor->getMainBusNumInputChannels();
    processorOutputs = processor->getMainBusNumOutputChannels();
    processorHasCv = processor->getBusCount (true) > cvBus && processor->getChannelCountOfBus (true, cvBus) > 0;

    blockSize = maximumBlockSize;
    // processBlock works in place, so one buffer has to hold whichever is more, inputs or outputs.
    // Allocating it here keeps process free of that.
    scratch.setSize (juce::jmax (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels()), blockSize);
    noMidi.ensureSize (0);

    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    prepared = true;
}

void VeskStandalonePlayer::release()
{
    // The flag pairs each prepareToPlay with at most one releaseResources, so a second call does
    // nothing.
    if (prepared && processor != nullptr)
        processor->releaseResources();

    prepared = false;
}

void VeskStandalonePlayer::fillInputs (juce::AudioBuffer<float>& block, const float* const* inputs, int numInputs,
                                       int offset) const noexcept
{
    const int n = block.getNumSamples();
    const bool inputMuted = muted.load (std::memory_order_relaxed);

    const auto copySlot = [&] (int channel, int slot)
    {
        // A slot of -1, one past the callback's inputs or a null pointer gives silence; without
        // the clear, scratch would still hold the last block's output.
        if (slot >= 0 && slot < numInputs && inputs[slot] != nullptr)
            block.copyFrom (channel, 0, inputs[slot] + offset, n);
        else
            block.clear (channel, 0, n);
    };

    // A mono device input feeds both sides of a stereo bus.
    for (int c = 0; c < processorMainInputs; ++c)
        copySlot (c, inputMuted || routing.numMainInputs == 0
                         ? noChannel
                         : routing.mainSlots[(size_t) juce::jmin (c, routing.numMainInputs - 1)]);

    // The processor's buffer lists the main bus's channels first, so the CV channel comes right
    // after them. The mute flag does not touch it.
    if (processorHasCv)
        copySlot (processorMainInputs, routing.cvSlot);

    // Channels past the inputs hold only what the processor writes.
    for (int c = processorMainInputs + (processorHasCv ? 1 : 0); c < block.getNumChannels(); ++c)
        block.clear (c, 0, n);
}

void VeskStandalonePlayer::process (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                                    int numSamples) noexcept
{
    if (! prepared || processor == nullptr)
    {
        for (int c = 0; c < numOutputs; ++c)
            juce::FloatVectorOperations::clear (outputs[c], numSamples);
        return;
    }

    // Devices may hand over more than they announced: play it in blocks of the prepared size.
    for (int offset = 0; offset < numSamples; offset += blockSize)
    {
        const int n = juce::jmin (blockSize, numSamples - offset);
        // A view of scratch's memory, cut to this pass's length: with a block size of 512, 1200
        // samples play as 512, 512 and 176.
        juce::AudioBuffer<float> block (scratch.getArrayOfWritePointers(), scratch.getNumChannels(), n);

        fillInputs (block, inputs, numInputs, offset);
        processor->processBlock (block, noMidi);

        for (int c = 0; c < numOutputs; ++c)
        {
            if (c < processorOutputs)
                juce::FloatVectorOperations::copy (outputs[c] + offset, block.getReadPointer (c), n);
            else
                juce::FloatVectorOperations::clear (outputs[c] + offset, n);
        }
    }
}

void VeskStandalonePlayer::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                             float* const* outputs, int numOutputs, int numSamples,
                                                             const juce::AudioIODeviceCallbackContext&)
{
    process (inputs, numInputs, outputs, numOutputs, numSamples);
}

void VeskStandalonePlayer::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    prepare (device->getCurrentSampleRate(), device->getCurrentBufferSizeSamples(),
             device->getActiveInputChannels(), device->getActiveOutputChannels().countNumberOfSetBits());
}

void VeskStandalonePlayer::audioDeviceStopped()
{
    release();
}
