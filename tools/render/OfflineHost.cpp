/*
 * Runs the effect over a whole signal block by block and decides where the render stops. prepare()
 * settles buses, play head and rate, and has to succeed before run(). For each block, run() reads
 * the input and the CV if there is one, moves the play head, processes in place and hands input
 * and output to the callback. Sources read as silence past their end, so the tail needs no path of
 * its own. A fixed tail has a known length; an automatic one is ended by TailWatch, or cut at the
 * limit with its remaining level kept.
 */
#include "OfflineHost.h"

#include <cmath>

bool BufferSource::read (juce::AudioBuffer<float>& dest, juce::int64 start, int numSamples)
{
    // With 1000 samples held, a read of 512 from 900 copies 100 and clears 412; from 1000 on, the
    // difference is 0 or less and the whole block is cleared.
    const auto available = (int) juce::jlimit<juce::int64> (0, numSamples, buffer.getNumSamples() - start);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        if (available > 0)
            dest.copyFrom (ch, 0, buffer, ch, (int) start, available);

        if (available < numSamples)
            dest.clear (ch, available, numSamples - available);
    }

    return true;
}

//==============================================================================
/** A transport that plays from the start at one fixed tempo in 4/4, as a host's would. */
class OfflineHost::TempoPlayHead : public juce::AudioPlayHead
{
public:
    TempoPlayHead (double bpmToUse, double rate) : bpm (bpmToUse), sampleRate (rate) {}

    void moveTo (juce::int64 sample) noexcept { position = sample; }

    juce::Optional<PositionInfo> getPosition() const override
    {
        // At 48000 Hz and 120 BPM, sample 240000 is 5 s or 10 quarter notes, and the bar it lies
        // in began at 8.
        const double seconds = (double) position / sampleRate;
        const double quarterNotes = seconds * bpm / 60.0;

        PositionInfo info;
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setTimeInSamples (position);
        info.setTimeInSeconds (seconds);
        info.setPpqPosition (quarterNotes);
        info.setPpqPositionOfLastBarStart (std::floor (quarterNotes / 4.0) * 4.0);
        info.setIsPlaying (true);
        return info;
    }

private:
    double bpm, sampleRate;
    juce::int64 position = 0;
};

//==============================================================================
OfflineHost::OfflineHost (VeskAudioProcessor& p, const HostSetup& s, bool cv)
    : processor (p), setup (s), withCv (cv) {}

juce::int64 OfflineHost::getTotalSamples (juce::int64 inputLength) const
{
    const double seconds = setup.tailMode == TailMode::fixed ? setup.tailSeconds : longestAutomaticTail;
    return inputLength + (juce::int64) std::ceil (seconds * setup.sampleRate);
}

namespace
{
    /** Follows an automatic tail: where the output last rose above the quiet level, and whether
        the effect still holds anything above it, to say where the render ends. */
    class TailWatch
    {
    public:
        // lastLoud begins at the input's last sample whatever the output does, so the quiet time
        // counts from the input's end at the earliest.
        TailWatch (juce::int64 inputLength, juce::int64 totalLength, double sampleRate)
            : lastLoud (inputLength - 1), quietSamples ((juce::int64) std::ceil (quietSeconds * sampleRate)),
              checkSpacing ((juce::int64) std::ceil (checkSeconds * sampleRate)),
              lastSecond (totalLength - (juce::int64) std::ceil (sampleRate))
        {
        }

        /** Takes one block at `position`, the engine as the block left it; returns how many of
            its samples belong to the render: all of them until the output has stayed quiet for
            `quietSeconds` and the engine holds nothing above the quiet level. */
        int take (const juce::AudioBuffer<float>& output, int n, juce::int64 position, const BbdEngine& engine) noexcept
        {
            // Samples up to lastLoud cannot move it and are skipped, which passes over the input's
            // whole length. Each channel scans from the same place, hence jmax: a later channel
            // must not pull lastLoud back.
            const int first = (int) juce::jlimit<juce::int64> (0, n, lastLoud + 1 - position);
            for (int ch = 0; ch < output.getNumChannels(); ++ch)
                for (int i = first; i < n; ++i)
                    if (std::abs (output.getSample (ch, i)) > quietLevel)
                        lastLoud = juce::jmax (lastLoud, position + i);

            addToLastSecond (output, n, position);

            // Reading the whole line is the costly part: only once the output is quiet, and
            // not more often than every checkSeconds.
            const auto end = position + n, quietFrom = lastLoud + 1 + quietSamples;
            if (end < quietFrom || end < nextCheck)
                return n;

            nextCheck = end + checkSpacing;
            if (engine.heldLevel() > quietLevel)
                return n;

            // Cuts where the quiet time was complete: with lastLoud at 99999 and 48000 Hz,
            // quietFrom is 104800, so the block of 512 at 104448 keeps 352 samples. If the engine
            // went quiet only later, quietFrom can lie before the block, and 0 are kept.
            return (int) juce::jlimit<juce::int64> (0, n, quietFrom - position);
        }

        /** The level of the last second of output before the limit, in dBFS RMS. */
        double lastSecondLevel() const noexcept
        {
            // The count takes in the samples of every channel, so this is the mean over all of
            // them. The tiny term keeps the logarithm finite: pure silence reads -300 dB.
            const double meanSquare = lastSecondSquares / (double) juce::jmax<juce::int64> (1, lastSecondCount);
            return 10.0 * std::log10 (meanSquare + 1.0e-30);
        }

    private:
        static constexpr double checkSeconds = 0.01;

        void addToLastSecond (const juce::AudioBuffer<float>& output, int n, juce::int64 position) noexcept
        {
            for (int ch = 0; ch < output.getNumChannels(); ++ch)
                for (int i = (int) juce::jlimit<juce::int64> (0, n, lastSecond - position); i < n; ++i)
                {
                    lastSecondSquares += (double) output.getSample (ch, i) * (double) output.getSample (ch, i);
                    ++lastSecondCount;
                }
        }

        juce::int64 lastLoud, quietSamples, checkSpacing, lastSecond, nextCheck = 0, lastSecondCount = 0;
        double lastSecondSquares = 0.0;
    };
}

juce::int64 OfflineHost::getTotalBlocks (juce::int64 inputLength) const
{
    // Rounds up: 1000 samples in blocks of 512 make 2 blocks.
    return (getTotalSamples (inputLength) + setup.blockSize - 1) / setup.blockSize;
}

OfflineHost::~OfflineHost()
{
    // The processor is only referenced and must outlive this object, while playHead goes with it,
    // so the pointer must not be left behind.
    processor.setPlayHead (nullptr);
}

bool OfflineHost::prepare()
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.inputBuses.add (withCv ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::disabled());
    layout.outputBuses.add (setup.monoOut ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());

    if (! processor.setBusesLayout (layout))
        return false;

    if (setup.tempo)
        playHead = std::make_unique<TempoPlayHead> (*setup.tempo, setup.sampleRate);

    processor.setPlayHead (playHead.get());
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (setup.sampleRate, setup.blockSize);
    processor.prepareToPlay (setup.sampleRate, setup.blockSize);
    return true;
}

bool OfflineHost::run (SignalSource& input, SignalSource* cv, const BlockCallback& onBlock)
{
    // The processor works in place, so the block has room for the larger side: stereo plus CV in
    // and stereo out need 3 channels.
    const int numChannels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    const int leftIn = processor.getChannelIndexInProcessBlockBuffer (true, 0, 0);
    const int rightIn = processor.getChannelIndexInProcessBlockBuffer (true, 0, 1);
    // A cv source may be passed only if the host was built with withCv; otherwise there is no
    // channel to add it to.
    const int cvIn = withCv ? processor.getChannelIndexInProcessBlockBuffer (true, 1, 0) : -1;
    const int numOut = processor.getMainBusNumOutputChannels();

    juce::AudioBuffer<float> block (numChannels, setup.blockSize);
    juce::AudioBuffer<float> inputBlock (input.getNumChannels(), setup.blockSize);
    juce::AudioBuffer<float> cvBlock (cv != nullptr ? cv->getNumChannels() : 1, setup.blockSize);
    juce::MidiBuffer midi;

    const auto total = getTotalSamples (input.getLength());
    TailWatch tail (input.getLength(), total, setup.sampleRate);
    bool ok = true, finished = false;
    rendered = 0;
    cutTailLevel.reset();

    for (juce::int64 position = 0; position < total && ok && ! finished; position += setup.blockSize)
    {
        const int n = (int) juce::jmin<juce::int64> (setup.blockSize, total - position);

        // Only the last block can be shorter, so the resizes reuse the memory. clear() matters
        // because the CV is added to its channel, not copied.
        block.setSize (numChannels, n, false, false, true);
        inputBlock.setSize (input.getNumChannels(), n, false, false, true);
        block.clear();

        ok = input.read (inputBlock, position, n);

        // A mono file feeds both sides of the stereo input bus.
        block.copyFrom (leftIn, 0, inputBlock, 0, 0, n);
        block.copyFrom (rightIn, 0, inputBlock, inputBlock.getNumChannels() - 1, 0, n);

        if (cv != nullptr && ok)
        {
            cvBlock.setSize (cv->getNumChannels(), n, false, false, true);
            ok = cv->read (cvBlock, position, n);

            // The bus is mono: a stereo control file is summed to its middle.
            const float gain = 1.0f / (float) cvBlock.getNumChannels();
            for (int ch = 0; ch < cvBlock.getNumChannels(); ++ch)
                block.addFrom (cvIn, 0, cvBlock, ch, 0, n, gain);
        }

        if (playHead != nullptr)
            playHead->moveTo (position);

        processor.processBlock (block, midi);
        cvConnected = processor.cvConnected.load();

        const juce::AudioBuffer<float> output (block.getArrayOfWritePointers(), numOut, n);
        // take() sees every block of an automatic render, not just the tail, as it carries its
        // state from block to block, and it must read the engine before the next block changes it.
        // A fixed tail keeps whole blocks and never finishes early.
        const int keep = setup.tailMode == TailMode::automatic ? tail.take (output, n, position, processor.engine) : n;
        finished = keep < n;

        // After a failed read the callback is not called. keep can be less than the buffers hold,
        // even 0, so the callback has to go by that count and not by the buffer size.
        ok = ok && onBlock (inputBlock, output, keep, position);
        rendered = position + keep;
    }

    if (ok && setup.tailMode == TailMode::automatic && ! finished)
        cutTailLevel = tail.lastSecondLevel();

    // Done after a failure as well; another run needs prepare() first.
    processor.releaseResources();
    return ok;
}

juce::String describeBuses (const HostSetup& setup, bool withCv)
{
    return juce::String ("in stereo, CV In ") + (withCv ? "mono" : "off") + ", out "
           + (setup.monoOut ? "mono" : "stereo");
}
