/*
 * Turns typed program, preset and parameter text into effect settings, applies them to a
 * processor, and words the notes and listings about them. The lookup and reading functions need no
 * processor: each checks one piece of text and gives its reason through an error string.
 * EffectSettings::applyTo then loads a program or preset as the base, sets the single values over
 * it and reads each one back to see what the parameter really holds. syncedDelayNote works from
 * the processor's current controls, so it is only meaningful after applyTo. Reading, error texts
 * and the parameter listing share valueNames, which keeps their names and numbers in step.
 */
#include "EffectSettings.h"

#include "engine/ControlSmoothing.h"
#include "plugin/FactoryPrograms.h"
#include "plugin/Parameters.h"
#include "plugin/PresetFile.h"
#include "editor/KnobText.h"

#include "RenderOptions.h"

#include <cmath>
#include <cstdio>

namespace
{
    // State property that applyTo strips after restoring a preset.
    const juce::Identifier factoryProgramProperty { "factoryProgram" };

    /** Value names of a parameter, one per plain value from 0: a choice's own texts, else the
        panel's list for the knob, else off/on for a switch; empty for a parameter that takes a
        number. */
    juce::StringArray valueNames (const ParameterSpec& spec)
    {
        // The position of a text in this list is the plain value it stands for, so the order of
        // the "|" separated choices matters.
        if (spec.kind == ParameterSpec::Kind::choice)
            return juce::StringArray::fromTokens (spec.choices, "|", {});

        if (spec.kind == ParameterSpec::Kind::toggle)
            return { "off", "on" };

        return juce::StringArray::fromTokens (KnobText::entryListFor (spec.id, spec.minimum, spec.maximum, spec.step), "|", {});
    }

    /** The panel's shorter list for a choice ("Delay|Flanger|Ensemble"), which --set takes too. */
    juce::StringArray panelNames (const ParameterSpec& spec)
    {
        return juce::StringArray::fromTokens (KnobText::entryListFor (spec.id, spec.minimum, spec.maximum, spec.step), "|", {});
    }

    // Text for the unit column of listParameters; an ID without an entry here shows "-".
    const char* unitOf (const ParameterSpec& spec)
    {
        const juce::String id (spec.id);
        if (id == "fast")     return "Hz";
        if (id == "modFreq")  return "0.1-30 Hz"; // the position maps onto this rate, exponentially
        return "-";
    }

    std::string padded (std::string text, size_t width)
    {
        // The test also guards the unsigned subtraction below, which would wrap for a longer text.
        // Text that already fills the width comes back unchanged, with no space before the next
        // column.
        if (text.size() < width)
            text.append (width - text.size(), ' ');
        return text;
    }
}

std::string formatValue (double value)
{
    // %g keeps six significant digits, which hides the tail of a float widened to double: 0.9f
    // prints as 0.9. Its longest output, with sign and exponent, fits well inside 32 characters.
    char text[32];
    std::snprintf (text, sizeof (text), "%g", value);
    return text;
}

int findFactoryProgram (const std::string& text, std::string& error)
{
    const juce::String typed = juce::String (text).trim();

    // containsOnly is true for an empty string, hence the second test. Text made of digits alone
    // is settled in this branch and never reaches the name search.
    if (typed.containsOnly ("0123456789") && typed.isNotEmpty())
    {
        // More than three digits count as out of range without being converted, so a very long
        // number cannot overflow the int. "007" still gives 7.
        const int number = typed.length() <= 3 ? typed.getIntValue() : -1;
        if (number >= 1 && number <= numFactoryPrograms)
            return number;

        error = "program " + text + " is out of range: factory programs are 1 to "
                + std::to_string (numFactoryPrograms);
        return 0;
    }

    // Names sit at index 0 upwards while program numbers start at 1, so 0 stays free to mean "not
    // found".
    for (int i = 0; i < numFactoryPrograms; ++i)
        if (typed.equalsIgnoreCase (factoryProgramNames[(size_t) i]))
            return i + 1;

    error = "no factory program is named '" + text + "' (see --list-programs)";
    return 0;
}

std::unique_ptr<juce::XmlElement> readPresetFile (const juce::File& file, std::string& error)
{
    const auto path = file.getFullPathName().toStdString();

    // The folder test comes first because exists() is true for a folder too, which would otherwise
    // go on to the parser.
    if (file.isDirectory())
    {
        error = "preset " + path + " is a folder, not a preset file";
        return nullptr;
    }

    if (! file.exists())
    {
        error = "preset " + path + " does not exist";
        return nullptr;
    }

    auto xml = parsePresetFile (file);

    // The plug-in loads only documents whose root is exactly its tree type.
    if (xml == nullptr || ! restorableState (*xml).has_value())
    {
        error = "preset " + path + " is not a valid preset (an XML file with root PARAMETERS)";
        return nullptr;
    }

    // The caller gets the whole parsed document and owns it; the result of restorableState served
    // only as a check.
    return xml;
}

std::string checkParameterId (const std::string& id)
{
    if (findParameterSpec (id) != nullptr)
        return {};

    std::string valid;
    // The separator goes in front of each ID but the first, so the list has no comma at its end.
    for (const auto& spec : parameterSpecs)
        valid += (valid.empty() ? "" : ", ") + std::string (spec.id);

    return "unknown parameter ID '" + id + "'; valid IDs: " + valid;
}

bool readParameterValue (const std::string& id, const std::string& text, float& value, std::string& error)
{
    // An unknown ID is refused here as well, with the same message checkParameterId gives, because
    // the name lists below need a spec.
    const auto* spec = findParameterSpec (id);
    if (spec == nullptr)
    {
        error = checkParameterId (id);
        return false;
    }

    // Names first: the panel calls the stage lengths "1024" and "4096", which are names there,
    // not the plain values 1024 and 4096.
    const auto typed = juce::String (text).trim();
    // The parameter's own names win over the panel's. The position of the match becomes the value:
    // with "Delay|Flanger|Ensemble", typing "flanger" gives 1.
    for (const auto& names : { valueNames (*spec), panelNames (*spec) })
        for (int i = 0; i < names.size(); ++i)
            if (typed.equalsIgnoreCase (names[i]))
            {
                value = (float) i;
                return true;
            }

    // The number is not checked against the range here. The parameter clamps or snaps it when it
    // is set, and applyTo reports the difference. On failure value is left untouched.
    if (const auto number = parseNumber (text))
    {
        value = (float) *number;
        return true;
    }

    // For a parameter without names the message ends at "is not a number". Panel names are
    // accepted above but not listed here.
    const auto names = valueNames (*spec);
    error = "value '" + text + "' for " + id + " is not a number"
            + (names.isEmpty() ? std::string() : " nor one of: " + names.joinIntoString (", ").toStdString());
    return false;
}

double heldTempo (double requested, std::string& note)
{
    // The processor holds a host's tempo inside this range.
    constexpr double slowest = 1.0, fastest = 999.0;
    const double held = juce::jlimit (slowest, fastest, requested);

    // note is written only when the tempo had to change, so the caller should pass in an empty
    // string to tell the two cases apart.
    if (held != requested)
        note = "--tempo " + formatValue (requested) + " is held as " + formatValue (held) + " bpm (range "
               + formatValue (slowest) + " to " + formatValue (fastest) + ")";

    return held;
}

std::string syncedDelayNote (const VeskAudioProcessor& processor, double bpm)
{
    const auto controls = processor.snapshotControls();
    // Zero means the delay time is free, so there is no synced length to compare.
    if (controls.syncTime == 0.0f)
        return {};

    // What the sync asks for, and what the engine makes of it within the mode's longest delay.
    const auto tempo = (float) bpm;
    // The length is a power of two, so one step up in syncTime doubles it: if 6 asks for 250 ms, 7
    // asks for 500 ms at the same tempo. Doubling the tempo halves it.
    const float asked = std::exp2 (controls.syncTime - stages::delaySyncOctaveOffset) * stages::msPerMinute / tempo;
    const auto played = deriveFrameSettings (controls, controls, tempo);
    // The margin of one millionth keeps float rounding from being reported as a shortened delay:
    // for 250 ms asked, 249.9998 ms still counts as fitting.
    if (played.baseMs >= asked * (1.0f - 1.0e-6f))
        return {};

    // The names are indexed by the plain value, so the note can show both the number and its text.
    const auto names = valueNames (*findParameterSpec ("syncTime"));
    const auto line = played.mode == 1 ? "the Flanger's line holds at most " + formatValue (played.maxMs) + " ms"
                                       : "the line holds at most " + formatValue (played.maxMs) + " ms with "
                                             + formatValue (played.stages) + " stages";
    return "syncTime=" + formatValue (controls.syncTime) + " (" + names[(int) controls.syncTime].toStdString() + ") at "
           + formatValue (bpm) + " bpm asks for a " + formatValue (asked) + " ms delay; " + line
           + ", so it plays " + formatValue (played.baseMs) + " ms";
}

void setPlainValue (VeskAudioProcessor& processor, const juce::String& id, float plainValue)
{
    // setValueNotifyingHost takes a position from 0 to 1, hence the conversion. An ID the
    // processor does not have is ignored without a word.
    if (auto* parameter = processor.parameters.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// A program takes precedence if both it and a preset are set. With neither, the processor keeps
// the state it came with and only the single values are applied.
std::vector<std::string> EffectSettings::applyTo (VeskAudioProcessor& processor) const
{
    if (programNumber > 0)
    {
        // The processor's own loader, as the panel's list and the LV2 presets use: it snaps
        // each value to its parameter's step, so the program sounds as it does in a host.
        processor.loadFactoryProgram (programNumber);
    }
    else if (preset != nullptr)
    {
        // A loaded preset is no factory program, whatever the file remembered.
        processor.restoreStateFromXml (*preset);
        // This has to follow the restore, which can bring the property in from the file.
        processor.parameters.state.removeProperty (factoryProgramProperty, nullptr);
    }

    std::vector<std::string> notes;

    // Values are set in list order, so if an ID appears twice the later one wins, though each
    // entry is compared right after it is set.
    for (const auto& [id, value] : values)
    {
        setPlainValue (processor, id, value);

        // Reading the value back shows what clamping and snapping made of it. The ID must be a
        // known one, as checkParameterId tests, because neither this pointer nor the spec below is
        // checked for null.
        const float stored = processor.parameters.getRawParameterValue (id)->load();
        const auto* spec = findParameterSpec (id.toRawUTF8());
        // The tolerance follows the parameter's range, since the trip through 0 to 1 can cost a
        // few float digits: for a range of 0 to 100 it is 0.0001.
        const float tolerance = 1.0e-6f * (spec->maximum - spec->minimum);

        if (std::abs (stored - value) > tolerance)
            notes.push_back (id.toStdString() + "=" + formatValue (value) + " is held as "
                             + formatValue (stored) + " (range " + formatValue (spec->minimum) + " to "
                             + formatValue (spec->maximum)
                             + (spec->step > 0.0f ? ", step " + formatValue (spec->step) : std::string())
                             + ")");
    }

    return notes;
}

juce::String EffectSettings::describe() const
{
    juce::StringArray parts;

    if (programNumber > 0)
        parts.add ("program " + juce::String (programNumber) + " \""
                   + factoryProgramNames[(size_t) programNumber - 1] + "\"");
    else if (preset != nullptr)
        parts.add ("preset " + presetName);
    else
        parts.add ("default settings");

    // These are the values as requested; one the parameter had to clamp or snap still shows its
    // original number here.
    for (const auto& [id, value] : values)
        parts.add (id + "=" + formatValue (value));

    return parts.joinIntoString (", ");
}

std::string listPrograms()
{
    std::string text;

    // The number is padded to four characters, so names line up for one-digit and two-digit
    // numbers alike.
    for (int i = 0; i < numFactoryPrograms; ++i)
        text += padded (std::to_string (i + 1), 4) + factoryProgramNames[(size_t) i] + "\n";

    return text;
}

std::string listParameters (VeskAudioProcessor& processor)
{
    std::string text = padded ("index", 7) + padded ("ID", 14) + padded ("name", 22)
                       + padded ("range", 26) + padded ("default", 10) + padded ("unit", 11) + "values\n";

    for (const auto& spec : parameterSpecs)
    {
        auto* parameter = processor.parameters.getParameter (spec.id);
        // An index of -1 marks a parameter in the table that the processor does not offer.
        const int hostIndex = parameter != nullptr ? parameter->getParameterIndex() : -1;

        std::string range = formatValue (spec.minimum) + " to " + formatValue (spec.maximum);
        // A step is shown only for a floating parameter that has one; a step of 0 means it is
        // continuous.
        if (spec.kind == ParameterSpec::Kind::floating && spec.step > 0.0f)
            range += ", step " + formatValue (spec.step);

        // Pairs each name with the plain value that selects it, so a switch reads "0 off, 1 on".
        // It stays empty for a parameter that only takes numbers.
        std::string values;
        const auto names = valueNames (spec);
        for (int i = 0; i < names.size(); ++i)
            values += (i > 0 ? ", " : "") + std::to_string (i) + " " + names[i].toStdString();

        text += padded (std::to_string (hostIndex), 7) + padded (spec.id, 14) + padded (spec.name, 22)
                + padded (range, 26) + padded (formatValue (spec.defaultValue), 10) + padded (unitOf (spec), 11) + values;

        // No trailing spaces on lines without a values column.
        while (! text.empty() && text.back() == ' ')
            text.pop_back();

        text += "\n";
    }

    return text;
}
