/*
 * Puts a real processor through damaged settings documents by two routes, the state block a host
 * hands over and a preset file opened through the panel. Each test first pushes every parameter to
 * one end of its range, loads one document, then passes the processor to expectSoundAfterLoading.
 * That check goes from parameter ranges to a save-and-reopen round trip and last to audio. The
 * tests do not say which values a document should yield, only that the result is legal, repeatable
 * and within audio bounds.
 */
#include "ReliabilityRig.h"

#include "editor/VeskPanel.h"

#include <gtest/gtest.h>

namespace
{
    /** Saved documents as damaged files and buggy hosts deliver them: well-formed enough for the
        XML parser to accept, wrong in what they say. */
    struct DamagedDocument
    {
        // Becomes the last part of the test's name through documentName, so it must be unique and
        // hold only letters, digits and underscores, as GoogleTest demands.
        const char* name;
        const char* params; // the PARAM children of a "PARAMETERS" root
    };

    const DamagedDocument damagedDocuments[] {
        { "LaterDuplicateIsNotANumber",
          R"(<PARAM id="feedback" value="0.5"/><PARAM id="width" value="1.5"/>)"
          R"(<PARAM id="feedback" value="nan"/><PARAM id="width" value="inf"/>)" },
        { "LaterDuplicateIsOutOfRange",
          R"(<PARAM id="colour" value="0.25"/><PARAM id="colour" value="1e30"/>)" },
        { "DuplicateValueAttributes",
          R"(<PARAM id="colour" value="0.53" value="5.2"/><PARAM id="bias" value="-0.337" value="0.5"/>)" },
        { "NumbersWithTrailingText",
          R"(<PARAM id="delayTime" value="0.25ms"/><PARAM id="fast" value="7.5 Hz"/>)" },
        { "OutOfRangeAndEmptyValues",
          R"(<PARAM id="syncTime" value="1e9"/><PARAM id="bias" value=""/><PARAM id="amount" value="-7"/>)" },
        { "NoValueAttribute",
          R"(<PARAM id="width"/><PARAM id="output" other="0.1"/>)" },
    };

    juce::String documentText (const DamagedDocument& d)
    {
        return juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><PARAMETERS>") + d.params + "</PARAMETERS>";
    }

    std::map<std::string, float> plainValues (VeskAudioProcessor& p)
    {
        // Keyed by std::string so that two maps compare by the text of the ids, not by pointer.
        // The floats compare exactly, and a NaN would differ even from itself.
        std::map<std::string, float> values;
        for (const auto& spec : parameterSpecs)
            values[spec.id] = Rig::plainValue (p, spec.id);
        return values;
    }

    /** Whatever a document said, the instance that took it must hold legal values, run clean
        audio with them, and save a state that brings exactly those values back. */
    void expectSoundAfterLoading (VeskAudioProcessor& loaded)
    {
        for (const auto& spec : parameterSpecs)
        {
            const float v = Rig::plainValue (loaded, spec.id);
            EXPECT_TRUE (std::isfinite (v) && v >= spec.minimum && v <= spec.maximum) << spec.id << " holds " << v;
        }

        juce::MemoryBlock saved;
        loaded.getStateInformation (saved);

        // A fresh instance has seen none of the damaged document, so it can match only through
        // what the saved block carries.
        VeskAudioProcessor reopened;
        reopened.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (plainValues (reopened), plainValues (loaded)) << "the saved project reopens with other settings";

        // Eight blocks of 512 make 4096 samples. The sine's phase runs on across blocks (block 1
        // starts at i = 512), so the input has no jump at a block edge.
        Rig::prepare (loaded, 48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        for (int block = 0; block < 8; ++block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (c, i, 0.5f * std::sin (0.05f * (float) (i + block * 512)));

            // The output replaces the input in the same buffer, which is why the buffer is
            // refilled each round. FAIL() returns from this function, so only the first bad block
            // is reported.
            loaded.processBlock (buffer, midi);
            if (const auto bad = Rig::findBadSample (buffer, 2, 512))
                FAIL() << "output sample " << bad->index << " is " << bad->value;
        }
    }

    class DamagedState : public ::testing::TestWithParam<DamagedDocument> {};

    TEST_P (DamagedState, HostStateLoadsSoundly)
    {
        VeskAudioProcessor processor;
        Rig::setExtremes (processor, 0x5a5a5a5a5aull);

        juce::MemoryBlock state;
        // parseXML returns null for text it cannot parse and the result is dereferenced at once,
        // so every entry in the table must stay well-formed enough for the JUCE parser.
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (documentText (GetParam())), state);
        processor.setStateInformation (state.getData(), (int) state.getSize());

        expectSoundAfterLoading (processor);
    }

    TEST_P (DamagedState, PresetFileLoadsSoundly)
    {
        VeskAudioProcessor processor;
        Rig::setExtremes (processor, 0x5a5a5a5a5aull);
        VeskPanel panel (processor);

        const juce::TemporaryFile file (".xml");
        ASSERT_TRUE (file.getFile().replaceWithText (documentText (GetParam())));
        ASSERT_TRUE (panel.presetChosen (file.getFile(), false));

        expectSoundAfterLoading (processor);
    }

    std::string documentName (const ::testing::TestParamInfo<DamagedDocument>& p) { return p.param.name; }

    INSTANTIATE_TEST_SUITE_P (Documents, DamagedState, ::testing::ValuesIn (damagedDocuments), documentName);
}
