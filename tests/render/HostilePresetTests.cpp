// Hostile and broken preset files given to the built vesk-render: each must be refused with the
// usual one-line error and exit code 2, at once, in little memory, and without writing anything;
// the saved presets of earlier versions must still load.

#include "../common/HostileDocuments.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

namespace
{
    constexpr int timeLimitMs = 30000;
    constexpr long memoryLimitKiB = 512 * 1024;

    struct RunResult
    {
        bool finished = false;
        int exitCode = -1;
        juce::String text;
    };

    RunResult runRender (const juce::StringArray& arguments)
    {
        juce::StringArray command { VESK_RENDER_PATH };
        command.addArray (arguments);

        juce::ChildProcess process;
        RunResult result;
        if (! process.start (command, juce::ChildProcess::wantStdErr))
            return result;

        // A hang must not hang the suite: give up after the limit and end the process.
        result.finished = process.waitForProcessToFinish (timeLimitMs);
        if (! result.finished)
        {
            process.kill();
            return result;
        }

        result.text = process.readAllProcessOutput();
        result.exitCode = (int) process.getExitCode();
        return result;
    }

    /** The largest resident size of any child this test process has waited for. */
    long largestChildKiB()
    {
        rusage usage {};
        getrusage (RUSAGE_CHILDREN, &usage);
        return usage.ru_maxrss;
    }

    const juce::String declaration ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    const juce::String validParams ("<PARAM id=\"feedback\" value=\"0.5\"/><PARAM id=\"width\" value=\"1.5\"/>");

    juce::String document (const juce::String& insideRoot, const juce::String& rootAttributes = {})
    {
        return declaration + "<PARAMETERS" + rootAttributes + ">" + insideRoot + "</PARAMETERS>\n";
    }

    /** One preset file for vesk-render: how it is made, and whether it must load. */
    struct Case
    {
        const char* name;
        std::function<juce::File (const juce::File& folder)> make;
        bool loads;
    };

    juce::File textFile (const juce::File& folder, const char* name, const juce::String& text)
    {
        const auto f = folder.getChildFile (name);
        EXPECT_TRUE (f.replaceWithText (text, false, false, "\n"));
        return f;
    }

    juce::File fixture (const char* name)
    {
        return juce::File (VESK_FIXTURES_DIR).getChildFile ("presets").getChildFile (name);
    }

    const Case cases[] {
        // Devices and pipes: nothing to read to an end, or nothing that ever comes.
        { "the endless device /dev/zero", [] (const juce::File&) { return juce::File ("/dev/zero"); }, false },
        { "the endless device /dev/urandom", [] (const juce::File&) { return juce::File ("/dev/urandom"); }, false },
        { "a pipe with no writer", [] (const juce::File& folder)
          {
              const auto f = folder.getChildFile ("pipe.xml");
              EXPECT_EQ (mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0);
              return f;
          }, false },

        // Nesting that the recursive reader cannot survive, closed, unclosed and through an
        // entity whose text the reader parses as elements.
        { "50000 nested elements", [] (const juce::File& folder)
          { return textFile (folder, "deep.xml", document (repeated ("<a>", 50000) + repeated ("</a>", 50000))); }, false },
        { "50000 unclosed elements", [] (const juce::File& folder)
          { return textFile (folder, "unclosed.xml", declaration + "<PARAMETERS>" + repeated ("<a>", 50000)); }, false },
        { "nesting just past the bound", [] (const juce::File& folder)
          { return textFile (folder, "seventeen.xml", document (repeated ("<a>", 16) + repeated ("</a>", 16))); }, false },
        { "nesting through an entity", [] (const juce::File& folder)
          {
              return textFile (folder, "entity.xml", declaration + "<!DOCTYPE PARAMETERS [<!ENTITY e \"" + repeated ("<a>", 50000)
                                                        + "\">]><PARAMETERS>&e;</PARAMETERS>");
          }, false },
        { "nesting hidden behind a broken attribute", [] (const juce::File& folder)
          { return textFile (folder, "broken.xml", declaration + "<PARAMETERS><a \"" + repeated ("<b>", 50000)); }, false },

        // Sizes far beyond what the format holds.
        { "200000 attributes on the root", [] (const juce::File& folder)
          { return textFile (folder, "attributes.xml", document (validParams, numberedAttributes (200000))); }, false },
        { "5000 elements", [] (const juce::File& folder)
          { return textFile (folder, "elements.xml", document (repeated ("<PARAM id=\"x\" value=\"1\"/>", 5000))); }, false },
        { "within the bounds until the missing parameters are added", [] (const juce::File& folder)
          { return textFile (folder, "completed.xml", document (validParams, numberedAttributes (990))); }, false },
        { "a valid preset padded beyond 1 MiB", [] (const juce::File& folder)
          { return textFile (folder, "large.xml", document (validParams + "<!--" + repeated (" ", 1 << 20) + "-->")); }, false },

        // What real presets look like still loads: the saved presets of earlier versions, one
        // padded to just below the size limit, and one with many entries the plug-in ignores.
        { "the default preset of an earlier version", [] (const juce::File&) { return fixture ("default.xml"); }, true },
        { "an edited program of an earlier version", [] (const juce::File&) { return fixture ("program-10-edited.xml"); }, true },
        { "all values at their maximum", [] (const juce::File&) { return fixture ("all-maximum.xml"); }, true },
        { "a preset just below 1 MiB", [] (const juce::File& folder)
          { return textFile (folder, "padded.xml", document (validParams + "<!--" + repeated (" ", 1000000) + "-->")); }, true },
        { "a preset of exactly 1 MiB", [] (const juce::File& folder)
          {
              const auto frame = document (validParams + "<!---->");
              const auto f = textFile (folder, "mebibyte.xml", document (validParams + "<!--" + repeated (" ", (1 << 20) - frame.length()) + "-->"));
              EXPECT_EQ (f.getSize(), 1 << 20);
              return f;
          }, true },
        { "nesting at the bound", [] (const juce::File& folder)
          { return textFile (folder, "sixteen.xml", document (validParams + repeated ("<a>", 15) + repeated ("</a>", 15))); }, true },
        { "a preset with 300 foreign entries four deep", [] (const juce::File& folder)
          { return textFile (folder, "foreign.xml", document (validParams + repeated ("<X a=\"1\"><Y><Z b=\"&amp;&#38;\"/></Y></X>", 100))); }, true },
    };

    struct HostilePresets : ::testing::Test
    {
        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("vesk-hostile-presets-" + juce::Uuid().toString());

        void SetUp() override
        {
            ASSERT_TRUE (folder.createDirectory().wasOk());

            // A short stereo input, so that a preset that loads renders at once.
            juce::AudioBuffer<float> silence (2, 480);
            silence.clear();
            auto stream = folder.getChildFile ("in.wav").createOutputStream();
            ASSERT_NE (stream, nullptr);
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 2, 16, {}, 0));
            ASSERT_NE (writer, nullptr);
            stream.release();
            writer->writeFromAudioSampleBuffer (silence, 0, silence.getNumSamples());
        }

        void TearDown() override { folder.deleteRecursively(); }
    };
}

TEST_F (HostilePresets, AreRefusedQuicklyWithTheUsualErrorAndRealPresetsStillLoad)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto preset = c.make (folder);
        const auto out = folder.getChildFile ("out.wav");
        out.deleteFile();

        const auto started = std::chrono::steady_clock::now();
        const auto run = runRender ({ folder.getChildFile ("in.wav").getFullPathName(), out.getFullPathName(),
                                      "--preset", preset.getFullPathName(), "--no-tail" });
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

        ASSERT_TRUE (run.finished) << "still running after " << timeLimitMs / 1000 << " s";

        if (c.loads)
        {
            EXPECT_EQ (run.exitCode, 0) << run.text;
            EXPECT_TRUE (out.existsAsFile());
        }
        else
        {
            EXPECT_EQ (run.exitCode, 2) << run.text;
            EXPECT_EQ (run.text, "vesk-render: error: preset " + preset.getFullPathName()
                                     + " is not a valid preset (an XML file with root PARAMETERS)\n");
            EXPECT_FALSE (out.exists());
        }

        EXPECT_LT (largestChildKiB(), memoryLimitKiB) << "after " << seconds << " s";
    }
}
