/*
 * Tabulates the settings that saved host states and presets are expected to hold, and finds the
 * files that belong to them. A fixture lists only what differs from the defaults, split into the
 * values a chosen program writes and the edits made after it. expectedValues lays these over the
 * defaults to give the full set. Both tables are built on first use and then shared by reference
 * for the rest of the run.
 */
#include "SavedWorkFixtures.h"

const SavedWorkFixture::Values& savedWorkDefaults()
{
    // The base layer under every fixture, with one entry for each id. The tap offsets are exact
    // sevenths here, while a chosen program leaves them rounded to the 0.001 step: 1/7 is
    // 0.142857... here and 0.143 in the program fixtures. That is why those fixtures list the
    // offsets although they look like the defaults.
    static const SavedWorkFixture::Values defaults {
        { "delayTime", 0.42f }, { "effectMode", 0.0f }, { "feedback", 0.32f }, { "overdrive", 0.34f },
        { "colour", 0.58f }, { "inLevel", 0.68f }, { "modFreq", 0.28f }, { "cvLevel", 0.62f },
        { "dryWet", 0.52f }, { "output", 0.78f }, { "range", 0.0f }, { "cvSource", 0.0f },
        { "phaseInvert", 1.0f }, { "syncTime", 0.0f }, { "imperfection", 0.06f }, { "negative", 0.0f },
        { "resonance", 0.15f }, { "width", 1.0f }, { "fast", 5.2f },
        { "offset1", 1.0f / 7.0f }, { "offset2", 2.0f / 7.0f }, { "offset3", 3.0f / 7.0f },
        { "offset4", 4.0f / 7.0f }, { "offset5", 5.0f / 7.0f }, { "offset6", 6.0f / 7.0f },
        { "bias", 0.12f }, { "warmth", 0.35f }, { "tubeMix", 0.68f }, { "trim", 0.78f },
        { "shape", 0.0f }, { "sync", 0.0f }, { "phase", 0.0f }, { "stereo", 0.25f },
        { "target", 0.0f }, { "amount", 0.25f }, { "tubePath", 0.0f }, { "filterPath", 0.0f },
        { "cross", 0.0f },
    };
    return defaults;
}

const std::vector<SavedWorkFixture>& savedWorkFixtures()
{
    // Each entry gives a name, a program number, the program's values and the edits. The name is
    // also the stem of the fixture's two files, so renaming an entry means renaming them too.
    // "default" leaves both lists empty and so expects exactly the defaults. "all-minimum",
    // "all-maximum" and "odd-values" list every id as an edit, so no default shows through; a new
    // parameter should be added to those three as well as to the defaults.
    static const std::vector<SavedWorkFixture> fixtures {
        { "default", 0, {}, {} },

        { "program-05-dub-return", 5,
          { { "delayTime", 1.0f }, { "range", 1.0f }, { "feedback", 0.75f }, { "overdrive", 0.18f },
            { "colour", 0.53f }, { "modFreq", 0.1f }, { "cvLevel", 0.015f }, { "output", 0.76f },
            // Choosing a program writes every field, and the tap offsets are stepped by 0.001.
            { "offset1", 0.143f }, { "offset2", 0.286f }, { "offset3", 0.429f },
            { "offset4", 0.571f }, { "offset5", 0.714f }, { "offset6", 0.857f },
          },
          {} },

        { "program-14-industrial-comb-wide", 14,
          { { "delayTime", 0.21f }, { "feedback", 0.83f }, { "overdrive", 0.57f }, { "colour", 0.88f },
            { "modFreq", 0.16f }, { "cvLevel", 0.82f }, { "negative", 1.0f }, { "width", 1.5f },
            { "cross", 1.0f }, { "output", 0.55f }, { "effectMode", 1.0f },
            // Choosing a program writes every field, and the tap offsets are stepped by 0.001.
            { "offset1", 0.143f }, { "offset2", 0.286f }, { "offset3", 0.429f },
            { "offset4", 0.571f }, { "offset5", 0.714f }, { "offset6", 0.857f },
          },
          {} },

        // A program chosen and then edited: the program stays remembered.
        { "program-10-edited", 10,
          { { "delayTime", 0.52f }, { "feedback", 0.15f }, { "overdrive", 0.32f }, { "colour", 0.69f },
            { "modFreq", 0.35f }, { "cvLevel", 0.6f }, { "width", 1.5f }, { "cross", 1.0f },
            { "output", 0.76f }, { "effectMode", 2.0f },
            // Choosing a program writes every field, and the tap offsets are stepped by 0.001.
            { "offset1", 0.143f }, { "offset2", 0.286f }, { "offset3", 0.429f },
            { "offset4", 0.571f }, { "offset5", 0.714f }, { "offset6", 0.857f },
          },
          { { "dryWet", 0.9f }, { "shape", 3.0f }, { "cvSource", 3.0f }, { "phaseInvert", 0.0f } } },

        { "all-minimum", 0, {},
          { { "delayTime", 0.0f }, { "effectMode", 0.0f }, { "feedback", 0.0f }, { "overdrive", 0.0f },
            { "colour", 0.0f }, { "inLevel", 0.0f }, { "modFreq", 0.0f }, { "cvLevel", 0.0f },
            { "dryWet", 0.0f }, { "output", 0.0f }, { "range", 0.0f }, { "cvSource", 0.0f },
            { "phaseInvert", 0.0f }, { "syncTime", 0.0f }, { "imperfection", 0.0f }, { "negative", 0.0f },
            { "resonance", 0.0f }, { "width", 0.0f }, { "fast", 0.1f },
            { "offset1", 0.0f }, { "offset2", 0.0f }, { "offset3", 0.0f },
            { "offset4", 0.0f }, { "offset5", 0.0f }, { "offset6", 0.0f },
            { "bias", -0.5f }, { "warmth", 0.0f }, { "tubeMix", 0.0f }, { "trim", 0.0f },
            { "shape", 0.0f }, { "sync", 0.0f }, { "phase", 0.0f }, { "stereo", 0.0f },
            { "target", 0.0f }, { "amount", -1.0f }, { "tubePath", 0.0f }, { "filterPath", 0.0f },
            { "cross", 0.0f } } },

        { "all-maximum", 0, {},
          { { "delayTime", 1.0f }, { "effectMode", 2.0f }, { "feedback", 1.0f }, { "overdrive", 1.0f },
            { "colour", 1.0f }, { "inLevel", 1.0f }, { "modFreq", 1.0f }, { "cvLevel", 1.0f },
            { "dryWet", 1.0f }, { "output", 1.0f }, { "range", 1.0f }, { "cvSource", 3.0f },
            { "phaseInvert", 1.0f }, { "syncTime", 6.0f }, { "imperfection", 1.0f }, { "negative", 1.0f },
            { "resonance", 1.0f }, { "width", 2.0f }, { "fast", 15.0f },
            { "offset1", 1.0f }, { "offset2", 1.0f }, { "offset3", 1.0f },
            { "offset4", 1.0f }, { "offset5", 1.0f }, { "offset6", 1.0f },
            { "bias", 0.5f }, { "warmth", 1.0f }, { "tubeMix", 1.0f }, { "trim", 1.5f },
            { "shape", 5.0f }, { "sync", 7.0f }, { "phase", 1.0f }, { "stereo", 1.0f },
            { "target", 5.0f }, { "amount", 1.0f }, { "tubePath", 2.0f }, { "filterPath", 2.0f },
            { "cross", 1.0f } } },

        // Values off the round numbers, inside every range, and the middle choices.
        { "odd-values", 0, {},
          { { "delayTime", 0.123457f }, { "effectMode", 1.0f }, { "feedback", 0.876543f }, { "overdrive", 0.5f },
            { "colour", 0.314159f }, { "inLevel", 0.271828f }, { "modFreq", 0.999f }, { "cvLevel", 0.001f },
            { "dryWet", 0.333333f }, { "output", 0.666667f }, { "range", 1.0f }, { "cvSource", 2.0f },
            { "phaseInvert", 0.0f }, { "syncTime", 3.0f }, { "imperfection", 0.5f }, { "negative", 1.0f },
            { "resonance", 0.999f }, { "width", 1.234f }, { "fast", 11.111f },
            { "offset1", 0.9f }, { "offset2", 0.8f }, { "offset3", 0.7f },
            { "offset4", 0.3f }, { "offset5", 0.2f }, { "offset6", 0.1f },
            { "bias", -0.337f }, { "warmth", 0.777f }, { "tubeMix", 0.001f }, { "trim", 1.499f },
            { "shape", 4.0f }, { "sync", 5.0f }, { "phase", 0.5f }, { "stereo", 0.75f },
            { "target", 3.0f }, { "amount", -0.731f }, { "tubePath", 1.0f }, { "filterPath", 2.0f },
            { "cross", 1.0f } } },
    };
    return fixtures;
}

// Merges the three layers by id, the later one winning. For "program-10-edited", feedback goes
// from the default 0.32 to the program's 0.15 and stays there, dryWet is not in the program's list
// and goes from 0.52 straight to the edit's 0.9, and warmth keeps its default 0.35.
std::map<std::string, float> SavedWorkFixture::expectedValues() const
{
    std::map<std::string, float> values;

    // The order of the list is the precedence: with edits before programValues, a program would
    // undo the user's changes. Pointers avoid copying the three containers, and all three must
    // have the same const type for the braced list to compile. An id missing from the defaults
    // would be added to the result, not rejected.
    for (const auto* list : { &savedWorkDefaults(), &programValues, &edits })
        for (const auto& [id, value] : *list)
            values[id] = value;

    return values;
}

// For "default" this is host-state/default.bin under the given folder. Only the path is built: a
// missing file shows up when the caller reads it, not here.
juce::File SavedWorkFixture::hostStateFile (const juce::File& fixturesFolder) const
{
    return fixturesFolder.getChildFile ("host-state").getChildFile (juce::String (name) + ".bin");
}

// The preset twin of hostStateFile, from the same name: presets/default.xml for "default". One
// expectedValues thus serves both files of a fixture.
juce::File SavedWorkFixture::presetFile (const juce::File& fixturesFolder) const
{
    return fixturesFolder.getChildFile ("presets").getChildFile (juce::String (name) + ".xml");
}
