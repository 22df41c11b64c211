// Broken, crafted and unlucky audio files given to the built vesk-render, as a user or an
// attacker would give them. Each must end in bounded time and memory with a clear message:
// refused with exit 2 and nothing written, rendered for what the file really holds (with a
// warning where its header says more) with finite output, or failed with exit 1 and no file.

#include "plugin/FactoryPrograms.h"
#include "plugin/PluginProcessor.h"
#include "engine/EngineControls.h"
#include "../common/TestFolders.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 // GCC announces its sanitizers by macro, Clang through __has_feature. In other builds the name
 // stays undefined, which `#if` reads as 0.
 #define VESK_TEST_SANITIZED 1
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer)
  #define VESK_TEST_SANITIZED 1
 #endif
#endif

// The fixture tables name only the fields that differ from a plain file; the rest keep their
// member defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace
{
    //==============================================================================
    /** Little and big-endian bytes for hand-made headers. */
    struct Bytes
    {
        // Grows with each call. The methods return the object itself, so a header can be written
        // as one chain in file order.
        juce::MemoryBlock data;

        // Copies exactly four bytes and no terminator, so `t` must have at least four characters.
        Bytes& tag (const char* t)         { data.append (t, 4); return *this; }
        Bytes& le16 (juce::uint32 v)       { const juce::uint8 b[] { (juce::uint8) v, (juce::uint8) (v >> 8) }; data.append (b, 2); return *this; }
        // Low half first: 0x12345678 is stored as 78 56 34 12.
        Bytes& le32 (juce::uint32 v)       { le16 (v & 0xffff); return le16 (v >> 16); }
        Bytes& le64 (juce::uint64 v)       { le32 ((juce::uint32) v); return le32 ((juce::uint32) (v >> 32)); }
        Bytes& be16 (juce::uint32 v)       { const juce::uint8 b[] { (juce::uint8) (v >> 8), (juce::uint8) v }; data.append (b, 2); return *this; }
        // High half first: 0x12345678 is stored as 12 34 56 78.
        Bytes& be32 (juce::uint32 v)       { be16 (v >> 16); return be16 (v & 0xffff); }
        Bytes& append (const juce::MemoryBlock& more) { data.append (more.getData(), more.getSize()); return *this; }

        /** An IEEE 754 80-bit extended number, as AIFF stores its rate. */
        Bytes& extended (double value)
        {
            int exponent = 0;
            const double mantissa = std::frexp (value, &exponent); // value = mantissa * 2^exponent, 0.5 <= mantissa < 1
            // The format counts its mantissa from 1 up to 2, frexp from 0.5 up to 1, hence the 1
            // taken off. 48000 is 0.732421875 * 2^16, so the stored exponent is 16383 + 15 =
            // 16398. The sign bit stays 0: only positive values fit here.
            be16 ((juce::uint32) (16383 + exponent - 1));
            // The format stores the leading 1 bit explicitly, and a mantissa of 0.5 or more puts
            // it at the top of the 64 bits. For 48000 they begin with 0xBB80 and the rest are 0.
            const auto bits = (juce::uint64) std::ldexp (mantissa, 64);
            be32 ((juce::uint32) (bits >> 32));
            return be32 ((juce::uint32) bits);
        }
    };

    /** Sample bytes: a quiet sine in 16-bit words, whatever the format claims they are. */
    juce::MemoryBlock sampleBytes (size_t size)
    {
        // Zeroed, so the last byte of an odd size, which the loop leaves alone, has a known value.
        juce::MemoryBlock bytes (size, true);
        auto* b = static_cast<juce::uint8*> (bytes.getData());
        // Written as i + 1 < size so that sizes 0 and 1 do no work; size - 1 would wrap around at
        // 0.
        for (size_t i = 0; i + 1 < size; i += 2)
        {
            // The peak is about 0.09 of full scale in 16 bits. Read as 32-bit floats the same
            // bytes are wild: a high word from -128 to -1 is 0xFF80 to 0xFFFF, which makes a NaN
            // or minus infinity, so the float WAV case also feeds in non-finite samples.
            const auto v = (juce::int16) (3000.0 * std::sin ((double) i * 0.01));
            b[i] = (juce::uint8) v;
            b[i + 1] = (juce::uint8) ((juce::uint16) v >> 8);
        }
        return bytes;
    }

    // The defaults describe a plain good file. The case table fills the fields by position, so
    // changing their order would silently change the fixtures.
    struct WavSpec
    {
        // Format tag 1 is integer PCM, 3 is float and 6 is A-law.
        int formatTag = 1, channels = 1, bits = 16;
        juce::uint32 rate = 48000;
        // The frames really written, whatever the header declares.
        int heldFrames = 2000;
        std::optional<juce::uint32> declaredBytes; // the data chunk's size field, if not the truth
    };

    /** One chunk of a RIFF file; its size field says `declaredSize` when that is set. */
    struct Chunk
    {
        const char* id;
        juce::MemoryBlock body;
        std::optional<juce::uint32> declaredSize = {};
    };

    juce::MemoryBlock riff (const std::vector<Chunk>& chunks)
    {
        Bytes body;
        body.tag ("WAVE");
        for (const auto& chunk : chunks)
        {
            body.tag (chunk.id).le32 (chunk.declaredSize.value_or ((juce::uint32) chunk.body.getSize())).append (chunk.body);
            if (chunk.body.getSize() % 2 != 0)
                body.data.append ("", 1);
        }

        Bytes file;
        file.tag ("RIFF").le32 ((juce::uint32) body.data.getSize()).append (body.data);
        return file.data;
    }

    int blockAlignOf (const WavSpec& s) { return s.channels * ((s.bits + 7) / 8); }

    Chunk formatChunk (const WavSpec& s)
    {
        const int blockAlign = blockAlignOf (s);
        Bytes fmt;
        fmt.le16 ((juce::uint32) s.formatTag).le16 ((juce::uint32) s.channels).le32 (s.rate)
           .le32 (s.rate * (juce::uint32) blockAlign).le16 ((juce::uint32) blockAlign).le16 ((juce::uint32) s.bits);
        return { "fmt ", fmt.data };
    }

    Chunk dataChunk (const WavSpec& s, juce::MemoryBlock samples)
    {
        return { "data", samples, s.declaredBytes };
    }

    Chunk dataChunk (const WavSpec& s)
    {
        return dataChunk (s, sampleBytes ((size_t) (s.heldFrames * blockAlignOf (s))));
    }

    juce::MemoryBlock wav (const WavSpec& s)
    {
        return riff ({ formatChunk (s), dataChunk (s) });
    }

    /** Text repeated `count` times, as a chunk body. */
    juce::MemoryBlock repeatedText (const char* text, int count)
    {
        juce::MemoryOutputStream out;
        for (int i = 0; i < count; ++i)
            out << text;
        return out.getMemoryBlock();
    }

    /** RF64: the sizes live in a "ds64" chunk, here claiming a terabyte of samples. */
    juce::MemoryBlock rf64 (int heldFrames, juce::uint64 declaredBytes)
    {
        // Two bytes per frame, as the header below is fixed at 16-bit mono.
        const auto held = sampleBytes ((size_t) heldFrames * 2);
        Bytes body;
        // The ds64 chunk's 28 bytes are three 64-bit numbers (file size, data size, sample count)
        // and an empty table's 32-bit length. The sample count is half the data size because a
        // frame is 2 bytes. The data chunk's 0xffffffff sends the reader to ds64 for the size.
        body.tag ("WAVE").tag ("ds64").le32 (28).le64 (declaredBytes + 100).le64 (declaredBytes).le64 (declaredBytes / 2).le32 (0)
            .tag ("fmt ").le32 (16).le16 (1).le16 (1).le32 (48000).le32 (96000).le16 (2).le16 (16)
            .tag ("data").le32 (0xffffffff).append (held);

        Bytes file;
        file.tag ("RF64").le32 (0xffffffff).append (body.data);
        return file.data;
    }

    // Filled by position in the case table, like WavSpec, so the order of the fields matters here
    // too.
    struct AiffSpec
    {
        int channels = 1, bits = 16;
        int heldFrames = 2000;
        std::optional<juce::uint32> declaredFrames, declaredBytes; // COMM's frame count and SSND's size
        const char* compression = nullptr; // an AIFF-C compression type
    };

    // The big-endian counterpart of wav(), always at 48000 Hz. The two declared sizes can be wrong
    // independently of each other and of the samples held.
    juce::MemoryBlock aiff (const AiffSpec& s)
    {
        const int frameBytes = s.channels * ((s.bits + 7) / 8);
        const auto held = sampleBytes ((size_t) (s.heldFrames * frameBytes));

        // COMM is built on its own first because its length varies: 18 bytes for AIFF, and 24 with
        // a compression type and its empty name.
        Bytes comm;
        comm.be16 ((juce::uint32) s.channels).be32 (s.declaredFrames.value_or ((juce::uint32) s.heldFrames))
            .be16 ((juce::uint32) s.bits).extended (48000.0);
        if (s.compression != nullptr)
            comm.tag (s.compression).be16 (0); // an empty name, padded to an even length

        Bytes body;
        // SSND starts with two 32-bit fields, offset and block size, both 0 here, so its true size
        // is the sample bytes plus 8. A declared size is written as given, with nothing added.
        body.tag (s.compression != nullptr ? "AIFC" : "AIFF")
            .tag ("COMM").be32 ((juce::uint32) comm.data.getSize()).append (comm.data)
            .tag ("SSND").be32 (s.declaredBytes.value_or ((juce::uint32) held.getSize() + 8)).be32 (0).be32 (0).append (held);

        Bytes file;
        file.tag ("FORM").be32 ((juce::uint32) body.data.getSize()).append (body.data);
        return file.data;
    }

    /** A real mono 16-bit FLAC file of the test signal, from the framework's encoder. */
    juce::MemoryBlock flac (int frames)
    {
        juce::MemoryBlock encoded;
        juce::FlacAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::MemoryOutputStream (encoded, false), 48000.0, 1, 16, {}, 0));
        juce::AudioBuffer<float> signal (1, frames);
        for (int i = 0; i < frames; ++i)
            signal.setSample (0, i, 0.3f * (float) std::sin (i * 0.05));
        writer->writeFromAudioSampleBuffer (signal, 0, frames);
        writer.reset(); // completes the stream
        return encoded;
    }

    juce::MemoryBlock cutFlac (int frames, double fraction)
    {
        auto encoded = flac (frames);
        encoded.setSize ((size_t) ((double) encoded.getSize() * fraction));
        return encoded;
    }

    /** The same file with a STREAMINFO block that claims another bit depth or channel count,
        while every frame still holds mono 16-bit samples. */
    juce::MemoryBlock flacClaiming (int bits, int channels)
    {
        auto encoded = flac (4800);
        auto* info = static_cast<juce::uint8*> (encoded.getData()) + 8; // past "fLaC" and the block header
        info[12] = (juce::uint8) ((info[12] & 0xf0) | ((channels - 1) << 1) | ((bits - 1) >> 4));
        info[13] = (juce::uint8) ((info[13] & 0x0f) | (((bits - 1) & 0x0f) << 4));
        return encoded;
    }

    // Takes the array, not a pointer, so zero bytes inside the literal are kept; only its closing
    // terminator is dropped.
    template <size_t size>
    juce::MemoryBlock text (const char (&t)[size]) { juce::MemoryBlock b; b.append (t, size - 1); return b; }

    //==============================================================================
    struct Outcome
    {
        // Stays at -1 if the pipe cannot be made, which matches no code a case expects.
        int exitCode = -1;
        bool timedOut = false;
        std::string stderrText;
        long maxResidentKiB = 0;
    };

    /** Runs the built vesk-render as a child process with a time limit and, outside sanitizer
        builds (whose shadow memory needs terabytes of address space), an address-space limit.
        `whileRunning` is called repeatedly until it returns true, while the child runs. */
    Outcome runLimited (const std::vector<std::string>& arguments, std::function<bool()> whileRunning = {},
                        bool withoutFileAccessRights = false)
    {
        constexpr int timeLimitSeconds = 60;

        std::vector<std::string> command;
        // Root can read a file whatever its mode bits say. Under root the command is therefore
        // started through setpriv, which takes away the two capabilities behind that; other users
        // need no wrapper.
        if (withoutFileAccessRights && ::geteuid() == 0)
            for (const char* a : { "setpriv", "--bounding-set=-dac_override,-dac_read_search",
                                   "--inh-caps=-dac_override,-dac_read_search", "--" })
                command.emplace_back (a);
        command.emplace_back (VESK_RENDER_PATH);
        command.insert (command.end(), arguments.begin(), arguments.end());

        // execvp wants a null-terminated array of mutable pointers. They point into the strings of
        // `command`, which must not change from here on.
        std::vector<char*> argv;
        for (auto& a : command)
            argv.push_back (a.data());
        argv.push_back (nullptr);

        int pipeEnds[2];
        if (::pipe (pipeEnds) != 0)
            return {};

        const pid_t child = ::fork();
        if (child == 0)
        {
           #if ! VESK_TEST_SANITIZED
            // 2 GiB. The limit is set in the child, so the test process keeps its own, and it
            // survives the exec.
            constexpr rlim_t addressSpaceLimit = (rlim_t) 2048 << 20;
            const rlimit limit { addressSpaceLimit, addressSpaceLimit };
            ::setrlimit (RLIMIT_AS, &limit);
           #endif
            ::dup2 (pipeEnds[1], STDERR_FILENO);
            ::close (pipeEnds[0]);
            ::close (pipeEnds[1]);
            ::execvp (argv[0], argv.data());
            ::_exit (127);
        }

        ::close (pipeEnds[1]);
        ::fcntl (pipeEnds[0], F_SETFL, O_NONBLOCK);

        Outcome outcome;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (timeLimitSeconds);
        // With no action given there is nothing to call, so it counts as done from the start.
        bool actionDone = ! whileRunning;

        // Ends in one of two ways: stderr is closed, as happens when the child exits, or time runs
        // out. The first can be seen only because the parent closed its own copy of the write end;
        // with it open, read would never return 0.
        for (;;)
        {
            // Waits at most 1 ms, so a silent child neither blocks the loop nor keeps it spinning,
            // and the action and the deadline still get their turn.
            pollfd p { pipeEnds[0], POLLIN, 0 };
            ::poll (&p, 1, 1);

            char buffer[4096];
            // The pipe does not block: a positive count is text, 0 is the end, and a negative
            // result here means nothing has arrived yet.
            const auto got = ::read (pipeEnds[0], buffer, sizeof (buffer));
            if (got > 0)
                outcome.stderrText.append (buffer, (size_t) got);
            else if (got == 0)
                break;

            if (! actionDone)
                actionDone = whileRunning();

            if (std::chrono::steady_clock::now() > deadline)
            {
                // Recorded separately, since the exit code alone would show just a killed process.
                outcome.timedOut = true;
                ::kill (child, SIGKILL);
                break;
            }
        }

        ::close (pipeEnds[0]);

        int status = 0;
        // wait4 reaps the child, killed or not, and reports the usage of that one process. The
        // total for all children would carry the peak of an earlier case into later ones.
        rusage usage {};
        ::wait4 (child, &status, 0, &usage);
        // A signal is reported the way a shell does it: SIGKILL, number 9, gives 137. A crash thus
        // cannot pass for exit 1 or 2.
        outcome.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        // Linux gives this figure in KiB.
        outcome.maxResidentKiB = usage.ru_maxrss;
        return outcome;
    }

    juce::File testFolder() { return freshFolderForThisTest ("render"); }

    //==============================================================================
    struct HostileCase
    {
        const char* what;
        std::function<void (const juce::File&)> make; // writes the fixture
        bool asCv;                  // given as the CV file (IN is a plain good file)
        int exitCode;
        const char* message;        // what stderr must say
        juce::int64 renderedFrames; // the output's length when it renders; -1: not checked
        bool withoutAccessRights = false;
        std::function<void (const juce::AudioBuffer<float>&)> checkOutput = {}; // when it renders
    };

    // Turns a finished block into a `make` function. The block is captured by value, so the table
    // can keep the function after the argument is gone.
    std::function<void (const juce::File&)> bytes (juce::MemoryBlock block)
    {
        // replaceWithData would delete the file for an empty block.
        return [block] (const juce::File& f)
        {
            // ASSERT_TRUE returns from this lambda alone, so the test goes on with the case after
            // a failed write.
            ASSERT_TRUE (block.isEmpty() ? f.create().wasOk() : f.replaceWithData (block.getData(), block.getSize()));
        };
    }

    constexpr juce::int64 tail48k = 120000; // the 2.5 s tail every render here asks for, at 48 kHz

    juce::String extensionFor (const juce::File& file)
    {
        // Opening a named pipe would wait for a writer: look into regular files only.
        struct stat info {};
        // Zeroed, so anything that is not read, such as a pipe, a file shorter than four bytes or
        // one that will not open, matches neither mark and gets .wav.
        char start[4] {};
        if (::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode) && info.st_size >= 4)
            if (auto stream = file.createInputStream())
                stream->read (start, 4);

        return std::memcmp (start, "FORM", 4) == 0 ? ".aif" : std::memcmp (start, "fLaC", 4) == 0 ? ".flac" : ".wav";
    }
}

TEST (HostileAudio, EveryFileEndsInBoundedTimeAndMemoryWithAClearOutcome)
{
    const auto folder = testFolder();
    const auto fourGigabytes = (juce::uint32) 0xfffffff0;

    const HostileCase cases[] {
        // Sample rates the effect is not run at.
        { "1 Hz", bytes (wav ({ 1, 1, 16, 1 })), false, 2, "is at 1 Hz; vesk-render takes 8000 to 384000 Hz", -1 },
        { "8 Hz", bytes (wav ({ 1, 1, 16, 8 })), false, 2, "is at 8 Hz; vesk-render takes 8000 to 384000 Hz", -1 },
        { "7999 Hz", bytes (wav ({ 1, 1, 16, 7999 })), false, 2, "is at 7999 Hz", -1 },
        { "a billion Hz", bytes (wav ({ 1, 1, 16, 1000000000 })), false, 2, "Hz; vesk-render takes 8000 to 384000 Hz", -1 },
        { "8000 Hz, the lowest taken", bytes (wav ({ 1, 1, 16, 8000 })), false, 0, "wrote", 2000 + 20000 },
        { "384000 Hz, the highest taken", bytes (wav ({ 1, 2, 16, 384000 })), false, 0, "wrote", 2000 + 960000 },
        { "a CV file at 1 Hz", bytes (wav ({ 1, 1, 16, 1 })), true, 2, "CV file", -1 },

        // Encodings the readers would accept without decoding them.
        { "7-bit stereo WAV", bytes (wav ({ 1, 2, 7 })), false, 2, "unsupported format (7-bit WAV)", -1 },
        { "12-bit WAV", bytes (wav ({ 1, 1, 12 })), false, 2, "unsupported format (12-bit WAV)", -1 },
        { "64-bit float WAV", bytes (wav ({ 3, 1, 64 })), false, 2, "unsupported format (64-bit float WAV)", -1 },
        { "16-bit float WAV", bytes (wav ({ 3, 1, 16 })), false, 2, "unsupported format (16-bit float WAV)", -1 },
        { "A-law WAV", bytes (wav ({ 6, 1, 8 })), false, 2, "unsupported format (WAV with format tag 6)", -1 },
        { "7-bit AIFF", bytes (aiff ({ 1, 7 })), false, 2, "unsupported format (7-bit AIFF)", -1 },
        { "33-bit AIFF", bytes (aiff ({ 1, 33 })), false, 2, "unsupported format (33-bit AIFF)", -1 },
        { "64-bit AIFF", bytes (aiff ({ 2, 64 })), false, 2, "unsupported format (64-bit AIFF)", -1 },
        { "64-bit float AIFF-C", bytes (aiff ({ 1, 64, 2000, {}, {}, "fl64" })), false, 2, "unsupported format (64-bit float AIFF-C)", -1 },
        { "7-bit WAV as the CV file", bytes (wav ({ 1, 2, 7 })), true, 2, "CV file", -1 },
        { "the accepted encodings still render: 8-bit WAV", bytes (wav ({ 1, 1, 8 })), false, 0, "wrote", 2000 + tail48k },
        { "24-bit stereo AIFF", bytes (aiff ({ 2, 24 })), false, 0, "wrote", 2000 + tail48k },
        { "32-bit float WAV", bytes (wav ({ 3, 2, 32 })), false, 0, "wrote", 2000 + tail48k },

        // Headers that promise more samples than the file holds.
        { "a data chunk declaring 4 GB", bytes (wav ({ 1, 1, 16, 48000, 2000, fourGigabytes })), false, 0,
          "declares 2147483640 samples but holds only 2000; rendering the 2000 it holds", 2000 + tail48k },
        { "a data chunk declaring ten times what it holds", bytes (wav ({ 1, 2, 16, 48000, 2000, 40000 })), false, 0,
          "declares 10000 samples but holds only 2000", 2000 + tail48k },
        { "an RF64 file declaring a terabyte", bytes (rf64 (2000, (juce::uint64) 1 << 40)), false, 0,
          "but holds only 2000", 2000 + tail48k },
        { "an AIFF declaring a billion frames", bytes (aiff ({ 1, 16, 2000, 1000000000u, fourGigabytes })), false, 0,
          "but holds only 2000", 2000 + tail48k },
        { "a FLAC file cut in half", bytes (cutFlac (48000, 0.5)), false, 0, "declares 48000 samples but holds only", -1 },
        { "a CV file declaring 4 GB", bytes (wav ({ 1, 1, 16, 48000, 2000, fourGigabytes })), true, 0,
          "CV file", 4000 + tail48k },
        { "a header declaring 1000 samples and holding none", bytes (wav ({ 1, 1, 16, 48000, 0, 2000 })), false, 2,
          "holds no audio (0 samples, though its header declares 1000)", -1 },

        // Files that are not audio, or not there for reading.
        { "a WAV of no samples", bytes (wav ({ 1, 1, 16, 48000, 0 })), false, 2, "holds no audio (0 samples)", -1 },
        { "0 bytes", bytes ({}), false, 2, "is empty (0 bytes)", -1 },
        { "text", bytes (text ("these are words, not samples\n")), false, 2, "is not an audio file (use WAV, AIFF or FLAC)", -1 },
        { "a WAV header cut inside its format chunk", bytes (text ("RIFF\x30\0\0\0WAVEfmt \x10\0\0\0\x01\0")), false, 2,
          "is a damaged WAV file (its header cannot be read)", -1 },
        { "a named pipe with no writer",
          [] (const juce::File& f) { ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0); }, false, 2, "is not a file", -1 },
        { "a file it may not read",
          [] (const juce::File& f) { bytes (wav ({}))(f); ASSERT_EQ (::chmod (f.getFullPathName().toRawUTF8(), 0), 0); },
          false, 2, "(permission denied)", -1, true },
    };

    // Chunks that vesk-render does not need, each of which once made a reader crash or exhaust
    // its memory: they are stepped over unread, and the file renders.
    const auto smpl = Bytes().le32 (0).le32 (0).le32 (20833).le32 (60).le32 (0).le32 (0).le32 (0)
                          .le32 (0x80000000u).le32 (0).data; // a sampler chunk asking for 2^31 loops
    const std::vector<Chunk> metadataCases[] {
        { formatChunk ({}), { "iXML", repeatedText ("<a>", 300000) }, dataChunk ({}) },
        { formatChunk ({}), { "smpl", smpl }, dataChunk ({}) },
        { formatChunk ({}), dataChunk ({}), { "bext", text ("x"), fourGigabytes } },
        { formatChunk ({}), { "LIST", Bytes().tag ("INFO").tag ("INAM").le32 (fourGigabytes).data }, dataChunk ({}) },
    };

    // The first data chunk is the audio: a second one, silent here, neither lends its length
    // nor its samples.
    const auto firstDataChunkPlays = [] (const juce::AudioBuffer<float>& rendered)
    {
        EXPECT_GT (rendered.getMagnitude (0, 0, 2000), 0.01f) << "the first data chunk's sine is missing";
    };
    const auto silence = juce::MemoryBlock (50, true);

    const HostileCase moreCases[] {
        { "an iXML chunk nested 300000 deep", bytes (riff (metadataCases[0])), false, 0, "wrote", 2000 + tail48k },
        { "a smpl chunk asking for 2^31 loops", bytes (riff (metadataCases[1])), false, 0, "wrote", 2000 + tail48k },
        { "a bext chunk after the samples declaring 4 GB", bytes (riff (metadataCases[2])), false, 0, "wrote", 2000 + tail48k },
        { "an INFO entry declaring 4 GB", bytes (riff (metadataCases[3])), false, 0, "wrote", 2000 + tail48k },
        { "two data chunks", bytes (riff ({ formatChunk ({}), dataChunk ({}), dataChunk ({}, silence) })), false, 0, "wrote",
          2000 + tail48k, false, firstDataChunkPlays },
        { "the format after the data", bytes (riff ({ dataChunk ({}), formatChunk ({}) })), false, 0, "wrote",
          2000 + tail48k, false, firstDataChunkPlays },
        { "an AIFF header that ends inside its sample rate",
          bytes (Bytes().tag ("FORM").be32 (22).tag ("AIFF").tag ("COMM").be32 (18).be16 (1).be32 (2000).be16 (16).be16 (0x400e).data),
          false, 2, "is a damaged AIFF file (its header cannot be read)", -1 },

        // FLAC frames that disagree with the stream's header are never turned into samples.
        { "16-bit FLAC frames under a header of 8 bits", bytes (flacClaiming (8, 1)), false, 2,
          "is a damaged FLAC file (its frames hold 16-bit samples but its header says 8-bit samples)", -1 },
        { "16-bit FLAC frames under a header of 24 bits", bytes (flacClaiming (24, 1)), false, 2,
          "its frames hold 16-bit samples but its header says 24-bit samples", -1 },
        { "mono FLAC frames under a stereo header", bytes (flacClaiming (16, 2)), false, 2,
          "its frames hold 1 channel(s) but its header says 2 channel(s)", -1 },
        { "16-bit FLAC frames under a header of 8 bits, as the CV file", bytes (flacClaiming (8, 1)), true, 2,
          "CV file", -1 },
    };

    // The plain IN beside a CV file: 4000 samples of the same quiet sine.
    const auto goodIn = folder.getChildFile ("good.wav");
    bytes (wav ({ 1, 1, 16, 48000, 4000 }))(goodIn);

    const auto check = [&] (const HostileCase& c)
    {
        SCOPED_TRACE (c.what);
        const auto out = folder.getChildFile ("out.wav");
        for (const auto& name : filesIn (folder))
            if (name.startsWith ("fixture"))
                folder.getChildFile (name).deleteFile();
        out.deleteFile();

        // Named as its container is, so that no reader is chosen by a wrong extension.
        const auto made = folder.getChildFile ("fixture");
        c.make (made);
        const auto fixture = made.withFileExtension (extensionFor (made));
        made.moveFileTo (fixture);

        const auto before = filesIn (folder);
        const auto outcome = c.asCv
            ? runLimited ({ goodIn.getFullPathName().toStdString(), out.getFullPathName().toStdString(), "--bits", "32f", "--tail", "2.5",
                            "--cv", fixture.getFullPathName().toStdString() })
            : runLimited ({ fixture.getFullPathName().toStdString(), out.getFullPathName().toStdString(), "--bits", "32f", "--tail", "2.5" },
                          {}, c.withoutAccessRights);

        EXPECT_FALSE (outcome.timedOut);
        EXPECT_EQ (outcome.exitCode, c.exitCode) << outcome.stderrText;
        EXPECT_NE (outcome.stderrText.find (c.message), std::string::npos) << outcome.stderrText;
       #if VESK_TEST_SANITIZED
        EXPECT_LT (outcome.maxResidentKiB, 1536L * 1024);
       #else
        EXPECT_LT (outcome.maxResidentKiB, 512L * 1024);
       #endif

        if (c.exitCode != 0)
        {
            EXPECT_EQ (filesIn (folder), before) << "something was written";
            EXPECT_EQ (juce::StringArray::fromLines (juce::String (outcome.stderrText).trimEnd()).size(), 1)
                << "one line: " << outcome.stderrText;
        }
        else
        {
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (out));
            if (reader == nullptr)
            {
                ADD_FAILURE() << "no readable output";
                return;
            }
            if (c.renderedFrames >= 0)
            {
                EXPECT_EQ (reader->lengthInSamples, c.renderedFrames);
            }

            juce::AudioBuffer<float> rendered ((int) reader->numChannels, (int) reader->lengthInSamples);
            ASSERT_TRUE (reader->read (&rendered, 0, rendered.getNumSamples(), 0, true, true));
            int notFinite = 0;
            for (int ch = 0; ch < rendered.getNumChannels(); ++ch)
                for (int i = 0; i < rendered.getNumSamples(); ++i)
                    notFinite += std::isfinite (rendered.getSample (ch, i)) ? 0 : 1;
            EXPECT_EQ (notFinite, 0);
            if (c.checkOutput)
                c.checkOutput (rendered);
        }

        ::chmod (fixture.getFullPathName().toRawUTF8(), 0600);
    };

    for (const auto& c : cases)
        check (c);
    for (const auto& c : moreCases)
        check (c);

    folder.deleteRecursively();
}

TEST (HostileAudio, AnInputThatShrinksDuringTheRenderIsAFailureAndLeavesNoFile)
{
    const auto folder = testFolder();
    const auto in = folder.getChildFile ("long.wav");
    const auto out = folder.getChildFile ("out.wav");

    // A minute of audio: the render takes long enough to cut the file under it.
    const int frames = 60 * 48000;
    // 2880000 stereo frames of 4 bytes, about 11.5 MB.
    bytes (wav ({ 1, 2, 16, 48000, frames }))(in);

    bool cut = false;
    // runLimited calls this about once a millisecond until it returns true. Cutting before the
    // render begins would test the header checks instead, so it waits for the temporary file.
    const auto outcome = runLimited ({ in.getFullPathName().toStdString(), out.getFullPathName().toStdString() }, [&]
    {
        // The temporary output appears once every check has passed and the render begins.
        for (const auto& name : filesIn (folder))
            if (name.startsWith (".out"))
                return cut = ::truncate (in.getFullPathName().toRawUTF8(), 48000 * 4) == 0;
        // Not started yet, so runLimited will ask again. A failed truncate also gives false and is
        // tried again.
        return false;
    });

    // Comes first because the expectations below mean nothing if the file was never cut. What was
    // left is 192000 bytes, just under one second of audio once the header is taken off.
    ASSERT_TRUE (cut) << "the render ended before the file could be cut: " << outcome.stderrText;
    EXPECT_FALSE (outcome.timedOut);
    EXPECT_EQ (outcome.exitCode, 1) << outcome.stderrText;
    EXPECT_NE (outcome.stderrText.find ("could not read " + in.getFullPathName().toStdString() + ": the file ended early"),
               std::string::npos) << outcome.stderrText;
    EXPECT_EQ (outcome.stderrText.find ("wrote"), std::string::npos) << outcome.stderrText;
    // Neither the output nor the temporary file may remain; the shortened input is all that is
    // left.
    EXPECT_EQ (filesIn (folder), juce::StringArray { "long.wav" });

    folder.deleteRecursively();
}

TEST (HostileAudio, TheProcessorStaysFiniteAtAnyRateItIsPreparedWith)
{
    // vesk-render refuses most of these rates; a host may still prepare the effect at them.
    const double rates[] { 1.0, 2.0, 3.0, 8.0, 50.0, 1000.0, 8000.0, 384000.0, 1.0e6 };

    for (const double rate : rates)
    {
        for (int number = 1; number <= numFactoryPrograms; ++number)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, program " + juce::String (number));
            // A new processor for each pair of rate and program, so nothing carries over from the
            // one before.
            VeskAudioProcessor processor;
            // Programs are numbered from 1 for people and from 0 in the call.
            const auto record = buildFactoryProgram (number - 1);
            for (size_t i = 0; i < EngineControls::numFields; ++i)
            {
                auto* parameter = processor.parameters.getParameter (engineControlIds[i]);
                // The record holds plain values in the order of engineControlIds, while the
                // parameter takes its value scaled to 0 to 1, hence the conversion.
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (record[i]));
            }

            // Called after the program is set, so the processor is prepared with its values
            // already in place.
            processor.prepareToPlay (rate, 256);

            // Loud noise drives every envelope and limiter as hard as audio can.
            juce::Random random (number);
            juce::AudioBuffer<float> block (2, 256);
            juce::MidiBuffer midi;
            bool finite = true;

            // 4096 frames in all: more than an hour of effect time at 1 Hz, about 4 ms at 1 MHz.
            // Stops at the first block that is not finite.
            for (int b = 0; b < 16 && finite; ++b)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 256; ++i)
                        block.setSample (ch, i, b < 8 ? 4.0f * (random.nextFloat() - 0.5f) : 0.0f);

                processor.processBlock (block, midi);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 256; ++i)
                        finite = finite && std::isfinite (block.getSample (ch, i));
            }

            EXPECT_TRUE (finite);
        }
    }
}
