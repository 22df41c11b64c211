/*
 * Builds the standalone program's audio settings directly, with no window around them, and
 * searches the component tree for the texts and choices a user would see. Helpers flatten the tree
 * and pick out labels, buttons and the device list. A last test checks the window title.
 */
#include "editor/StandaloneWindow.h"

#include <gtest/gtest.h>

namespace
{
    // Lists the root and everything below it, level by level. The vector grows while it is walked,
    // so the loop uses an index; an iterator could become invalid when the vector moves.
    std::vector<juce::Component*> descendantsOf (juce::Component& root)
    {
        std::vector<juce::Component*> all { &root };
        for (size_t i = 0; i < all.size(); ++i)
            for (auto* child : all[i]->getChildren())
                all.push_back (child);
        return all;
    }

    /** Every text the component tree shows in labels and buttons. */
    juce::StringArray textsOf (juce::Component& root)
    {
        juce::StringArray texts;
        for (auto* c : descendantsOf (root))
        {
            if (auto* label = dynamic_cast<juce::Label*> (c))
                texts.add (label->getText());
            if (auto* button = dynamic_cast<juce::Button*> (c))
                texts.add (button->getButtonText());
        }
        return texts;
    }

    /** The device-type list of the settings, as its drop-down offers it. */
    juce::StringArray deviceTypesOffered (juce::Component& root)
    {
        for (auto* c : descendantsOf (root))
            if (auto* box = dynamic_cast<juce::ComboBox*> (c))
            {
                juce::StringArray items;
                for (int i = 0; i < box->getNumItems(); ++i)
                    items.add (box->getItemText (i));
                // The box is recognised by its entries. If no box offers one of these names, the
                // result is an empty list, and the checks for a device type fail.
                if (items.contains ("ALSA") || items.contains ("Windows Audio") || items.contains ("DirectSound"))
                    return items;
            }
        return {};
    }
}

TEST (StandaloneSettings, OfferTheDeviceTypesAndNoMidi)
{
    // The manager and the mute value are passed by reference and pointer, so they are declared
    // first and outlive the settings.
    juce::AudioDeviceManager devices;
    juce::Value mute (true);
    VeskAudioSettings settings (devices, 2, 2, &mute);

    const auto types = deviceTypesOffered (settings);
   #if JUCE_LINUX
    EXPECT_TRUE (types.contains ("ALSA")) << types.joinIntoString (", ");
    EXPECT_TRUE (types.contains ("JACK")) << types.joinIntoString (", ");
   #endif

    // The effect takes no MIDI: neither an input list nor an output choice is offered.
    const auto texts = textsOf (settings);
    // Covers labels and buttons only, as those are the texts collected.
    for (const auto& text : texts)
        EXPECT_FALSE (text.containsIgnoreCase ("MIDI")) << text;

    // The switch against feedback loops is the one the program's holder keeps.
    EXPECT_TRUE (texts.contains ("Mute audio input"));
    for (auto* c : descendantsOf (settings))
        if (auto* toggle = dynamic_cast<juce::ToggleButton*> (c); toggle != nullptr && toggle->getButtonText() == "Mute audio input")
        {
            EXPECT_TRUE (toggle->getToggleState());
            // Changed without touching the button: the toggle must follow at once, which shows
            // that it shares this value and holds no copy.
            mute = false;
            EXPECT_FALSE (toggle->getToggleState());
        }
}

TEST (StandaloneSettings, WindowTitleNamesTheProductAndItsVersion)
{
    // The version comes from a build macro, so a new version needs no change here.
    EXPECT_EQ (VeskStandaloneWindow::windowTitle(), juce::String ("VESK-DEMO ") + VESK_PROJECT_VERSION);
}
