/*
 * Builds the texts of the bundle's four Turtle files as strings and leaves the writing to disk to
 * the caller. Each of manifest, plugin, ui and presets starts with the same prefix block, so the
 * short names after it resolve. The plugin text walks the port indices, taking the controls from
 * parameterSpecs and the other ports from lv2ports::fixedPorts. The presets text passes each
 * program's values through heldPlainValue before decimal prints them. Both manifest and presets
 * name a preset through presetUri and presetLabel, which keeps the two files in agreement. No
 * state is kept here between calls.
 */
#include "BundleTurtle.h"

#include "Lv2Ports.h"
#include "Lv2Uris.h"
#include "engine/EngineControls.h"
#include "plugin/FactoryPrograms.h"
#include "plugin/Parameters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string_view>
#include <vector>

namespace bundleTurtle
{
    namespace
    {
        constexpr const char* prefixes =
            "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
            "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
            "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
            "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
            "@prefix owl:   <http://www.w3.org/2002/07/owl#> .\n"
            "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
            "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
            "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
            "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
            "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
            "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
            "@prefix time:  <http://lv2plug.in/ns/ext/time#> .\n"
            "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
            "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
            "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
            "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n\n";

        /** The range's snapping: to the nearest step counted from the start, then into the range. */
        float snapToStep (float start, float end, float step, float v) noexcept
        {
            // A step of 0 means a continuous range and skips the division. Adding 0.5 before floor
            // rounds to the nearest step, with halves going up: start 0, step 0.25 and v 0.4 give
            // 1.6, then floor (2.1) = 2, so 0.5.
            if (step > 0.0f)
                v = start + step * std::floor ((v - start) / step + 0.5f);

            // The limits come after the snapping because rounding can pass the end: in 0 to 1 with
            // step 0.35, a v of 1 snaps to 3 steps, 1.05, and is brought back to 1. An empty or
            // reversed range gives its start.
            return (v <= start || end <= start) ? start : (v >= end ? end : v);
        }

        /** A plain value as the parameter holds it once written: clamped to the range and snapped
            to the step, with the same float operations as the parameter tree's ranges, and 0 or 1
            for the switch. The generator runs without the framework, so the presets state the
            values a program leaves this way. */
        float heldPlainValue (const ParameterSpec& spec, float plainValue) noexcept
        {
            // A switch is decided before any range arithmetic, and exactly 0.5 counts as on.
            if (spec.kind == ParameterSpec::Kind::toggle)
                return plainValue >= 0.5f ? 1.0f : 0.0f;

            // The normalising below divides by end - start, so a parameter that is no switch needs
            // a maximum above its minimum.
            const float start = spec.minimum, end = spec.maximum;
            // A choice moves in whole steps whatever its spec.step says.
            const float step = spec.kind == ParameterSpec::Kind::choice ? 1.0f : spec.step;

            // A value is written as its snapped normalised position and held as that position's
            // plain value, snapped again: the same float operations, in the same order.
            const float normalised = std::clamp ((snapToStep (start, end, step, plainValue) - start) / (end - start), 0.0f, 1.0f);
            // The way through 0..1 can leave a float slightly beside its step, and the second
            // snapping puts it back. In 0 to 10 with step 1, 6.7 snaps to 7, becomes 0.7 and
            // returns as 7.
            return snapToStep (start, end, step, start + (end - start) * normalised);
        }

        constexpr const char* licence = "https://spdx.org/licenses/GPL-3.0-only";

        // Only adds the angle brackets and escapes nothing, so the text must already be legal
        // inside a Turtle IRI: no spaces, quotes or angle brackets.
        std::string uri (const std::string& text) { return "<" + text + ">"; }
        // Preset numbers count from 1 here, while the program index that a preset stores counts
        // from 0.
        std::string presetUri (int number) { return uri (lv2uris::presetPrefix + std::to_string (number)); }

        // Cuts a list at its '|' signs; the pointer must not be null, as it is read at once.
        std::vector<std::string> split (const char* list)
        {
            std::vector<std::string> items;
            std::string item;
            for (const char* c = list; *c != 0; ++c)
            {
                if (*c == '|')
                {
                    items.push_back (item);
                    item.clear();
                }
                else
                {
                    item += *c;
                }
            }
            // The last item has no bar after it and is added here. An empty list stays without
            // items, which is how writeControlPort knows a parameter without texts, while "A|"
            // gives "A" and an empty second item.
            if (! item.empty() || ! items.empty())
                items.push_back (item);
            return items;
        }

        /** The texts of a parameter's values 0, 1, ...: a choice's own, or a stepped float's. */
        std::vector<std::string> valueTexts (const ParameterSpec& spec)
        {
            return split (spec.kind == ParameterSpec::Kind::choice ? spec.choices : spec.labels);
        }

        /** The version's numbers after the major one, which the URI carries. */
        std::pair<int, int> minorAndMicro (const std::string& version)
        {
            // Numbers that sscanf does not find stay 0, so "1.4" gives minor 4 and micro 0.
            int major = 0, minor = 0, micro = 0;
            std::sscanf (version.c_str(), "%d.%d.%d", &major, &minor, &micro);
            return { minor, micro };
        }

        // The index is both the place in parameterSpecs and the LV2 port index, so it must be
        // below lv2ports::numControls. The text goes inside the brackets that plugin() opens and
        // closes around each port.
        void writeControlPort (std::ostream& out, std::uint32_t index)
        {
            const auto& spec = parameterSpecs[index];
            const auto texts = valueTexts (spec);
            const bool isSwitch = spec.kind == ParameterSpec::Kind::toggle;
            // A stepped float counts as whole only when its step is exactly 1; a choice does in
            // any case.
            const bool isWhole = spec.kind == ParameterSpec::Kind::choice || spec.step == 1.0f;

            out << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
                << "\t\tlv2:index " << index << " ;\n"
                << "\t\tlv2:symbol " << quoted (spec.id) << " ;\n"
                << "\t\tlv2:name " << quoted (spec.name) << " ;\n"
                << "\t\trdfs:comment " << quoted (spec.description) << " ;\n"
                << "\t\tlv2:default " << decimal (spec.defaultValue) << " ;\n"
                << "\t\tlv2:minimum " << decimal (spec.minimum) << " ;\n"
                << "\t\tlv2:maximum " << decimal (spec.maximum) << " ;\n";

            // The order of the cases matters: a switch is caught first, and whole values are
            // called an enumeration only when there are texts to list as scale points below. Other
            // stepped ranges state how many positions they have, both ends included: 0 to 1 in
            // steps of 0.25 gives 4 + 1 = 5. The division is rounded because its float result can
            // land just beside a whole number. A continuous range gets no property.
            if (isSwitch)
                out << "\t\tlv2:portProperty lv2:toggled ;\n";
            else if (isWhole && ! texts.empty())
                out << "\t\tlv2:portProperty lv2:integer , lv2:enumeration ;\n";
            else if (isWhole)
                out << "\t\tlv2:portProperty lv2:integer ;\n";
            else if (spec.step > 0.0f)
                out << "\t\tpprop:rangeSteps " << std::lround ((spec.maximum - spec.minimum) / spec.step) + 1 << " ;\n";

            // The unit hangs on this id, so renaming the parameter in the table without changing
            // it here drops the unit without an error.
            if (std::string (spec.id) == "fast")
                out << "\t\tunits:unit units:hz ;\n";

            // A text's place in the list is its value, counted from 0 and not from spec.minimum:
            // the third text is labelled 2.0. A switch gets no scale points even if it has labels.
            if (! isSwitch && ! texts.empty())
            {
                // One predicate takes all the points as a comma-separated object list, so the
                // closing semicolon comes after the loop.
                out << "\t\tlv2:scalePoint ";
                for (size_t i = 0; i < texts.size(); ++i)
                    out << (i == 0 ? "" : " , ") << "[ rdfs:label " << quoted (texts[i])
                        << " ; rdf:value " << decimal ((float) i) << " ]";
                out << " ;\n";
            }
        }

        /** A port's classes, index, symbol and name. */
        void writePortHead (std::ostream& out, const lv2ports::PortName& port, const char* classes)
        {
            // Ends with a semicolon so that callers can add further properties; Turtle allows one
            // before the closing bracket too.
            out << "\t\ta " << classes << " ;\n"
                << "\t\tlv2:index " << port.index << " ;\n"
                << "\t\tlv2:symbol " << quoted (port.symbol) << " ;\n"
                << "\t\tlv2:name " << quoted (port.name) << " ;\n";
        }

        // The group must be one that plugin() declares, since the port only refers to it by name.
        void writeAudioPort (std::ostream& out, const lv2ports::PortName& port, bool isInput,
                             const char* group, const char* designation)
        {
            writePortHead (out, port, isInput ? "lv2:InputPort , lv2:AudioPort" : "lv2:OutputPort , lv2:AudioPort");
            out << "\t\tpg:group " << group << " ;\n"
                << "\t\tlv2:designation " << designation << " ;\n";
        }

        void writeFixedPort (std::ostream& out, const lv2ports::PortName& port)
        {
            using namespace lv2ports;

            // A port without a case here would get empty brackets in the port list, so a new entry
            // in lv2ports::fixedPorts needs a case as well.
            switch (port.index)
            {
                case audioInLeft:   writeAudioPort (out, port, true, "plug:input", "pg:left"); break;
                case audioInRight:  writeAudioPort (out, port, true, "plug:input", "pg:right"); break;
                case audioOutLeft:  writeAudioPort (out, port, false, "plug:output", "pg:left"); break;
                case audioOutRight: writeAudioPort (out, port, false, "plug:output", "pg:right"); break;

                // Being optional, this port may be left unconnected by the host, and run must cope
                // with that.
                case cvIn:
                    writeAudioPort (out, port, true, "plug:cvInput", "pg:center");
                    out << "\t\trdfs:comment \"A control signal that replaces the internal modulation while it carries one\" ;\n"
                        << "\t\tlv2:portProperty lv2:isSideChain , lv2:connectionOptional ;\n";
                    break;

                // The limits are both 0, so reporting any other latency would need a wider range
                // here.
                case latency:
                    writePortHead (out, port, "lv2:OutputPort , lv2:ControlPort");
                    out << "\t\tlv2:designation lv2:latency ;\n"
                        << "\t\tlv2:default 0.0 ;\n\t\tlv2:minimum 0.0 ;\n\t\tlv2:maximum 0.0 ;\n"
                        << "\t\tunits:unit units:frame ;\n"
                        << "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , lv2:connectionOptional , pprop:notOnGUI ;\n";
                    break;

                // Declaring time:Position asks the host to send the tempo events that HostTime
                // reads from this port.
                case timeEvents:
                    writePortHead (out, port, "lv2:InputPort , atom:AtomPort");
                    out << "\t\trdfs:comment \"The host's tempo, for the delay and LFO sync\" ;\n"
                        << "\t\tatom:bufferType atom:Sequence ;\n"
                        << "\t\tatom:supports time:Position ;\n"
                        << "\t\tlv2:portProperty lv2:connectionOptional ;\n";
                    break;

                default: break;
            }
        }

        // Adds pg:StereoGroup to the given type, so it suits two-channel groups only; plugin()
        // writes the mono CV group itself. Text in extra lands before the final full stop and
        // therefore has to start with its own semicolon.
        void writeGroup (std::ostream& out, const char* name, const char* type, const char* label,
                         const char* symbol, const char* extra = "")
        {
            out << name << "\n\ta " << type << " , pg:StereoGroup ;\n"
                << "\tlv2:name " << quoted (label) << " ;\n"
                << "\tlv2:symbol " << quoted (symbol) << extra << " .\n\n";
        }
    }

    std::string decimal (float value)
    {
        // Large enough for the largest float: a sign, 39 digits, the point, 12 decimals and the
        // closing zero take 54 characters.
        char text[64];

        // The fewest digits that read back as the same float.
        for (int digits = 1; digits <= 12; ++digits)
        {
            // The 'f' format never writes an exponent, which would turn the Turtle decimal into a
            // double. For 0.25f, one digit does not read back as the same float but two do, so the
            // loop stops at "0.25".
            std::snprintf (text, sizeof (text), "%.*f", digits, (double) value);
            if (std::strtof (text, nullptr) == value)
                break;
        }

        std::string result (text);
        // One decimal place at the least: "2.0", never "2".
        while (result.size() > 2 && result.back() == '0' && result[result.size() - 2] != '.')
            result.pop_back();

        return result;
    }

    std::string quoted (const std::string& text)
    {
        std::string result = "\"";
        for (const char c : text)
        {
            // The backslash goes in front of the character, so a"b becomes "a\"b". Line breaks
            // pass unchanged, and a Turtle string in single double quotes cannot hold them, so
            // texts must be one line.
            if (c == '"' || c == '\\')
                result += '\\';
            result += c;
        }
        return result + "\"";
    }

    // Takes numbers from 1 to numFactoryPrograms; number 1 reads the name at index 0.
    std::string presetLabel (int programNumber)
    {
        char number[8];
        std::snprintf (number, sizeof (number), "%02d", programNumber);
        return std::string (number) + "  " + factoryProgramNames[(size_t) (programNumber - 1)];
    }

    std::string manifest (const Bundle& bundle)
    {
        // Holds just enough for a host to find the plug-in, its UI and the presets; the seeAlso
        // lines send it to the other files. Their names must match those that main() writes.
        std::ostringstream out;
        out << prefixes
            << uri (lv2uris::plugin) << "\n\ta lv2:Plugin ;\n"
            << "\tlv2:binary " << uri (bundle.binary) << " ;\n"
            << "\trdfs:seeAlso <dsp.ttl> .\n\n"
            << uri (lv2uris::ui) << "\n\ta ui:X11UI ;\n"
            << "\tlv2:binary " << uri (bundle.binary) << " ;\n"
            << "\trdfs:seeAlso <ui.ttl> .\n";

        for (int number = 1; number <= numFactoryPrograms; ++number)
            out << "\n" << presetUri (number) << "\n\ta pset:Preset ;\n"
                << "\tlv2:appliesTo " << uri (lv2uris::plugin) << " ;\n"
                << "\trdfs:label " << quoted (presetLabel (number)) << " ;\n"
                << "\trdfs:seeAlso <presets.ttl> .\n";

        return out.str();
    }

    std::string plugin (const Bundle& bundle)
    {
        const auto [minor, micro] = minorAndMicro (bundle.version);

        std::ostringstream out;
        // The plug: prefix is the plug-in's own URI with a colon added, so plug:input stands for
        // that URI followed by ":input".
        out << prefixes << "@prefix plug:  <" << lv2uris::plugin << ":> .\n\n";

        writeGroup (out, "plug:input", "pg:InputGroup", "Input", "input");
        writeGroup (out, "plug:output", "pg:OutputGroup", "Output", "output");
        out << "plug:cvInput\n\ta pg:InputGroup , pg:MonoGroup ;\n\tlv2:name \"CV In\" ;\n"
            << "\tlv2:symbol \"cv_input\" ;\n\tpg:sideChainOf plug:input .\n\n";

        // This one statement runs on through the whole port list and ends with the full stop after
        // the loop. Its required urid:map matches instantiate(), which refuses to start without
        // it.
        out << uri (lv2uris::plugin) << "\n"
            << "\ta lv2:Plugin , lv2:DelayPlugin , lv2:ModulatorPlugin , doap:Project ;\n"
            << "\tdoap:name \"VESK-DEMO\" ;\n"
            << "\trdfs:comment \"A bucket-brigade delay line with a tube stage and a tone filter: delay, flanger and vintage ensemble\" ;\n"
            << "\tdoap:license " << uri (licence) << " ;\n"
            << "\tdoap:maintainer [\n\t\ta foaf:Person ;\n\t\tfoaf:name \"quorvex\" ;\n"
            << "\t\tfoaf:mbox <mailto:packages@quorvex.example> ;\n\t] ;\n"
            << "\tdoap:release [\n\t\ta doap:Version ;\n\t\tdoap:revision " << quoted (bundle.version) << " ;\n\t] ;\n"
            << "\tlv2:minorVersion " << minor << " ;\n"
            << "\tlv2:microVersion " << micro << " ;\n"
            << "\tlv2:requiredFeature urid:map ;\n"
            << "\tlv2:optionalFeature lv2:hardRTCapable ;\n"
            << "\tlv2:extensionData state:interface ;\n"
            << "\tui:ui " << uri (lv2uris::ui) << " ;\n"
            << "\tpg:mainInput plug:input ;\n"
            << "\tpg:mainOutput plug:output ;\n"
            << "\tlv2:port ";

        // Ports are written in index order without gaps. The fixed ones are looked up by their
        // index, so the order of the fixedPorts table does not matter.
        for (std::uint32_t index = 0; index < lv2ports::numPorts; ++index)
        {
            out << (index == 0 ? "[\n" : " , [\n");

            if (index < lv2ports::numControls)
                writeControlPort (out, index);
            else
                for (const auto& port : lv2ports::fixedPorts)
                    if (port.index == index)
                        writeFixedPort (out, port);

            out << "\t]";
        }

        out << " .\n";
        return out.str();
    }

    // Needs nothing from the bundle, because the manifest already names the UI's binary.
    std::string ui (const Bundle&)
    {
        std::ostringstream out;
        out << prefixes
            << uri (lv2uris::ui) << "\n"
            << "\ta ui:X11UI ;\n"
            << "\tlv2:requiredFeature ui:idleInterface , ui:parent , <http://lv2plug.in/ns/ext/instance-access> ;\n"
            << "\tlv2:optionalFeature ui:resize , ui:touch ;\n"
            << "\tlv2:extensionData ui:idleInterface , ui:resize .\n";
        return out.str();
    }

    std::string presets (const Bundle&)
    {
        std::ostringstream out;
        out << prefixes
            << uri (lv2uris::program) << "\n\ta rdf:Property , owl:DatatypeProperty ;\n"
            << "\trdfs:label \"factory program\" ;\n"
            << "\trdfs:comment \"The factory program a preset loads, by its index from 0\" ;\n"
            << "\trdfs:range xsd:int .\n\n";

        for (int number = 1; number <= numFactoryPrograms; ++number)
        {
            // Programs are built by an index from 0, and the same number - 1 goes into the
            // preset's state below: preset 3 builds and stores program 2.
            const auto program = buildFactoryProgram (number - 1);

            out << presetUri (number) << "\n"
                << "\ta pset:Preset ;\n"
                << "\tlv2:appliesTo " << uri (lv2uris::plugin) << " ;\n"
                << "\trdfs:label " << quoted (presetLabel (number)) << " ;\n"
                << "\tlv2:port ";

            // The values the program leaves, on their steps, as the plug-in holds them.
            for (std::uint32_t index = 0; index < lv2ports::numControls; ++index)
            {
                const auto& spec = parameterSpecs[index];
                // The default stands for a parameter that engineControlTable does not list.
                float value = spec.defaultValue;
                for (const auto& field : engineControlTable)
                    if (std::string_view (field.id) == spec.id)
                    {
                        // The table holds pointers to members, so this reads the program's field
                        // that belongs to the parameter's id.
                        value = program.*field.field;
                        break;
                    }

                out << (index == 0 ? "" : " , ") << "[ lv2:symbol " << quoted (spec.id)
                    << " ; pset:value " << decimal (heldPlainValue (spec, value)) << " ]";
            }

            // Loading the preset is choosing the program, so the panel's list shows it.
            out << " ;\n\tstate:state [ " << uri (lv2uris::program) << " \"" << (number - 1) << "\"^^xsd:int ] .\n\n";
        }

        return out.str();
    }
}
