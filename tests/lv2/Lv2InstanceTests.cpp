// The plug-in running in a host: its ports set the parameters and the sound, its presets load
// the factory programs, its state round-trips and restores what earlier builds saved, and it
// runs any block length without allocating.

#include "Lv2Host.h"
#include "tests/common/FactoryProgramTable.h"
#include "tests/common/ParameterTable.h"
#include "tests/reliability/AllocationGuard.h"

#include <gtest/gtest.h>

#include <lv2/presets/presets.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    lv2host::Values defaults()
    {
        lv2host::Values values;
        for (const auto& p : parameterTable)
            values[p.id] = p.defaultValue;
        return values;
    }

    bool allFinite (const lv2host::Instance& instance, int numFrames)
    {
        const auto finite = [] (float x) { return std::isfinite (x); };
        return std::all_of (instance.outLeft.begin(), instance.outLeft.begin() + numFrames, finite)
            && std::all_of (instance.outRight.begin(), instance.outRight.begin() + numFrames, finite);
    }

    void fillNoise (lv2host::Instance& instance, unsigned seed, float level = 0.3f)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> noise (-level, level);
        for (int i = 0; i < lv2host::maxFrames; ++i)
        {
            instance.inLeft[(size_t) i] = noise (random);
            instance.inRight[(size_t) i] = noise (random);
        }
    }

    /** The bundle's presets by label, in the order a host that sorts them by label lists them. */
    std::vector<std::pair<std::string, const LilvNode*>> presetsByLabel()
    {
        auto* world = lv2host::world();
        LilvNode* presetClass = lilv_new_uri (world, LV2_PRESETS__Preset);
        LilvNode* label = lilv_new_uri (world, "http://www.w3.org/2000/01/rdf-schema#label");
        static LilvNodes* related = nullptr;
        if (related == nullptr)
            related = lilv_plugin_get_related (lv2host::plugin(), presetClass);

        std::vector<std::pair<std::string, const LilvNode*>> result;
        LILV_FOREACH (nodes, i, related)
        {
            const LilvNode* preset = lilv_nodes_get (related, i);
            lilv_world_load_resource (world, preset);
            LilvNode* text = lilv_world_get (world, preset, label, nullptr);
            result.emplace_back (text != nullptr ? lilv_node_as_string (text) : "", preset);
            lilv_node_free (text);
        }

        lilv_node_free (label);
        lilv_node_free (presetClass);
        std::sort (result.begin(), result.end());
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

    void expectValues (const lv2host::Values& held, const lv2host::Values& expected, float tolerance, const std::string& when)
    {
        EXPECT_EQ (held.size(), expected.size()) << when;
        for (const auto& [id, value] : expected)
            EXPECT_NEAR (held.count (id) ? held.at (id) : -100.0f, value, tolerance) << when << ": " << id;
    }
}

TEST (Lv2Instance, InstantiatesWithOnlyTheUridMapAndHoldsTheDefaults)
{
    lv2host::Instance instance;
    ASSERT_TRUE (instance.valid());

    instance.run();
    EXPECT_EQ (instance.latency(), 0.0f);
    expectValues (instance.savedValues(), defaults(), 1.0e-7f, "fresh instance");
    expectValues (instance.controls(), defaults(), 1.0e-7f, "the host's ports");
    EXPECT_TRUE (allFinite (instance, 256));
}

TEST (Lv2Instance, APortSetsItsParameterInTheSameRun)
{
    lv2host::Instance instance;
    ASSERT_TRUE (instance.valid());
    instance.run();

    // A port's value as the parameter takes it: on its step, inside its range.
    const struct { const char* id; float port, held; } cases[] {
        { "delayTime", 0.123456f, 0.123456f },
        { "feedback", 0.9f, 0.9f },
        { "syncTime", 2.4f, 2.0f },
        { "shape", 7.5f, 5.0f },
        { "width", 1.2344f, 1.234f },
        { "fast", 0.05f, 0.1f },
        { "bias", -0.7f, -0.5f },
        { "effectMode", 1.6f, 2.0f },
        { "cvSource", 3.0f, 3.0f },
        { "phaseInvert", 0.0f, 0.0f },
        { "phaseInvert", 0.25f, 1.0f }, // an LV2 toggle is on above 0
        { "cross", 1.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        instance.setControl (c.id, c.port);
        instance.run (1);
        EXPECT_NEAR (instance.savedValues()[c.id], c.held, 1.0e-6f) << c.id << " = " << c.port;
    }

    // A port holding no number moves nothing.
    instance.setControl ("feedback", std::nanf (""));
    instance.run (1);
    EXPECT_NEAR (instance.savedValues()["feedback"], 0.9f, 1.0e-6f);
}

TEST (Lv2Instance, EachScalePointSelectsItsValue)
{
    lv2host::Instance instance;
    ASSERT_TRUE (instance.valid());

    // What a host's generic UI does: send the chosen label's scale point as the port's value.
    for (const auto& p : parameterTable)
    {
        for (size_t value = 0; value < p.labels.size(); ++value)
        {
            instance.setControl (p.id, (float) value);
            instance.run (16);
            EXPECT_EQ (instance.savedValues()[p.id], (float) value) << p.id << ": chose \"" << p.labels[value] << "\"";
        }
    }
}

TEST (Lv2Instance, SixteenPresetsInTheFactoryOrderWithTheProgramsValues)
{
    ASSERT_NE (lv2host::plugin(), nullptr);
    const auto presets = presetsByLabel();
    ASSERT_EQ (presets.size(), std::size (factoryPrograms));

    lv2host::Instance instance;
    ASSERT_TRUE (instance.valid());
    instance.run();

    for (size_t i = 0; i < presets.size(); ++i)
    {
        const auto& program = factoryPrograms[i];
        const auto& [label, preset] = presets[i];

        // Sorted by label, the presets come in the programs' order, each with its number.
        const std::string number = (i + 1 < 10 ? "0" : "") + std::to_string (i + 1);
        EXPECT_EQ (label, number + "  " + program.name);
    }

    // In the order a user might click through them, so each must also reset what the one
    // before it set (program 1 after program 10 returns to one channel width and the delay).
    for (const int number : { 10, 1, 14, 13, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 15, 16 })
    {
        const auto& program = factoryPrograms[number - 1];
        applyPreset (instance, presets[(size_t) number - 1].second);
        instance.run();

        int factoryProgram = 0;
        const auto held = instance.savedValues (&factoryProgram);
        EXPECT_EQ (factoryProgram, number) << program.name;

        // Half the finest step: the programs' values are held on their steps.
        expectValues (held, program.values (defaults()), 0.0005f, program.name);

        // The host's ports and the plug-in agree.
        expectValues (instance.controls(), held, 0.0f, std::string ("ports after ") + program.name);
    }
}

TEST (Lv2Instance, StateRoundTripsThroughAHostSession)
{
    lv2host::Instance source, target;
    ASSERT_TRUE (source.valid());
    ASSERT_TRUE (target.valid());

    const std::map<std::string, float> changes {
        { "delayTime", 0.7f }, { "effectMode", 2.0f }, { "range", 1.0f }, { "cvSource", 3.0f },
        { "phaseInvert", 0.0f }, { "syncTime", 3.0f }, { "offset1", 0.9f }, { "bias", -0.25f },
        { "amount", -1.0f }, { "cross", 1.0f }, { "fast", 12.5f },
    };
    for (const auto& [id, value] : changes)
        source.setControl (id, value);
    source.run();

    // A change of the target's own that the restored session must undo.
    target.setControl ("feedback", 0.9f);
    target.run();

    LilvState* state = source.takeState();
    ASSERT_NE (state, nullptr);
    target.restore (state);
    lilv_state_free (state);
    target.run();

    const auto expected = source.savedValues();
    for (const auto& [id, value] : changes)
        EXPECT_NEAR (expected.at (id), value, 1.0e-6f) << "source " << id;

    EXPECT_EQ (target.savedValues(), expected);
    EXPECT_NEAR (target.savedValues()["feedback"], 0.32f, 1.0e-6f);
    // The ports hold what the source's host set; the parameters hold it on their steps.
    expectValues (target.controls(), expected, 2.0e-6f, "the restored ports");
}

TEST (Lv2Instance, AStateSavedByThePreviousBuildStillRestoresEveryParameter)
{
    // A session saved by the build with the framework's LV2 wrapper: the plug-in's document and
    // the wrapper's own two ports, no control ports. Program 5 was chosen, then 17 values edited.
    LilvNode* session = lilv_new_uri (lv2host::world(), "urn:vesk:previous-build-session");
    LilvState* state = lilv_state_new_from_file (lv2host::world(), lv2host::uridMap(), session,
                                                 VESK_FIXTURES_DIR "/lv2-state/previous-build/state.ttl");
    lilv_node_free (session);
    ASSERT_NE (state, nullptr);

    lv2host::Instance instance;
    ASSERT_TRUE (instance.valid());
    instance.run();
    instance.restore (state);
    lilv_state_free (state);

    const lv2host::Values saved {
        { "amount", -0.6f }, { "bias", -0.2f }, { "colour", 0.53f }, { "cross", 1 }, { "cvLevel", 0.015f },
        { "cvSource", 2 }, { "delayTime", 1 }, { "dryWet", 0.52f }, { "effectMode", 1 }, { "fast", 9.5f },
        { "feedback", 0.62f }, { "filterPath", 1 }, { "imperfection", 0.06f }, { "inLevel", 0.68f },
        { "modFreq", 0.1f }, { "negative", 1 }, { "offset1", 0.143f }, { "offset2", 0.286f }, { "offset3", 0.777f },
        { "offset4", 0.571f }, { "offset5", 0.714f }, { "offset6", 0.857f }, { "output", 0.76f },
        { "overdrive", 0.18f }, { "phase", 0 }, { "phaseInvert", 0 }, { "range", 1 }, { "resonance", 0.15f },
        { "shape", 4 }, { "stereo", 0.25f }, { "sync", 5 }, { "syncTime", 3 }, { "target", 0 }, { "trim", 1.1f },
        { "tubeMix", 0.68f }, { "tubePath", 2 }, { "warmth", 0.35f }, { "width", 1.25f },
    };

    // The ports the host did not touch do not undo the restored values, run after run.
    for (int run = 0; run < 3; ++run)
    {
        instance.run();
        int factoryProgram = 0;
        expectValues (instance.savedValues (&factoryProgram), saved, 1.0e-6f, "run " + std::to_string (run));
        EXPECT_EQ (factoryProgram, 5);
    }

    // Until the host moves one.
    instance.setControl ("feedback", 0.2f);
    instance.run();
    EXPECT_NEAR (instance.savedValues()["feedback"], 0.2f, 1.0e-6f);
    EXPECT_NEAR (instance.savedValues()["amount"], -0.6f, 1.0e-6f);
}

TEST (Lv2Instance, AnyBlockLengthPlaysTheSameSound)
{
    // Runs of every length the host may use, 0 and 1, odd ones, lengths that change from run to
    // run and ones longer than any before, against the same audio in one long run.
    const std::vector<int> lengths { 256, 0, 1, 7, 513, 0, 3, 1000, 4097, 2, 8191, 1, 64 };
    int total = 0;
    for (const int n : lengths)
        total += n;
    ASSERT_LE (total, lv2host::maxFrames);

    lv2host::Instance once, inRuns;
    ASSERT_TRUE (once.valid());
    ASSERT_TRUE (inRuns.valid());

    for (auto* instance : { &once, &inRuns })
    {
        fillNoise (*instance, 11);
        instance->setControl ("effectMode", 2.0f); // the ensemble: every tap and oscillator moves
        instance->setControl ("feedback", 0.6f);
    }

    once.run (total);
    const auto expectedLeft = once.outLeft, expectedRight = once.outRight;

    int done = 0;
    std::vector<float> left, right;
    for (const int n : lengths)
    {
        // Each run takes its frames from the start of the buffers, as a host's do.
        std::copy (once.inLeft.begin() + done, once.inLeft.begin() + done + n, inRuns.inLeft.begin());
        std::copy (once.inRight.begin() + done, once.inRight.begin() + done + n, inRuns.inRight.begin());
        inRuns.run (n);
        left.insert (left.end(), inRuns.outLeft.begin(), inRuns.outLeft.begin() + n);
        right.insert (right.end(), inRuns.outRight.begin(), inRuns.outRight.begin() + n);
        done += n;
    }

    ASSERT_EQ ((int) left.size(), total);
    for (int i = 0; i < total; ++i)
    {
        ASSERT_EQ (left[(size_t) i], expectedLeft[(size_t) i]) << "frame " << i;
        ASSERT_EQ (right[(size_t) i], expectedRight[(size_t) i]) << "frame " << i;
    }
}

TEST (Lv2Instance, RunAllocatesNothing)
{
#if ! VESK_COUNT_ALLOCATIONS
    GTEST_SKIP() << "the sanitizers replace the allocator the count needs";
#endif
    lv2host::Instance instance;
    ASSERT_TRUE (instance.valid());
    fillNoise (instance, 3);
    instance.setTempo (97.0);

    // Warm-up: the first runs may touch what the framework makes once.
    for (int i = 0; i < 2; ++i)
        instance.run (512);

    // Every parameter moves now and then, over the whole range, and the length varies. The host's
    // own lookups are done before the count starts.
    std::vector<float*> ports;
    for (const auto& p : parameterTable)
        ports.push_back (instance.controlBuffer (p.id));

    std::mt19937 random (5);
#if VESK_COUNT_ALLOCATIONS
    const auto counts = AllocationGuard::measure ([&]
    {
        for (int run = 0; run < 200; ++run)
        {
            const auto index = (size_t) run % std::size (parameterTable);
            const auto& p = parameterTable[index];
            *ports[index] = p.minimum + (p.maximum - p.minimum) * (float) (random() % 1000) / 999.0f;
            instance.run ((int) (random() % 3000));
        }
    });

    EXPECT_TRUE (counts.isClean()) << counts.allocations << " allocations, " << counts.frees << " frees, "
                                   << counts.locks << " locks";
#endif
}

TEST (Lv2Instance, TheHostsTempoSetsASyncedDelay)
{
    // One click through a delay of 1/8 beat, all wet, no feedback: the echo comes 1/8 beat later.
    const struct { double bpm; double expectedMs; } cases[] {
        { 0.0, 62.5 },   // no tempo from the host: the effect's own 120 bpm
        { 120.0, 62.5 },
        { 240.0, 31.25 },
        { 80.0, 93.75 },
    };

    for (const auto& c : cases)
    {
        lv2host::Instance instance;
        ASSERT_TRUE (instance.valid());
        instance.setTempo (c.bpm);
        for (const auto& [id, value] : std::map<std::string, float> { { "syncTime", 4 }, { "range", 1 }, { "dryWet", 1 },
                                                                      { "feedback", 0 }, { "cvLevel", 0 }, { "amount", 0 },
                                                                      { "imperfection", 0 } })
            instance.setControl (id, value);

        instance.run (4800); // the delay glides to its place
        std::fill (instance.inLeft.begin(), instance.inLeft.end(), 0.0f);
        std::fill (instance.inRight.begin(), instance.inRight.end(), 0.0f);
        instance.inLeft[0] = instance.inRight[0] = 1.0f;
        instance.run (9600);

        const auto loudest = std::max_element (instance.outLeft.begin(), instance.outLeft.begin() + 9600,
                                               [] (float a, float b) { return std::abs (a) < std::abs (b); });
        const double ms = 1000.0 * (double) (loudest - instance.outLeft.begin()) / lv2host::sampleRate;
        EXPECT_NEAR (ms, c.expectedMs, 1.5) << c.bpm << " bpm";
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
        constexpr int blockLength = 256;
        lv2host::Instance instance;
        if (! instance.valid())
            return -1.0;

        // Set as a host's generic UI would, one port per parameter.
        for (const auto& [id, value] : factoryPrograms[12].values (defaults()))
            instance.setControl (id, value);

        constexpr int blocksPerWindow = 4;
        const auto numBlocks = (long) (toSeconds * lv2host::sampleRate / blockLength);
        double lowest = 1.0e9, highest = -1.0e9, energy = 0.0;
        long sample = 0, measuredBlocks = 0;

        for (long block = 0; block < numBlocks; ++block)
        {
            for (int i = 0; i < blockLength; ++i, ++sample)
            {
                const double t = (double) sample / lv2host::sampleRate;
                instance.inLeft[(size_t) i] = instance.inRight[(size_t) i] = 0.25f * (float) std::sin (2.0 * pi * 1000.0 * t);
                instance.cv[(size_t) i] = cv (t);
            }

            instance.run (blockLength);
            if (! allFinite (instance, blockLength))
                return -1.0;

            if ((double) sample / lv2host::sampleRate < fromSeconds)
                continue;

            for (int i = 0; i < blockLength; ++i)
                energy += (double) instance.outLeft[(size_t) i] * instance.outLeft[(size_t) i];

            if (++measuredBlocks % blocksPerWindow == 0)
            {
                const double db = 10.0 * std::log10 (energy / (blocksPerWindow * blockLength) + 1.0e-20);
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
