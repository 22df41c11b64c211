/*
 * Opens a WAV, AIFF or FLAC file for a render and makes any failure under it visible to the
 * caller. openAudioInput goes step by step: openFile checks the path, readHeader identifies the
 * bytes without a reader, checkHeader refuses what cannot be rendered, and createReader builds the
 * reader and counts the frames held. After that, AudioInput::read delivers blocks and pads with
 * silence past the end. The stream belongs to the reader, and AudioInput keeps a plain pointer to
 * it so that its recorded failure can be asked for after each read.
 */
#include "AudioInput.h"

#include "FlacInput.h"
#include "PcmInput.h"

#include <cstring>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

//==============================================================================
CheckedInputStream::CheckedInputStream (std::unique_ptr<juce::FileInputStream> s)
    : source (std::move (s)), sizeWhenOpened (source->getTotalLength())
{
}

// Returns the short count as it is and records the reason beside it; only the first failure is
// kept. With 1000 bytes at opening, a read of 200 from 900 that gets 100 ends at 1000 and is
// normal, while one that gets 50 ends at 950 and is a failure.
int CheckedInputStream::read (void* destBuffer, int maxBytesToRead)
{
    // Taken before the read, which moves the position.
    const auto before = source->getPosition();
    // A negative result counts as no bytes, so the sum below stays meaningful.
    const int got = juce::jmax (0, source->read (destBuffer, maxBytesToRead));

    // Stopping short is normal only at the end the file had when it was opened.
    if (got < maxBytesToRead && before + got < sizeWhenOpened && failure.empty())
        failure = source->getStatus().failed() ? source->getStatus().getErrorMessage().toStdString()
                                               : std::string ("the file ended early (it shrank while it was read)");

    return got;
}

// The caller always gets numSamples defined samples per channel on success, wherever `start` lies.
bool AudioInput::read (juce::AudioBuffer<float>& dest, juce::int64 start, int numSamples)
{
    // With length 1000, start 900 and 256 samples wanted, 100 are available and 156 become
    // silence. A start of 1200 gives -200, limited to 0. The upper limit is an int, so the cast
    // cannot overflow.
    const int available = (int) juce::jlimit<juce::int64> (0, numSamples, length - start);

    // With nothing available the reader is not called at all, so it never sees a position past the
    // end.
    if (available > 0 && ! reader->read (&dest, 0, available, start, true, true))
        return false;

    for (int ch = 0; ch < dest.getNumChannels(); ++ch)
        dest.clear (ch, available, numSamples - available);

    // A reader's success is not enough: the stream may have come up short under it. The stream's
    // failure stays set, so later reads return false too.
    return ! stream->hasFailed();
}

// Either side can fail alone: the stream when bytes are missing, the reader when the bytes arrive
// but do not decode.
bool AudioInput::hasFailed() const
{
    return stream->hasFailed() || ! reader->getFailure().empty();
}

std::string AudioInput::getFailure() const
{
    // The stream's reason goes first, since missing bytes can also make the decoder fail and would
    // then be the real cause.
    if (stream->hasFailed())
        return stream->getFailure();

    // The general text covers a read that returned false although neither side recorded a reason.
    return reader->getFailure().empty() ? "the file could not be read" : reader->getFailure();
}

//==============================================================================
namespace
{
    /** What a file's first bytes and its format chunk or block say it is, read without any
        reader, so that a file that cannot be read can still be named ("64-bit float WAV"). */
    struct Header
    {
        enum class Kind { unknown, wav, aiff, flac } kind = Kind::unknown;
        PcmLayout pcm;   // WAV and AIFF
        FlacInfo flac;   // FLAC

        // Returned by reference, so the FLAC name must be static; a local string would be gone
        // when the caller used it.
        const std::string& container() const { static const std::string flacName ("FLAC"); return kind == Kind::flac ? flacName : pcm.container; }
        bool formatRead() const              { return kind == Kind::flac ? flac.read : pcm.formatRead; }
        int numChannels() const              { return kind == Kind::flac ? flac.numChannels : pcm.numChannels; }
        int bits() const                     { return kind == Kind::flac ? flac.bits : pcm.bits; }
        double sampleRate() const            { return kind == Kind::flac ? flac.sampleRate : pcm.sampleRate; }
        juce::int64 declaredFrames() const   { return kind == Kind::flac ? flac.declaredFrames : pcm.declaredFrames; }
    };

    // Leaves the kind unknown for anything it does not recognise, including a file too short for a
    // four-byte tag. `start` begins as zeros, so a file of 4 to 11 bytes is compared against
    // zeros, not leftover memory.
    Header readHeader (juce::InputStream& stream)
    {
        Header header;
        char start[12] {};
        if (stream.read (start, 12) < 4)
            return header;

        // The chunk walk takes many small steps: buffered, a file of tiny chunks costs no
        // system call per chunk.
        juce::BufferedInputStream in (stream, 1 << 16);

        // The first 12 bytes are already consumed here, also for FLAC, whose tag takes only four
        // of them.
        if (tagIs (start, "fLaC"))
        {
            header.kind = Header::Kind::flac;
            header.flac = readFlacInfo (in);
        }
        else if ((tagIs (start, "RIFF") || tagIs (start, "RF64")) && tagIs (start + 8, "WAVE"))
        {
            header.kind = Header::Kind::wav;
            header.pcm = readWavLayout (in, tagIs (start, "RF64"));
        }
        else if (tagIs (start, "RIFX") && tagIs (start + 8, "WAVE"))
        {
            // Marked as read although no chunk was parsed: otherwise checkHeader would call the
            // file damaged instead of going on to the encoding, which describeFormat words as "WAV
            // with big-endian RIFX".
            header.kind = Header::Kind::wav;
            header.pcm.container = "WAV";
            header.pcm.compression = "big-endian RIFX";
            header.pcm.formatRead = true;
        }
        else if (tagIs (start, "FORM") && (tagIs (start + 8, "AIFF") || tagIs (start + 8, "AIFC")))
        {
            header.kind = Header::Kind::aiff;
            header.pcm = readAiffLayout (in, tagIs (start + 8, "AIFC"));
        }

        return header;
    }

    // A named compression replaces the bit depth; without one the result reads like "24-bit FLAC".
    std::string describeFormat (const Header& header)
    {
        if (! header.pcm.compression.empty())
            return header.container() + " with " + header.pcm.compression;

        return std::to_string (header.bits()) + "-bit " + (header.pcm.isFloat ? "float " : "") + header.container();
    }

    /** The encodings the readers turn into samples. */
    bool decodedForReal (const Header& header)
    {
        if (header.kind == Header::Kind::flac)
            return header.flac.bits >= 4 && header.flac.bits <= 32;

        return isDecodedPcm (header.pcm);
    }

    bool isRegularFile (const juce::File& file)
    {
       #if JUCE_WINDOWS
        return file.existsAsFile();
       #else
        // stat follows links, so a link to a regular file passes, while a folder, pipe or device
        // does not.
        struct stat info {};
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
       #endif
    }

    // Lets a system message continue a sentence inside brackets; only the first letter changes,
    // and empty text stays empty.
    std::string lowerFirst (juce::String text)
    {
        return (text.substring (0, 1).toLowerCase() + text.substring (1)).toStdString();
    }

    /** The frames a WAV or AIFF file really holds: what its header declares, at most what lies
        between the start of its samples and the end of the file. */
    juce::int64 heldPcmFrames (const PcmLayout& layout, juce::int64 fileSize)
    {
        // With samples from byte 44, 4 bytes per frame and a file of 2044 bytes, 2000 bytes hold
        // 500 frames, even if 1000 are declared. The division drops an incomplete last frame, and
        // an offset past the end gives 0. The frame size is a divisor, so call this only after
        // checkHeader has accepted the layout.
        const auto available = juce::jmax<juce::int64> (0, fileSize - layout.dataOffset);
        return juce::jmin (layout.declaredFrames, available / layout.bytesPerFrame());
    }

    /** The reader for the file's samples and the frames it holds (for FLAC, decoded once to
        count them); null and the reason when the samples cannot be trusted. */
    std::unique_ptr<InputReader> createReader (std::unique_ptr<CheckedInputStream>& stream, const Header& header,
                                               juce::int64& held, std::string& damage)
    {
        // Takes the stream out of the caller's pointer in both branches, so the reader, or its
        // destruction, decides how long the stream lives.
        if (header.kind == Header::Kind::flac)
        {
           #if JUCE_USE_FLAC
            auto reader = std::make_unique<FlacInputReader> (stream.release(), header.flac);
            held = reader->countFrames (header.flac.declaredFrames, damage);
            reader->setLength (held);
            // On damage the reader is destroyed here and its stream with it, so a caller's plain
            // pointer to the stream must not be used after a null result.
            return damage.empty() ? std::move (reader) : nullptr;
           #else
            juce::ignoreUnused (damage); // refused before: no FLAC in this build
            return nullptr;
           #endif
        }

        // A negative offset counts as no samples; openAudioInput then refuses the file for its
        // zero length.
        held = header.pcm.dataOffset < 0 ? 0 : heldPcmFrames (header.pcm, stream->getTotalLength());
        return createPcmReader (stream.release(), header.pcm, held);
    }

    /** The checks of a header against what vesk-render reads; empty when the file may be read. */
    std::string checkHeader (const Header& header, const std::string& name)
    {
        // The order matters: each test relies on the ones before it, and the first that fails
        // supplies the message.
        if (header.kind == Header::Kind::unknown)
            return name + " is not an audio file (use WAV, AIFF or FLAC)";

        const std::string unsupported = name + ": unsupported format (";
        const std::string accepted = "); vesk-render reads " + acceptedInputFormats();

       #if ! JUCE_USE_FLAC
        if (header.kind == Header::Kind::flac)
            return unsupported + "FLAC, not in this build" + accepted;
       #endif

        if (! header.formatRead())
            return name + " is a damaged " + header.container() + " file (its header cannot be read)";

        if (! decodedForReal (header))
            return unsupported + describeFormat (header) + accepted;

        if (header.numChannels() < 1 || header.numChannels() > 2)
            return name + " has " + std::to_string (header.numChannels()) + " channels; vesk-render takes mono or stereo files";

        const double rate = header.sampleRate();
        // Written as a negated range so that a NaN rate, for which every comparison is false, is
        // refused too. Both limits themselves are accepted.
        if (! (rate >= lowestSampleRate && rate <= highestSampleRate))
            return name + " is at " + juce::String (rate).toStdString() + " Hz; vesk-render takes "
                   + std::to_string ((int) lowestSampleRate) + " to " + std::to_string ((int) highestSampleRate) + " Hz";

        return {};
    }

    /** Opens the file for reading: it must be a regular, readable file holding some bytes. */
    std::unique_ptr<CheckedInputStream> openFile (const juce::File& file, const std::string& name, std::string& error)
    {
        if (! file.exists())
            error = name + " does not exist";
        else if (! isRegularFile (file))
            error = name + " is not a file";

        // `error` must come in empty, since any text in it counts as a refusal. Leaving here also
        // keeps a named pipe from being opened, which could block.
        if (! error.empty())
            return nullptr;

        auto fileStream = std::make_unique<juce::FileInputStream> (file);
        if (fileStream->failedToOpen())
            error = "cannot open " + name + " (" + lowerFirst (fileStream->getStatus().getErrorMessage()) + ")";
        else if (fileStream->getTotalLength() == 0)
            error = name + " is empty (0 bytes)";

        return error.empty() ? std::make_unique<CheckedInputStream> (std::move (fileStream)) : nullptr;
    }
}

//==============================================================================
std::string acceptedInputFormats()
{
    return "WAV and AIFF with 8-, 16-, 24- or 32-bit integer or 32-bit float samples, and FLAC";
}

std::unique_ptr<AudioInput> openAudioInput (const juce::File& file, const std::string& role, std::string& error)
{
    const auto name = role + " " + file.getFullPathName().toStdString();

    auto stream = openFile (file, name, error);
    if (stream == nullptr)
        return nullptr;

    const auto header = readHeader (*stream);
    // A passed check assigns the empty string, so `error` is clear for the steps that follow.
    if ((error = checkHeader (header, name)); ! error.empty())
        return nullptr;

    // Kept now because createReader releases `stream`, which is null afterwards.
    auto* checked = stream.get();
    auto input = std::make_unique<AudioInput>();
    std::string damage;
    input->reader = createReader (stream, header, input->length, damage);

    if (input->reader == nullptr)
    {
        error = name + " is a damaged " + header.container() + " file (" + damage + ")";
        return nullptr;
    }

    const auto declared = header.declaredFrames();
    // Tells a file that declares nothing from one whose declared samples are absent.
    if (input->length <= 0)
    {
        error = name + " holds no audio (0 samples"
                + (declared > 0 ? ", though its header declares " + std::to_string (declared) : std::string()) + ")";
        return nullptr;
    }

    // A shortened file is still rendered, with a warning. A header that declares 0 never triggers
    // it, since the length is at least 1 here.
    if (input->length < declared)
        input->warning = name + " declares " + std::to_string (declared) + " samples but holds only "
                         + std::to_string (input->length) + "; rendering the " + std::to_string (input->length) + " it holds";

    // Must follow createReader, whose FLAC count also runs through the stream. A failure left over
    // from there would make every later read return false.
    checked->clearFailure();
    input->stream = checked;
    return input;
}
