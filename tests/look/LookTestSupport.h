#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace looktest
{
    /** A colour stop of a linear gradient, as ColourGradient holds them. */
    struct Stop
    {
        double position;
        juce::Colour colour;
    };

    /** The colour a linear gradient gives at a point: the point is projected onto the line from
        p0 to p1 and the stops are blended like ColourGradient blends them. */
    inline juce::Colour linearGradientAt (juce::Point<float> p0, juce::Point<float> p1,
                                          const std::vector<Stop>& stops, juce::Point<float> p)
    {
        const auto d = p1 - p0;
        const auto t = juce::jlimit (0.0, 1.0, (double) ((p - p0).x * d.x + (p - p0).y * d.y) / (double) (d.x * d.x + d.y * d.y));

        for (size_t i = 1; i < stops.size(); ++i)
            if (t <= stops[i].position)
                return stops[i - 1].colour.interpolatedWith (stops[i].colour,
                    (float) ((t - stops[i - 1].position) / (stops[i].position - stops[i - 1].position)));

        return stops.back().colour;
    }

    /** The fill of a bevelled plate at pixel (x, y): bright at the top-left corner, the base colour
        at 46 % of the diagonal, dark at the bottom-right. */
    inline juce::Colour plateFillAt (juce::Rectangle<float> area, juce::Colour base, int x, int y)
    {
        return linearGradientAt (area.getTopLeft(), area.getBottomRight(),
                                 { { 0.0, base.brighter (0.11f) }, { 0.46, base }, { 1.0, base.darker (0.24f) } },
                                 { (float) x, (float) y });
    }

    inline int channelDistance (juce::Colour a, juce::Colour b)
    {
        return std::max ({ std::abs ((int) a.getRed() - (int) b.getRed()),
                           std::abs ((int) a.getGreen() - (int) b.getGreen()),
                           std::abs ((int) a.getBlue() - (int) b.getBlue()),
                           std::abs ((int) a.getAlpha() - (int) b.getAlpha()) });
    }

    inline ::testing::AssertionResult colourNear (juce::Colour actual, juce::Colour expected, int tolerance)
    {
        if (channelDistance (actual, expected) <= tolerance)
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "got 0x" << actual.toDisplayString (true)
                                             << ", expected 0x" << expected.toDisplayString (true)
                                             << " (tolerance " << tolerance << ")";
    }

    /** An opaque canvas in the panel's design space. */
    inline juce::Image canvas (int w = 1290, int h = 780, juce::Colour fill = juce::Colours::transparentBlack)
    {
        juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        image.clear (image.getBounds(), fill);
        return image;
    }

    /** True when the two images have the same pixels everywhere outside the given areas. */
    inline bool sameOutside (const juce::Image& a, const juce::Image& b, std::vector<juce::Rectangle<int>> except = {})
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (std::none_of (except.begin(), except.end(), [&] (auto r) { return r.contains (x, y); })
                    && a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }

    inline bool differsInside (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return true;

        return false;
    }
}
