#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

/** The saved work checked in under tests/fixtures: host states and preset files written by
    version 1.0.0, with the values each must bring back.

    Everything here is written out literally, not taken from the current parameter set: a later
    change to a default, a range or an ID must show up as a fixture that no longer loads as
    saved, not silently move the expectation along with the code. */
struct SavedWorkFixture
{
    using Values = std::vector<std::pair<const char*, float>>;

    const char* name;
    int factoryProgram;  // the program chosen before saving, 1 to 16; 0 for none
    Values programValues; // what that program sets, besides the defaults
    Values edits;         // plain values set after the program, as a user would

    /** All 38 plain values the fixture holds, by parameter ID. */
    std::map<std::string, float> expectedValues() const;

    juce::File hostStateFile (const juce::File& fixturesFolder) const;
    juce::File presetFile (const juce::File& fixturesFolder) const;
};

/** The 38 parameter defaults of version 1.0.0. */
const SavedWorkFixture::Values& savedWorkDefaults();

const std::vector<SavedWorkFixture>& savedWorkFixtures();
