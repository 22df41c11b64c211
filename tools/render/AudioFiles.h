#pragma once

#include "Dither.h"
#include "RenderOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <memory>
#include <string>

/** A file that appears under its name only when it is complete. Everything is written to a
    hidden temporary file beside the target, which commit() renames over the target; a run that
    fails, or is stopped by Ctrl-C or a termination signal, removes the temporary instead. */
class SafeOutputFile
{
public:
    explicit SafeOutputFile (const juce::File& target);
    ~SafeOutputFile();

    const juce::File& getTarget() const noexcept            { return target; }
    const juce::File& getTemporaryFile() const noexcept     { return temporary; }

    /** Renames the temporary file to the target (replacing it), when the target is still a
        regular file or a new path. False if not or if that fails, with the reason in getError(). */
    bool commit();

    const std::string& getError() const noexcept { return error; }

private:
    juce::File target, temporary;
    int signalSlot = -1;
    bool committed = false;
    std::string error;

    JUCE_DECLARE_NON_COPYABLE (SafeOutputFile)
};

/** A file written through the C library with every step checked: each write, each seek, the
    final flush, the sync to the disk and the close. The format writers ignore what their stream
    reports (they write their header only when they are destroyed), so the stream keeps the first
    failure and its reason for close() to report. */
class CheckedFileStream : public juce::OutputStream
{
public:
    /** Creates or truncates the file; null and the reason in `error` when it cannot be opened. */
    static std::unique_ptr<CheckedFileStream> create (const juce::File&, std::string& error);
    ~CheckedFileStream() override;

    bool write (const void* data, size_t numBytes) override;
    bool setPosition (juce::int64 position) override;
    juce::int64 getPosition() override   { return position; }
    void flush() override;

    /** Flushes, syncs the data to the disk and closes. False when that or anything written
        before it failed; getError() then says why. */
    bool close();

    bool hasFailed() const noexcept               { return ! error.empty(); }
    const std::string& getError() const noexcept  { return error; }

private:
    explicit CheckedFileStream (std::FILE* f) : file (f) {}
    void fail (int errorNumber);

    std::FILE* file;
    juce::int64 position = 0;
    std::string error;
};

/** Installs the Ctrl-C and termination handlers that remove unfinished temporary files, and
    turns a file size limit into a failed write instead of a killed program. */
void removeUnfinishedFilesOnSignals();

/** Empty when `target` may be written: a new path, or a regular file (also through a link).
    Otherwise what it is instead ("a named pipe", "a device"): renaming a finished file over a
    pipe or a device node would replace the node itself. */
std::string whyNotWritable (const juce::File& target);

/** An audio file being written: format writer over a checked stream over a SafeOutputFile. */
class AudioFileSink
{
public:
    /** Opens the temporary file and the writer. Samples of 16 bits or fewer are dithered
        (TpdfDither) when `dither` is set, else rounded as the writer rounds them. Null and a
        one-line reason on failure. */
    static std::unique_ptr<AudioFileSink> create (const juce::File& target, juce::AudioFormat& format,
                                                  double sampleRate, int numChannels, int bitsPerSample,
                                                  bool dither, std::string& error);
    ~AudioFileSink();

    bool write (const juce::AudioBuffer<float>& buffer, int numSamples);

    /** Completes the file (the header is written when the writer closes), checks that every
        byte reached the disk, and renames it into place. On failure the target is untouched
        and getError() says why. */
    bool finish();

    /** Why the file could not be written ("No space left on device"). */
    std::string getError() const;

private:
    class Forwarder;

    explicit AudioFileSink (const juce::File& target);

    SafeOutputFile file;
    std::unique_ptr<CheckedFileStream> stream;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    std::unique_ptr<TpdfDither> dither;
    std::vector<std::vector<int>> words; // a block's dithered samples
    std::string renameError;
};

/** The longest words that are dithered: 24-bit rounding lies below any converter's noise. */
constexpr int longestDitheredWord = 16;

/** WAV, AIFF and FLAC (the formats this build of the audio library reads and writes). */
void registerFormats (juce::AudioFormatManager&);

/** The format that OUT's extension names, to be written with the sample format's bit depth
    (`bitsOf`); null and a one-line reason when the extension names no format or the format
    cannot take that depth. */
juce::AudioFormat* chooseOutputFormat (juce::AudioFormatManager&, const juce::File& out,
                                       SampleFormat, std::string& error);

/** True when the two paths lead to the same file (same path, a link to it, or a hard link). */
bool isSameFile (const juce::File& a, const juce::File& b);
