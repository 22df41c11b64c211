/*
 * Exercises the built plug-in as a host would, using lv2host::Instance for audio, parameter
 * messages and state. The expected values sit in two tables, the defaults and the factory
 * programs, and are compared with both what the plug-in sends on its output port and what it
 * saves. The tests cover the first report after instantiation, a state transfer between instances,
 * the presets applied in sequence, and the effect of a CV signal on the output level. Since
 * messages come out of run(), a test changes something, runs a block and then compares.
 */
#include "Lv2Host.h"

#include <gtest/gtest.h>

#include <lv2/presets/presets.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
    // Must equal the number of entries in the defaults table, and is the count expected in both a
    // full report and a saved state.
    constexpr int numParameters = 38;
    constexpr double pi = 3.14159265358979323846;

    /** The 38 parameters' defaults, plain values. */
    const std::map<std::string, float> defaults {
        { "delayTime", 0.42f }, { "effectMode", 0.0f }, { "feedback", 0.32f }, { "overdrive", 0.34f },
        { "colour", 0.58f }, { "inLevel", 0.68f }, { "modFreq", 0.28f }, { "cvLevel", 0.62f },
        { "dryWet", 0.52f }, { "output", 0.78f }, { "range", 0.0f }, { "cvSource", 0.0f },
        { "phaseInvert", 1.0f }, { "syncTime", 0.0f }, { "imperfection", 0.06f }, { "negative", 0.0f },
        { "resonance", 0.15f }, { "width", 1.0f }, { "fast", 5.2f },
        { "offset1", 1.0f / 7.0f }, { "offset2", 2.0f / 7.0f }, { "offset3", 3.0f / 7.0f },
        { "offset4", 4.0f / 7.0f }, { "offset5", 5.0f / 7.0f }, { "offset6", 6.0f / 7.0f },
        { "bias", 0.12f }, { "warmth", 0.35f }, { "tubeMix", 0.68f }, { "trim", 0.78f },
        { "shape", 0.0f }, { "sync", 0.0f }, { "phase", 0.0f }, { "stereo", 0.25f }, { "target", 0.0f },
        { "amount", 0.25f }, { "tubePath", 0.0f }, { "filterPath", 0.0f }, { "cross", 0.0f },
    };

    /** Half the finest step a host can see (0.001): a value between steps may be reported on
        the nearest one. */
    constexpr float withinStep = 0.0005f;

    /** The sixteen factory programs: name and the fields that differ from the defaults. */
    struct Program
    {
        const char* name;
        // The initialisers below rely on this field order; swapping two names here would silently
        // move values to other parameters.
        float delayTime, range, feedback, overdrive, colour, modFreq, cvLevel, negative, width, cross, output, effectMode;

        // Overlays the 12 listed fields on the defaults, leaving the other 26 at their default.
        // Tape drift gets a delayTime of 0.76 in place of 0.42 but keeps resonance at 0.15, so a
        // preset is also held to what it does not mention by name.
        std::map<std::string, float> values() const
        {
            auto v = defaults;
            v["delayTime"] = delayTime; v["range"] = range; v["feedback"] = feedback; v["overdrive"] = overdrive;
            v["colour"] = colour; v["modFreq"] = modFreq; v["cvLevel"] = cvLevel; v["negative"] = negative;
            v["width"] = width; v["cross"] = cross; v["output"] = output; v["effectMode"] = effectMode;
            return v;
        }
    };

    // Position matters: the entry at index n is factory program n + 1, and levelSwingDb picks its
    // program by index. Each Wide entry repeats the one before it with width 1.5 and cross 1;
    // Industrial comb / Wide also sets negative.
    const Program programs[] {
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

    /** The bundle's presets by label. */
    std::map<std::string, const LilvNode*> presetsByLabel()
    {
        // Needs a plug-in that loaded, which the calling test asserts first.
        auto* world = lv2host::world();
        LilvNode* presetClass = lilv_new_uri (world, LV2_PRESETS__Preset);
        LilvNode* label = lilv_new_uri (world, "http://www.w3.org/2000/01/rdf-schema#label");
        // Static because the returned map points at nodes inside this collection, so it must
        // outlive the call and is not freed.
        static LilvNodes* related = nullptr;
        if (related == nullptr)
            related = lilv_plugin_get_related (lv2host::plugin(), presetClass);

        std::map<std::string, const LilvNode*> result;
        LILV_FOREACH (nodes, i, related)
        {
            const LilvNode* preset = lilv_nodes_get (related, i);
            // Reads the preset's own data into the world, so that the label lookup below can find
            // it.
            lilv_world_load_resource (world, preset);
            LilvNode* text = lilv_world_get (world, preset, label, nullptr);
            // A preset without a label is filed under the empty string, which the test looks for.
            // Two presets with the same label share one entry, so the map would come out smaller
            // than the program table.
            result[text != nullptr ? lilv_node_as_string (text) : ""] = preset;
            lilv_node_free (text);
        }

        lilv_node_free (label);
        lilv_node_free (presetClass);
        return result;
    }

    void applyPreset (lv2host::Instance& instance, const LilvNode* preset)
    {
        LilvState* state = lilv_state_new_from_world (lv2host::world(), lv2host::uridMap(), preset);
        // A fatal assertion returns from this helper alone, and the helper has to be void for it.
        // The calling test carries on with its own checks.
        ASSERT_NE (state, nullptr);
        instance.restore (state);
        lilv_state_free (state);
    }

    bool allFinite (const lv2host::Instance& instance)
    {
        // Looks at the output of the latest block, since each run() writes into the same buffers.
        const auto finite = [] (float x) { return std::isfinite (x); };
        return std::all_of (instance.outLeft.begin(), instance.outLeft.end(), finite)
            && std::all_of (instance.outRight.begin(), instance.outRight.end(), finite);
    }

    /** Every reported value against what the instance itself saves. */
    void expectReportsEverything (const lv2host::Values& sent, const lv2host::Values& held, const std::string& when)
    {
        // The two counts and the loop below work together: if both maps have 38 entries and each
        // saved ID is found among the messages, no unexpected ID can be present.
        EXPECT_EQ ((int) sent.size(), numParameters) << when << ": patch:Set messages on the output";
        EXPECT_EQ ((int) held.size(), numParameters) << when << ": parameters in the saved state";

        for (const auto& [id, value] : held)
        {
            const auto found = sent.find (id);
            if (found == sent.end())
                ADD_FAILURE() << when << ": no patch:Set for " << id;
            else
                EXPECT_NEAR (found->second, value, withinStep) << when << ": " << id;
        }
    }
}

// The first block must announce every parameter without being asked, and the values must match
// both the saved state and the table of defaults. The second block must then stay silent.
TEST (Lv2Instance, ReportsEveryValueAfterInstantiation)
{
    lv2host::Instance instance;
    ASSERT_TRUE (instance.valid());

    const auto sent = instance.run();
    const auto held = instance.savedValues();
    expectReportsEverything (sent, held, "fresh instance");

    // A missing ID is replaced by -100, which is far from every default, so it shows up as a
    // failure naming the parameter instead of an exception from at().
    for (const auto& [id, value] : defaults)
        EXPECT_NEAR (sent.count (id) ? sent.at (id) : -100.0f, value, withinStep) << id;

    // Said once: a block later there is nothing new to tell.
    EXPECT_TRUE (instance.run().empty());
    EXPECT_TRUE (allFinite (instance));
}

// Changes one instance, moves its state into a second one and expects both to save identical
// values. The target is changed first as well, to show that a restore replaces values and does not
// merely add to them.
TEST (Lv2Instance, StateRestoresIntoAnotherInstanceAndIsReported)
{
    lv2host::Instance source, target;
    ASSERT_TRUE (source.valid());
    ASSERT_TRUE (target.valid());
    // Takes the initial full report out of the way on both instances, so that the report examined
    // at the end can be credited to the restore.
    source.run();
    target.run();

    // Each value differs from its default, so a parameter the transfer missed could not pass by
    // accident. Negative values and values above 1 are included.
    const std::map<std::string, float> changes {
        { "delayTime", 0.7f }, { "effectMode", 2.0f }, { "range", 1.0f }, { "cvSource", 3.0f },
        { "phaseInvert", 0.0f }, { "syncTime", 3.0f }, { "offset1", 0.9f }, { "bias", -0.25f },
        { "amount", -1.0f }, { "cross", 1.0f }, { "fast", 12.5f },
    };
    for (const auto& [id, value] : changes)
        source.setParameter (id, value);
    // The queued changes reach the plug-in in this block; without it the state taken below would
    // still hold the defaults.
    source.run();

    // A change of the target's own that the restored state must undo.
    target.setParameter ("feedback", 0.9f);
    target.run();

    // The state belongs to the test and is released once the target has been restored from it.
    LilvState* state = source.takeState();
    ASSERT_NE (state, nullptr);
    target.restore (state);
    lilv_state_free (state);

    // Checks the source first: if its changes had not arrived, two instances at their defaults
    // would still compare as equal.
    const auto expected = source.savedValues();
    for (const auto& [id, value] : changes)
        EXPECT_NEAR (expected.count (id) ? expected.at (id) : -100.0f, value, 1.0e-6f) << "source " << id;

    // Read before the target runs another block, so the restored values must already be in its
    // saved state by then.
    const auto held = target.savedValues();
    // An exact comparison, with no tolerance, as both sides are parsed from saved text.
    EXPECT_EQ (held, expected);
    // The source never touched feedback, so the target's 0.9 has to return to the default of 0.32.
    EXPECT_NEAR (held.count ("feedback") ? held.at ("feedback") : -1.0f, 0.32f, 1.0e-6f);

    // Every value, changed by the restore or not, reaches the host.
    expectReportsEverything (target.run(), held, "after a state restore");
    EXPECT_TRUE (allFinite (target));
}

// Applies every preset to the same instance and checks the program number, the saved values and
// the report after each one.
TEST (Lv2Instance, SixteenPresetsWithTheFactoryProgramsNamesAndValues)
{
    ASSERT_NE (lv2host::plugin(), nullptr);
    const auto presets = presetsByLabel();
    // Also fails when two presets share a label, because the map then holds fewer entries than
    // there are programs.
    EXPECT_EQ (presets.size(), std::size (programs));
    EXPECT_EQ (presets.count (""), 0u) << "a preset without a name";

    lv2host::Instance instance;
    ASSERT_TRUE (instance.valid());
    instance.run();

    // In the order a user might click through them, so each must also reset what the one
    // before it set (program 1 after program 10 returns to one channel width and the delay).
    const int order[] { 10, 1, 14, 13, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 15, 16 };

    for (const int number : order)
    {
        const auto& program = programs[number - 1];
        const auto found = presets.find (program.name);
        if (found == presets.end())
        {
            // Records the missing preset and moves on, so one bad name does not hide the results
            // for the others.
            ADD_FAILURE() << "no preset \"" << program.name << "\"";
            continue;
        }

        applyPreset (instance, found->second);
        // This block carries the report that the preset triggers, so it must run before the next
        // preset is applied.
        const auto sent = instance.run();

        // 0 is not the number of any program, so a state without the attribute fails the
        // comparison below.
        int factoryProgram = 0;
        const auto held = instance.savedValues (&factoryProgram);
        EXPECT_EQ (factoryProgram, number) << program.name;

        for (const auto& [id, value] : program.values())
            EXPECT_NEAR (held.count (id) ? held.at (id) : -100.0f, value, withinStep) << program.name << ": " << id;

        expectReportsEverything (sent, held, std::string ("after preset \"") + program.name + "\"");
        EXPECT_TRUE (allFinite (instance)) << program.name;
    }
}

namespace
{
    /** What feeds "CV In" at time t (seconds). */
    using CvSignal = std::function<float (double)>;

    /** The level swing of a steady 1 kHz tone through the "Industrial comb" program, in dB
        between the loudest and the quietest 21 ms window from `fromSeconds` to `toSeconds`. */
    double levelSwingDb (const CvSignal& cv, double fromSeconds, double toSeconds)
    {
        // A fresh instance per call, so modulation and delay contents from one signal cannot leak
        // into the next measurement.
        lv2host::Instance instance;
        // A real swing cannot be negative, so -1 marks a failed run; the caller asserts on it.
        if (! instance.valid())
            return -1.0;

        // Set as a host's generic UI would, one patch:Set per parameter.
        for (const auto& [id, value] : programs[12].values())
            instance.setParameter (id, value);

        // Four blocks of 256 samples make 1024 samples, about 21.3 ms at 48 kHz.
        constexpr int blocksPerWindow = 4;
        // Rounds down to whole blocks: 5 s is 937.5 blocks, so 937 are run.
        const auto numBlocks = (long) (toSeconds * lv2host::sampleRate / lv2host::blockLength);
        double lowest = 1.0e9, highest = -1.0e9, energy = 0.0;
        long sample = 0, measuredBlocks = 0;

        for (long block = 0; block < numBlocks; ++block)
        {
            // The sample counter continues across blocks, which keeps the tone and the CV free of
            // jumps at block edges.
            for (int i = 0; i < lv2host::blockLength; ++i, ++sample)
            {
                const double t = (double) sample / lv2host::sampleRate;
                instance.inLeft[(size_t) i] = instance.inRight[(size_t) i] = 0.25f * (float) std::sin (2.0 * pi * 1000.0 * t);
                instance.cv[(size_t) i] = cv (t);
            }

            // The first pass also delivers the parameter changes queued above.
            instance.run();
            if (! allFinite (instance))
                return -1.0;

            // The counter already stands at the end of this block, so measuring begins with the
            // block that reaches fromSeconds. For 1 s that is block index 187, which ends at
            // sample 48128; the blocks before it let the sound settle.
            if ((double) sample / lv2host::sampleRate < fromSeconds)
                continue;

            for (int i = 0; i < lv2host::blockLength; ++i)
                energy += (double) instance.outLeft[(size_t) i] * instance.outLeft[(size_t) i];

            // A window closes after four measured blocks and an incomplete last one is dropped.
            // From 1 s to 5 s there are 750 measured blocks, giving 187 windows with two blocks
            // left over.
            if (++measuredBlocks % blocksPerWindow == 0)
            {
                // Mean square of the left output in dB. The tiny offset turns silence into -200 dB
                // and avoids the logarithm of zero.
                const double db = 10.0 * std::log10 (energy / (blocksPerWindow * lv2host::blockLength) + 1.0e-20);
                lowest = std::min (lowest, db);
                highest = std::max (highest, db);
                energy = 0.0;
            }
        }

        return highest - lowest;
    }
}

// Runs the comb program with different CV signals and judges from the level of a steady tone
// whether the sound is moving.
TEST (Lv2Instance, ModulationMovesUnlessACvSignalDrivesIt)
{
    ASSERT_NE (lv2host::plugin(), nullptr);

    // Each case has its own measuring range. The sine has a period of 2 s, so 1 s to 5 s covers
    // two full cycles; the unplugged case waits until 3.5 s, which is 1.5 s after its CV drops to
    // zero.
    const struct
    {
        const char* what;
        CvSignal cv;
        double from, to;
        bool swings;
    } cases[] {
        // The host connects the port to a silent buffer: the internal LFO sweeps the comb.
        { "nothing on CV In", [] (double) { return 0.0f; }, 1.0, 5.0, true },
        // A CV replaces the internal modulation: a constant one holds the comb still ...
        { "a constant CV", [] (double) { return 0.3f; }, 1.0, 5.0, false },
        // ... and a moving one moves it.
        { "a slow CV sine", [] (double t) { return 0.8f * (float) std::sin (2.0 * pi * 0.5 * t); }, 1.0, 5.0, true },
        // Unplugged after use: the internal modulation takes over again.
        { "CV unplugged after 2 s", [] (double t) { return t < 2.0 ? 0.3f : 0.0f; }, 3.5, 7.5, true },
    };

    for (const auto& c : cases)
    {
        const double swing = levelSwingDb (c.cv, c.from, c.to);
        // Stops the test on a failed run, as a negative value would otherwise pass the check for a
        // still comb.
        ASSERT_GE (swing, 0.0) << c.what << ": the instance did not run, or its output was not finite";

        // The limits leave a gap on purpose wide enough to separate the cases: a swing between 1
        // and 3 dB fails either way.
        if (c.swings)
            EXPECT_GT (swing, 3.0) << c.what;
        else
            EXPECT_LT (swing, 1.0) << c.what;
    }
}
