#include "look/RecentPictures.h"
#include "LookTestSupport.h"

#include <vector>

// A part whose look comes back is copied from the picture of that look: drawn only when its
// picture is not among the kept ones, and shown as drawing it straight would show it.

namespace
{
    const juce::Rectangle<float> area { 10.3f, 7.6f, 41.5f, 23.2f };   // not on whole pixels

    /** A drawing with anti-aliased edges inside `area`, different for each look. */
    void drawLook (juce::Graphics& g, int look)
    {
        g.setColour (juce::Colour (0xFF202020));
        g.fillRect (area);
        g.setColour (juce::Colour::fromHSV ((float) look / 7.0f, 0.8f, 0.9f, 0.7f));
        g.fillEllipse (area.reduced (3.0f + (float) look));
    }

    juce::Image canvas() { return juce::Image (juce::Image::ARGB, 80, 50, true, juce::SoftwareImageType()); }
}

TEST (RecentPictures, DrawsALookOnlyWhenItsPictureIsNotKept)
{
    // Three pictures kept; the least recently shown one goes.
    struct Case { std::vector<int> looks; int draws; };
    const Case cases[] {
        { { 1, 1, 1 }, 1 },
        { { 1, 2, 1, 3, 1, 2 }, 3 },
        { { 1, 2, 3, 4, 1 }, 5 },        // 1 went for 4
        { { 1, 2, 3, 1, 4, 1, 2 }, 5 },  // 2, not 1, went for 4: 1 had been shown since
    };

    for (const auto& c : cases)
    {
        RecentPictures<int> pictures (3, true);
        auto image = canvas();
        juce::Graphics g (image);
        int draws = 0;

        for (const auto look : c.looks)
            pictures.paint (g, area, look, [&draws, look] (juce::Graphics& picture) { ++draws; drawLook (picture, look); });

        EXPECT_EQ (draws, c.draws) << ::testing::PrintToString (c.looks);
    }
}

TEST (RecentPictures, ShowsWhatDrawingStraightShows)
{
    for (const float scale : { 1.0f, 0.75f, 1.5f })
    {
        SCOPED_TRACE (scale);
        RecentPictures<int> pictures (2, false);

        // The second 2 is copied from its picture.
        for (const int look : { 2, 5, 2 })
        {
            auto straight = canvas(), shown = canvas();
            {
                juce::Graphics g (straight);
                g.addTransform (juce::AffineTransform::scale (scale));
                drawLook (g, look);
            }
            {
                juce::Graphics g (shown);
                g.addTransform (juce::AffineTransform::scale (scale));
                pictures.paint (g, area, look, [look] (juce::Graphics& picture) { drawLook (picture, look); });
            }

            for (int y = 0; y < shown.getHeight(); ++y)
                for (int x = 0; x < shown.getWidth(); ++x)
                    ASSERT_TRUE (looktest::colourNear (shown.getPixelAt (x, y), straight.getPixelAt (x, y), 1))
                        << "look " << look << " at " << x << ", " << y;
        }
    }
}
