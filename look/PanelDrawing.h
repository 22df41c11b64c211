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

/** One side of the signal path: the stage shows "DIRECT" when it is routed only to the other
    side (its selector equals `pathIndex`: 2 the output, 1 the return), else its own name. */
juce::String pathLabelFor (float tubePath, float filterPath, int pathIndex);

/** The texts that follow the stage length and the CV input. */
juce::String stagesCaption (bool longLine);
juce::String modulationLightText (bool cvConnected);
juce::String modulationScopeLabel (bool cvConnected);

/** Length in pixels of the MASTER section's level bar for an output peak. */
int levelBarWidth (float outputPeak);

void drawProgramFrame (juce::Graphics& g);
void drawStagesCaption (juce::Graphics& g, bool longLine);
void drawCaptions (juce::Graphics& g);
void drawLevelBar (juce::Graphics& g, float outputPeak);
void drawPathLines (juce::Graphics& g, const juce::String& outputPathLabel, const juce::String& returnPathLabel);
void drawReadouts (juce::Graphics& g, float correlation, float stereoSpread, bool cvConnected, float delayTimeMs);

/** Everything the panel's face shows that comes from outside the drawing: the processor's
    published values, the stage length and the two path selectors, each read once per paint. */
struct PanelReadings
{
    float tubeGlow = 0.0f;
    float modValue = 0.0f;
    bool cvConnected = false;
    std::array<float, 4> meterLevels {};
    float outputPeak = 0.0f;
    float correlation = 0.0f;
    float stereoSpread = 0.0f;
    float delayTimeMs = 0.0f;
    bool longLine = false;      // 4096 stages
    float tubePath = 0.0f;
    float filterPath = 0.0f;
};

/** The whole face of the panel under its controls, in drawing order. */
void paintPanelFace (juce::Graphics& g, const PanelReadings& readings,
                     const ScopeRing& outputScope, const ScopeRing& modScope);
