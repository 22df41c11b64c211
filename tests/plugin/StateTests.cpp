/*
 * Saves a processor's state with getStateInformation, feeds that block or an altered one to
 * setStateInformation and checks the parameter values that result; the last test compares built
 * factory programs with their table. A block consists of four marker bytes, a four-byte length,
 * the XML text and a closing zero, hence the offsets 8 and 9 that recur below. Helpers frame such
 * blocks by hand and move parameters off their defaults, so that an unwanted reset shows up as a
 * change.
 */
#include "plugin/FactoryPrograms.h"
#include "plugin/PluginProcessor.h"
#include "tests/common/FactoryProgramTable.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
    juce::MemoryBlock stateOf (VeskAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    // The values follow the order of rawParameterValues, which is the same for every instance, so
    // two of these vectors are equal only when each parameter matches exactly.
    std::vector<float> plainValues (VeskAudioProcessor& p)
    {
        std::vector<float> values;
        for (auto* raw : p.rawParameterValues)
            values.push_back (raw->load());
        return values;
    }

    void setPlain (VeskAudioProcessor& p, const char* id, float value)
    {
        auto* param = p.parameters.getParameter (id);
        // The parameter's convertTo0to1 snaps to the step and clamps to the range, so what is
        // stored can differ slightly from the value passed in.
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    /** A host state block around an arbitrary text, the way the framework frames it. */
    juce::MemoryBlock frame (const juce::String& xmlText, int declaredLength = -1)
    {
        juce::MemoryOutputStream out;
        // writeInt puts the lowest byte first, so these four bytes read "VC2!", the marker that
        // BytesOfAFreshInstance expects.
        out.writeInt (0x21324356);
        const auto utf8 = xmlText.toUTF8();
        // sizeInBytes counts the terminating zero as well; a text of three ASCII letters gives 4 -
        // 1 = 3. The zero is written separately below and isn't part of the length.
        const auto length = (int) utf8.sizeInBytes() - 1;
        // The default of -1 selects the real length. Zero or a positive number is written as
        // given, so the header can disagree with the text that follows.
        out.writeInt (declaredLength < 0 ? length : declaredLength);
        out.write (utf8.getAddress(), (size_t) length);
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    /** A processor with every parameter away from its default, to see that nothing moves. */
    void moveEverything (VeskAudioProcessor& p)
    {
        // The new value is at least 0.4 from the default on the normalised scale: a default of 0.5
        // goes to 0.9, one of 0.6 to 0.1. That is far enough to flip a switch to its other
        // position.
        for (auto* param : p.getParameters())
            param->setValueNotifyingHost (param->getDefaultValue() > 0.5f ? 0.1f : 0.9f);
    }
}

TEST (HostState, BytesOfAFreshInstance)
{
    VeskAudioProcessor p;
    const auto block = stateOf (p);
    const auto* bytes = static_cast<const char*> (block.getData());

    // The framing alone takes 9 bytes. A shorter block would make the reads at offset 4 and the
    // subtraction of 9 below run out of bounds.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::String (bytes, 4), juce::String ("VC2!"));

    const auto length = (juce::uint32) juce::ByteOrder::littleEndianInt (bytes + 4);
    // The stored length covers the text alone, without the 8 bytes before it and the zero after
    // it.
    EXPECT_EQ ((size_t) length, block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 (bytes + 8, (int) length);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), juce::String ("PARAMETERS"));
    EXPECT_FALSE (xml->hasAttribute ("factoryProgram"));
    EXPECT_EQ (xml->getNumChildElements(), 38);

    juce::StringArray ids;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), juce::String ("PARAM"));
        ids.add (child->getStringAttribute ("id"));
        EXPECT_TRUE (child->hasAttribute ("value"));
    }
    // Looked up by id, so the order of the child elements in the saved text is left open.
    for (auto* id : engineControlIds)
        EXPECT_TRUE (ids.contains (id)) << id;
}

TEST (HostState, RoundTripIntoASecondInstance)
{
    VeskAudioProcessor a, b, fresh;
    setPlain (a, "feedback", 0.91f);
    setPlain (a, "effectMode", 2.0f);
    setPlain (a, "width", 1.734f);
    setPlain (a, "phaseInvert", 0.0f);
    setPlain (a, "syncTime", 4.0f);
    // Set directly on the state, because loadFactoryProgram would also overwrite the parameters
    // chosen above.
    a.parameters.state.setProperty ("factoryProgram", 7, nullptr);

    const auto block = stateOf (a);
    b.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (plainValues (a), plainValues (b));
    EXPECT_EQ ((int) b.parameters.state.getProperty ("factoryProgram"), 7);
    // Stricter than comparing values: saving the restored instance has to give the same bytes,
    // including the text form of each number and the program property.
    EXPECT_EQ (stateOf (b), block);

    // A fresh state restored into a fresh instance changes nothing.
    const auto freshBlock = stateOf (fresh);
    VeskAudioProcessor other;
    other.setStateInformation (freshBlock.getData(), (int) freshBlock.getSize());
    EXPECT_EQ (plainValues (other), plainValues (fresh));
    EXPECT_EQ (stateOf (other), freshBlock);
}

TEST (HostState, MissingParameterReturnsToDefault)
{
    VeskAudioProcessor p;
    setPlain (p, "width", 0.2f);
    setPlain (p, "feedback", 0.8f);

    auto xml = p.parameters.copyState().createXml();
    for (auto* child : xml->getChildIterator())
        if (child->getStringAttribute ("id") == "width")
        {
            // The element is deleted here, so the loop has to end before its iterator steps on
            // from it.
            xml->removeChildElement (child, true);
            break;
        }

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    p.setStateInformation (block.getData(), (int) block.getSize());

    // The value before the restore was 0.2. A parameter absent from the state goes back to its
    // default of 1.0 instead of keeping what it had, while "feedback" comes from the state as
    // usual.
    EXPECT_EQ (p.parameters.getRawParameterValue ("width")->load(), 1.0f);
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("feedback")->load(), 0.8f);
}

TEST (HostState, RejectedStatesChangeNothing)
{
    VeskAudioProcessor reference;
    moveEverything (reference);
    const auto good = stateOf (reference);
    // Strips the framing, 8 bytes in front and 1 behind, to get text that the cases can alter and
    // frame again.
    const auto goodText = juce::String::fromUTF8 (static_cast<const char*> (good.getData()) + 8, (int) good.getSize() - 9);

    juce::MemoryBlock eightBytes (good.getData(), 8);
    auto invalidUtf8 = frame (goodText);
    // The byte 0xff occurs nowhere in valid UTF-8. Index 60 of the block is 52 bytes into the
    // text.
    static_cast<char*> (invalidUtf8.getData())[60] = (char) 0xff;
    juce::MemoryBlock wrongHeader (good);
    static_cast<char*> (wrongHeader.getData())[0] = 'X';

    const struct { const char* name; juce::MemoryBlock block; } cases[] = {
        { "empty", {} },
        { "header only", eightBytes },
        { "wrong header", wrongHeader },
        { "zero length", frame (goodText, 0) },
        { "negative length", frame (goodText, -5 - 1) },
        { "not xml", frame ("this is not xml at all") },
        { "lower-case root", frame (goodText.replace ("PARAMETERS", "parameters")) },
        { "other root", frame ("<?xml version=\"1.0\"?><STATE><PARAM id=\"width\" value=\"0\"/></STATE>") },
        { "truncated", frame (goodText.substring (0, goodText.length() / 2)) },
        // The framework's parser loops forever on this one; refused before it is parsed.
        { "processing instruction before text", frame ("<?xml version=\"1.0\"?><PARAMETERS> <?x?>t</PARAMETERS>") },
        { "invalid UTF-8", invalidUtf8 },
    };

    for (const auto& tc : cases)
    {
        // Each case gets a new processor, so a block that did change something couldn't affect the
        // cases after it.
        VeskAudioProcessor p;
        moveEverything (p);
        const auto before = plainValues (p);
        p.setStateInformation (tc.block.getData(), (int) tc.block.getSize());
        EXPECT_EQ (plainValues (p), before) << tc.name;
    }
}

TEST (HostState, DeclaredLengthBeyondTheDataReadsToTheEnd)
{
    VeskAudioProcessor source;
    setPlain (source, "feedback", 0.77f);
    const auto good = stateOf (source);
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (good.getData()) + 8, (int) good.getSize() - 9);

    // The header claims 1073741824 bytes, far more than the block holds, so the reader has to stop
    // at the end of the data.
    const auto block = frame (text, 1 << 30);
    VeskAudioProcessor p;
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("feedback")->load(), 0.77f);
}

TEST (HostState, NonFiniteValuesBecomeDefaults)
{
    VeskAudioProcessor p;
    const auto block = frame ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><PARAMETERS>"
                              "<PARAM id=\"feedback\" value=\"nan\"/><PARAM id=\"width\" value=\"inf\"/>"
                              "<PARAM id=\"colour\" value=\"1e300\"/><PARAM id=\"bias\" value=\"0.3\"/></PARAMETERS>");
    p.setStateInformation (block.getData(), (int) block.getSize());

    // The first three values are the defaults. 1e300 is finite as a double but too large for a
    // float, and it too falls back to the default instead of the range's end. "bias", whose
    // default is 0.12, arrives as 0.3, which shows that the rest of the state was applied.
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("feedback")->load(), 0.32f);
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("width")->load(), 1.0f);
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("colour")->load(), 0.58f);
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("bias")->load(), 0.3f);
    for (auto* raw : p.rawParameterValues)
        EXPECT_TRUE (std::isfinite (raw->load()));
}

TEST (HostState, RandomAndMutatedStatesNeverCrashAndStayInRange)
{
    VeskAudioProcessor source;
    moveEverything (source);
    const auto good = stateOf (source);

    // A fixed seed, and the generator's raw output instead of a distribution, give the same blocks
    // on each run, so a failing round number can be reproduced.
    std::mt19937 random (20261221);
    // One processor takes all 400 blocks, so each state lands on whatever the previous ones left
    // behind.
    VeskAudioProcessor p;

    for (int round = 0; round < 400; ++round)
    {
        juce::MemoryBlock block;
        // 100 of the 400 rounds are pure noise of 0 to 599 bytes, which mostly tests the framing.
        // The other 300 start from a good block, so that damage also gets as far as the XML and
        // its values.
        if (round % 4 == 0)
        {
            block.setSize ((size_t) (random() % 600));
            for (size_t i = 0; i < block.getSize(); ++i)
                static_cast<juce::uint8*> (block.getData())[i] = (juce::uint8) random();
        }
        else
        {
            block = good;
            auto* bytes = static_cast<juce::uint8*> (block.getData());
            const int mutations = 1 + (int) (random() % 8);
            for (int m = 0; m < mutations; ++m)
                bytes[random() % block.getSize()] = (juce::uint8) random();
            // Cuts the block to a random shorter length, possibly zero, after the bytes were
            // changed. This happens in the 100 rounds divisible by 3 but not by 4.
            if (round % 3 == 0)
                block.setSize (random() % block.getSize());
        }

        p.setStateInformation (block.getData(), (int) block.getSize());

        for (auto* param : p.getParameters())
        {
            const auto v = param->getValue();
            // Written as two comparisons that must both hold, so NaN fails as well. ASSERT ends
            // the run at the first bad round.
            ASSERT_TRUE (v >= 0.0f && v <= 1.0f) << "round " << round;
        }
        for (auto* raw : p.rawParameterValues)
            ASSERT_TRUE (std::isfinite (raw->load())) << "round " << round;
    }
}

//==============================================================================
TEST (FactoryPrograms, NamesAndRecords)
{
    static_assert (std::size (factoryPrograms) == 16);
    const EngineControls defaults;

    for (int index = 0; index < 16; ++index)
    {
        const auto& program = factoryPrograms[(size_t) index];
        EXPECT_EQ (juce::String (factoryProgramNames[(size_t) index]), juce::String (program.name));
        // buildFactoryProgram counts from 0, whereas the failure message gives index + 1, the
        // numbering that loadFactoryProgram uses.
        const auto record = buildFactoryProgram (index);

        // Only the table's columns; every other field keeps the record's default.
        const auto columns = program.values ({});

        for (size_t field = 0; field < EngineControls::numFields; ++field)
        {
            // Starts from the default and is replaced only if the program has a column for this
            // field, so a field that a program changes without listing it fails too.
            float expected = defaults[field];
            if (const auto column = columns.find (engineControlIds[field]); column != columns.end())
                expected = column->second;
            EXPECT_EQ (record[field], expected) << "program " << index + 1 << " " << engineControlIds[field];
        }
    }
}
