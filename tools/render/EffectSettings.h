#pragma once

#include "plugin/PluginProcessor.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

/** The effect's settings for one render, checked against the real parameter set: an optional
    factory program or preset, then single values by parameter ID. */
struct EffectSettings
{
    int programNumber = 0;                    // 1-16, 0 for none
    std::unique_ptr<juce::XmlElement> preset; // null for none
    juce::String presetName;                  // the preset file's name, for labels
    std::vector<std::pair<juce::String, float>> values;

    /** Applies the program or preset, then the values, in that order, as a host or the panel
        would (each value as a host-visible parameter change). Returns one note per value that
        the parameter could not hold exactly (clamped to its range or snapped to its step). */
    std::vector<std::string> applyTo (VeskAudioProcessor&) const;

    /** One line for labels and --verbose: "program 9 "Vintage ensemble", feedback=0.9". */
    juce::String describe() const;
};

/** Looks a factory program up by number (1-16) or by name (any case). Returns the number, or
    0 and a one-line reason in error. */
int findFactoryProgram (const std::string& text, std::string& error);

/** Reads a preset file; null and a one-line reason when it is not one the plug-in would load. */
std::unique_ptr<juce::XmlElement> readPresetFile (const juce::File&, std::string& error);

/** Checks a parameter ID; empty when known, else a one-line error that lists the valid IDs. */
std::string checkParameterId (const std::string& id);

/** Reads a --set value for a known parameter: a number, or one of the parameter's value names
    (any case): a choice's own texts ("Flanger"), the panel's list entries ("Both", "Sine"),
    or off/on for a switch. False and a one-line reason when it is neither. */
bool readParameterValue (const std::string& id, const std::string& text, float& value, std::string& error);

/** The tempo the processor runs at when the host gives it no play head, or no tempo. */
constexpr double tempoWithoutPlayHead = 120.0;

/** The tempo the effect runs at for a requested one, and a note when it is not the same
    ("--tempo 2000 is held as 999 bpm (range 1 to 999)"). */
double heldTempo (double requested, std::string& note);

/** A note when the processor's delay sync asks for a longer delay than its line holds at
    `bpm` (the line plays its longest then): "syncTime=6 (1/2 beat) at 120 bpm asks for a
    250 ms delay; ...". Empty when the delay is free or fits. */
std::string syncedDelayNote (const VeskAudioProcessor&, double bpm);

/** Sets a parameter to a plain value; the parameter snaps and clamps it. */
void setPlainValue (VeskAudioProcessor&, const juce::String& id, float plainValue);

/** The --list-programs text: one "N  name" line per program. */
std::string listPrograms();

/** The --list-params text: host index, ID, name, range, default, unit and value names of every
    parameter. */
std::string listParameters (VeskAudioProcessor&);

/** A plain value in the fewest digits that give it back ("0.42", "2", "0.142857"). */
std::string formatValue (double value);
