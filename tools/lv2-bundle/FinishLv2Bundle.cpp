// vesk-finish-lv2: corrects the LV2 bundle's Turtle files after JUCE's helper has written them.
//
// JUCE 7.0.5's LV2 wrapper has no settings for what is changed here:
//   - choice scale points carry normalised values (0, 0.5, 1 for a three-way choice) while a host
//     sends the plain value (0, 1, 2): each point gets the plain value of its choice;
//   - the plug-in is only an lv2:Plugin: it is also filed as a delay and a modulator, and as the
//     doap:Project its maintainer and release belong to;
//   - the maintainer's homepage and e-mail are empty IRIs (the file's own URI): they go;
//   - the CV input is called "Audio In 3": it becomes "CV In", a side-chain input; it loses
//     connectionOptional because the wrapper copies from the buffer in every block, so a host
//     that took the option and left it unconnected would crash it;
//   - the presets' state property and two UI declarations are undefined or misfiled.
//
// Every change is checked: if the text it expects is not there exactly as often as expected
// (another JUCE version writes something else), the tool names it, changes nothing and fails,
// and so does the build.

#include "plugin/Parameters.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
    struct Failure : std::runtime_error
    {
        using std::runtime_error::runtime_error;
    };

    std::string readFile (const std::string& path)
    {
        std::ifstream in (path, std::ios::binary);
        if (! in)
            throw Failure ("cannot read " + path);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    void writeFile (const std::string& path, const std::string& text)
    {
        std::ofstream out (path, std::ios::binary | std::ios::trunc);
        out << text;
        if (! out)
            throw Failure ("cannot write " + path);
    }

    std::size_t count (const std::string& text, const std::string& what)
    {
        std::size_t n = 0;
        for (auto at = text.find (what); at != std::string::npos; at = text.find (what, at + what.size()))
            ++n;
        return n;
    }

    /** Replaces the one occurrence of `from`; fails unless there is exactly one. */
    void replaceOnce (std::string& text, const std::string& from, const std::string& to, const std::string& what)
    {
        if (count (text, from) != 1)
            throw Failure ("expected exactly one " + what + ", found " + std::to_string (count (text, from)));
        text.replace (text.find (from), from.size(), to);
    }

    std::vector<std::string> choiceTexts (const ParameterSpec& spec)
    {
        if (spec.kind == ParameterSpec::Kind::toggle)
            return { "Off", "On" };

        std::vector<std::string> texts;
        std::istringstream list (spec.choices);
        for (std::string text; std::getline (list, text, '|');)
            texts.push_back (text);
        return texts;
    }

    /** Gives the scale points of one choice parameter the plain values 0, 1, 2, ... */
    void fixScalePoints (std::string& dsp, const ParameterSpec& spec)
    {
        const std::string id (spec.id);
        const auto start = dsp.find ("plug:" + id + "\n");
        const auto end = dsp.find (" .\n\n", start);
        if (start == std::string::npos || end == std::string::npos)
            throw Failure ("no parameter block for " + id);

        std::string block = dsp.substr (start, end - start);
        const auto texts = choiceTexts (spec);
        const auto last = std::to_string (texts.size() - 1);

        if (count (block, "\tlv2:minimum 0 ;\n") != 1 || count (block, "\tlv2:maximum " + last + "\t ;\n") != 1)
            throw Failure ("the range of " + id + " is not 0 to " + last);

        // Each point is written as: label line, value line. The values are replaced in place.
        const std::string labelStart = "\t\trdfs:label \"", valueStart = "\" ;\n\t\trdf:value ", valueEnd = " ;\n";
        std::string fixed;
        std::size_t index = 0, tail = 0;

        for (auto at = block.find (labelStart); at != std::string::npos; at = block.find (labelStart, at + 1), ++index)
        {
            const auto labelEnd = block.find (valueStart, at);
            const auto valueEndAt = labelEnd == std::string::npos ? labelEnd : block.find (valueEnd, labelEnd + valueStart.size());
            if (valueEndAt == std::string::npos)
                throw Failure ("a scale point of " + id + " has no value");

            const auto label = block.substr (at + labelStart.size(), labelEnd - at - labelStart.size());
            if (index >= texts.size() || label != texts[index])
                throw Failure ("unexpected scale point \"" + label + "\" of " + id);

            fixed += block.substr (tail, labelEnd + valueStart.size() - tail) + std::to_string (index);
            tail = valueEndAt;
        }

        if (index != texts.size())
            throw Failure (id + " has " + std::to_string (index) + " scale points, expected " + std::to_string (texts.size()));

        fixed += block.substr (tail);
        dsp.replace (start, end - start, fixed);
    }

    void fixDsp (std::string& dsp)
    {
        std::size_t choices = 0;
        for (const auto& spec : parameterSpecs)
        {
            if (spec.kind != ParameterSpec::Kind::floating)
            {
                fixScalePoints (dsp, spec);
                ++choices;
            }
        }

        if (count (dsp, "lv2:scalePoint") != choices)
            throw Failure ("scale points on parameters that are no choice");

        replaceOnce (dsp, "\ta lv2:Plugin ;\n\tdoap:name",
                     "\ta lv2:Plugin , lv2:DelayPlugin , lv2:ModulatorPlugin , doap:Project ;\n\tdoap:name",
                     "plug-in class line");
        replaceOnce (dsp, "\t\tfoaf:homepage <> ;\n", "", "empty homepage");
        replaceOnce (dsp, "\t\tfoaf:mbox <> ;\n", "", "empty e-mail");

        // The CV input is the one audio port in the second input group; its name line comes first.
        const std::string cvGroup = "\t\tpg:group plug:input_group_2 ;\n\t\tlv2:portProperty lv2:connectionOptional ;\n";
        if (count (dsp, cvGroup) != 1)
            throw Failure ("expected exactly one optional port in the CV input group");
        const auto group = dsp.find (cvGroup);
        const auto nameLine = dsp.rfind ("\n", group - 2) + 1;
        const std::string wrapperName = "\t\tlv2:name \"Audio In ";
        if (dsp.compare (nameLine, wrapperName.size(), wrapperName) != 0)
            throw Failure ("the CV input port has no name line");
        dsp.replace (nameLine, group + cvGroup.size() - nameLine,
                     "\t\tlv2:name \"CV In\" ;\n"
                     "\t\tpg:group plug:input_group_2 ;\n"
                     "\t\tlv2:portProperty lv2:isSideChain ;\n");
    }

    void fixManifest (std::string& manifest, const std::string& pluginUri)
    {
        if (count (manifest, "\ta pset:Preset ;\n") == 0)
            throw Failure ("no presets in the manifest");
        if (count (manifest, "\trdfs:label \"\" ;\n") != 0)
            throw Failure ("a preset without a name");

        // The presets' state holds one property of the wrapper's own; declare it so that readers
        // of the presets know what it is.
        const std::string program = "<" + pluginUri + ":Program>";
        if (count (manifest, program) == 0)
            throw Failure ("no program property in the presets");

        manifest += program + "\n"
                    "\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;\n"
                    "\trdfs:label \"Factory program\" ;\n"
                    "\trdfs:comment \"Index of the factory program that the preset applies.\" .\n";
    }

    void fixUi (std::string& ui)
    {
        // ui:noUserResize is a feature, not extension data; the options interface is extension
        // data, not a feature. Both stay where they belong.
        replaceOnce (ui, "\t\tui:noUserResize ,\n\t\tui:resize ;\n", "\t\tui:resize ;\n", "UI extension data list");
        replaceOnce (ui, "\t\topts:interface ,\n\t\topts:options ;\n", "\t\topts:options ;\n", "UI optional feature list");
    }
}

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: vesk-finish-lv2 BUNDLE_FOLDER PLUGIN_URI\n";
        return 2;
    }

    const std::string bundle (argv[1]);
    const std::string uri (argv[2]);

    try
    {
        auto dsp = readFile (bundle + "/dsp.ttl");
        auto manifest = readFile (bundle + "/manifest.ttl");
        auto ui = readFile (bundle + "/ui.ttl");

        fixDsp (dsp);
        fixManifest (manifest, uri);
        fixUi (ui);

        writeFile (bundle + "/dsp.ttl", dsp);
        writeFile (bundle + "/manifest.ttl", manifest);
        writeFile (bundle + "/ui.ttl", ui);
    }
    catch (const Failure& failure)
    {
        std::cerr << "vesk-finish-lv2: " << bundle << ": " << failure.what() << '\n';
        return 1;
    }

    return 0;
}
