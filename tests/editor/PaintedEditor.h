#pragma once

#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"

/** An open editor as a Linux window paints it, without a window: what the editor is asked to
    repaint is collected where the window would pass it to its peer, and painting it paints
    the editor clipped to those areas onto a screen that keeps what was painted before. Shared
    by the panel's tests and its benchmark. */
struct PaintedEditor
{
    /** Collects the areas the editor is asked to repaint, in its own coordinates. */
    struct MarkedAreas : juce::CachedComponentImage
    {
        explicit MarkedAreas (juce::Component& c) : owner (c) {}

        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { areas.add (owner.getLocalBounds()); return false; }
        bool invalidate (const juce::Rectangle<int>& area) override { areas.add (area); return false; }
        void releaseResources() override {}

        juce::Component& owner;
        juce::RectangleList<int> areas;
    };

    /** The editor at `scale` of the panel's design size, painted whole once. */
    PaintedEditor (VeskAudioProcessor& p, float scale) : editor (p)
    {
        editor.setSize (juce::roundToInt (1290.0f * scale), juce::roundToInt (780.0f * scale));
        editor.setVisible (true);
        editor.setCachedComponentImage (marked);
        screen = wholePaint();
    }

    ~PaintedEditor() { editor.setCachedComponentImage (nullptr); }

    /** The panel's refresh tick, then a paint of what it marked; the areas painted. */
    juce::RectangleList<int> tick()
    {
        editor.panel.timerCallback();
        return paintMarked();
    }

    juce::RectangleList<int> paintMarked()
    {
        const auto areas = marked->areas;
        marked->areas.clear();

        if (! areas.isEmpty())
        {
            juce::LowLevelGraphicsSoftwareRenderer context (screen, {}, areas);
            juce::Graphics g (context);
            editor.paintEntireComponent (g, true);
        }

        return areas;
    }

    juce::Image wholePaint()
    {
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
        return image;
    }

    VeskAudioProcessorEditor editor;
    MarkedAreas* marked = new MarkedAreas (editor);   // owned by the editor once set
    juce::Image screen;

    JUCE_DECLARE_NON_COPYABLE (PaintedEditor)
};
