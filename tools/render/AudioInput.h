#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <string>

/** The sample rates vesk-render runs the effect at. Below, the delay line is shorter than the
    modulation it must carry; above, the line buffers and the fixed tail grow past any use. */
constexpr double lowestSampleRate = 8000.0;
constexpr double highestSampleRate = 384000.0;

/** A file's input stream that notices when the file stops short of where it ended when it was
    opened (it shrank, or the disk failed): the format readers fill such gaps with silence and
    report success. */
class CheckedInputStream : public juce::InputStream
{
public:
    explicit CheckedInputStream (std::unique_ptr<juce::FileInputStream> source);

    juce::int64 getTotalLength() override            { return source->getTotalLength(); }
    bool isExhausted() override                      { return source->isExhausted(); }
    juce::int64 getPosition() override               { return source->getPosition(); }
    bool setPosition (juce::int64 newPosition) override { return source->setPosition (newPosition); }
    int read (void* destBuffer, int maxBytesToRead) override;

    /** Forget what happened while the header was read: only later failures count. */
    void clearFailure() noexcept                     { failure.clear(); }

    bool hasFailed() const noexcept                  { return ! failure.empty(); }
    const std::string& getFailure() const noexcept   { return failure; }

private:
    std::unique_ptr<juce::FileInputStream> source;
    juce::int64 sizeWhenOpened;
    std::string failure;
};

/** A reader of IN or the CV file, made for files from anywhere: it takes only what names the
    sample format and the samples themselves (no metadata is parsed), reads nothing past the
    samples the file holds, and says why a read failed. It owns its stream, as the framework's
    readers do. */
class InputReader : public juce::AudioFormatReader
{
public:
    using juce::AudioFormatReader::AudioFormatReader;

    /** Why the last read failed inside the file's data (a damaged frame); empty otherwise. */
    const std::string& getFailure() const noexcept { return failure; }

protected:
    std::string failure;
};

/** An audio file opened for a render, with the number of samples it really holds. */
struct AudioInput
{
    std::unique_ptr<InputReader> reader;
    CheckedInputStream* stream = nullptr; // owned by the reader
    juce::int64 length = 0;               // samples to render: never more than the file holds
    std::string warning;                  // set when the header promises more than that

    /** Reads from `start`; past `length`, silence. False when the file failed under the read. */
    bool read (juce::AudioBuffer<float>& dest, juce::int64 start, int numSamples);

    /** True once a read has failed: the stream under it or the decoder. */
    bool hasFailed() const;

    /** Why a read failed: the file shrank or the disk failed, or its data is damaged. */
    std::string getFailure() const;
};

/** Opens IN or the CV file: it must be a regular, readable, non-empty file in one of the sample
    formats the readers decode for real, mono or stereo, at a supported rate, holding at least
    one sample. Null and a one-line reason otherwise; `role` names the file in messages. */
std::unique_ptr<AudioInput> openAudioInput (const juce::File&, const std::string& role, std::string& error);

/** The sample formats accepted, for --help and for messages. */
std::string acceptedInputFormats();
