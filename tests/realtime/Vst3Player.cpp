/*
 * Drives a VST3 module's process call from memory set aside beforehand, so that playing a block
 * needs no allocation on the host side. The constructor obtains the processor and the parameter
 * IDs and sizes the change queues; prepare then builds the bus buffers and must run before the
 * first block. Changes queued by automate gather in the input queues until play hands them over
 * with a generated input signal. After the call, play empties the queues, moves the transport on
 * and measures the output.
 */
#include "Vst3Player.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace Steinberg;

// The SDK's interfaces are COM-style: their objects go through release(), never through delete on
// an interface pointer, so the interfaces have no virtual destructors.
#if defined (__GNUC__)
 #pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr double tempo = 133.0;

    bool sameInterface (const TUID asked, const FUID& offered)
    {
        return FUnknownPrivate::iidEqual (asked, offered.toTUID());
    }

    /** The changes of one parameter within a block, held in place: nothing allocates while the
        module reads or writes them. */
    struct Queue : Vst::IParamValueQueue
    {
        struct Point
        {
            int32 offset = 0;
            Vst::ParamValue value = 0.0;
        };

        Vst::ParamID id = 0;
        // Only the first `count` points are valid; later entries may hold values of an earlier
        // block.
        int32 count = 0;
        std::array<Point, Vst3Player::maxPointsPerBlock> points {};

        tresult PLUGIN_API queryInterface (const TUID asked, void** object) override
        {
            const bool known = sameInterface (asked, FUnknown::iid) || sameInterface (asked, Vst::IParamValueQueue::iid);
            *object = known ? this : nullptr;
            return known ? kResultOk : kNoInterface;
        }

        // Owned by the player, never by the module.
        uint32 PLUGIN_API addRef() override  { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

        Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        int32 PLUGIN_API getPointCount() override         { return count; }

        tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& value) override
        {
            // An index out of range leaves `offset` and `value` untouched, so the caller must
            // check the result.
            if (index < 0 || index >= count)
                return kResultFalse;

            offset = points[(size_t) index].offset;
            value = points[(size_t) index].value;
            return kResultTrue;
        }

        tresult PLUGIN_API addPoint (int32 offset, Vst::ParamValue value, int32& index) override
        {
            // A full queue refuses the point instead of growing: with four points held, a fifth
            // returns kResultFalse and leaves `index` as it was.
            if (count == (int32) points.size())
                return kResultFalse;

            // Points are kept in the order they arrive, not sorted, so whoever queues them must do
            // so by rising offset, as VST3 expects.
            index = count;
            points[(size_t) count++] = { offset, value };
            return kResultTrue;
        }
    };
}

/** A block's parameter changes: one preallocated queue per parameter. */
struct Vst3Player::Changes : Vst::IParameterChanges
{
    // The vector gets its full size here and never grows, so the queue pointers handed out stay
    // valid.
    explicit Changes (size_t capacity) : queues (capacity) {}

    void clear() noexcept
    {
        // Resetting the counts is enough: old IDs and points stay in place and are overwritten
        // when a queue is taken again.
        for (int32 i = 0; i < used; ++i)
            queues[(size_t) i].count = 0;
        used = 0;
    }

    tresult PLUGIN_API queryInterface (const TUID asked, void** object) override
    {
        const bool known = sameInterface (asked, FUnknown::iid) || sameInterface (asked, Vst::IParameterChanges::iid);
        *object = known ? this : nullptr;
        return known ? kResultOk : kNoInterface;
    }

    uint32 PLUGIN_API addRef() override  { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    int32 PLUGIN_API getParameterCount() override { return used; }

    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < used ? &queues[(size_t) index] : nullptr;
    }

    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        // A parameter already changed in this block gets its existing queue back, so repeated
        // calls for one ID collect in a single queue and `used` counts each parameter once.
        for (int32 i = 0; i < used; ++i)
            if (queues[(size_t) i].id == id)
                return &queues[(size_t) (index = i)];

        if (used == (int32) queues.size())
            return nullptr;

        index = used;
        auto& queue = queues[(size_t) used++];
        queue.id = id;
        queue.count = 0;
        return &queue;
    }

    std::vector<Queue> queues;
    int32 used = 0;
};

//==============================================================================
namespace
{
    // The component stays null when the instance does not present itself as a VST3 client.
    struct ComponentFinder : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Vst::IComponent* component = nullptr;
    };
}

Vst3Player::Vst3Player (juce::AudioPluginInstance& hosted)
    : instance (hosted)
{
    ComponentFinder finder;
    instance.getExtensions (finder);

    // A successful queryInterface hands over a reference, which the destructor gives back. On any
    // failure the pointer is set to null, which is what valid() tests.
    if (finder.component == nullptr
        || finder.component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor)) != kResultOk)
        processor = nullptr;

    // IDs are unsigned 32-bit numbers held as text, so they are read as 64-bit: 3000000000 would
    // not fit a signed int. The position in this list is the index that automate takes.
    for (auto* parameter : instance.getParameters())
        if (auto* hostedParameter = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            parameterIds.push_back ((Vst::ParamID) hostedParameter->getParameterID().getLargeIntValue());

    inputChanges = std::make_unique<Changes> (parameterIds.size());
    outputChanges = std::make_unique<Changes> (parameterIds.size());

    transport.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid;
    transport.sampleRate = sampleRate;
    transport.tempo = tempo;
}

Vst3Player::~Vst3Player()
{
    // This calls into the module, so the player must be destroyed before the hosted instance.
    if (processor != nullptr)
        processor->release();
}

void Vst3Player::prepare (int maximumBlockSize)
{
    maximumBlock = maximumBlockSize;

    // As hosts pass them: every bus with its channel count, an inactive bus without buffers.
    for (int b = 0; b < numInputBuses + numOutputBuses; ++b)
    {
        // Buses are numbered with the inputs first: 0 and 1 are inputs, and 2 becomes output bus
        // 0.
        const bool isInput = b < numInputBuses;
        const auto* bus = instance.getBus (isInput, isInput ? b : b - numInputBuses);
        // The last enabled layout still gives a disabled bus its channel count: a mono CV input
        // that is switched off reports one channel, with a null pointer for it.
        const int numChannels = bus != nullptr ? bus->getLastEnabledLayout().size() : 0;
        busActive[(size_t) b] = bus != nullptr && bus->isEnabled();

        // This may move the sample storage, so the pointers below are rebuilt on every call.
        channels[(size_t) b].assign ((size_t) numChannels, std::vector<float> ((size_t) maximumBlockSize, 0.0f));
        pointers[(size_t) b].clear();
        for (auto& channel : channels[(size_t) b])
            pointers[(size_t) b].push_back (busActive[(size_t) b] ? channel.data() : nullptr);

        auto& buffers = isInput ? inputs[(size_t) b] : outputs[(size_t) (b - numInputBuses)];
        buffers.numChannels = numChannels;
        // One bit per channel: all bits set marks an inactive bus as silent. An active CV input
        // keeps 0 here even while play fills it with zeros.
        buffers.silenceFlags = busActive[(size_t) b] ? 0 : std::numeric_limits<uint64>::max();
        // Taken only after the list is complete, since push_back can move its storage.
        buffers.channelBuffers32 = pointers[(size_t) b].data();
    }
}

int Vst3Player::numAutomatedParameters() const noexcept
{
    return inputChanges->used;
}

void Vst3Player::automate (int index, int offset, double normalisedValue)
{
    // With a valid index there is always a queue free, as there are as many queues as parameters.
    // A point beyond the queue's capacity is dropped without notice.
    int32 queueIndex = 0, pointIndex = 0;
    if (auto* queue = inputChanges->addParameterData (parameterIds[(size_t) index], queueIndex))
        queue->addPoint (offset, normalisedValue, pointIndex);
}

tresult Vst3Player::play (int numSamples, realtime::Tally& tally, bool counted)
{
    // Each channel holds exactly `maximumBlock` samples, and the loops below rely on this limit.
    jassert (numSamples <= maximumBlock);

    // The input: a tone on the main input; on the CV input a slow sine or silence.
    const double step = 2.0 * juce::MathConstants<double>::pi / sampleRate;
    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = phase + step * i;
        // Each channel is shifted by one radian from the one before, so left and right differ.
        for (size_t c = 0; c < channels[0].size(); ++c)
            channels[0][c][(size_t) i] = (float) (0.5 * std::sin (220.0 * t + (double) c));
        for (auto& cv : channels[1])
            cv[(size_t) i] = cvSignal ? (float) (0.8 * std::sin (3.0 * t)) : 0.0f;
    }
    // Wrapping at a full turn keeps the phase small without a jump in the signal, because both
    // tones multiply it by whole numbers (220 and 3, their frequencies in Hz).
    phase = std::fmod (phase + step * numSamples, 2.0 * juce::MathConstants<double>::pi);

    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = numInputBuses;
    data.numOutputs = numOutputBuses;
    data.inputs = inputs.data();
    data.outputs = outputs.data();
    data.inputParameterChanges = inputChanges.get();
    data.outputParameterChanges = outputChanges.get();
    data.processContext = &transport;

    tresult result = kResultFalse;
    if (counted)
        realtime::AudioThread::measure (tally, [&] { result = processor->process (data); });
    else
        result = processor->process (data);

    // Without this the next block would repeat these changes, and the module would find its own
    // earlier output changes still queued.
    inputChanges->clear();
    outputChanges->clear();
    transport.projectTimeSamples += numSamples;
    transport.projectTimeMusic = (double) transport.projectTimeSamples / sampleRate * tempo / 60.0;

    // Starts afresh for each block, so an empty block gives 0. A sample that is not finite is
    // turned into infinity explicitly, because std::max would ignore a NaN here; once infinite,
    // the peak stays so for the rest of the block.
    peak = 0.0f;
    for (const auto& channel : channels[(size_t) numInputBuses])
        for (int i = 0; i < numSamples; ++i)
            peak = std::isfinite (channel[(size_t) i]) ? std::max (peak, std::abs (channel[(size_t) i]))
                                                        : std::numeric_limits<float>::infinity();
    return result;
}
