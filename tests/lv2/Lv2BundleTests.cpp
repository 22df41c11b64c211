/*
 * Loads the built LV2 bundle through lilv and checks what a host would learn from it. The
 * Lv2Bundle tests query the metadata only: name, classes, author, ports and scale points. The
 * Lv2Instance test runs the plug-in and sends it the values found in those scale points. Both
 * sides share the choices table, so the labels in the bundle and the values the parameters take
 * are held to the same list.
 */
#include "Lv2Host.h"

#include <gtest/gtest.h>

#include <lv2/core/lv2.h>
#include <lv2/port-groups/port-groups.h>

#include <map>
#include <string>
#include <vector>

namespace
{
    // LV2 scale points keep their text under rdfs:label and their number under rdf:value;
    // scalePointsOf reads both.
    constexpr const char* rdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";
    constexpr const char* rdfValue = "http://www.w3.org/1999/02/22-rdf-syntax-ns#value";
    constexpr const char* rdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";

    /** Owns a node made from a URI for the length of a test. */
    struct Uri
    {
        explicit Uri (const std::string& uri) : node (lilv_new_uri (lv2host::world(), uri.c_str())) {}
        ~Uri() { lilv_node_free (node); }
        // A copy would free the same node twice.
        Uri (const Uri&) = delete;
        Uri& operator= (const Uri&) = delete;
        LilvNode* node;
    };

    // Joins the plug-in's URI and the parameter ID with a colon, so "range" gives a URI ending in
    // ":range".
    std::string parameterUri (const std::string& id) { return std::string (lv2host::pluginUri()) + ":" + id; }

    /** The labels and values of a parameter's scale points, as a host's generic UI lists them. */
    std::map<std::string, float> scalePointsOf (const std::string& id)
    {
        std::map<std::string, float> points;
        auto* world = lv2host::world();
        const Uri parameter (parameterUri (id)), scalePoint (LV2_CORE__scalePoint), label (rdfsLabel), value (rdfValue);

        // The null object is a wildcard: this finds every scale point attached to the parameter.
        // With no match the loop does nothing and the map comes back empty.
        LilvNodes* found = lilv_world_find_nodes (world, parameter.node, scalePoint.node, nullptr);
        LILV_FOREACH (nodes, i, found)
        {
            // The point is borrowed from the collection, while the two nodes read from it belong
            // to the caller and are freed on each pass.
            const LilvNode* point = lilv_nodes_get (found, i);
            LilvNode* text = lilv_world_get (world, point, label.node, nullptr);
            LilvNode* number = lilv_world_get (world, point, value.node, nullptr);
            // A point lacking its label or value is left out, and a repeated label overwrites the
            // earlier entry. Either way the map ends up smaller than the number of points, which
            // the size check in the bundle test can notice.
            if (text != nullptr && number != nullptr)
                points[lilv_node_as_string (text)] = lilv_node_as_float (number);
            lilv_node_free (text);
            lilv_node_free (number);
        }
        lilv_nodes_free (found);
        return points;
    }

    // The returned port belongs to the plug-in, so only the symbol node is freed. The result is
    // null if no port has that symbol.
    const LilvPort* portBySymbol (const char* symbol)
    {
        LilvNode* node = lilv_new_string (lv2host::world(), symbol);
        const LilvPort* port = lilv_plugin_get_port_by_symbol (lv2host::plugin(), node);
        lilv_node_free (node);
        return port;
    }

    std::string portName (const LilvPort* port)
    {
        LilvNode* name = lilv_port_get_name (lv2host::plugin(), port);
        // The text is copied before the node is freed. A port without a name gives an empty
        // string, which matches no expected name.
        std::string text = name != nullptr ? lilv_node_as_string (name) : "";
        lilv_node_free (name);
        return text;
    }

    /** Each choice with the value every label stands for: the index the parameter takes. */
    struct Choice
    {
        const char* id;
        std::vector<std::pair<const char*, float>> points;
    };

    // Labels are looked up by exact spelling, so renaming a choice in the plug-in means changing
    // it here too. The numbers are plain indices: "Sample & Hold" is 3.
    const std::vector<Choice> choices {
        { "effectMode",  { { "BBD Delay", 0.0f }, { "Flanger", 1.0f }, { "Vintage Ensemble", 2.0f } } },
        { "range",       { { "1024 (20 ms)", 0.0f }, { "4096 (200 ms)", 1.0f } } },
        { "cvSource",    { { "Ensemble Dual-LFO", 0.0f }, { "Internal LFO", 1.0f }, { "Analog Drift", 2.0f }, { "Sample & Hold", 3.0f } } },
        { "phaseInvert", { { "Off", 0.0f }, { "On", 1.0f } } },
    };
}

TEST (Lv2Bundle, LoadsFromTheBuildFolder)
{
    ASSERT_NE (lv2host::plugin(), nullptr) << "no " << lv2host::pluginUri() << " in " << lv2host::bundlePath();

    LilvNode* name = lilv_plugin_get_name (lv2host::plugin());
    ASSERT_NE (name, nullptr);
    EXPECT_STREQ (lilv_node_as_string (name), "VESK-DEMO");
    lilv_node_free (name);

    // Nothing in the bundle may fail to resolve (a missing binary or data file).
    EXPECT_TRUE (lilv_plugin_verify (lv2host::plugin()));
}

TEST (Lv2Bundle, FiledAsADelayAndAModulator)
{
    ASSERT_NE (lv2host::plugin(), nullptr);
    const Uri type (rdfType);
    LilvNodes* types = lilv_plugin_get_value (lv2host::plugin(), type.node);

    // Both classes must be declared; one of them alone is not enough.
    for (const char* expected : { LV2_CORE__DelayPlugin, LV2_CORE__ModulatorPlugin })
    {
        const Uri cls (expected);
        EXPECT_TRUE (types != nullptr && lilv_nodes_contains (types, cls.node)) << expected;
    }

    lilv_nodes_free (types);

    // A host's category list takes the plug-in's class from the same data.
    const auto* cls = lilv_plugin_get_class (lv2host::plugin());
    // lilv gives a single class even though the bundle declares two, so either one is accepted
    // below. The class belongs to lilv and is not freed here.
    ASSERT_NE (cls, nullptr);
    const std::string uri = lilv_node_as_uri (lilv_plugin_class_get_uri (cls));
    EXPECT_TRUE (uri == LV2_CORE__DelayPlugin || uri == LV2_CORE__ModulatorPlugin) << uri;
}

TEST (Lv2Bundle, MaintainerHasNoAddressPointingAtTheBundle)
{
    ASSERT_NE (lv2host::plugin(), nullptr);

    LilvNode* author = lilv_plugin_get_author_name (lv2host::plugin());
    ASSERT_NE (author, nullptr);
    EXPECT_STREQ (lilv_node_as_string (author), "quorvex");
    lilv_node_free (author);

    // An empty IRI in the Turtle file resolves to the file itself.
    for (LilvNode* address : { lilv_plugin_get_author_homepage (lv2host::plugin()),
                               lilv_plugin_get_author_email (lv2host::plugin()) })
    {
        if (address != nullptr)
        {
            EXPECT_NE (std::string (lilv_node_as_string (address)).rfind ("file:", 0), 0u) << lilv_node_as_string (address);
        }
        lilv_node_free (address);
    }
}

TEST (Lv2Bundle, PortsAreNamedForWhatTheyCarry)
{
    ASSERT_NE (lv2host::plugin(), nullptr);

    // The third input keeps the symbol audio_in_3 although its name is "CV In", and it too is
    // expected to be an audio port.
    const struct { const char* symbol; const char* name; bool input; } ports[] {
        { "audio_in_1", "Audio In 1", true },   { "audio_in_2", "Audio In 2", true },
        { "audio_in_3", "CV In", true },
        { "audio_out_1", "Audio Out 1", false }, { "audio_out_2", "Audio Out 2", false },
    };

    const Uri audio (LV2_CORE__AudioPort), input (LV2_CORE__InputPort), output (LV2_CORE__OutputPort);

    for (const auto& expected : ports)
    {
        const auto* port = portBySymbol (expected.symbol);
        ASSERT_NE (port, nullptr) << expected.symbol;
        EXPECT_EQ (portName (port), expected.name) << expected.symbol;
        EXPECT_TRUE (lilv_port_is_a (lv2host::plugin(), port, audio.node)) << expected.symbol;
        EXPECT_TRUE (lilv_port_is_a (lv2host::plugin(), port, expected.input ? input.node : output.node)) << expected.symbol;
    }

    // The CV input is a side chain, not a third main input. The wrapper reads it in every block,
    // so it must not invite a host to leave it unconnected.
    const auto* cv = portBySymbol ("audio_in_3");
    ASSERT_NE (cv, nullptr);
    const Uri sideChain (LV2_CORE_PREFIX "isSideChain"), optional (LV2_CORE__connectionOptional);
    EXPECT_TRUE (lilv_port_has_property (lv2host::plugin(), cv, sideChain.node));
    EXPECT_FALSE (lilv_port_has_property (lv2host::plugin(), cv, optional.node));
}

TEST (Lv2Bundle, ScalePointsCarryTheValuesTheChoicesTake)
{
    ASSERT_NE (lv2host::plugin(), nullptr);

    for (const auto& choice : choices)
    {
        const auto points = scalePointsOf (choice.id);
        // Equal sizes plus every expected label being found below mean the bundle has no extra
        // scale points.
        EXPECT_EQ (points.size(), choice.points.size()) << choice.id;

        for (const auto& [label, value] : choice.points)
        {
            const auto found = points.find (label);
            ASSERT_NE (found, points.end()) << choice.id << ": no scale point \"" << label << "\"";
            // Exact comparison works because the values are small whole numbers, which a float
            // holds exactly.
            EXPECT_EQ (found->second, value) << choice.id << ": \"" << label << "\"";
        }
    }
}

TEST (Lv2Instance, EachScalePointSelectsItsChoice)
{
    lv2host::Instance instance;
    ASSERT_TRUE (instance.valid());
    instance.run();

    // What a host's generic UI does: send the chosen label's scale point as the value.
    for (const auto& choice : choices)
    {
        const auto points = scalePointsOf (choice.id);

        for (const auto& [label, index] : choice.points)
        {
            const auto found = points.find (label);
            ASSERT_NE (found, points.end()) << choice.id << " \"" << label << "\"";

            // The value sent comes from the bundle, not from the table; the table's index is only
            // what the saved state is compared with after the next block. A scale point carrying
            // the wrong number therefore shows up as the wrong choice.
            instance.setParameter (choice.id, found->second);
            instance.run();
            EXPECT_EQ (instance.savedValues()[choice.id], index) << choice.id << ": chose \"" << label << "\"";
        }
    }
}
