/*
 * Turns a pair of sample vectors into a WAV file and back, holding the whole file in memory as one
 * string. write lays down a fixed 44-byte header and then interleaved samples; read walks the
 * chunks, so it also accepts files with others in between. Samples are copied in the machine's own
 * byte order, which has to be little-endian to match the format. A file that read cannot use comes
 * back as empty vectors, not as an error.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

/** Stereo 32-bit float WAV files, written and read plainly, so the LV2 tests can hand audio to
    the command-line tools (vesk-render, lv2file) without linking anything of the plug-in's. */
namespace wavFile
{
    // Both sides must be equally long: write counts frames on the left and indexes the right with
    // them.
    struct Stereo
    {
        std::vector<float> left, right;
        int sampleRate = 48000;
    };

    // Lowest byte first, as RIFF wants: 16 becomes 10 00 00 00 in hex.
    inline void put32 (std::string& bytes, std::uint32_t v) { for (int i = 0; i < 4; ++i) bytes += (char) ((v >> (8 * i)) & 0xff); }
    inline void put16 (std::string& bytes, std::uint16_t v) { bytes += (char) (v & 0xff); bytes += (char) (v >> 8); }

    inline bool write (const std::string& path, const Stereo& audio)
    {
        const auto frames = (std::uint32_t) audio.left.size();
        std::string bytes = "RIFF";
        // The size leaves out the first 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for the
        // data header make 36. Two frames give 52, in a file of 60 bytes.
        put32 (bytes, 36 + frames * 8);
        bytes += "WAVEfmt ";
        put32 (bytes, 16);
        put16 (bytes, 3); // IEEE float
        put16 (bytes, 2);
        put32 (bytes, (std::uint32_t) audio.sampleRate);
        // Bytes per second, at two channels of 4 bytes a frame: 384000 for 48000.
        put32 (bytes, (std::uint32_t) audio.sampleRate * 8);
        put16 (bytes, 8);
        put16 (bytes, 32);
        bytes += "data";
        put32 (bytes, frames * 8);

        for (std::uint32_t i = 0; i < frames; ++i)
            for (const float sample : { audio.left[i], audio.right[i] })
            {
                char raw[4];
                std::memcpy (raw, &sample, 4);
                bytes.append (raw, 4);
            }

        std::ofstream out (path, std::ios::binary);
        out << bytes;
        return static_cast<bool> (out);
    }

    /** The samples of a stereo float WAV file's first data chunk; empty when it is none. */
    inline Stereo read (const std::string& path)
    {
        std::ifstream in (path, std::ios::binary);
        const std::string bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        Stereo audio;

        const auto get32 = [&bytes] (size_t at) { std::uint32_t v = 0; std::memcpy (&v, bytes.data() + at, 4); return v; };
        const auto get16 = [&bytes] (size_t at) { std::uint16_t v = 0; std::memcpy (&v, bytes.data() + at, 2); return v; };

        if (bytes.size() < 12 || bytes.compare (0, 4, "RIFF") != 0 || bytes.compare (8, 4, "WAVE") != 0)
            return audio;

        int channels = 0, bits = 0, format = 0;
        for (size_t at = 12; at + 8 <= bytes.size();)
        {
            const auto id = bytes.substr (at, 4);
            const auto size = get32 (at + 4);
            const auto body = at + 8;

            if (id == "fmt " && size >= 16)
            {
                format = get16 (body);
                channels = get16 (body + 2);
                audio.sampleRate = (int) get32 (body + 4);
                bits = get16 (body + 14);
                // 0xfffe marks the extensible layout, where the real format code opens the
                // sub-format field at offset 24. A size of 26 just covers it.
                if (format == 0xfffe && size >= 26)
                    format = get16 (body + 24);
            }
            else if (id == "data" && format == 3 && bits == 32 && channels == 2)
            {
                // Capped at the bytes present, so a size larger than the file is harmless; 20
                // bytes left give 2 whole frames.
                const auto frames = std::min<size_t> (size, bytes.size() - body) / 8;
                for (size_t i = 0; i < frames; ++i)
                {
                    float l, r;
                    std::memcpy (&l, bytes.data() + body + i * 8, 4);
                    std::memcpy (&r, bytes.data() + body + i * 8 + 4, 4);
                    audio.left.push_back (l);
                    audio.right.push_back (r);
                }
                return audio;
            }

            // Chunks are padded to an even length, so one of 5 bytes is stepped over as 6.
            at = body + size + (size & 1);
        }

        return audio;
    }
}
