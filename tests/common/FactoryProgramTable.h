/*
 * Lists each factory program as a row of plain data and lays that row over a set of parameter
 * values. A test passes a map of values by id to a row's values() and gets back the map the
 * program should produce.
 */
#pragma once

#include <map>
#include <string>

/** The sixteen factory programs: name and the fields that differ from the defaults, written out
    here, not taken from the plug-in's code. Plain C++, as the LV2 tests read it without linking
    JUCE. */
struct ExpectedProgram
{
    const char* name;
    /* The rows fill these by position, so reordering them silently shifts values between
       parameters. They hold plain values, not normalised ones: a width of 1.5 lies above 1. */
    float delayTime, range, feedback, overdrive, colour, modFreq, cvLevel, negative, width, cross, output, effectMode;

    /* The map comes in by value, so the caller's copy stays unchanged. Ids outside the twelve
       written here pass through: with dryWet 0.52 and width 1 given, "Dub return / Wide" returns
       dryWet 0.52 and width 1.5. An empty map yields just the twelve. */
    std::map<std::string, float> values (std::map<std::string, float> v) const
    {
        v["delayTime"] = delayTime; v["range"] = range; v["feedback"] = feedback; v["overdrive"] = overdrive;
        v["colour"] = colour; v["modFreq"] = modFreq; v["cvLevel"] = cvLevel; v["negative"] = negative;
        v["width"] = width; v["cross"] = cross; v["output"] = output; v["effectMode"] = effectMode;
        return v;
    }
};

/* Programs come in pairs, the plain one first. The "/ Wide" row raises width to 1.5 and sets cross
   to 1; "Industrial comb / Wide" also sets negative to 1. */
inline const ExpectedProgram factoryPrograms[] {
    { "Tape drift",              0.76f, 1, 0.53f, 0.34f, 0.58f, 0.22f, 0.06f,  0, 1.0f, 0, 0.76f, 0 },
    { "Tape drift / Wide",       0.76f, 1, 0.53f, 0.34f, 0.58f, 0.22f, 0.06f,  0, 1.5f, 1, 0.76f, 0 },
    { "Dark BBD",                0.9f,  1, 0.57f, 0.39f, 0.39f, 0.3f,  0.04f,  0, 1.0f, 0, 0.76f, 0 },
    { "Dark BBD / Wide",         0.9f,  1, 0.57f, 0.39f, 0.39f, 0.3f,  0.04f,  0, 1.5f, 1, 0.76f, 0 },
    { "Dub return",              1.0f,  1, 0.75f, 0.18f, 0.53f, 0.1f,  0.015f, 0, 1.0f, 0, 0.76f, 0 },
    { "Dub return / Wide",       1.0f,  1, 0.75f, 0.18f, 0.53f, 0.1f,  0.015f, 0, 1.5f, 1, 0.76f, 0 },
    { "Sub echo",                0.89f, 1, 0.73f, 0.4f,  0.15f, 0.17f, 0.12f,  0, 1.0f, 0, 0.76f, 0 },
    { "Sub echo / Wide",         0.89f, 1, 0.73f, 0.4f,  0.15f, 0.17f, 0.12f,  0, 1.5f, 1, 0.76f, 0 },
    { "Vintage ensemble",        0.52f, 0, 0.15f, 0.32f, 0.69f, 0.35f, 0.6f,   0, 1.0f, 0, 0.76f, 2 },
    { "Vintage ensemble / Wide", 0.52f, 0, 0.15f, 0.32f, 0.69f, 0.35f, 0.6f,   0, 1.5f, 1, 0.76f, 2 },
    { "Warm chorus",             0.7f,  0, 0.21f, 0.5f,  0.6f,  0.22f, 0.5f,   0, 1.0f, 0, 0.76f, 2 },
    { "Warm chorus / Wide",      0.7f,  0, 0.21f, 0.5f,  0.6f,  0.22f, 0.5f,   0, 1.5f, 1, 0.76f, 2 },
    { "Industrial comb",         0.21f, 0, 0.83f, 0.57f, 0.88f, 0.16f, 0.82f,  0, 1.0f, 0, 0.55f, 1 },
    { "Industrial comb / Wide",  0.21f, 0, 0.83f, 0.57f, 0.88f, 0.16f, 0.82f,  1, 1.5f, 1, 0.55f, 1 },
    { "Valve bus",               0.0f,  0, 0.0f,  0.92f, 1.0f,  0.0f,  0.0f,   0, 1.0f, 0, 0.76f, 0 },
    { "Valve bus / Wide",        0.0f,  0, 0.0f,  0.92f, 1.0f,  0.0f,  0.0f,   0, 1.5f, 1, 0.76f, 0 },
};
