/*
 * Runs the processor inside an LV2 host: it keeps the buffers the host connects, feeds audio
 * through in bounded blocks and stores the state as text. A run takes the control ports and time
 * events first, then copies each block into `blockBuffer`, processes it there and copies two
 * channels out. Saving and restoring first announce pending port values to the parameters'
 * listeners. A successful restore ends by accepting the ports' present numbers, so the next run
 * does not overwrite what was restored.
 */
#include "VeskLv2Plugin.h"

#include "Lv2Uris.h"

#include <lv2/atom/atom.h>

#include <algorithm>
#include <cstring>

namespace
{
    constexpr int numInputChannels = 3; // left, right, "CV In"
    constexpr auto statePortable = (std::uint32_t) (LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);

    LV2_URID mapUri (const LV2_URID_Map& map, const char* uri) { return map.map (map.handle, uri); }

    void copyOrClear (float* destination, const float* source, int numFrames) noexcept
    {
        if (source != nullptr)
            std::copy (source, source + numFrames, destination);
        else
            std::fill (destination, destination + numFrames, 0.0f);
    }
}

// The base class reads the wrapper type while it is constructed, so the type is set just before
// and put back right after, or a later processor could take it too.
std::unique_ptr<VeskAudioProcessor> VeskLv2Plugin::createProcessor()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    auto created = std::make_unique<VeskAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    // Every port is always there: stereo in and out, and "CV In" as its mono side input.
    created->enableAllBuses();
    return created;
}

// Members are built in the order the header declares them: `processor` before `parameterPorts`,
// which looks up its parameters, and `map` before the four keys, which are mapped through it.
VeskLv2Plugin::VeskLv2Plugin (double rate, const LV2_URID_Map& uridMap)
    : sampleRate (rate),
      processor (createProcessor()),
      parameterPorts (*processor),
      hostTime (uridMap),
      blockBuffer (numInputChannels, maxBlockFrames),
      map (uridMap),
      stateKey (mapUri (map, lv2uris::stateString)),
      programKey (mapUri (map, lv2uris::program)),
      atomString (mapUri (map, LV2_ATOM__String)),
      atomInt (mapUri (map, LV2_ATOM__Int))
{
    jassert (processor->getTotalNumInputChannels() == numInputChannels);
    processor->setPlayHead (&hostTime);
    blockBuffer.clear();
}

VeskLv2Plugin::~VeskLv2Plugin()
{
    // `hostTime` is declared after `processor` and so is destroyed first; without this the
    // processor would hold a pointer to a dead play head.
    processor->setPlayHead (nullptr);
}

void VeskLv2Plugin::connect (std::uint32_t port, void* data) noexcept
{
    using namespace lv2ports;

    if (port < numControls)
    {
        parameterPorts.connect (port, static_cast<const float*> (data));
        return;
    }

    switch (port)
    {
        case audioInLeft:   audioIn[0] = static_cast<const float*> (data); break;
        case audioInRight:  audioIn[1] = static_cast<const float*> (data); break;
        case cvIn:          audioIn[2] = static_cast<const float*> (data); break;
        case audioOutLeft:  audioOut[0] = static_cast<float*> (data); break;
        case audioOutRight: audioOut[1] = static_cast<float*> (data); break;
        case latency:       latencyPort = static_cast<float*> (data); break;
        case timeEvents:    hostTime.connect (static_cast<const LV2_Atom_Sequence*> (data)); break;
        default:            break;
    }
}

void VeskLv2Plugin::activate()
{
    // Activation starts from silence: empty lines, rings and meters.
    processor->setRateAndBufferSizeDetails (sampleRate, maxBlockFrames);
    // The processor is prepared for the largest block `run` hands it, not for the length of the
    // host's call.
    processor->prepareToPlay (sampleRate, maxBlockFrames);
}

void VeskLv2Plugin::run (std::uint32_t numFrames) noexcept
{
    parameterPorts.applyHostValues();
    hostTime.readEvents();

    if (latencyPort != nullptr)
        *latencyPort = 0.0f;

    for (std::uint32_t done = 0; done < numFrames;)
    {
        // A run of 1200 frames goes through as 512, 512 and 176 at offsets 0, 512 and 1024; a run
        // of 0 frames still takes the port values but processes no audio.
        const int block = (int) std::min<std::uint32_t> (numFrames - done, (std::uint32_t) maxBlockFrames);
        processBlock (done, block);
        done += (std::uint32_t) block;
    }
}

void VeskLv2Plugin::processBlock (std::uint32_t offset, int numFrames) noexcept
{
    // The host may hand the same buffer in and out: the input is copied first.
    for (int channel = 0; channel < numInputChannels; ++channel)
        copyOrClear (blockBuffer.getWritePointer (channel),
                     audioIn[channel] != nullptr ? audioIn[channel] + offset : nullptr, numFrames);

    // A view of the first numFrames of each channel: refers to the buffer, allocates nothing.
    juce::AudioBuffer<float> block (blockBuffer.getArrayOfWritePointers(), numInputChannels, numFrames);
    processor->processBlock (block, noMidi);

    // The third channel held the CV and is not sent out.
    for (int channel = 0; channel < 2; ++channel)
        if (audioOut[channel] != nullptr)
            std::copy (block.getReadPointer (channel), block.getReadPointer (channel) + numFrames,
                       audioOut[channel] + offset);
}

LV2_State_Status VeskLv2Plugin::save (LV2_State_Store_Function store, LV2_State_Handle handle)
{
    parameterPorts.announceHostValues();

    juce::MemoryBlock state;
    processor->getStateInformation (state);
    const auto text = state.toBase64Encoding();

    // The size counts the terminating zero, as an LV2 atom String requires, and the host's own
    // status is returned.
    return store (handle, stateKey, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1, atomString, statePortable);
}

LV2_State_Status VeskLv2Plugin::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    // What the ports set since the last save or restore first reaches the parameter tree, which
    // the restore compares against.
    parameterPorts.announceHostValues();

    std::size_t size = 0;
    std::uint32_t type = 0, flags = 0;

    // A factory program's preset names the program; a saved state holds the whole document.
    if (const void* program = retrieve (handle, programKey, &size, &type, &flags);
        program != nullptr && type == atomInt && size == sizeof (std::int32_t))
    {
        // Copied out because the host's pointer need not be aligned for an integer. A stored 0
        // loads program 1.
        std::int32_t index = 0;
        std::memcpy (&index, program, sizeof (index));
        processor->loadFactoryProgram ((int) index + 1);
    }
    else if (const void* text = retrieve (handle, stateKey, &size, &type, &flags); text != nullptr)
    {
        if (type != atomString)
            return LV2_STATE_ERR_BAD_TYPE;

        juce::MemoryBlock state;
        // `strnlen` keeps the read within the size the host gave, even if the text has no
        // terminating zero.
        state.fromBase64Encoding (juce::String::fromUTF8 (static_cast<const char*> (text), (int) strnlen (static_cast<const char*> (text), size)));
        processor->setStateInformation (state.getData(), (int) state.getSize());
    }
    else
    {
        return LV2_STATE_ERR_NO_PROPERTY;
    }

    parameterPorts.acceptPortValues();
    return LV2_STATE_SUCCESS;
}
