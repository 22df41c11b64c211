// Hostile project data given to the built VST3 through JUCE's VST3 host: a state that would crash
// the host or bloat every later save must be ignored, the instance keeping its settings.

#include "HostedPlugin.h"
#include "../common/HostileDocuments.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    /** A host's saved project entry for the instance, with the component's state replaced. */
    juce::MemoryBlock projectWith (juce::AudioPluginInstance& instance, const juce::MemoryBlock& componentState)
    {
        juce::MemoryBlock saved;
        instance.getStateInformation (saved);
        auto head = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        EXPECT_NE (head, nullptr);

        juce::XmlElement replaced ("VST3PluginState");
        replaced.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());

        juce::MemoryBlock project;
        juce::AudioProcessor::copyXmlToBinary (replaced, project);
        return project;
    }

    /** The plug-in's own document inside a host's saved project entry. */
    std::unique_ptr<juce::XmlElement> pluginDocument (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock saved;
        instance.getStateInformation (saved);
        auto head = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        if (head == nullptr || head->getChildByName ("IComponent") == nullptr)
            return nullptr;

        juce::MemoryBlock component;
        component.fromBase64Encoding (head->getChildByName ("IComponent")->getAllSubText());
        return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
    }

    struct Case { const char* name; std::function<juce::String()> text; };

    const Case cases[] {
        { "200000 unclosed levels", [] { return "<PARAMETERS>" + repeated ("<a>", 200000); } },
        { "nesting through an entity", [] { return "<!DOCTYPE PARAMETERS [<!ENTITY e \"" + repeated ("<a>", 200000)
                                                   + "\">]><PARAMETERS>&e;</PARAMETERS>"; } },
        { "50000 attributes on the root", []
          { return "<PARAMETERS" + numberedAttributes (50000) + "><PARAM id=\"feedback\" value=\"0.9\"/></PARAMETERS>"; } },
    };
}

TEST (HostedHostileState, IsIgnoredAndTheInstanceKeepsItsSettings)
{
    auto instance = hosted::createInstance();
    ASSERT_NE (instance, nullptr);

    // feedback away from its default, so that a reset would show too.
    instance->getHostedParameter (2)->setValueNotifyingHost (0.7f);
    const auto before = pluginDocument (*instance);
    ASSERT_NE (before, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto project = projectWith (*instance, hostState (c.text()));
        instance->setStateInformation (project.getData(), (int) project.getSize());

        EXPECT_NEAR (instance->getHostedParameter (2)->getValue(), 0.7f, 1.0e-6f);

        const auto after = pluginDocument (*instance);
        ASSERT_NE (after, nullptr);
        EXPECT_TRUE (after->isEquivalentTo (before.get(), false)) << after->toString();
    }
}
