#include "editor/KnobCaption.h"
#include "look/ArmLnF.h"

#include <gtest/gtest.h>

// A caption skips repaints that reach only the empty ends of its strip, so everything it paints
// must lie inside the area it says it paints: else a repaint beside the text would cut it off.

TEST (KnobCaption, PaintsNothingOutsideTheAreaItNames)
{
    ArmLnF look;
    struct Case { const char* text; int width; float fontHeight; };
    const Case cases[] {
        { "OVERDRIVE", 122, 9.5f },
        { "DRY / WET", 122, 9.5f },
        { "W", 103, 9.5f },
        { "STEREO PHASE", 105, 9.5f },
        { "A CAPTION FAR TOO LONG FOR ITS STRIP", 60, 9.5f },   // squeezed into the strip
        { "MIX", 122, 14.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        KnobCaption caption;
        caption.setLookAndFeel (&look);
        caption.setFont (juce::Font (c.fontHeight, juce::Font::plain));
        caption.setJustificationType (juce::Justification::centred);
        caption.setColour (juce::Label::textColourId, juce::Colour (0xffe3d6ba));
        caption.setText (c.text, juce::dontSendNotification);
        caption.setBounds (0, 0, c.width, 12);

        juce::Image image (juce::Image::ARGB, c.width, 12, true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            caption.paintEntireComponent (g, true);
        }

        const auto area = caption.getPaintedArea();
        int inked = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                {
                    ++inked;
                    ASSERT_TRUE (area.contains (x, y)) << x << ", " << y << " outside " << area.toString();
                }

        EXPECT_GT (inked, 0);
        caption.setLookAndFeel (nullptr);
    }
}
