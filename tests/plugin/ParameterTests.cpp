/*
 * Holds the processor's parameters, as a host sees them, against the expected rows of
 * parameterTable, the defaults of EngineControls and the host-order parameterSpecs. Values go in
 * on the normalised 0 to 1 scale through setValueNotifyingHost and come back as plain numbers from
 * getRawParameterValue or as display text. Position counts as much as value: table rows are
 * matched to host indices, and rawParameterValues to engineControlIds, by index. A test that needs
 * a processor builds its own, so writes in one test can't reach another.
 */
#include "plugin/Parameters.h"
#include "plugin/PluginProcessor.h"
#include "tests/common/ParameterTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace
{
    // The labels joined as JUCE joins a choice's choices, so the two compare as one string.
    juce::String joinedLabels (const ExpectedParameter& row)
    {
        juce::StringArray labels;
        for (const auto& label : row.labels)
            labels.add (juce::String (label));
        return labels.joinIntoString ("|");
    }

    juce::RangedAudioParameter& parameter (VeskAudioProcessor& p, const char* id)
    {
        auto* param = p.parameters.getParameter (id);
        EXPECT_NE (param, nullptr) << id;
        return *param;
    }

    // Writes as a host does and reads back the plain value, so one call covers both the range's
    // conversion and its rounding. The written value stays in p for later checks.
    float plainAtNormalised (VeskAudioProcessor& p, const char* id, float normalised)
    {
        auto& param = parameter (p, id);
        param.setValueNotifyingHost (normalised);
        return p.parameters.getRawParameterValue (id)->load();
    }
}

TEST (Parameters, TableInHostOrder)
{
    VeskAudioProcessor p;
    const auto& all = p.getParameters();
    // ASSERT, not EXPECT: the loop reads indices 0 to 37 of both lists, so a list of another
    // length has to end the test here.
    ASSERT_EQ (all.size(), 38);
    static_assert (std::size (parameterTable) == 38);

    for (int index = 0; index < 38; ++index)
    {
        const auto& row = parameterTable[(size_t) index];
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (all[index]);
        ASSERT_NE (param, nullptr) << row.id;

        SCOPED_TRACE (row.id);
        EXPECT_EQ (param->getParameterID(), juce::String (row.id));
        EXPECT_EQ (param->getParameterIndex(), index);
        // The argument is the longest name the caller accepts; 100 leaves room for the full name
        // instead of a shortened one.
        EXPECT_EQ (param->getName (100), juce::String (row.name));
        EXPECT_EQ (param->getVersionHint(), 1);
        EXPECT_TRUE (param->isAutomatable());
        EXPECT_FALSE (param->isMetaParameter());
        EXPECT_EQ (param->getLabel(), juce::String());
        EXPECT_EQ (param->getCategory(), juce::AudioProcessorParameter::genericParameter);

        const auto& range = param->getNormalisableRange();
        EXPECT_EQ (range.start, row.minimum);
        EXPECT_EQ (range.end, row.maximum);
        EXPECT_EQ (range.interval, row.step);
        // A skew of 1 without symmetry makes the mapping linear, which the formula for the
        // normalised default below relies on.
        EXPECT_EQ (range.skew, 1.0f);
        EXPECT_FALSE (range.symmetricSkew);

        switch (row.kind)
        {
            case Kind::floating: EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (param), nullptr); break;
            case Kind::toggle: EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (param), nullptr); break;
            case Kind::choice:
            {
                auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param);
                ASSERT_NE (choice, nullptr);
                EXPECT_EQ (choice->choices.joinIntoString ("|"), joinedLabels (row));
                break;
            }
        }

        // A fresh instance holds exactly the defaults, for the engine and for the host.
        EXPECT_EQ (p.parameters.getRawParameterValue (row.id)->load(), row.defaultValue);
        // For "fast", which runs from 0.1 to 15 with a default of 5.2, this is 5.1 / 14.9, about
        // 0.342. The tolerance only absorbs float rounding.
        EXPECT_NEAR (param->getDefaultValue(), (row.defaultValue - row.minimum) / (row.maximum - row.minimum), 1e-7f);
    }
}

TEST (Parameters, FreshInstanceMatchesTheEngineRecord)
{
    VeskAudioProcessor p;
    const EngineControls defaults;
    const auto snapshot = p.snapshotControls();

    for (size_t i = 0; i < EngineControls::numFields; ++i)
    {
        SCOPED_TRACE (engineControlIds[i]);
        EXPECT_EQ (snapshot[i], defaults[i]);
        // Compares addresses, not values: two swapped entries with equal defaults would pass a
        // comparison of values.
        EXPECT_EQ (p.rawParameterValues[i], p.parameters.getRawParameterValue (engineControlIds[i])) << i;

        // What a host resets the parameter to is the record's default, unsnapped.
        auto* param = p.parameters.getParameter (engineControlIds[i]);
        ASSERT_NE (param, nullptr);
        // Uses the range's convertTo0to1, because the parameter's own version snaps to the step
        // first and would hide a default lying between two steps.
        EXPECT_EQ (param->getDefaultValue(), param->getNormalisableRange().convertTo0to1 (defaults[i]));
    }

    // The loop takes its ids from engineControlIds, so it can't notice if that list and the
    // pointers were reordered together. These two lines pin positions 1 and 37 to fixed names.
    EXPECT_EQ (p.rawParameterValues[1], p.parameters.getRawParameterValue ("range"));
    EXPECT_EQ (p.rawParameterValues[37], p.parameters.getRawParameterValue ("effectMode"));
}

// The host-order table is what presets, the render tool and the LV2 bundle read defaults from:
// it holds every field of the engine record once, each with the record's default to the bit.
TEST (Parameters, HostTableHoldsEveryEngineFieldWithItsDefault)
{
    const EngineControls defaults;
    std::array<int, EngineControls::numFields> rowsPerField {};

    for (const auto& spec : parameterSpecs)
    {
        SCOPED_TRACE (spec.id);
        const auto field = std::find_if (engineControlIds.begin(), engineControlIds.end(),
                                         [&] (const char* id) { return std::string_view (id) == spec.id; });
        // An id unknown to the engine would give an index one past the end of rowsPerField, so the
        // test stops before counting it.
        ASSERT_NE (field, engineControlIds.end());

        const auto i = (size_t) std::distance (engineControlIds.begin(), field);
        ++rowsPerField[i];
        // Comparing bytes also tells 0.0 from -0.0, which == treats as equal.
        EXPECT_EQ (std::memcmp (&spec.defaultValue, &defaults[i], sizeof (float)), 0)
            << spec.defaultValue << " against " << defaults[i];
    }

    // A count of 0 is a field the host table lacks, 2 a field listed twice.
    for (size_t i = 0; i < rowsPerField.size(); ++i)
        EXPECT_EQ (rowsPerField[i], 1) << engineControlIds[i];
}

TEST (Parameters, PlainAndNormalisedConversions)
{
    VeskAudioProcessor p;

    const struct { const char* id; float normalised, plain; } fromHost[] = {
        { "width", 0.5f, 1.0f }, { "bias", 0.5f, 0.0f }, { "fast", 0.0f, 0.1f }, { "fast", 1.0f, 15.0f },
        { "range", 1.0f, 1.0f }, { "cvSource", 1.0f / 3.0f, 1.0f }, { "effectMode", 0.5f, 1.0f },
        { "phaseInvert", 0.0f, 0.0f }, { "syncTime", 0.5f, 3.0f }, { "amount", 0.0f, -1.0f },
    };

    for (const auto& tc : fromHost)
        EXPECT_NEAR (plainAtNormalised (p, tc.id, tc.normalised), tc.plain, 1e-6f) << tc.id << " @ " << tc.normalised;

    // Both texts depend on what the loop left in p: "range" at 1 and "cvSource" at 1, not their
    // defaults.
    EXPECT_EQ (parameter (p, "range").getCurrentValueAsText(), juce::String ("4096 (200 ms)"));
    EXPECT_EQ (parameter (p, "cvSource").getCurrentValueAsText(), juce::String ("Internal LFO"));

    // Plain values written through the range are snapped to the step and clamped to the range.
    const struct { const char* id; float written, stored; } snapped[] = {
        { "syncTime", 2.4f, 2.0f }, { "shape", 7.5f, 5.0f }, { "sync", -3.0f, 0.0f },
        { "offset1", 1.0f / 7.0f, 0.143f }, { "negative", 0.7f, 1.0f }, { "trim", 9.0f, 1.5f },
    };

    for (const auto& tc : snapped)
    {
        auto& param = parameter (p, tc.id);
        // The parameter's convertTo0to1 snaps and clamps before normalising: 1/7 (0.142857)
        // becomes 0.143 for "offset1", and 9.0 stops at the 1.5 maximum of "trim".
        param.setValueNotifyingHost (param.convertTo0to1 (tc.written));
        EXPECT_NEAR (p.parameters.getRawParameterValue (tc.id)->load(), tc.stored, 1e-6f) << tc.id;
    }
}

TEST (Parameters, DefaultTexts)
{
    VeskAudioProcessor p;
    const struct { const char* id; const char* text; } cases[] = {
        { "effectMode", "BBD Delay" }, { "range", "1024 (20 ms)" }, { "cvSource", "Ensemble Dual-LFO" },
        { "phaseInvert", "On" }, { "syncTime", "0" }, { "imperfection", "0.060" }, { "width", "1.000" },
        { "fast", "5.200" }, { "bias", "0.120" },
    };

    // Nothing is written first, so each text shows a default and its formatting at once: 0.06
    // appears with three decimals as "0.060", "syncTime" as a bare whole number and a choice as
    // its label.
    for (const auto& tc : cases)
        EXPECT_EQ (parameter (p, tc.id).getCurrentValueAsText(), juce::String (tc.text)) << tc.id;
}
