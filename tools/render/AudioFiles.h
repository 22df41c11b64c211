#pragma once

#include "RenderOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>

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

    /** Renames the temporary file to the target (replacing it). False if that fails. */
    bool commit();

private:
    juce::File target, temporary;
    int signalSlot = -1;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (SafeOutputFile)
};

/** Installs the Ctrl-C and termination handlers that remove unfinished temporary files. */
void removeUnfinishedFilesOnSignals();

/** An audio file being written: format writer over a checked stream over a SafeOutputFile. */
class AudioFileSink
{
public:
    /** Opens the temporary file and the writer. Null and a one-line reason on failure. */
    static std::unique_ptr<AudioFileSink> create (const juce::File& target, juce::AudioFormat& format,
                                                  double sampleRate, int numChannels, int bitsPerSample,
                                                  std::string& error);
    ~AudioFileSink();

    bool write (const juce::AudioBuffer<float>& buffer, int numSamples);

    /** Completes the file (the header is written when the writer closes), checks that every
        byte reached the disk, and renames it into place. */
    bool finish();

private:
    class CheckedStream;

    explicit AudioFileSink (const juce::File& target);

    SafeOutputFile file;
    std::unique_ptr<juce::FileOutputStream> stream;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    bool writeFailed = false;
};

/** WAV, AIFF and FLAC (the formats this build of the audio library reads and writes). */
void registerFormats (juce::AudioFormatManager&);

/** The format that OUT's extension names and the bit depth to write it with; null and a
    one-line reason when the extension names no format or the format cannot take that depth. */
juce::AudioFormat* chooseOutputFormat (juce::AudioFormatManager&, const juce::File& out,
                                       SampleFormat, int& bitsPerSample, std::string& error);

/** Opens an audio file for reading: it must exist and hold mono or stereo audio in a known
    format. Null and a one-line reason otherwise. `role` names the file in the message. */
std::unique_ptr<juce::AudioFormatReader> openAudioFile (juce::AudioFormatManager&, const juce::File&,
                                                        const std::string& role, std::string& error);

/** True when the two paths lead to the same file (same path, a link to it, or a hard link). */
bool isSameFile (const juce::File& a, const juce::File& b);
