#include "editor/VeskPanel.h"
#include "look/ArmLnF.h"
#include "plugin/PluginProcessor.h"
#include "LookTestSupport.h"

using juce::Colour;

namespace
{
    /** A knob's value box opened for typing, as a double-click opens it. */
    struct ValueEditor : ::testing::Test
    {
        VeskAudioProcessor processor;
        VeskPanel panel { processor };
        juce::Slider& slider = panel.knobs[2]->slider; // feedback
        juce::TextEditor* editor = nullptr;

        void SetUp() override
        {
            panel.resized();
            slider.showTextBox();

            for (auto* child : slider.getChildren())
                if (auto* label = dynamic_cast<juce::Label*> (child))
                    editor = label->getCurrentTextEditor();

            ASSERT_NE (editor, nullptr);
        }

        /** The editor's pixels, as the panel draws them at scale 1. */
        juce::Image pixels()
        {
            const auto area = panel.getLocalArea (editor, editor->getLocalBounds());
            return panel.createComponentSnapshot (area, true, 1.0f);
        }

        /** How many of the image's pixels lie within `tolerance` of the colour. */
        static int count (const juce::Image& image, Colour colour, int tolerance)
        {
            int n = 0;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    n += looktest::channelDistance (image.getPixelAt (x, y), colour) <= tolerance ? 1 : 0;
            return n;
        }
    };
}

TEST_F (ValueEditor, TextAndSelectionAreReadableOnThePanel)
{
    EXPECT_EQ (editor->findColour (juce::TextEditor::textColourId).getARGB(), Palette::cream);
    EXPECT_EQ (editor->findColour (juce::TextEditor::backgroundColourId).getARGB(), Palette::panelDark);
    EXPECT_EQ (editor->findColour (juce::TextEditor::highlightColourId).getARGB(), Palette::amber);
    EXPECT_EQ (editor->findColour (juce::TextEditor::highlightedTextColourId).getARGB(), Palette::ink);

    const Colour panelDark (Palette::panelDark), cream (Palette::cream), ink (Palette::ink);

    // Unselected: cream glyphs on the dark box.
    editor->setHighlightedRegion ({});
    const auto plain = pixels();
    const int area = plain.getWidth() * plain.getHeight();
    EXPECT_GT (count (plain, panelDark, 3), area / 2);
    EXPECT_GT (count (plain, cream, 24), 20);

    // Selected: the selection is amber (drawn at half strength while the window has no focus,
    // as here) and the selected glyphs are ink on it.
    editor->selectAll();
    const auto selected = pixels();
    const auto selection = panelDark.overlaidWith (Colour (Palette::amber).withMultipliedAlpha (0.5f));
    EXPECT_GT (count (selected, selection, 4), 60);
    EXPECT_GT (count (selected, ink, 24), 20);
    EXPECT_EQ (count (selected, cream, 24), 0);
}
