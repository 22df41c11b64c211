#include "AudioFiles.h"

#include <csignal>
#include <cstdio>
#include <cstring>

#if ! JUCE_WINDOWS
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

    int rememberUnfinished (const juce::File& file)
    {
        const auto path = file.getFullPathName().toStdString();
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

    void forgetUnfinished (int slot)
    {
        if (slot >= 0)
            unfinishedInUse[slot] = 0;
    }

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
    signalSlot = rememberUnfinished (temporary);
}

SafeOutputFile::~SafeOutputFile()
{
    if (! committed)
        temporary.deleteFile();

    forgetUnfinished (signalSlot);
}

bool SafeOutputFile::commit()
{
   #if JUCE_WINDOWS
    committed = temporary.moveFileTo (target);
   #else
    // rename() replaces the target in one step: readers see the old file or the new one.
    committed = std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
   #endif
    return committed;
}

//==============================================================================
/** Forwards to the file stream and remembers any failed write, which the format writers do
    not report (they write their header when they close). */
class AudioFileSink::CheckedStream : public juce::OutputStream
{
public:
    CheckedStream (juce::FileOutputStream& targetStream, bool& failedFlag)
        : target (targetStream), failed (failedFlag) {}

    void flush() override                              { target.flush(); }
    bool setPosition (juce::int64 position) override   { return target.setPosition (position); }
    juce::int64 getPosition() override                 { return target.getPosition(); }

    bool write (const void* data, size_t numBytes) override
    {
        if (! target.write (data, numBytes))
            failed = true;

        return ! failed;
    }

private:
    juce::FileOutputStream& target;
    bool& failed;
};

AudioFileSink::AudioFileSink (const juce::File& target) : file (target) {}

AudioFileSink::~AudioFileSink()
{
    writer.reset();
    stream.reset();
}

std::unique_ptr<AudioFileSink> AudioFileSink::create (const juce::File& target, juce::AudioFormat& format,
                                                      double sampleRate, int numChannels, int bitsPerSample,
                                                      std::string& error)
{
    std::unique_ptr<AudioFileSink> sink (new AudioFileSink (target));
    sink->stream = sink->file.getTemporaryFile().createOutputStream();

    if (sink->stream == nullptr || sink->stream->failedToOpen())
    {
        error = "cannot write into " + target.getParentDirectory().getFullPathName().toStdString();
        return nullptr;
    }

    auto checked = std::make_unique<CheckedStream> (*sink->stream, sink->writeFailed);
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
    return sink;
}

bool AudioFileSink::write (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    return writer->writeFromAudioSampleBuffer (buffer, 0, numSamples) && ! writeFailed;
}

bool AudioFileSink::finish()
{
    writer.reset();
    stream->flush();
    const bool ok = ! writeFailed && stream->getStatus().wasOk();
    stream.reset();

    return ok && file.commit();
}

//==============================================================================
void registerFormats (juce::AudioFormatManager& manager)
{
    manager.registerFormat (new juce::WavAudioFormat(), true);
    manager.registerFormat (new juce::AiffAudioFormat(), false);
   #if JUCE_USE_FLAC
    manager.registerFormat (new juce::FlacAudioFormat(), false);
   #endif
}

juce::AudioFormat* chooseOutputFormat (juce::AudioFormatManager& manager, const juce::File& out,
                                       SampleFormat sampleFormat, int& bitsPerSample, std::string& error)
{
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

    bitsPerSample = sampleFormat == SampleFormat::int16 ? 16 : sampleFormat == SampleFormat::int24 ? 24 : 32;

    // 32 bits is float only in WAV; other formats either lack it or would store integers.
    const bool floatOk = sampleFormat != SampleFormat::float32 || dynamic_cast<juce::WavAudioFormat*> (format) != nullptr;

    if (! floatOk || ! format->getPossibleBitDepths().contains (bitsPerSample))
    {
        error = format->getFormatName().toStdString() + " cannot hold "
                + (sampleFormat == SampleFormat::float32 ? std::string ("32-bit float") : std::to_string (bitsPerSample) + "-bit")
                + " samples; 32f is for WAV only";
        return nullptr;
    }

    return format;
}

std::unique_ptr<juce::AudioFormatReader> openAudioFile (juce::AudioFormatManager& manager, const juce::File& file,
                                                        const std::string& role, std::string& error)
{
    const auto path = file.getFullPathName().toStdString();

    if (! file.exists())
    {
        error = role + " " + path + " does not exist";
        return nullptr;
    }

    if (! file.existsAsFile())
    {
        error = role + " " + path + " is not a file";
        return nullptr;
    }

    std::unique_ptr<juce::AudioFormatReader> reader (manager.createReaderFor (file));

    if (reader == nullptr)
    {
        error = role + " " + path + " is unreadable or in an unknown format (use WAV, AIFF or FLAC)";
        return nullptr;
    }

    if (reader->sampleRate <= 0.0)
    {
        error = role + " " + path + " declares no sample rate";
        return nullptr;
    }

    if (reader->numChannels < 1 || reader->numChannels > 2)
    {
        error = role + " " + path + " has " + std::to_string (reader->numChannels)
                + " channels; vesk-render takes mono or stereo files";
        return nullptr;
    }

    return reader;
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    if (a == b || (a.isSymbolicLink() && a.getLinkedTarget() == b) || (b.isSymbolicLink() && b.getLinkedTarget() == a))
        return true;

   #if JUCE_WINDOWS
    return false;
   #else
    struct stat sa {}, sb {};
    return ::stat (a.getFullPathName().toRawUTF8(), &sa) == 0
        && ::stat (b.getFullPathName().toRawUTF8(), &sb) == 0
        && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
   #endif
}
