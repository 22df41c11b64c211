#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

struct ScopeRing;

/** Free drawing helpers of the panel's painting. All coordinates are in the panel's
    1290 x 780 design space. */

void drawBackground (juce::Graphics& g, const juce::String& title, const juce::String& tagline);
void drawNamePlate (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text);
void drawScrew (juce::Graphics& g, float x, float y, float angle);
void drawSection (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title, const juce::String& subtitle);

/** The tube, the modulation light and the four level lamps of the FUSION section. */
void drawTubeAndLamps (juce::Graphics& g, float glow, float modulation, bool cvConnected,
                       const std::array<float, 4>& levels);

/** One scope strip: the ring's 256 entries, oldest first, in the box whose top is `top`. */
void drawScopeStrip (juce::Graphics& g, const ScopeRing& ring, const juce::String& label,
                     juce::Colour colour, int top);

/** The texts of the readout lines and signal path lines, built apart from the drawing so they
    can be checked on their own. */
juce::String correlationReadout (float correlation, float stereoSpread);
juce::String modulationReadout (bool cvConnected, float delayTimeMs);
juce::String outputPathLine (const juce::String& outputPathLabel);
juce::String returnPathLine (const juce::String& returnPathLabel);
