#pragma once

#include "AudioInput.h"

#include <string>

/** What a WAV (RIFF or RF64) or AIFF/AIFF-C file says about its samples, read from the chunks
    that name the format and hold the samples and from no other: metadata chunks are stepped
    over unread, and only the first format and sample chunks count. */
struct PcmLayout
{
    std::string container;          // "WAV", "AIFF" or "AIFF-C"
    std::string compression;        // set for an encoding other than plain integers or float
    bool formatRead = false;        // the chunk that names the format lies whole in the file
    bool isFloat = false;
    bool littleEndian = true;
    int numChannels = 0;
    int bits = 0;
    double sampleRate = 0.0;
    juce::int64 dataOffset = -1;    // where the samples start; -1 when there is no sample chunk
    juce::int64 declaredFrames = 0; // the frames the header promises (the file may hold fewer)

    int bytesPerFrame() const noexcept { return numChannels * (bits / 8); }
};

/** True when the four bytes at `bytes` are the chunk or file tag `tag`. */
bool tagIs (const char* bytes, const char* tag);

/** Reads the layout of a WAV file, RIFF or (`rf64`) RF64; the stream starts at the file's start. */
PcmLayout readWavLayout (juce::InputStream&, bool rf64);

/** Reads the layout of an AIFF or AIFF-C file; the stream starts at the file's start. */
PcmLayout readAiffLayout (juce::InputStream&, bool aifc);

/** True for the integer and float encodings the reader decodes: 8, 16, 24 and 32-bit integers
    and 32-bit float, little or big-endian. */
bool isDecodedPcm (const PcmLayout&);

/** A reader over the samples of `layout` (which isDecodedPcm accepts), `frames` of them from
    layout.dataOffset. Takes ownership of the stream. */
std::unique_ptr<InputReader> createPcmReader (juce::InputStream* source, const PcmLayout& layout, juce::int64 frames);
