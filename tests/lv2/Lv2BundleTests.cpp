// The bundle as a host reads it: the plug-in's description, its ports, their ranges and labels,
// the UI, and what the validator and the binaries' symbol tables say.

#include "Lv2Host.h"
#include "tests/common/ParameterTable.h"

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/port-props/port-props.h>
#include <lv2/time/time.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace
{
    // These are plain text. The first three are turned into nodes through Uri before lilv can
    // search with them, while instanceAccess is only compared as a string.
    constexpr const char* rdfsComment = "http://www.w3.org/2000/01/rdf-schema#comment";
    constexpr const char* rdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
    constexpr const char* doapLicense = "http://usefulinc.com/ns/doap#license";
    constexpr const char* instanceAccess = "http://lv2plug.in/ns/ext/instance-access";

    /** Owns a node made from a URI for the length of a test. */
    struct Uri
    {
        explicit Uri (const std::string& uri) : node (lilv_new_uri (lv2host::world(), uri.c_str())) {}
        ~Uri() { lilv_node_free (node); }
        // Two copies would hold the same node and free it twice, so copying is ruled out. Pass
        // `node` itself to lilv and keep the Uri alive for as long as the call needs it.
        Uri (const Uri&) = delete;
        Uri& operator= (const Uri&) = delete;
        LilvNode* node;
    };

    // The symbol node serves only the lookup and is freed here. The port belongs to the plug-in,
    // so callers must not free it, and it is null when no port has the symbol.
    const LilvPort* portBySymbol (const std::string& symbol)
    {
        LilvNode* node = lilv_new_string (lv2host::world(), symbol.c_str());
        const LilvPort* port = lilv_plugin_get_port_by_symbol (lv2host::plugin(), node);
        lilv_node_free (node);
        return port;
    }

    // lilv hands out a new node for the name, so the text is copied before the node is freed. A
    // port without a name gives an empty string, and lilv_node_free accepts the null.
    std::string portName (const LilvPort* port)
    {
        LilvNode* name = lilv_port_get_name (lv2host::plugin(), port);
        std::string text = name != nullptr ? lilv_node_as_string (name) : "";
        lilv_node_free (name);
        return text;
    }

    using lv2host::hasProperty;

    /** The labels and values of a port's scale points, as a host's generic UI lists them. */
    std::map<std::string, float> scalePointsOf (const LilvPort* port)
    {
        // Keyed by label, so two points with the same label leave one entry. The map is then
        // smaller than the table's label list, which a size comparison shows.
        std::map<std::string, float> points;
        LilvScalePoints* found = lilv_port_get_scale_points (lv2host::plugin(), port);
        LILV_FOREACH (scale_points, i, found)
        {
            const auto* point = lilv_scale_points_get (found, i);
            // The label and value nodes belong to the scale point and go away with the collection,
            // so they are copied out as a string and a float before it is freed.
            points[lilv_node_as_string (lilv_scale_point_get_label (point))] = lilv_node_as_float (lilv_scale_point_get_value (point));
        }
        lilv_scale_points_free (found);
        return points;
    }

    // A file that cannot be opened gives an empty string and no error, so a caller has to check
    // for empty text before drawing conclusions from it.
    std::string readFile (const std::string& path)
    {
        std::ifstream in (path);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    /** What a command prints on its standard output. */
    std::string output (const std::string& command)
    {
        std::string text;
        // popen runs the command through the shell, so quoting and redirections such as 2>&1 work
        // in it. Only standard output arrives here, and if the pipe cannot be opened the result is
        // empty.
        if (FILE* pipe = popen (command.c_str(), "r"))
        {
            char buffer[4096];
            while (const size_t n = fread (buffer, 1, sizeof (buffer), pipe))
                text.append (buffer, n);
            // The exit status is dropped, so a caller can judge a command only by its text and
            // should look for something that a failed run would not print.
            pclose (pipe);
        }
        return text;
    }

    // Takes over the collection and frees it, so pass one that the caller owns and do not use it
    // afterwards. The set drops order and duplicates, which lets tests compare whole groups of
    // URIs at once.
    std::set<std::string> nodeStrings (LilvNodes* nodes)
    {
        std::set<std::string> strings;
        // The first `nodes` selects lilv's family of lilv_nodes_ functions for the macro, and the
        // last one is the parameter.
        LILV_FOREACH (nodes, i, nodes)
            strings.insert (lilv_node_as_string (lilv_nodes_get (nodes, i)));
        lilv_nodes_free (nodes);
        return strings;
    }
}

TEST (Lv2Bundle, LoadsFromTheBuildFolder)
{
    // A fatal check, because the lilv calls below need a plug-in. The other tests that use it
    // start with the same check, as each can be run alone.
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

    for (const char* expected : { LV2_CORE__DelayPlugin, LV2_CORE__ModulatorPlugin })
    {
        const Uri cls (expected);
        EXPECT_TRUE (types != nullptr && lilv_nodes_contains (types, cls.node)) << expected;
    }

    lilv_nodes_free (types);

    // A host's category list takes the plug-in's class from the same data.
    const auto* cls = lilv_plugin_get_class (lv2host::plugin());
    // The class is owned by lilv and is not freed here. Only one class comes back although the
    // data lists two types, so either of them is accepted.
    ASSERT_NE (cls, nullptr);
    const std::string uri = lilv_node_as_uri (lilv_plugin_class_get_uri (cls));
    EXPECT_TRUE (uri == LV2_CORE__DelayPlugin || uri == LV2_CORE__ModulatorPlugin) << uri;
}

TEST (Lv2Bundle, NamesItsMaintainerAndLicence)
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
            // rfind with position 0 matches only at the very start. A text beginning "file:" gives
            // 0 and fails, while one beginning "mailto:" gives npos and passes.
            EXPECT_NE (std::string (lilv_node_as_string (address)).rfind ("file:", 0), 0u) << lilv_node_as_string (address);
        }
        // Stands outside the null check because both entries are optional and lilv_node_free
        // accepts null.
        lilv_node_free (address);
    }

    const Uri licence (doapLicense);
    const auto licences = nodeStrings (lilv_plugin_get_value (lv2host::plugin(), licence.node));
    EXPECT_EQ (licences, std::set<std::string> { "https://spdx.org/licenses/GPL-3.0-only" });
}

// The whole set is compared, so an additional required feature fails the test just as a missing
// urid:map does.
TEST (Lv2Bundle, RequiresNothingButTheUridMap)
{
    ASSERT_NE (lv2host::plugin(), nullptr);

    // No options and no bounded block length: lv2file, lv2bench and the like offer neither.
    EXPECT_EQ (nodeStrings (lilv_plugin_get_required_features (lv2host::plugin())), std::set<std::string> { LV2_URID__map });
}

TEST (Lv2Bundle, AudioAndHostPortsAreNamedForWhatTheyCarry)
{
    ASSERT_NE (lv2host::plugin(), nullptr);

    // The CV input is expected to be an ordinary audio port by type; only its name and the
    // properties checked after the loop set it apart.
    const struct { const char* symbol; const char* name; const char* kind; bool input; } ports[] {
        { "audio_in_1", "Audio In 1", LV2_CORE__AudioPort, true },
        { "audio_in_2", "Audio In 2", LV2_CORE__AudioPort, true },
        { "audio_in_3", "CV In", LV2_CORE__AudioPort, true },
        { "audio_out_1", "Audio Out 1", LV2_CORE__AudioPort, false },
        { "audio_out_2", "Audio Out 2", LV2_CORE__AudioPort, false },
        { "latency", "Latency", LV2_CORE__ControlPort, false },
        { "time", "Host time", LV2_ATOM__AtomPort, true },
    };

    // Inside this test `output` is this node and hides the helper function of the same name.
    const Uri input (LV2_CORE__InputPort), output (LV2_CORE__OutputPort);

    for (const auto& expected : ports)
    {
        const auto* port = portBySymbol (expected.symbol);
        ASSERT_NE (port, nullptr) << expected.symbol;
        const Uri kind (expected.kind);
        EXPECT_EQ (portName (port), expected.name) << expected.symbol;
        EXPECT_TRUE (lilv_port_is_a (lv2host::plugin(), port, kind.node)) << expected.symbol;
        EXPECT_TRUE (lilv_port_is_a (lv2host::plugin(), port, expected.input ? input.node : output.node)) << expected.symbol;
    }

    // The CV input is a side chain, not a third main input, that a host may leave unconnected.
    const auto* cv = portBySymbol ("audio_in_3");
    EXPECT_TRUE (hasProperty (cv, LV2_CORE_PREFIX "isSideChain"));
    EXPECT_TRUE (hasProperty (cv, LV2_CORE__connectionOptional));

    // The latency is reported (as 0); the time port takes the host's position, if it has one.
    EXPECT_TRUE (hasProperty (portBySymbol ("latency"), LV2_CORE__reportsLatency));
    const auto* time = portBySymbol ("time");
    EXPECT_TRUE (hasProperty (time, LV2_CORE__connectionOptional));
    const Uri position (LV2_TIME__Position);
    EXPECT_TRUE (lilv_port_supports_event (lv2host::plugin(), time, position.node));
}

TEST (Lv2Bundle, AControlPortPerParameterInTheParametersOrder)
{
    ASSERT_NE (lv2host::plugin(), nullptr);
    const Uri control (LV2_CORE__ControlPort), input (LV2_CORE__InputPort), comment (rdfsComment);

    // The index is both the table row and the port number, so the parameters must be the bundle's
    // first ports. A port placed ahead of them would shift every comparison.
    for (size_t index = 0; index < std::size (parameterTable); ++index)
    {
        const auto& expected = parameterTable[index];
        SCOPED_TRACE (expected.id);

        const auto* port = lilv_plugin_get_port_by_index (lv2host::plugin(), (std::uint32_t) index);
        ASSERT_NE (port, nullptr);
        EXPECT_STREQ (lilv_node_as_string (lilv_port_get_symbol (lv2host::plugin(), port)), expected.id);
        EXPECT_EQ (portName (port), expected.name);
        EXPECT_TRUE (lilv_port_is_a (lv2host::plugin(), port, control.node));
        EXPECT_TRUE (lilv_port_is_a (lv2host::plugin(), port, input.node));

        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        // Fills in three new nodes that the caller must free. One stays null if the port does not
        // state that value, hence the check before they are read.
        lilv_port_get_range (lv2host::plugin(), port, &def, &min, &max);
        ASSERT_TRUE (def != nullptr && min != nullptr && max != nullptr);
        EXPECT_EQ (lilv_node_as_float (def), expected.defaultValue);
        EXPECT_EQ (lilv_node_as_float (min), expected.minimum);
        EXPECT_EQ (lilv_node_as_float (max), expected.maximum);
        lilv_node_free (def);
        lilv_node_free (min);
        lilv_node_free (max);

        // What a host's generic UI makes of the port: a list, a check box, whole numbers, steps.
        EXPECT_EQ (hasProperty (port, LV2_CORE__toggled), expected.kind == Kind::toggle);
        // Follows from the row having labels, not from its kind. A toggle with labels must
        // therefore be an enumeration as well as toggled.
        EXPECT_EQ (hasProperty (port, LV2_CORE__enumeration), ! expected.labels.empty());
        EXPECT_EQ (hasProperty (port, LV2_CORE__integer),
                   expected.kind == Kind::choice || (expected.kind == Kind::floating && expected.step == 1.0f));

        const Uri rangeSteps (LV2_PORT_PROPS__rangeSteps);
        LilvNodes* steps = lilv_port_get_value (lv2host::plugin(), port, rangeSteps.node);
        // The property counts positions including both ends, hence the + 1: a range of 0 to 1 in
        // steps of 0.25 gives 4 intervals and 5 positions. lround absorbs the float error of the
        // division. Rows with a step of 0 or of 1 and more, and rows that are not floating, must
        // not have the property.
        if (expected.kind == Kind::floating && expected.step > 0.0f && expected.step < 1.0f)
        {
            ASSERT_NE (steps, nullptr);
            EXPECT_EQ (lilv_node_as_int (lilv_nodes_get_first (steps)), std::lround ((expected.maximum - expected.minimum) / expected.step) + 1);
        }
        else
        {
            EXPECT_EQ (steps, nullptr);
        }
        lilv_nodes_free (steps);

        // One line for a host's tooltip.
        LilvNodes* comments = lilv_port_get_value (lv2host::plugin(), port, comment.node);
        ASSERT_NE (comments, nullptr);
        const std::string text = lilv_node_as_string (lilv_nodes_get_first (comments));
        EXPECT_GT (text.size(), 8u);
        EXPECT_EQ (text.find ('\n'), std::string::npos);
        lilv_nodes_free (comments);
    }
}

TEST (Lv2Bundle, ScalePointsCarryTheValuesTheirLabelsStandFor)
{
    ASSERT_NE (lv2host::plugin(), nullptr);

    for (const auto& expected : parameterTable)
    {
        SCOPED_TRACE (expected.id);
        const auto points = scalePointsOf (portBySymbol (expected.id));
        // Rows without labels are checked here too: their ports must have no scale points at all.
        ASSERT_EQ (points.size(), expected.labels.size());

        for (size_t value = 0; value < expected.labels.size(); ++value)
        {
            const auto found = points.find (expected.labels[value]);
            ASSERT_NE (found, points.end()) << "no scale point \"" << expected.labels[value] << "\"";
            // A label's place in the table is its value, so the third label must carry exactly 2.
            EXPECT_EQ (found->second, (float) value) << expected.labels[value];
        }
    }
}

TEST (Lv2Bundle, NumbersAreWrittenAsDecimals)
{
    // As Debian's plug-ins write them: "0.0", "1.0", never "0" (an xsd:integer) or "1e-3".
    const auto dsp = readFile (lv2host::bundlePath() + "/dsp.ttl");
    // Without this, a missing file would only show up later as too few numbers seen.
    ASSERT_FALSE (dsp.empty());

    const auto isDecimal = [] (const std::string& text)
    {
        const auto point = text.find ('.');
        const auto digits = [] (const std::string& part)
        {
            return ! part.empty() && part.find_first_not_of ("0123456789") == std::string::npos;
        };
        // Takes the digits between an optional minus sign and the point: "-0.5" has its point at
        // 2, so one character from position 1 gives "0". With no point it takes the rest, and the
        // return below rejects the text. "1.0e-3" fails too, since its fraction "0e-3" is not all
        // digits.
        const auto whole = text.substr (text[0] == '-' ? 1 : 0, point == std::string::npos ? std::string::npos : point - (text[0] == '-' ? 1 : 0));
        return point != std::string::npos && digits (whole) && digits (text.substr (point + 1));
    };

    int seen = 0;
    // Each key ends with its space, so the number starts right where the key ends.
    for (const std::string key : { "lv2:default ", "lv2:minimum ", "lv2:maximum ", "rdf:value " })
    {
        for (auto at = dsp.find (key); at != std::string::npos; at = dsp.find (key, at + 1), ++seen)
        {
            const auto start = at + key.size();
            // The number runs to the next space, semicolon or line end, so "lv2:default 0.5 ;"
            // yields "0.5".
            const auto number = dsp.substr (start, dsp.find_first_of (" ;\n", start) - start);
            EXPECT_TRUE (isDecimal (number)) << key << number;
        }
    }

    // Guards against a search that matches nothing: if the file spelled its prefixes differently,
    // the loop would check no number and still pass. More than 114 numbers must have been seen.
    EXPECT_GT (seen, 38 * 3);
}

TEST (Lv2Bundle, TheUiIsThePanelInTheSameBinary)
{
    ASSERT_NE (lv2host::plugin(), nullptr);

    LilvUIs* uis = lilv_plugin_get_uis (lv2host::plugin());
    ASSERT_EQ (lilv_uis_size (uis), 1u);
    // Points into the collection, so `uis` is freed only at the end of the test, after the last
    // use of `ui`.
    const LilvUI* ui = lilv_uis_get (uis, lilv_uis_begin (uis));

    const Uri x11 (LV2_UI__X11UI);
    EXPECT_TRUE (lilv_ui_is_a (ui, x11.node));
    EXPECT_STREQ (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), lilv_node_as_uri (lilv_plugin_get_library_uri (lv2host::plugin())));

    // The UI needs the instance (it draws the processor's published values) and a parent window.
    lilv_world_load_resource (lv2host::world(), lilv_ui_get_uri (ui));
    const Uri required (LV2_CORE__requiredFeature);
    // The null object is a wildcard: it asks for every feature that the UI requires. The UI's
    // resource has to be loaded first, since its details may sit in a file that the manifest only
    // refers to.
    LilvNodes* features = lilv_world_find_nodes (lv2host::world(), lilv_ui_get_uri (ui), required.node, nullptr);
    EXPECT_EQ (nodeStrings (features), (std::set<std::string> { instanceAccess, LV2_UI__parent, LV2_UI__idleInterface }));
    lilv_uis_free (uis);
}

TEST (Lv2Bundle, TheValidatorFindsNoError)
{
    const auto folder = lv2host::bundlePath();
    // The quotes keep a folder with spaces in one piece, and 2>&1 brings the validator's error
    // stream into the report, which would otherwise hold standard output only.
    const auto report = output ("lv2_validate '" + folder + "/manifest.ttl' '" + folder + "/dsp.ttl' '"
                                + folder + "/ui.ttl' '" + folder + "/presets.ttl' 2>&1");

    // The success message is required as well as the absence of errors, so a validator that is not
    // installed or stops early fails the test.
    EXPECT_NE (report.find ("Found 0 errors"), std::string::npos) << report;
    EXPECT_EQ (report.find ("error:"), std::string::npos) << report;
    EXPECT_EQ (report.find ("warning:"), std::string::npos) << report;
}

TEST (Lv2Bundle, BothPlugInBinariesExportOnlyTheirEntryPoints)
{
    const struct { const char* binary; std::set<std::string> exported; } binaries[] {
        { VESK_LV2_BINARY, { "lv2_descriptor", "lv2ui_descriptor" } },
        { VESK_VST3_BINARY, { "GetPluginFactory", "ModuleEntry", "ModuleExit" } },
    };

    for (const auto& b : binaries)
    {
        std::set<std::string> names;
        // -D lists the dynamic symbols, those visible to a program loading the binary, and
        // --defined-only leaves out the ones it imports.
        std::istringstream table (output (std::string (VESK_NM) + " -D --defined-only '" + b.binary + "'"));
        // The name is the last column: "0000 T lv2_descriptor" gives "lv2_descriptor". A line
        // without a space is kept whole, because npos + 1 wraps to 0.
        for (std::string line; std::getline (table, line);)
            names.insert (line.substr (line.rfind (' ') + 1));

        // Equality catches both a lost entry point and a stray extra symbol. If nm cannot read the
        // binary, the set is empty and the test fails.
        EXPECT_EQ (names, b.exported) << b.binary;
    }
}
