#include "PcmInput.h"

#include <cstring>
#include <optional>

bool tagIs (const char* bytes, const char* tag) { return std::memcmp (bytes, tag, 4) == 0; }

namespace
{
    /** Walks the chunks of a RIFF or IFF file from byte 12: for each, `visit (id, length, body,
        fileSize)` is called with the stream at the chunk's body and returns true to stop there.
        Each step moves on by at least 8 bytes, so the walk ends on any file, and no chunk is
        read that the visitor does not read itself. */
    template <typename Visit>
    void walkChunks (juce::InputStream& in, bool bigEndian, Visit&& visit)
    {
        const auto size = in.getTotalLength();
        in.setPosition (12);

        while (in.getPosition() + 8 <= size)
        {
            char id[4];
            in.read (id, 4);
            const auto length = (juce::int64) (juce::uint32) (bigEndian ? in.readIntBigEndian() : in.readInt());
            const auto body = in.getPosition();

            if (visit (static_cast<const char*> (id), length, body, size))
                return;

            in.setPosition (body + length + (length & 1));
        }
    }

    /** What every standard WAVE_FORMAT_EXTENSIBLE sub-format GUID holds after its first two
        bytes, which are the format tag. */
    constexpr juce::uint8 extensibleGuidRest[14] { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                                   0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };

    constexpr int wavPcmTag = 1, wavFloatTag = 3, wavExtensibleTag = 0xfffe;

    /** Reads a "fmt " chunk whose body lies whole in the file. */
    void readWavFormat (juce::InputStream& in, juce::int64 length, PcmLayout& layout)
    {
        layout.formatRead = true;
        const int tag = (juce::uint16) in.readShort();
        layout.numChannels = (juce::uint16) in.readShort();
        layout.sampleRate = (double) (juce::uint32) in.readInt();
        in.skipNextBytes (6); // bytes per second, block alignment: both follow from the rest
        layout.bits = (juce::uint16) in.readShort();
        int format = tag;

        if (tag == wavExtensibleTag)
        {
            if (length < 40)
            {
                layout.compression = "an extensible format without its sub-format";
                return;
            }

            in.skipNextBytes (8); // extension size, valid bits, channel mask
            juce::uint8 guid[16] {};
            in.read (guid, sizeof (guid));
            format = (int) juce::ByteOrder::littleEndianShort (guid);

            if (std::memcmp (guid + 2, extensibleGuidRest, sizeof (extensibleGuidRest)) != 0)
            {
                layout.compression = "a sub-format of its own";
                return;
            }
        }

        layout.isFloat = format == wavFloatTag;
        if (format != wavPcmTag && format != wavFloatTag)
            layout.compression = "format tag " + std::to_string (format);
    }

    /** The first 80-bit extended number of an AIFF "COMM" chunk, as a whole number of Hz (as
        the framework's reader takes it); 0 for one outside 1 Hz to 2^31 Hz. */
    double readExtendedRate (juce::InputStream& in)
    {
        juce::uint8 bytes[10] {};
        in.read (bytes, sizeof (bytes));
        const int exponent = (int) juce::ByteOrder::bigEndianShort (bytes); // the sign is bit 15
        const auto mantissaHigh = (juce::uint32) juce::ByteOrder::bigEndianInt (bytes + 2);
        constexpr int bias = 16383;

        if (exponent < bias || exponent > bias + 30)
            return 0.0;

        return (double) (mantissaHigh >> (31 - (exponent - bias)));
    }

    /** Reads a "COMM" chunk whose body lies whole in the file. */
    void readAiffFormat (juce::InputStream& in, juce::int64 length, bool aifc, PcmLayout& layout)
    {
        layout.formatRead = true;
        layout.littleEndian = false;
        layout.numChannels = (juce::uint16) in.readShortBigEndian();
        layout.declaredFrames = (juce::uint32) in.readIntBigEndian();
        layout.bits = (juce::uint16) in.readShortBigEndian();
        layout.sampleRate = readExtendedRate (in);

        if (! aifc || length < 22)
            return;

        char type[5] {};
        in.read (type, 4);
        const std::string compression (type);

        if (compression == "fl32" || compression == "FL32" || compression == "fl64" || compression == "FL64")
            layout.isFloat = true;
        else if (compression == "sowt")
            layout.littleEndian = true;
        else if (compression != "NONE" && compression != "twos")
            layout.compression = "compression '" + compression + "'";
    }

    //==============================================================================
    class PcmReader : public InputReader
    {
    public:
        PcmReader (juce::InputStream* source, const PcmLayout& layout, juce::int64 frames)
            : InputReader (source, layout.container), dataOffset (layout.dataOffset),
              bytesPerFrame (layout.bytesPerFrame()), littleEndian (layout.littleEndian),
              unsignedBytes (layout.container == "WAV")
        {
            sampleRate = layout.sampleRate;
            bitsPerSample = (unsigned int) layout.bits;
            numChannels = (unsigned int) layout.numChannels;
            usesFloatingPointData = layout.isFloat;
            lengthInSamples = frames;
        }

        bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64 startSampleInFile, int numSamples) override
        {
            clearSamplesBeyondAvailableLength (destSamples, numDestChannels, startOffsetInDestBuffer,
                                               startSampleInFile, numSamples, lengthInSamples);
            if (numSamples <= 0)
                return true;

            input->setPosition (dataOffset + startSampleInFile * bytesPerFrame);

            while (numSamples > 0)
            {
                char bytes[480 * 3 * 4]; // a whole number of frames of every size read here
                const int count = juce::jmin ((int) sizeof (bytes) / bytesPerFrame, numSamples);
                const int wanted = count * bytesPerFrame;
                const int got = juce::jmax (0, input->read (bytes, wanted));
                if (got < wanted)
                    std::memset (bytes + got, 0, (size_t) (wanted - got));

                if (littleEndian)
                    convert<juce::AudioData::LittleEndian> (destSamples, startOffsetInDestBuffer, numDestChannels, bytes, count);
                else
                    convert<juce::AudioData::BigEndian> (destSamples, startOffsetInDestBuffer, numDestChannels, bytes, count);

                startOffsetInDestBuffer += count;
                numSamples -= count;
            }

            return true;
        }

    private:
        /** The same conversions as the framework's own WAV and AIFF readers, so a file renders
            to the same bits as before: WAV's 8-bit samples are unsigned, AIFF's signed. */
        template <typename Endianness>
        void convert (int* const* dest, int offset, int numDest, const void* bytes, int count) const noexcept
        {
            using namespace juce;
            const int channels = (int) numChannels;
            switch (bitsPerSample)
            {
                case 8:
                    if (unsignedBytes)
                        ReadHelper<AudioData::Int32, AudioData::UInt8, Endianness>::read (dest, offset, numDest, bytes, channels, count);
                    else
                        ReadHelper<AudioData::Int32, AudioData::Int8, Endianness>::read (dest, offset, numDest, bytes, channels, count);
                    break;
                case 16: ReadHelper<AudioData::Int32, AudioData::Int16, Endianness>::read (dest, offset, numDest, bytes, channels, count); break;
                case 24: ReadHelper<AudioData::Int32, AudioData::Int24, Endianness>::read (dest, offset, numDest, bytes, channels, count); break;
                case 32:
                    if (usesFloatingPointData)
                        ReadHelper<AudioData::Float32, AudioData::Float32, Endianness>::read (dest, offset, numDest, bytes, channels, count);
                    else
                        ReadHelper<AudioData::Int32, AudioData::Int32, Endianness>::read (dest, offset, numDest, bytes, channels, count);
                    break;
                default: break;
            }
        }

        juce::int64 dataOffset;
        int bytesPerFrame;
        bool littleEndian, unsignedBytes;
    };
}

//==============================================================================
PcmLayout readWavLayout (juce::InputStream& in, bool rf64)
{
    PcmLayout layout;
    layout.container = "WAV";
    std::optional<juce::int64> rf64DataBytes; // RF64 keeps the real size of "data" in "ds64"
    juce::int64 dataLength = 0;

    walkChunks (in, false, [&] (const char* id, juce::int64 length, juce::int64 body, juce::int64 size)
    {
        if (rf64 && tagIs (id, "ds64") && length >= 28 && body + 28 <= size)
        {
            in.skipNextBytes (8); // the RIFF size
            rf64DataBytes = in.readInt64();
        }
        else if (tagIs (id, "fmt ") && ! layout.formatRead && length >= 16 && body + length <= size)
        {
            readWavFormat (in, length, layout);
        }
        else if (tagIs (id, "data") && layout.dataOffset < 0)
        {
            layout.dataOffset = body;
            dataLength = length;
        }

        // Only the first format and data chunks count; a format may follow its data.
        return layout.formatRead && layout.dataOffset >= 0;
    });

    if (layout.dataOffset >= 0 && layout.bytesPerFrame() > 0)
        layout.declaredFrames = juce::jmax<juce::int64> (0, rf64DataBytes.value_or (dataLength)) / layout.bytesPerFrame();

    return layout;
}

PcmLayout readAiffLayout (juce::InputStream& in, bool aifc)
{
    PcmLayout layout;
    layout.container = aifc ? "AIFF-C" : "AIFF";
    juce::int64 dataBytes = -1;

    walkChunks (in, true, [&] (const char* id, juce::int64 length, juce::int64 body, juce::int64 size)
    {
        if (tagIs (id, "COMM") && ! layout.formatRead && length >= 18 && body + length <= size)
        {
            readAiffFormat (in, length, aifc, layout);
        }
        else if (tagIs (id, "SSND") && layout.dataOffset < 0 && length >= 8 && body + 8 <= size)
        {
            // The samples start after the chunk's offset and block size fields, plus the offset.
            const auto offset = (juce::int64) (juce::uint32) in.readIntBigEndian();
            layout.dataOffset = body + 8 + offset;
            dataBytes = juce::jmax<juce::int64> (0, length - 8 - offset);
        }

        return layout.formatRead && layout.dataOffset >= 0;
    });

    // The frame count is the header's, at most what the sample chunk declares room for.
    if (layout.dataOffset < 0 || layout.bytesPerFrame() <= 0)
        layout.declaredFrames = 0;
    else
        layout.declaredFrames = juce::jmin (layout.declaredFrames, dataBytes / layout.bytesPerFrame());

    return layout;
}

bool isDecodedPcm (const PcmLayout& layout)
{
    if (! layout.compression.empty())
        return false;

    return layout.isFloat ? layout.bits == 32
                          : (layout.bits == 8 || layout.bits == 16 || layout.bits == 24 || layout.bits == 32);
}

std::unique_ptr<InputReader> createPcmReader (juce::InputStream* source, const PcmLayout& layout, juce::int64 frames)
{
    return std::make_unique<PcmReader> (source, layout, frames);
}
