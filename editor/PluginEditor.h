#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/VeskPanel.h"

#include <optional>

class VeskAudioProcessor;

/** The plug-in window: the panel in its 1290 x 780 design space, scaled and centred to whatever
    size the host or the resize corner gives, at a fixed aspect ratio. */
class VeskAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit VeskAudioProcessorEditor (VeskAudioProcessor&);

    void resized() override;

    /** The scale a new window opens at, from the usable area of the main display (none when no
        display is marked main): small enough to leave room for the host's own window parts,
        never above 1 or below 0.5. */
    static double initialScale (std::optional<juce::Rectangle<int>> mainDisplayUserArea) noexcept;

    /** The window size a new editor opens at, for the same display area. */
    static juce::Rectangle<int> initialBounds (std::optional<juce::Rectangle<int>> mainDisplayUserArea) noexcept;

    /** The usable area of the first display marked main, if any. */
    static std::optional<juce::Rectangle<int>> mainDisplayUserArea();

    static constexpr int minimumWidth = 645, minimumHeight = 390;
    static constexpr int maximumWidth = 1935, maximumHeight = 1170;

    VeskPanel panel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeskAudioProcessorEditor)
};
