#include "ReliabilityRig.h"
#include "tests/common/HostileDocuments.h"

#include "plugin/Parameters.h"
#include "plugin/PresetFile.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    const juce::String declaration ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    const juce::String params ("<PARAM id=\"feedback\" value=\"0.25\"/><PARAM id=\"width\" value=\"0.5\"/>");

    /** An entry for every parameter, as the plug-in saves them: feedback and width as in
        `params`, the others at their defaults. */
    juce::String allParams()
    {
        juce::MemoryOutputStream out;
        for (const auto& spec : parameterSpecs)
        {
            const auto id = juce::String (spec.id);
            const float value = id == "feedback" ? 0.25f : id == "width" ? 0.5f : spec.defaultValue;
            out << "<PARAM id=\"" << id << "\" value=\"" << juce::String (value) << "\"/>";
        }
        return out.toString();
    }

    juce::String document (const juce::String& insideRoot, const juce::String& rootAttributes = {})
    {
        return declaration + "<PARAMETERS" + rootAttributes + ">" + insideRoot + "</PARAMETERS>";
    }

    struct Case
    {
        const char* name;
        std::function<juce::String()> text;
        bool restores;
    };

    const Case cases[] {
        // Nesting that overflows the recursive reader's stack, in every form it can take.
        { "200000 nested elements", [] { return document (params + repeated ("<a>", 200000) + repeated ("</a>", 200000)); }, false },
        { "20000 unclosed elements", [] { return declaration + "<PARAMETERS>" + params + repeated ("<a>", 20000); }, false },
        { "one level past the bound", [] { return document (params + repeated ("<a>", 16) + repeated ("</a>", 16)); }, false },
        { "nesting through an entity", [] { return declaration + "<!DOCTYPE PARAMETERS [<!ENTITY e \"" + repeated ("&#60;a>", 20000)
                                                   + "\">]><PARAMETERS>" + params + "&e;</PARAMETERS>"; }, false },
        { "an entity in another case", [] { return declaration + "<!DOCTYPE PARAMETERS [<!eNtItY e \"0.9\">]><PARAMETERS>"
                                                   + "<PARAM id=\"feedback\" value=\"&e;\"/></PARAMETERS>"; }, false },
        // Turns after which the reader carries on from an error, out of step with a plain scan.
        { "a quote where an attribute belongs", [] { return declaration + "<PARAMETERS>" + params + "<a \"" + repeated ("<b>", 20000) + "\">"; }, false },
        { "a comment start inside an attribute", [] { return document (params + "<a b=\"<!--\">" + repeated ("<c>", 20000) + "-->"); }, false },
        { "an unknown entity reference", [] { return document (params + "<a>&x " + repeated ("<b>", 20000) + ";</a>"); }, false },
        { "an attribute without quotes", [] { return document (params + "<a b=c>" + repeated ("<d>", 20000)); }, false },
        { "a processing instruction between attributes", [] { return document (params + "<a <?x?> b=\"1\">" + repeated ("<c>", 20000)); }, false },

        // More than the format can hold: the junk would be kept and make every later save slow.
        { "50000 attributes on the root", [] { return document (params, numberedAttributes (50000)); }, false },
        { "1001 attributes in all", [] { return document (params + repeated ("<X a=\"1\"/>", 997)); }, false },
        { "1001 elements", [] { return document (params + repeated ("<X/>", 998)); }, false },
        // Within the bounds as given, beyond them once the missing parameters are added: the
        // instance could not restore what it would then save.
        { "within the bounds until completed", [] { return document (params, numberedAttributes (990)); }, false },
        { "a text beyond 1 MiB", [] { return document (params + "<!--" + repeated ("-", 1 << 20) + "-->"); }, false },

        // What real states look like still restores, up to the bounds.
        { "a plain state", [] { return document (params); }, true },
        { "without the declaration, with blanks and a comment", [] { return "\n <!-- saved -->\r\n<PARAMETERS>\n " + params + "\n</PARAMETERS>\n"; }, true },
        { "single quotes and escapes", [] { return document ("<PARAM id='feedback' value='0.25'/><PARAM id=\"width\" value=\"0.5\" note=\"&lt;&gt;&amp;&quot;&apos;&#65;&#x42;\"/>"); }, true },
        { "nesting at the bound", [] { return document (params + repeated ("<a>", 15) + repeated ("</a>", 15)); }, true },
        { "1000 elements and 1000 attributes", [] { return document (allParams() + repeated ("<X a=\"1\"/>", 924) + repeated ("<Y/>", 37)); }, true },
        { "text, CDATA and a document type", [] { return declaration + "<!DOCTYPE PARAMETERS><PARAMETERS>" + params + "text<![CDATA[<not><an><element>]]></PARAMETERS>"; }, true },
        // An attribute named twice is read as its first: what is restored is what is saved back.
        { "an id named twice", [] { return document (params + "<PARAM id=\"nothing\" id=\"width\" value=\"1.7\"/>"); }, true },
        { "cut before the last '>'", [] { return document (params).dropLastCharacters (1); }, true },
    };

    struct HostileState : ::testing::Test
    {
        VeskAudioProcessor processor;
        juce::MemoryBlock before;

        void SetUp() override
        {
            Rig::setExtremes (processor, 0x3c3c3c3c3cull);
            processor.parameters.state.setProperty ("factoryProgram", 4, nullptr);
            processor.getStateInformation (before);
        }

        juce::MemoryBlock saved()
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            return block;
        }
    };
}

TEST_F (HostileState, IsIgnoredWhileRealStatesRestore)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor.setStateInformation (before.getData(), (int) before.getSize());
        const auto state = hostState (c.text());

        processor.setStateInformation (state.getData(), (int) state.getSize());

        if (c.restores)
        {
            EXPECT_FLOAT_EQ (Rig::plainValue (processor, "feedback"), 0.25f);
            EXPECT_FLOAT_EQ (Rig::plainValue (processor, "width"), 0.5f);
            EXPECT_FALSE (processor.parameters.state.hasProperty ("factoryProgram"));

            // What it took, it saves so that another instance takes the same.
            const auto taken = saved();
            VeskAudioProcessor other;
            other.setStateInformation (taken.getData(), (int) taken.getSize());
            juce::MemoryBlock again;
            other.getStateInformation (again);
            EXPECT_TRUE (again == taken);
        }
        else
        {
            // Ignored whole: the same settings, and a later save holds none of the junk.
            EXPECT_TRUE (saved() == before);
        }
    }
}

TEST (HostileStateLimits, AreCheckedOnTheTextTheReaderWouldSee)
{
    // A block that declares far more than it holds is read up to its end, as before; one that
    // holds more than the limit is refused before any text is made of it.
    const auto text = document (params);
    auto block = hostState (text);
    block.setSize (block.getSize() - 1);
    static_cast<juce::uint32*> (block.getData())[1] = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x7fffffff);
    EXPECT_NE (parseHostState (block.getData(), (int) block.getSize()), nullptr);

    juce::MemoryBlock large (SavedDocumentLimits::maxBytes + 9, true);
    large.copyFrom (block.getData(), 0, 8);
    large.copyFrom (text.toRawUTF8(), 8, text.getNumBytesAsUTF8());
    EXPECT_EQ (parseHostState (large.getData(), (int) large.getSize()), nullptr);
}
