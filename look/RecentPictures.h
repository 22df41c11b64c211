#pragma once

#include "look/DeviceLayer.h"

#include <algorithm>
#include <cstddef>
#include <vector>

/** The pictures of the last few looks of one part of the face, each kept in device pixels as a
    DeviceLayer keeps its drawing: a look that comes back while it is still among them is copied
    instead of drawn. Worth it for a part that is dear to draw and whose look often returns to a
    value it had a moment ago, as the tube's glow does while a sound holds steady; a part whose
    look never repeats pays one copy more than drawing it straight. Message thread only. */
template <typename Look>
class RecentPictures
{
public:
    /** Keeps at most `capacity` pictures, the least recently shown going first. */
    RecentPictures (std::size_t capacity, bool drawingIsOpaque)
    {
        entries.reserve (capacity);

        for (std::size_t i = 0; i < capacity; ++i)
            entries.push_back (Entry { Look {}, DeviceLayer (drawingIsOpaque), false });
    }

    /** Shows the picture of `look` over `area` of g, drawing it with `draw` when none is kept. */
    template <typename Draw>
    void paint (juce::Graphics& g, juce::Rectangle<float> area, const Look& look, Draw&& draw)
    {
        entryFor (look).layer.paint (g, area, draw);
    }

private:
    struct Entry
    {
        Look look;
        DeviceLayer layer;
        bool used;
    };

    /** The entry of a look, first in the list; one taken from the least recently shown look when
        there is none, with its picture to be drawn anew. */
    Entry& entryFor (const Look& look)
    {
        auto found = entries.begin();

        while (found != entries.end() && ! (found->used && found->look == look))
            ++found;

        if (found == entries.end())
        {
            found = entries.end() - 1;
            found->look = look;
            found->used = true;
            found->layer.invalidate();
        }

        // Most recent first; the pictures themselves are not copied, only their handles.
        std::rotate (entries.begin(), found, found + 1);
        return entries.front();
    }

    std::vector<Entry> entries;
};
