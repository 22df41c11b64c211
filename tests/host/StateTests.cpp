#include "HostedPlugin.h"

#include <gtest/gtest.h>

namespace
{
    /** A parameter moved away from its default through the host, and the text it must then show. */
    struct Change { int hostIndex; float normalised; const char* text; };

    const Change changes[] {
        { 0,  0.7f,  "0.7000000" },        // delayTime
        { 1,  1.0f,  "Vintage Ensemble" }, // effectMode
        { 10, 1.0f,  "4096 (200 ms)" },    // range
        { 11, 1.0f,  "Sample & Hold" },    // cvSource
        { 12, 0.0f,  "Off" },              // phaseInvert
        { 13, 0.5f,  "3" },                // syncTime
        { 19, 0.9f,  "0.900" },            // offset1
        { 25, 0.25f, "-0.250" },           // bias
        { 34, 0.0f,  "-1.000" },           // amount
        { 37, 1.0f,  "1" },                // cross
    };

    void apply (juce::AudioPluginInstance& instance, const Change& change)
    {
        auto* p = instance.getHostedParameter (change.hostIndex);
        p->beginChangeGesture();
        p->setValueNotifyingHost (change.normalised);
        p->endChangeGesture();
    }
}

TEST (HostedState, StateSavedFromOneInstanceRestoresIntoAnother)
{
    auto source = hosted::createInstance();
    auto target = hosted::createInstance();
    ASSERT_NE (source, nullptr);
    ASSERT_NE (target, nullptr);

    for (const auto& change : changes)
        apply (*source, change);

    // The target has a change of its own that the restored state must undo (feedback 0.9).
    target->getHostedParameter (2)->setValueNotifyingHost (0.9f);

    juce::MemoryBlock saved;
    source->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);
    target->setStateInformation (saved.getData(), (int) saved.getSize());

    for (const auto& change : changes)
        EXPECT_EQ (target->getHostedParameter (change.hostIndex)->getCurrentValueAsText(), change.text)
            << "host index " << change.hostIndex;

    EXPECT_EQ (target->getHostedParameter (2)->getCurrentValueAsText(), "0.3200000");

    const auto& sourceParams = source->getParameters();
    const auto& targetParams = target->getParameters();
    ASSERT_EQ (sourceParams.size(), targetParams.size());

    for (int i = 0; i < sourceParams.size(); ++i)
        EXPECT_NEAR (targetParams[i]->getValue(), sourceParams[i]->getValue(), 1.0e-6f) << "host index " << i;
}

TEST (HostedState, RestoredInstanceSavesTheSameState)
{
    auto source = hosted::createInstance();
    auto target = hosted::createInstance();
    ASSERT_NE (source, nullptr);
    ASSERT_NE (target, nullptr);

    for (const auto& change : changes)
        apply (*source, change);

    juce::MemoryBlock first, second;
    source->getStateInformation (first);
    target->setStateInformation (first.getData(), (int) first.getSize());
    target->getStateInformation (second);

    // The restored processor itself holds the state, not only the host-side parameter values:
    // saving it again gives the same bytes.
    auto firstXml = juce::AudioProcessor::getXmlFromBinary (first.getData(), (int) first.getSize());
    auto secondXml = juce::AudioProcessor::getXmlFromBinary (second.getData(), (int) second.getSize());
    ASSERT_NE (firstXml, nullptr);
    ASSERT_NE (secondXml, nullptr);
    EXPECT_TRUE (firstXml->isEquivalentTo (secondXml.get(), false));
}
