#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** A drawing kept as a picture in the device pixels of the context that shows it, so that
    showing it again copies pixels instead of drawing.

    The picture is drawn with the context's own mapping to the device, less its whole-pixel
    offset, and then copied to that offset: every pixel comes out as drawing straight into the
    context would make it. A context of another size, scale or sub-pixel offset (a resized
    window) gets the drawing drawn again; so does one after invalidate(). Where the context keeps
    no device mapping that can be read (a renderer other than the software one), the drawing
    is drawn straight into it every time. Message thread only, like all painting. */
class DeviceLayer
{
public:
    /** An opaque drawing paints every pixel of its area without transparency: where its area
        lands on whole device pixels, its picture then needs no alpha, and the renderer copies
        such a picture instead of blending it. */
    explicit DeviceLayer (bool drawingIsOpaque = false) noexcept : opaque (drawingIsOpaque) {}

    /** Shows the drawing of `area` (in g's coordinates; nothing may be drawn outside it). */
    template <typename Draw>
    void paint (juce::Graphics& g, juce::Rectangle<float> area, Draw&& draw)
    {
        if (! g.clipRegionIntersects (area.getSmallestIntegerContainer()))
            return;

        const auto placement = placementIn (g, area);

        if (! placement.has_value())
        {
            draw (g);
            return;
        }

        if (! holds (*placement))
        {
            juce::Graphics context (startDrawing (*placement));
            context.addTransform (drawingTransform (*placement));
            draw (context);
        }

        show (g, *placement);
    }

    void invalidate() noexcept { valid = false; }

    /** Where a drawing of `area` lands in g's device pixels. */
    struct Placement
    {
        juce::AffineTransform toDevice;     // g's mapping less its whole-pixel offset
        juce::Rectangle<int> pixels;        // the picture's pixels under that mapping
        bool wholePixels = false;           // the area covers exactly `pixels`

        bool sameDrawingAs (const Placement& other) const noexcept;
    };

private:
    /** g's device mapping, where the renderer keeps one that can be read. */
    static std::optional<juce::AffineTransform> deviceTransformOf (juce::Graphics& g);
    static std::optional<Placement> placementIn (juce::Graphics& g, juce::Rectangle<float> area);
    bool holds (const Placement&) const noexcept;
    /** The cleared picture for a new drawing, and the mapping to draw into it with. */
    juce::Image& startDrawing (const Placement&);
    static juce::AffineTransform drawingTransform (const Placement&) noexcept;
    void show (juce::Graphics& g, const Placement&) const;

    juce::Image picture;
    Placement drawn;
    bool valid = false;
    bool opaque;
};
