/*
 * Turns a FLAC stream into left-justified 32-bit samples. readFlacInfo takes the format straight
 * from the header bytes, and the frames decoded later are held to it. libFLAC pushes its output
 * through callbacks; Frames makes a pull of that, where next() leaves one checked frame in start,
 * length and samples. countFrames makes a counting pass and drops it; once setLength has given the
 * result, readSamples makes its own pass and copies from the frame held. Both passes share one
 * input stream, so each begins by rewinding it.
 */
#include "FlacInput.h"

#if JUCE_USE_FLAC
 #include <FLAC/stream_decoder.h>
#endif

#include <algorithm>
#include <vector>

FlacInfo readFlacInfo (juce::InputStream& in)
{
    // "fLaC", then the first block's header (type 0 is STREAMINFO) and its 34 bytes.
    constexpr int streamInfoType = 0, streamInfoSize = 34;
    juce::uint8 bytes[8 + streamInfoSize] {};
    FlacInfo info;

    in.setPosition (0);
    if (in.read (bytes, (int) sizeof (bytes)) != (int) sizeof (bytes) || (bytes[4] & 0x7f) != streamInfoType
        || ((bytes[5] << 16) | (bytes[6] << 8) | bytes[7]) < streamInfoSize)
        return info;

    const auto* s = bytes + 8;
    info.read = true;
    info.sampleRate = (double) ((s[10] << 12) | (s[11] << 4) | (s[12] >> 4));
    // Channels and bit depth are stored less one: 16-bit stereo gives s[12] a low nibble of 2 and
    // s[13] a high nibble of 15, read back as 1 + 1 and 15 + 1.
    info.numChannels = ((s[12] >> 1) & 0x07) + 1;
    info.bits = (((s[12] & 0x01) << 4) | (s[13] >> 4)) + 1;
    info.declaredFrames = ((juce::int64) (s[13] & 0x0f) << 32) | ((juce::int64) s[14] << 24) | ((juce::int64) s[15] << 16)
                        | ((juce::int64) s[16] << 8) | (juce::int64) s[17];
    return info;
}

#if JUCE_USE_FLAC
//==============================================================================
/** One pass of libFLAC's decoder over the stream, from its start: a frame at a time, each
    checked and held as left-justified 32-bit samples, as the readers deliver integers. */
class FlacInputReader::Frames
{
public:
    Frames (juce::InputStream& source, const FlacInfo& streamInfo) : in (source), info (streamInfo)
    {
        for (auto& channel : samples)
            channel.resize (FLAC__MAX_BLOCK_SIZE);

        // The decoder gets no seek callback and can only go forward, so the stream has to be at
        // its start before init. Reading the metadata now leaves the first next() at the audio. If
        // a step fails, open stays false and next() gives nothing.
        in.setPosition (0);
        decoder = FLAC__stream_decoder_new();
        open = decoder != nullptr
            && FLAC__stream_decoder_init_stream (decoder, onRead, nullptr, nullptr, nullptr, nullptr,
                                                 onFrame, nullptr, onError, this) == FLAC__STREAM_DECODER_INIT_STATUS_OK
            && FLAC__stream_decoder_process_until_end_of_metadata (decoder);
    }

    ~Frames()
    {
        if (decoder != nullptr)
            FLAC__stream_decoder_delete (decoder);
    }

    /** Decodes the next frame; false at the end of the stream, at damage, or at a frame that
        disagrees with STREAMINFO (disagreement says how). */
    bool next()
    {
        // Moves past the frame held before dropping it: with frames of 4096 samples, start goes 0,
        // 4096, 8192. Before the first frame both are 0.
        start += length;
        length = 0;
        bool decoded = false;

        // A single step need not yield a frame, so this goes on until onFrame sets length or
        // something stops it. Damage and disagreement stay set, so after either one later calls
        // return false at once.
        while (open && ! damaged && disagreement.empty() && length == 0)
        {
            decoded = FLAC__stream_decoder_process_single (decoder) != 0;
            const auto state = FLAC__stream_decoder_get_state (decoder);
            if (! decoded || state == FLAC__STREAM_DECODER_END_OF_STREAM || state == FLAC__STREAM_DECODER_ABORTED)
                break;
        }

        return length > 0;
    }

    juce::int64 start = 0; // the first sample of the frame held, counted from the stream's start
    int length = 0;        // the frame's samples per channel; 0 before the first and at the end
    std::vector<int> samples[2];
    std::string disagreement;
    bool damaged = false;

private:
    std::string checkFrame (const FLAC__FrameHeader& header) const
    {
        const auto says = [] (const std::string& what, unsigned frame, int stream)
        {
            return "its frames hold " + std::to_string (frame) + what + " but its header says " + std::to_string (stream) + what;
        };

        if ((int) header.bits_per_sample != info.bits)
            return says ("-bit samples", header.bits_per_sample, info.bits);
        if ((int) header.channels != info.numChannels)
            return says (" channel(s)", header.channels, info.numChannels);
        if ((double) header.sample_rate != info.sampleRate)
            return says (" Hz", header.sample_rate, (int) info.sampleRate);

        return {};
    }

    /** Keeps a frame's samples, shifted to the top of 32 bits; false for a sample that its bit
        depth cannot hold (a stream that is damaged where its checksums still agree). */
    bool keepSamples (const FLAC__int32* const buffer[], int blockSize)
    {
        // For 16 bits the shift is 16 and the range -32768 to 32767, so a sample of 1 becomes
        // 65536. The bounds are 64-bit so that a depth of 32 fits too.
        const int shift = 32 - info.bits;
        const auto lowest = -((juce::int64) 1 << (info.bits - 1)), highest = ((juce::int64) 1 << (info.bits - 1)) - 1;

        for (int ch = 0; ch < info.numChannels; ++ch)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto value = (juce::int64) buffer[ch][i];
                if (value < lowest || value > highest)
                    return false;

                samples[ch][(size_t) i] = (int) ((juce::uint32) buffer[ch][i] << shift);
            }
        }

        return true;
    }

    static FLAC__StreamDecoderReadStatus onRead (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data)
    {
        auto& self = *static_cast<Frames*> (data);
        // The cap keeps the size within an int. A failed read (below 0) counts as 0 bytes below,
        // which ends the stream.
        const int wanted = (int) juce::jmin<size_t> (*bytes, 1 << 20);
        *bytes = (size_t) juce::jmax (0, self.in.read (buffer, wanted));
        return *bytes > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }

    static FLAC__StreamDecoderWriteStatus onFrame (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                   const FLAC__int32* const buffer[], void* data)
    {
        auto& self = *static_cast<Frames*> (data);
        // libFLAC can report an error and still deliver the frame; refusing it here leaves length
        // at 0, so next() returns false.
        if (self.damaged)
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;

        self.disagreement = self.checkFrame (frame->header);
        const int blockSize = (int) frame->header.blocksize;

        // The block size is tested first, since keepSamples writes without a bounds check of its
        // own. Samples stored before a bad one are not used, because length stays 0.
        if (self.disagreement.empty() && (blockSize > (int) self.samples[0].size() || ! self.keepSamples (buffer, blockSize)))
            self.disagreement = "a frame holds samples beyond its " + std::to_string (self.info.bits) + "-bit range";

        if (! self.disagreement.empty())
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;

        self.length = blockSize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void onError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data)
    {
        static_cast<Frames*> (data)->damaged = true;
    }

    juce::InputStream& in;
    FlacInfo info;
    FLAC__StreamDecoder* decoder = nullptr;
    bool open = false;
};

//==============================================================================
FlacInputReader::FlacInputReader (juce::InputStream* source, const FlacInfo& streamInfo)
    : InputReader (source, "FLAC"), info (streamInfo)
{
    sampleRate = info.sampleRate;
    bitsPerSample = (unsigned int) info.bits;
    numChannels = (unsigned int) info.numChannels;
    usesFloatingPointData = false;
    lengthInSamples = 0;
}

// Defined here, where Frames is a complete type, as the unique_ptr to it needs.
FlacInputReader::~FlacInputReader() = default;

bool FlacInputReader::startOver()
{
    frames.reset(); // one decoder at a time over the one stream
    frames = std::make_unique<Frames> (*input, info);
    return frames->next();
}

// Adds up frame lengths and cuts the sum at the limit: with a limit of 10000 and frames of 4096,
// three frames make 12288 and 10000 is returned. Dropping the decoder at the end makes the next
// readSamples start over.
juce::int64 FlacInputReader::countFrames (juce::int64 limit, std::string& disagreement)
{
    juce::int64 count = 0;
    for (bool more = startOver(); more && (limit == 0 || count < limit); more = frames->next())
        count += frames->length;

    disagreement = frames->disagreement;
    frames.reset();
    return limit == 0 ? count : juce::jmin (count, limit);
}

bool FlacInputReader::readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                                   juce::int64 startSampleInFile, int numSamples)
{
    clearSamplesBeyondAvailableLength (destSamples, numDestChannels, startOffsetInDestBuffer,
                                       startSampleInFile, numSamples, lengthInSamples);

    // numSamples can be 0 or less once the part beyond the length is cut off. The result of
    // startOver can be ignored: without a frame, length is 0, and the loop below calls next()
    // again and reports the failure.
    if (numSamples > 0 && (frames == nullptr || startSampleInFile < frames->start))
        startOver();

    while (numSamples > 0)
    {
        // Past the frame held: decode on. The samples were counted before, so an end here
        // means the file changed under the render.
        if (frames->length == 0 || startSampleInFile >= frames->start + frames->length)
        {
            if (! frames->next())
            {
                failure = frames->disagreement.empty() ? "the FLAC stream ends before its last frame" : frames->disagreement;
                return false;
            }
            continue;
        }

        // A request may span frames: 512 samples from 8000, with frames of 4096, take 192 from
        // offset 3904 of the second frame, then 320 from the third.
        const int from = (int) (startSampleInFile - frames->start);
        const int count = juce::jmin (numSamples, frames->length - from);

        // Channels beyond the stream's own repeat its last one, so a mono file fills both sides; a
        // null entry is a channel not wanted.
        for (int ch = 0; ch < numDestChannels; ++ch)
            if (destSamples[ch] != nullptr)
                std::copy_n (frames->samples[juce::jmin (ch, info.numChannels - 1)].data() + from, count,
                             destSamples[ch] + startOffsetInDestBuffer);

        startOffsetInDestBuffer += count;
        startSampleInFile += count;
        numSamples -= count;
    }

    return true;
}
#endif
