#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/ScopeRing.h"

#include <array>
#include <cstdint>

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

/** A scope ring's 256 entries as one read sees them, oldest first: the write counter is read
    once, then each entry with one atomic load. */
struct ScopeTrace
{
    std::array<std::uint32_t, ScopeRing::size> entries {};

    static ScopeTrace of (const ScopeRing& ring) noexcept;
    bool operator== (const ScopeTrace& other) const noexcept { return entries == other.entries; }
    bool operator!= (const ScopeTrace& other) const noexcept { return ! operator== (other); }
};

/** The parts of a scope strip: its box (plate, outline, grid) never changes; its label follows
    the CV input and its trace the ring. */
void drawScopeBox (juce::Graphics& g, int top);
void drawScopeLabel (juce::Graphics& g, const juce::String& label, juce::Colour colour, int top);
void drawScopeTrace (juce::Graphics& g, const ScopeTrace& trace, juce::Colour colour, int top);

/** The tube's colours for a glow value: the glow at its centre and the filament's stroke. */
juce::Colour tubeGlowColour (float glow);
juce::Colour filamentColour (float glow);

/** The modulation light's colour for a modulation value, and lamp i's light for its level. */
juce::Colour modulationLightColour (float modulation);
juce::Colour lampColour (int lamp, float level);

/** The parts of the tube and lamps: the glass, rods, spacers and lamp housings never change; the
    glow (with the grid, filament and reflections drawn over it), the modulation light and each
    lamp's light follow the audio. */
void drawTubeGlass (juce::Graphics& g);
void drawTubeGlow (juce::Graphics& g, juce::Colour glow, juce::Colour filament);
void drawModulationLight (juce::Graphics& g, juce::Colour light, bool cvConnected);
void drawLampHousings (juce::Graphics& g);
void drawLampLight (juce::Graphics& g, int lamp, juce::Colour light);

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
void drawLevelBarOfWidth (juce::Graphics& g, int width);

/** One line of text of the patcher or the readouts, in the box whose top is `top`: the signal
    path lines at 492 and 525, the readout lines at 719 and 743. */
void drawPathLine (juce::Graphics& g, const juce::String& text, int top);
void drawReadoutLine (juce::Graphics& g, const juce::String& text, int top);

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

/** What the live displays show, worked out from the readings. Equal looks paint equal pixels,
    so the panel's refresh repaints only the parts whose look changed. */
struct LiveLook
{
    juce::Colour glow, filament;
    juce::Colour modulationLight;
    bool cvConnected = false;
    std::array<juce::Colour, 4> lamps {};
    bool longLine = false;
    int levelBar = 0;
    juce::String outputPath, returnPath;                // the two signal path lines
    juce::String correlationLine, modulationLine;       // the two readout lines
    ScopeTrace outputTrace, modTrace;
};

LiveLook liveLookOf (const PanelReadings& readings, const ScopeRing& outputScope, const ScopeRing& modScope);

/** The parts of the face that may change, each painting only inside its own rectangle. */
enum class LivePart
{
    tube, modulationLight, lamp1, lamp2, lamp3, lamp4, stagesCaption,
    outputTrace, modScopeLabel, modTrace, levelBar, outputPath, returnPath,
    correlationLine, modulationLine
};

constexpr int numLiveParts = (int) LivePart::modulationLine + 1;

/** A rectangle in design coordinates that constant expressions can check. */
struct DesignBox
{
    int x, y, width, height;

    constexpr bool contains (const DesignBox& other) const noexcept
    {
        return other.x >= x && other.y >= y
            && other.x + other.width <= x + width && other.y + other.height <= y + height;
    }

    juce::Rectangle<int> toRectangle() const noexcept { return { x, y, width, height }; }
};

/** Where each live part paints: everything it draws, anti-aliased edges included. */
constexpr DesignBox livePartBoxes[numLiveParts] {
    { 380, 190, 116, 157 },     // tube: glow, grid, filament, reflections
    { 407, 83, 54, 17 },        // modulation light and its text
    { 299, 541, 16, 16 }, { 386, 541, 16, 16 }, { 473, 541, 16, 16 }, { 560, 541, 16, 16 },
    { 384, 134, 108, 18 },      // stages caption
    { 988, 624, 277, 33 },      // output scope trace
    { 907, 664, 80, 40 },       // modulation scope label
    { 988, 668, 277, 33 },      // modulation scope trace
    { 23, 537, 212, 6 },        // level bar
    { 649, 491, 602, 24 }, { 649, 524, 602, 24 },     // signal path lines
    { 904, 718, 362, 22 }, { 904, 742, 362, 22 },     // readout lines
};

/** Whether a part shows something else in look b than in look a. */
bool livePartDiffers (LivePart part, const LiveLook& a, const LiveLook& b);

/** Where a part that shows look a changes when it is painted with look b: nothing when it looks
    the same, its whole box when most of it changes, and else only the rows of the box that a
    scope trace reaches in either look, the stretch of the level bar between its two lengths, or
    a text line from its first changed letter on. */
juce::Rectangle<int> livePartChange (LivePart part, const LiveLook& a, const LiveLook& b);

/** Everything of the face that never changes, in drawing order: background, rails, name plate,
    program frame, sections, the tube's glass, lamp housings, scope boxes and captions. */
void drawPanelBackdrop (juce::Graphics& g);

/** The live parts over the backdrop. A part that lies wholly outside the clip is skipped. */
void drawPanelLive (juce::Graphics& g, const LiveLook& look);
void drawLivePart (juce::Graphics& g, LivePart part, const LiveLook& look);

/** The whole face of the panel under its controls: the backdrop, then the live parts (none of
    which overlaps a part of the backdrop drawn after it in the panel's order). */
void paintPanelFace (juce::Graphics& g, const PanelReadings& readings,
                     const ScopeRing& outputScope, const ScopeRing& modScope);
