// The bundle against the processor: a port's value reaches the sound as the same setting does
// through vesk-render, both in this host and in Debian's lv2file.

#include "Lv2Host.h"
#include "WavFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <stdlib.h>

namespace
{
    // vesk-render's --block, lv2file's -b and this host's run() all take this length, so work the
    // processor does per block falls on the same samples in each path.
    constexpr int blockLength = 256;
    // 94 * 256 = 24064 frames, 0.501 s at 48000. It must stay a multiple of blockLength, because
    // throughThisHost copies a full block on each pass.
    constexpr int numFrames = 94 * blockLength; // about half a second, in whole blocks

    /** Within the fast maths' bound per sample; both paths run the same processor and maths. */
    constexpr float sameSound = 1.0e-4f;

    // The id serves twice: as the name after vesk-render's --set and as the port symbol for
    // setControl and lv2file's -p. The two must therefore be the same word.
    struct Setting
    {
        const char* id;
        float value;
    };

    using Settings = std::vector<Setting>;

    // The fixed seed gives the same samples on each call. That lets throughThisHost make its own
    // copy while the tools read theirs from inputFile(), and the inputs still match.
    wavFile::Stereo testSignal()
    {
        wavFile::Stereo audio;
        std::mt19937 random (7);
        std::uniform_real_distribution<float> noise (-0.3f, 0.3f);
        for (int i = 0; i < numFrames; ++i)
        {
            // A click train over noise: echoes, combs and the ensemble's taps all show in it.
            const float click = i % 4800 == 0 ? 0.9f : 0.0f;
            // Clicks fall on frames 0, 4800 and so on up to 24000, six in all. With the noise a
            // left sample can reach about 1.2, which the float file keeps unclipped. Left draws
            // from the generator before right, so swapping the two lines changes the signal.
            audio.left.push_back (noise (random) + click);
            audio.right.push_back (0.5f * noise (random) + click);
        }
        return audio;
    }

    /** A folder of this run's own for the files the tools read and write, gone at the end. */
    struct ScratchFolder
    {
        ScratchFolder()
        {
            // mkdtemp writes the real name over the X's, so it needs this writable string. If it
            // fails, path stays empty and the destructor removes nothing.
            std::string pattern = std::filesystem::temp_directory_path().string() + "/vesk-lv2-tools-XXXXXX";
            if (mkdtemp (pattern.data()) != nullptr)
                path = pattern;
        }

        ~ScratchFolder()
        {
            // Passing an error_code picks the remove_all that reports failure through it instead
            // of throwing out of a destructor.
            std::error_code ignored;
            if (! path.empty())
                std::filesystem::remove_all (path, ignored);
        }

        std::string path;
    };

    std::string folder()
    {
        static const ScratchFolder scratch;
        return scratch.path;
    }

    const std::string& inputFile()
    {
        // Written once, on the first call, and then shared by each render of either tool.
        static const std::string path = [] { auto p = folder() + "/in.wav"; wavFile::write (p, testSignal()); return p; }();
        return path;
    }

    // Keeps spaces and shell characters in a path literal. The text itself must hold no single
    // quote, which would end the quoting early.
    std::string quoted (const std::string& text) { return "'" + text + "'"; }

    std::string number (float value)
    {
        char text[32];
        // Nine significant digits are enough to tell any float from its neighbours, so the tool
        // can parse back the same value: 0.8f goes out as 0.800000012.
        std::snprintf (text, sizeof (text), "%.9g", (double) value);
        return text;
    }

    /** The settings through vesk-render, in the same blocks as the hosts. */
    wavFile::Stereo throughVeskRender (const Settings& settings, const std::string& name)
    {
        const auto out = folder() + "/render-" + name + ".wav";
        // wavFile::read takes 32-bit float only, hence --bits 32f. With --tail 0 the render is as
        // long as its input, which the length checks rely on.
        std::string command = quoted (VESK_RENDER) + " " + quoted (inputFile()) + " " + quoted (out)
                            + " --bits 32f --tail 0 --block " + std::to_string (blockLength);
        for (const auto& s : settings)
            command += std::string (" --set ") + s.id + "=" + number (s.value);

        // The tool's own output is discarded, so a failure prints the command to run by hand.
        // EXPECT is used because ASSERT cannot return from a function that has a result.
        EXPECT_EQ (std::system ((command + " > /dev/null 2>&1").c_str()), 0) << command;
        return wavFile::read (out);
    }

    /** The settings as ports of an instance in this host. */
    wavFile::Stereo throughThisHost (const Settings& settings)
    {
        const auto input = testSignal();
        lv2host::Instance instance;
        wavFile::Stereo out;
        // The empty result makes largestDifference return infinity, so a bundle that did not load
        // fails the comparison.
        if (! instance.valid())
            return out;

        // The ports are set before the first run, so that block already plays with them.
        for (const auto& s : settings)
            instance.setControl (s.id, s.value);

        // Runs 94 times, with done going from 0 to 23808.
        for (int done = 0; done < numFrames; done += blockLength)
        {
            std::copy (input.left.begin() + done, input.left.begin() + done + blockLength, instance.inLeft.begin());
            std::copy (input.right.begin() + done, input.right.begin() + done + blockLength, instance.inRight.begin());
            instance.run (blockLength);
            out.left.insert (out.left.end(), instance.outLeft.begin(), instance.outLeft.begin() + blockLength);
            out.right.insert (out.right.end(), instance.outRight.begin(), instance.outRight.begin() + blockLength);
        }
        return out;
    }

    /** The settings as ports set by symbol on lv2file's command line. */
    wavFile::Stereo throughLv2file (const Settings& settings, const std::string& name)
    {
        const auto bundleFolder = lv2host::bundlePath();
        const auto out = folder() + "/lv2file-" + name + ".wav";
        // LV2_PATH lists folders that contain bundles, so it gets the bundle's parent and not the
        // bundle itself.
        std::string command = "LV2_PATH=" + quoted (bundleFolder + "/..") + " lv2file -i " + quoted (inputFile())
                            + " -o " + quoted (out) + " -c 1:audio_in_1 -c 2:audio_in_2 -b " + std::to_string (blockLength);
        for (const auto& s : settings)
            command += std::string (" -p ") + s.id + ":" + number (s.value);
        command += std::string (" ") + lv2host::pluginUri();

        // Without this, a run of lv2file that wrote nothing could leave an older file of the same
        // name to be read as its result.
        std::remove (out.c_str());
        EXPECT_EQ (std::system ((command + " > /dev/null 2>&1").c_str()), 0) << command;
        return wavFile::read (out);
    }

    /** The largest difference between two renders of the same length, or infinity. */
    float largestDifference (const wavFile::Stereo& a, const wavFile::Stereo& b)
    {
        // Two empty renders count as infinitely different. Otherwise two failed runs would compare
        // as equal and pass.
        if (a.left.size() != b.left.size() || a.left.empty())
            return INFINITY;

        float largest = 0.0f;
        for (size_t i = 0; i < a.left.size(); ++i)
            largest = std::max ({ largest, std::abs (a.left[i] - b.left[i]), std::abs (a.right[i] - b.right[i]) });
        return largest;
    }

    // Each name labels failures and becomes part of the output file names, and the lv2file test
    // looks its cases up by it.
    const struct
    {
        const char* name;
        Settings settings;
    } cases[] {
        { "defaults", {} },
        { "flanger", { { "effectMode", 1 }, { "feedback", 0.8f }, { "negative", 1 } } },
        { "ensemble", { { "effectMode", 2 }, { "phaseInvert", 0 }, { "width", 1.6f }, { "offset3", 0.9f } } },
        { "long-delay", { { "range", 1 }, { "delayTime", 0.3f }, { "feedback", 0.7f }, { "cross", 1 } } },
        { "tube-and-colour", { { "overdrive", 0.95f }, { "bias", -0.3f }, { "tubePath", 2 }, { "filterPath", 1 }, { "colour", 0.1f } } },
        { "modulation", { { "cvSource", 3 }, { "shape", 4 }, { "modFreq", 0.8f }, { "target", 1 }, { "amount", -0.8f } } },
        { "levels", { { "inLevel", 0.2f }, { "dryWet", 0.9f }, { "output", 0.4f }, { "syncTime", 3 } } },
    };
}

TEST (Lv2Sound, EachPortSoundsAsTheSameSettingThroughTheProcessor)
{
    // The render with no settings is the baseline for the audibility check below.
    const auto plain = throughVeskRender ({}, "plain");
    ASSERT_EQ ((int) plain.left.size(), numFrames);

    for (const auto& c : cases)
    {
        const auto expected = throughVeskRender (c.settings, c.name);
        const auto played = throughThisHost (c.settings);
        EXPECT_LE (largestDifference (played, expected), sameSound) << c.name;

        // And the setting is heard at all.
        if (! c.settings.empty())
        {
            // The limit is a hundred times sameSound. Without this check, a setting that both
            // paths ignored would still pass the comparison above.
            EXPECT_GT (largestDifference (expected, plain), 0.01f) << c.name;
        }
    }
}

TEST (Lv2Sound, Lv2fileRendersThroughTheBundleAsVeskRenderDoes)
{
#if ! VESK_RUN_OUTSIDE_TOOLS
    // GTEST_SKIP returns from the test, so in such a build the loop below is compiled but does not
    // run.
    GTEST_SKIP() << "lv2file cannot load a bundle built with the sanitizers";
#endif
    for (const char* name : { "flanger", "modulation" })
    {
        // The result is dereferenced without a check, so each name in the list above must be one
        // of the cases.
        const auto& c = *std::find_if (std::begin (cases), std::end (cases), [name] (const auto& k) { return std::string (k.name) == name; });
        const auto expected = throughVeskRender (c.settings, c.name);
        const auto rendered = throughLv2file (c.settings, c.name);
        // Checked ahead of the samples so that a wrong length is reported as a frame count and not
        // as an infinite difference.
        ASSERT_EQ (rendered.left.size(), expected.left.size()) << "lv2file wrote " << rendered.left.size() << " frames";
        EXPECT_LE (largestDifference (rendered, expected), sameSound) << c.name;
    }
}
