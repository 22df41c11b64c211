/*
 * Hosts the fixed-size panel in a resizable window. The opening size comes from the main display's
 * usable area, and each later size change becomes a scale and offset on the panel, so the panel's
 * own layout stays in design units.
 */
#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <algorithm>

namespace
{
    // Room for a host's title bar, menus and transport above and below the window.
    constexpr double heightAllowance = 94.0;
    constexpr double widthDivisor = 1340.0;
}

VeskAudioProcessorEditor::VeskAudioProcessorEditor (VeskAudioProcessor& p)
    : AudioProcessorEditor (p),
      panel (p)
{
    addAndMakeVisible (panel);

    setResizable (true, true);
    // Limits and aspect ratio are set before the first setSize below, which leads to resized() and
    // so to the panel's first transform.
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    getConstrainer()->setFixedAspectRatio ((double) VeskPanel::designWidth / (double) VeskPanel::designHeight);

    const auto bounds = initialBounds (mainDisplayUserArea());
    setSize (bounds.getWidth(), bounds.getHeight());
}

double VeskAudioProcessorEditor::initialScale (std::optional<juce::Rectangle<int>> userArea) noexcept
{
    if (! userArea.has_value())
        return 1.0;

    // For a usable area of 1366 x 728, height gives (728 - 94) / 780 = 0.813 and width 1366 / 1340
    // = 1.019. The smaller wins, and the window opens at 1049 x 634.
    const double byHeight = ((double) userArea->getHeight() - heightAllowance) / (double) VeskPanel::designHeight;
    const double byWidth = (double) userArea->getWidth() / widthDivisor;
    return std::clamp (std::min (byHeight, byWidth), 0.5, 1.0);
}

juce::Rectangle<int> VeskAudioProcessorEditor::initialBounds (std::optional<juce::Rectangle<int>> userArea) noexcept
{
    const double scale = initialScale (userArea);
    return { juce::roundToInt (VeskPanel::designWidth * scale), juce::roundToInt (VeskPanel::designHeight * scale) };
}

std::optional<juce::Rectangle<int>> VeskAudioProcessorEditor::mainDisplayUserArea()
{
    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        if (display.isMain)
            return display.userArea;

    return std::nullopt;
}

void VeskAudioProcessorEditor::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // The smaller ratio lets the whole panel fit; the offsets below split the space left over
    // evenly between opposite sides.
    const float scale = std::min (h / (float) VeskPanel::designHeight, w / (float) VeskPanel::designWidth);

    // A window of no width or height keeps the last good transform.
    if (scale > 0.0f)
        panel.setTransform (juce::AffineTransform::scale (scale)
                                .translated ((w - (float) VeskPanel::designWidth * scale) * 0.5f,
                                             (h - (float) VeskPanel::designHeight * scale) * 0.5f));
}
