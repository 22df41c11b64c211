#pragma once

#include "AudioInput.h"

#include <memory>
#include <string>

/** What a FLAC file's STREAMINFO block says, read from its bytes: every FLAC stream opens with
    that block. */
struct FlacInfo
{
    bool read = false;              // the block lies whole in the file
    int numChannels = 0;
    int bits = 0;
    double sampleRate = 0.0;
    juce::int64 declaredFrames = 0; // 0 when the stream does not say
};

/** Reads STREAMINFO; the stream starts at the file's start. */
FlacInfo readFlacInfo (juce::InputStream&);

#if JUCE_USE_FLAC
/** Decodes a FLAC stream frame by frame with libFLAC and checks each frame against STREAMINFO:
    a frame with another bit depth, channel count or rate, or a sample outside its bit depth, is
    never turned into samples (the samples it gave would be garbage). Metadata blocks other
    than STREAMINFO are skipped unread. Reads from the start on; a read further back starts
    over. */
class FlacInputReader : public InputReader
{
public:
    /** Takes ownership of the stream. */
    FlacInputReader (juce::InputStream* source, const FlacInfo&);
    ~FlacInputReader() override;

    /** Decodes the whole stream once to count the frames it really holds, up to `limit` (no
        limit when 0): damage (a lost sync, a bad checksum, the file's end) ends the count, and a
        frame that disagrees with STREAMINFO ends it with the reason in `disagreement`. The
        reader then reads from the start again, as long as setLength says. */
    juce::int64 countFrames (juce::int64 limit, std::string& disagreement);

    void setLength (juce::int64 held) noexcept { lengthInSamples = held; }

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    class Frames;

    bool startOver();

    FlacInfo info;
    std::unique_ptr<Frames> frames;
};
#endif
