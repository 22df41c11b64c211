#include "AudioFiles.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#if JUCE_WINDOWS
 #include <io.h>
#else
 #include <sys/stat.h>
 #include <unistd.h>
#endif

//==============================================================================
namespace
{
    // Paths of temporary files still being written, for the signal handler. The handler may run
    // at any instruction, so the table is fixed storage and a slot is marked in use only after
    // its path is complete.
    constexpr int maxUnfinishedFiles = 8;
    char unfinishedPaths[maxUnfinishedFiles][4096];
    volatile std::sig_atomic_t unfinishedInUse[maxUnfinishedFiles] {};

    // Returns the claimed slot, or -1 when the path is too long or all slots are taken. With -1
    // the signal handler does not know the file, and its removal rests on the destructor alone.
    int rememberUnfinished (const juce::File& file)
    {
        const auto path = file.getFullPathName().toStdString();
        // The test is >= because the terminator needs a byte too: the longest path that fits has
        // 4095 bytes.
        if (path.size() >= sizeof (unfinishedPaths[0]))
            return -1;

        for (int i = 0; i < maxUnfinishedFiles; ++i)
        {
            if (unfinishedInUse[i] == 0)
            {
                std::memcpy (unfinishedPaths[i], path.c_str(), path.size() + 1);
                unfinishedInUse[i] = 1;
                return i;
            }
        }

        return -1;
    }

    // Accepts the -1 of a file that got no slot. The old path stays in the table, since the flag
    // alone decides whether it counts.
    void forgetUnfinished (int slot)
    {
        if (slot >= 0)
            unfinishedInUse[slot] = 0;
    }

    // Works from the static table only and allocates nothing, because the signal may have
    // interrupted the allocator or the C library halfway through a call.
    extern "C" void removeUnfinishedAndStop (int signalNumber)
    {
        for (int i = 0; i < maxUnfinishedFiles; ++i)
            if (unfinishedInUse[i] != 0)
               #if JUCE_WINDOWS
                std::remove (unfinishedPaths[i]);
               #else
                ::unlink (unfinishedPaths[i]);
               #endif

        // Die of the same signal, so the caller sees an interrupted run, not a finished one.
        std::signal (signalNumber, SIG_DFL);
        std::raise (signalNumber);
    }
}

void removeUnfinishedFilesOnSignals()
{
    std::signal (SIGINT, removeUnfinishedAndStop);
    std::signal (SIGTERM, removeUnfinishedAndStop);
   #if ! JUCE_WINDOWS
    std::signal (SIGHUP, removeUnfinishedAndStop);
    std::signal (SIGPIPE, removeUnfinishedAndStop);
    // Past a file size limit the write fails with EFBIG, reported and cleaned up like a full disk.
    std::signal (SIGXFSZ, SIG_IGN);
   #endif
}

std::string whyNotWritable (const juce::File& target)
{
   #if JUCE_WINDOWS
    return target.isDirectory() ? "a folder" : std::string();
   #else
    struct stat info {};
    if (::stat (target.getFullPathName().toRawUTF8(), &info) != 0 || S_ISREG (info.st_mode))
        return {};

    if (S_ISDIR (info.st_mode))   return "a folder";
    if (S_ISFIFO (info.st_mode))  return "a named pipe";
    if (S_ISSOCK (info.st_mode))  return "a socket";
    if (S_ISCHR (info.st_mode) || S_ISBLK (info.st_mode)) return "a device";
    return "not a regular file";
   #endif
}

//==============================================================================
SafeOutputFile::SafeOutputFile (const juce::File& targetFile)
    : target (targetFile),
      temporary (target.getParentDirectory().getNonexistentChildFile (
          "." + target.getFileNameWithoutExtension() + ".part"
              + juce::String::toHexString (juce::Random().nextInt()),
          target.getFileExtension(), false))
{
    // The path is registered before anything creates the file, so no signal can fall between
    // creation and registration. For song.wav the name looks like .song.part1a2b3c4d.wav; it lies
    // in the target's own folder, so the rename stays within one file system.
    signalSlot = rememberUnfinished (temporary);
}

// The file is deleted before its slot is released: a signal between the two steps still finds the
// path. After a commit only the slot is left to release.
SafeOutputFile::~SafeOutputFile()
{
    if (! committed)
        temporary.deleteFile();

    forgetUnfinished (signalSlot);
}

bool SafeOutputFile::commit()
{
    // Checked before the render, and again here: the path may have changed meanwhile.
    if (const auto kind = whyNotWritable (target); ! kind.empty())
    {
        error = "it is " + kind + " now, not a regular file";
        return false;
    }

   #if JUCE_WINDOWS
    committed = temporary.moveFileTo (target);
    if (! committed)
        error = "could not replace it";
   #else
    // rename() replaces the target in one step: readers see the old file or the new one.
    committed = std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
    if (! committed)
        error = std::strerror (errno);
   #endif
    return committed;
}

//==============================================================================
std::unique_ptr<CheckedFileStream> CheckedFileStream::create (const juce::File& target, std::string& error)
{
    // Cleared first, so that an error left over from an earlier call is not reported as the reason
    // here.
    errno = 0;
   #if JUCE_WINDOWS
    std::FILE* f = _wfopen (target.getFullPathName().toWideCharPointer(), L"wb");
   #else
    std::FILE* f = std::fopen (target.getFullPathName().toRawUTF8(), "wb");
   #endif

    if (f == nullptr)
    {
        error = errno != 0 ? std::strerror (errno) : "cannot create the file";
        return nullptr;
    }

    return std::unique_ptr<CheckedFileStream> (new CheckedFileStream (f));
}

CheckedFileStream::~CheckedFileStream()
{
    // Reached with an open file only when close() was not called, as for an abandoned output; the
    // result is ignored because the file is about to be discarded. close() sets the pointer to
    // null, which prevents a second fclose.
    if (file != nullptr)
        std::fclose (file);
}

// Later errors are often consequences of the first, so only the first is kept. The text must never
// be empty, because hasFailed() tests just that; hence the fallback for an errno of 0.
void CheckedFileStream::fail (int errorNumber)
{
    if (error.empty())
        error = errorNumber != 0 ? std::strerror (errorNumber) : "the disk took less than was written";
}

bool CheckedFileStream::write (const void* data, size_t numBytes)
{
    if (file == nullptr || hasFailed())
        return false;

    errno = 0;
    const auto written = std::fwrite (data, 1, numBytes, file);
    // Counts the bytes actually accepted: if 1000 of 4096 are taken, position grows by 1000 and
    // the stream is marked as failed, after which it refuses further writes and seeks.
    position += (juce::int64) written;

    if (written != numBytes)
        fail (errno);

    return ! hasFailed();
}

bool CheckedFileStream::setPosition (juce::int64 newPosition)
{
    if (file == nullptr || hasFailed())
        return false;

    // A seek first writes out what the C library still holds, which may fail on a full disk.
    errno = 0;
   #if JUCE_WINDOWS
    const bool moved = _fseeki64 (file, newPosition, SEEK_SET) == 0;
   #else
    const bool moved = fseeko (file, (off_t) newPosition, SEEK_SET) == 0;
   #endif

    if (! moved)
    {
        fail (errno);
        return false;
    }

    position = newPosition;
    return true;
}

void CheckedFileStream::flush()
{
    errno = 0;
    if (file != nullptr && std::fflush (file) != 0)
        fail (errno);
}

// Once a failure is recorded the sync is skipped, but fclose still runs so that the handle is
// released. A second call does nothing and returns the recorded outcome.
bool CheckedFileStream::close()
{
    if (file == nullptr)
        return ! hasFailed();

    flush();

    // The data must be on the disk before the file is renamed over an older one: otherwise a
    // crash soon after could leave the new name on an empty or partial file.
    errno = 0;
   #if JUCE_WINDOWS
    if (! hasFailed() && _commit (_fileno (file)) != 0)
        fail (errno);
   #else
    if (! hasFailed() && ::fsync (fileno (file)) != 0)
        fail (errno);
   #endif

    errno = 0;
    if (std::fclose (file) != 0)
        fail (errno);

    // Cleared even if fclose failed, since the handle may not be used after that call either way.
    file = nullptr;
    return ! hasFailed();
}

//==============================================================================
/** The writer owns and deletes the stream it writes to; this one forwards to the sink's file,
    which outlives the writer so that its close can still be checked. */
class AudioFileSink::Forwarder : public juce::OutputStream
{
public:
    explicit Forwarder (CheckedFileStream& targetStream) : target (targetStream) {}

    void flush() override                              { target.flush(); }
    bool setPosition (juce::int64 position) override   { return target.setPosition (position); }
    juce::int64 getPosition() override                 { return target.getPosition(); }
    bool write (const void* data, size_t numBytes) override { return target.write (data, numBytes); }

private:
    CheckedFileStream& target;
};

AudioFileSink::AudioFileSink (const juce::File& target) : file (target) {}

AudioFileSink::~AudioFileSink()
{
    // The writer goes first because its destruction still writes the header through the stream.
    // The stream then closes the temporary before the SafeOutputFile member, destroyed last,
    // deletes it.
    writer.reset();
    stream.reset();
}

std::unique_ptr<AudioFileSink> AudioFileSink::create (const juce::File& target, juce::AudioFormat& format,
                                                      double sampleRate, int numChannels, int bitsPerSample,
                                                      bool dither, std::string& error)
{
    std::unique_ptr<AudioFileSink> sink (new AudioFileSink (target));
    std::string reason;
    sink->stream = CheckedFileStream::create (sink->file.getTemporaryFile(), reason);

    if (sink->stream == nullptr)
    {
        error = "cannot write into " + target.getParentDirectory().getFullPathName().toStdString() + ": " + reason;
        return nullptr;
    }

    auto checked = std::make_unique<Forwarder> (*sink->stream);
    const auto layout = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    sink->writer.reset (format.createWriterFor (checked.get(), sampleRate, layout, bitsPerSample, {}, 0));

    if (sink->writer == nullptr)
    {
        error = format.getFormatName().toStdString() + " cannot be written at "
                + std::to_string ((int) sampleRate) + " Hz, " + std::to_string (numChannels)
                + " channel(s), " + std::to_string (bitsPerSample) + " bits";
        return nullptr;
    }

    checked.release(); // the writer owns it now

    if (dither && bitsPerSample <= longestDitheredWord)
        sink->dither = std::make_unique<TpdfDither> (bitsPerSample, numChannels);

    return sink;
}

bool AudioFileSink::write (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (dither == nullptr)
        return writer->writeFromAudioSampleBuffer (buffer, 0, numSamples) && ! stream->hasFailed();

    // Rounded here, the words reach the writer as whole steps, which it stores unchanged.
    dither->quantise (buffer, numSamples, words);
    const int* channels[3] = { words[0].data(), words.size() > 1 ? words[1].data() : nullptr, nullptr };
    return writer->write (channels, numSamples) && ! stream->hasFailed();
}

// Ends the sink's use: the writer is gone afterwards, so write() must not follow. Each early
// return comes before a successful rename, which leaves the temporary to the destructor.
bool AudioFileSink::finish()
{
    writer.reset(); // writes the header, with the final length
    if (! stream->close())
        return false;

    if (! file.commit())
    {
        renameError = file.getError();
        return false;
    }

    return true;
}

// The stream's reason comes first, then that of the rename. The last text covers a writer that
// returned false although neither of them failed.
std::string AudioFileSink::getError() const
{
    if (stream->hasFailed())
        return stream->getError();

    return renameError.empty() ? "the writer refused the samples" : renameError;
}

//==============================================================================
void registerFormats (juce::AudioFormatManager& manager)
{
    // The manager takes ownership of each format; the flag marks WAV as its default.
    manager.registerFormat (new juce::WavAudioFormat(), true);
    manager.registerFormat (new juce::AiffAudioFormat(), false);
   #if JUCE_USE_FLAC
    manager.registerFormat (new juce::FlacAudioFormat(), false);
   #endif
}

juce::AudioFormat* chooseOutputFormat (juce::AudioFormatManager& manager, const juce::File& out,
                                       SampleFormat sampleFormat, std::string& error)
{
    const int bitsPerSample = bitsOf (sampleFormat);
    const auto extension = out.getFileExtension();
    auto* format = extension.isEmpty() ? nullptr : manager.findFormatForFileExtension (extension);

    if (format == nullptr)
    {
        juce::StringArray known;
        for (auto* f : manager)
            known.addArray (f->getFileExtensions());

        error = "unknown output format '" + (extension.isEmpty() ? juce::String ("(no extension)") : extension).toStdString()
                + "' for " + out.getFullPathName().toStdString() + "; use " + known.joinIntoString (", ").toStdString();
        return nullptr;
    }

    // 32 bits is float only in WAV; other formats either lack it or would store integers.
    const bool floatOk = sampleFormat != SampleFormat::float32 || dynamic_cast<juce::WavAudioFormat*> (format) != nullptr;

    if (! floatOk || ! format->getPossibleBitDepths().contains (bitsPerSample))
    {
        error = format->getFormatName().toStdString() + " cannot hold "
                + (sampleFormat == SampleFormat::float32 ? std::string ("32-bit float samples; 32f is for WAV only")
                                                         : std::to_string (bitsPerSample) + "-bit samples");
        return nullptr;
    }

    return format;
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    if (a == b || (a.isSymbolicLink() && a.getLinkedTarget() == b) || (b.isSymbolicLink() && b.getLinkedTarget() == a))
        return true;

   #if JUCE_WINDOWS
    return false;
   #else
    struct stat sa {}, sb {};
    // stat follows links, so chains of them and hard links match too. Both files must exist, so an
    // output not yet created yields false. Inode numbers are unique only within one device, hence
    // both comparisons.
    return ::stat (a.getFullPathName().toRawUTF8(), &sa) == 0
        && ::stat (b.getFullPathName().toRawUTF8(), &sb) == 0
        && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
   #endif
}
