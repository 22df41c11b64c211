#include "AudioInput.h"

#include <cmath>
#include <cstring>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

#if JUCE_USE_FLAC
 #include <FLAC/stream_decoder.h>
#endif

//==============================================================================
CheckedInputStream::CheckedInputStream (std::unique_ptr<juce::FileInputStream> s)
    : source (std::move (s)), sizeWhenOpened (source->getTotalLength())
{
}

int CheckedInputStream::read (void* destBuffer, int maxBytesToRead)
{
    const auto before = source->getPosition();
    const int got = juce::jmax (0, source->read (destBuffer, maxBytesToRead));

    // Stopping short is normal only at the end the file had when it was opened.
    if (got < maxBytesToRead && before + got < sizeWhenOpened && failure.empty())
        failure = source->getStatus().failed() ? source->getStatus().getErrorMessage().toStdString()
                                               : std::string ("the file ended early (it shrank while it was read)");

    return got;
}

bool AudioInput::read (juce::AudioBuffer<float>& dest, juce::int64 start, int numSamples)
{
    const int available = (int) juce::jlimit<juce::int64> (0, numSamples, length - start);

    if (available > 0 && ! reader->read (&dest, 0, available, start, true, true))
        return false;

    for (int ch = 0; ch < dest.getNumChannels(); ++ch)
        dest.clear (ch, available, numSamples - available);

    return ! stream->hasFailed();
}

//==============================================================================
namespace
{
    /** What a file's first bytes and header say it is, read without the format readers, so
        that a file they refuse can still be named ("64-bit float WAV"). */
    struct Header
    {
        enum class Kind { unknown, wav, aiff, flac } kind = Kind::unknown;
        std::string container;     // "WAV", "AIFF", "AIFF-C", "FLAC"
        std::string compression;   // set for an encoding other than plain PCM or float
        bool isFloat = false;
        bool formatRead = false;   // the chunk that names the sample format lies whole in the file
        int bits = 0;
        juce::int64 dataOffset = -1; // WAV and AIFF: where the samples start
    };

    bool tagIs (const char* bytes, const char* tag) { return std::memcmp (bytes, tag, 4) == 0; }

    /** Walks the chunks of a RIFF or IFF file from byte 12: for each, `visit (id, length, body,
        fileSize)` is called with the stream at the chunk's body and returns true to stop there.
        Each step moves on by at least 8 bytes, so the walk ends on any file. */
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

    void readWavHeader (juce::InputStream& in, Header& header)
    {
        header.kind = Header::Kind::wav;
        header.container = "WAV";

        // Chunk sizes are 32 bits even in RF64 (its data chunk's real size is in "ds64", which
        // the reader takes): only where the samples start is needed here.
        walkChunks (in, false, [&] (const char* id, juce::int64 length, juce::int64 body, juce::int64 size)
        {
            if (tagIs (id, "fmt ") && length >= 16 && body + length <= size)
            {
                header.formatRead = true;
                const int tag = (juce::uint16) in.readShort();
                in.skipNextBytes (12);
                header.bits = (juce::uint16) in.readShort();
                int format = tag;

                if (tag == 0xfffe && length >= 40)
                {
                    in.skipNextBytes (8);
                    format = (juce::uint16) in.readShort(); // the sub-format GUID starts with the tag
                }

                header.isFloat = format == 3;
                if (format != 1 && format != 3)
                    header.compression = "format tag " + std::to_string (format);
            }
            else if (tagIs (id, "data"))
            {
                header.dataOffset = body;
                return true;
            }

            return false;
        });
    }

    void readAiffHeader (juce::InputStream& in, bool aifc, Header& header)
    {
        header.kind = Header::Kind::aiff;
        header.container = aifc ? "AIFF-C" : "AIFF";
        walkChunks (in, true, [&] (const char* id, juce::int64 length, juce::int64 body, juce::int64 size)
        {
            if (tagIs (id, "COMM") && length >= 18 && body + length <= size)
            {
                header.formatRead = true;
                in.skipNextBytes (6);
                header.bits = (juce::uint16) in.readShortBigEndian();
                in.skipNextBytes (10);

                if (aifc && length >= 22)
                {
                    char type[5] {};
                    in.read (type, 4);
                    const std::string compression (type);

                    if (compression == "fl32" || compression == "FL32" || compression == "fl64" || compression == "FL64")
                        header.isFloat = true;
                    else if (compression != "NONE" && compression != "twos" && compression != "sowt")
                        header.compression = "compression '" + compression + "'";
                }
            }
            else if (tagIs (id, "SSND") && length >= 8)
            {
                header.dataOffset = body + 8 + (juce::int64) (juce::uint32) in.readIntBigEndian();
                return true;
            }

            return false;
        });
    }

    void readFlacHeader (juce::InputStream& in, Header& header)
    {
        header.kind = Header::Kind::flac;
        header.container = "FLAC";

        // STREAMINFO follows the 4-byte block header; bits per sample sit in bytes 12 and 13.
        juce::uint8 info[22] {};
        in.setPosition (8);
        if (in.read (info, sizeof (info)) == (int) sizeof (info))
        {
            header.bits = (((info[12] & 0x01) << 4) | (info[13] >> 4)) + 1;
            header.formatRead = true;
        }
    }

    Header readHeader (juce::InputStream& in)
    {
        Header header;
        char start[12] {};
        if (in.read (start, 12) < 4)
            return header;

        if (tagIs (start, "fLaC"))
            readFlacHeader (in, header);
        else if ((tagIs (start, "RIFF") || tagIs (start, "RF64")) && tagIs (start + 8, "WAVE"))
            readWavHeader (in, header); // RF64 too: its 64-bit sizes are the reader's business
        else if (tagIs (start, "RIFX") && tagIs (start + 8, "WAVE"))
            header = { Header::Kind::wav, "WAV", "big-endian RIFX", false, true, 0, -1 };
        else if (tagIs (start, "FORM") && (tagIs (start + 8, "AIFF") || tagIs (start + 8, "AIFC")))
            readAiffHeader (in, tagIs (start + 8, "AIFC"), header);

        in.setPosition (0);
        return header;
    }

    std::string describeFormat (const Header& header, int bits, bool isFloat)
    {
        if (! header.compression.empty())
            return header.container + " with " + header.compression;

        return std::to_string (bits) + "-bit " + (isFloat ? "float " : "") + header.container;
    }

    /** The encodings the readers turn into samples for real; others they accept but leave
        the buffer as it was, or misread. */
    bool decodedForReal (Header::Kind kind, int bits, bool isFloat)
    {
        if (kind == Header::Kind::flac)
            return ! isFloat && bits >= 4 && bits <= 32;

        return isFloat ? bits == 32 : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    }

    bool isRegularFile (const juce::File& file)
    {
       #if JUCE_WINDOWS
        return file.existsAsFile();
       #else
        struct stat info {};
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
       #endif
    }

    std::string lowerFirst (juce::String text)
    {
        return (text.substring (0, 1).toLowerCase() + text.substring (1)).toStdString();
    }

   #if JUCE_USE_FLAC
    /** Decodes a FLAC file to count the samples it really holds, up to `limit`: its header's
        total may be more than its frames, and the reader then gives silence for the rest. */
    juce::int64 countFlacSamples (const juce::File& file, juce::int64 limit)
    {
        struct Count { juce::int64 samples = 0, limit = 0; bool damaged = false; } count;
        count.limit = limit;

        auto* decoder = FLAC__stream_decoder_new();
        if (decoder == nullptr)
            return 0;

        const auto onFrame = [] (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[], void* data)
        {
            auto& c = *static_cast<Count*> (data);
            if (c.damaged)
                return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;

            c.samples += frame->header.blocksize;
            return c.samples >= c.limit ? FLAC__STREAM_DECODER_WRITE_STATUS_ABORT
                                        : FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        };
        const auto onError = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data)
        {
            static_cast<Count*> (data)->damaged = true;
        };

        if (FLAC__stream_decoder_init_file (decoder, file.getFullPathName().toRawUTF8(), onFrame, nullptr, onError, &count)
                == FLAC__STREAM_DECODER_INIT_STATUS_OK)
            FLAC__stream_decoder_process_until_end_of_stream (decoder);

        FLAC__stream_decoder_delete (decoder);
        return juce::jmin (count.samples, limit);
    }
   #endif

    /** How many samples the file really holds, at most what the reader was told. */
    juce::int64 heldSamples (const juce::File& file, const Header& header, const juce::AudioFormatReader& reader)
    {
        const auto declared = reader.lengthInSamples;

       #if JUCE_USE_FLAC
        if (header.kind == Header::Kind::flac)
            return countFlacSamples (file, declared);
       #endif

        const auto bytesPerFrame = (juce::int64) (reader.numChannels * reader.bitsPerSample / 8);
        if (header.dataOffset < 0 || bytesPerFrame <= 0)
            return declared;

        const auto available = juce::jmax<juce::int64> (0, file.getSize() - header.dataOffset);
        return juce::jmin (declared, available / bytesPerFrame);
    }
}

//==============================================================================
std::string acceptedInputFormats()
{
    return "WAV and AIFF with 8-, 16-, 24- or 32-bit integer or 32-bit float samples, and FLAC";
}

std::unique_ptr<AudioInput> openAudioInput (juce::AudioFormatManager& manager, const juce::File& file,
                                            const std::string& role, std::string& error)
{
    const auto name = role + " " + file.getFullPathName().toStdString();
    const auto refuse = [&error] (const std::string& reason) { error = reason; return nullptr; };

    if (! file.exists())
        return refuse (name + " does not exist");

    if (! isRegularFile (file))
        return refuse (name + " is not a file");

    auto fileStream = std::make_unique<juce::FileInputStream> (file);
    if (fileStream->failedToOpen())
        return refuse ("cannot open " + name + " (" + lowerFirst (fileStream->getStatus().getErrorMessage()) + ")");

    if (fileStream->getTotalLength() == 0)
        return refuse (name + " is empty (0 bytes)");

    auto stream = std::make_unique<CheckedInputStream> (std::move (fileStream));
    const auto header = readHeader (*stream);

    if (header.kind == Header::Kind::unknown)
        return refuse (name + " is not an audio file (use WAV, AIFF or FLAC)");

    // The reader of the container the header names, whatever the file is called: no other
    // reader gets to search a file that is not of its kind.
    auto* checked = stream.get();
    auto* format = manager.findFormatForFileExtension (header.kind == Header::Kind::wav  ? "wav"
                                                       : header.kind == Header::Kind::aiff ? "aiff" : "flac");
    const std::string unsupported = name + ": unsupported format (";
    const std::string accepted = "); vesk-render reads " + acceptedInputFormats();

    if (format == nullptr)
        return refuse (unsupported + header.container + ", not in this build" + accepted);

    std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (checked, false));

    if (reader == nullptr)
    {
        if (header.formatRead && (! header.compression.empty() || ! decodedForReal (header.kind, header.bits, header.isFloat)))
            return refuse (unsupported + describeFormat (header, header.bits, header.isFloat) + accepted);

        return refuse (name + " is a damaged " + header.container + " file (its header cannot be read)");
    }

    stream.release(); // the reader owns it now

    const int bits = (int) reader->bitsPerSample;
    if (! header.compression.empty() || ! decodedForReal (header.kind, bits, reader->usesFloatingPointData))
        return refuse (unsupported + describeFormat (header, bits, reader->usesFloatingPointData) + accepted);

    if (reader->numChannels < 1 || reader->numChannels > 2)
        return refuse (name + " has " + std::to_string (reader->numChannels)
                       + " channels; vesk-render takes mono or stereo files");

    const double rate = reader->sampleRate;
    if (! (rate >= lowestSampleRate && rate <= highestSampleRate))
        return refuse (name + " is at " + juce::String (rate).toStdString() + " Hz; vesk-render takes "
                       + std::to_string ((int) lowestSampleRate) + " to " + std::to_string ((int) highestSampleRate) + " Hz");

    auto input = std::make_unique<AudioInput>();
    input->length = heldSamples (file, header, *reader);

    if (input->length <= 0)
        return refuse (name + " holds no audio (0 samples"
                       + (reader->lengthInSamples > 0 ? ", though its header declares " + std::to_string (reader->lengthInSamples) : std::string())
                       + ")");

    if (input->length < reader->lengthInSamples)
        input->warning = name + " declares " + std::to_string (reader->lengthInSamples) + " samples but holds only "
                         + std::to_string (input->length) + "; rendering the " + std::to_string (input->length) + " it holds";

    checked->clearFailure();
    input->stream = checked;
    input->reader = std::move (reader);
    return input;
}
