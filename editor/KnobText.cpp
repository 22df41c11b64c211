#include "editor/KnobText.h"
#include "plugin/Parameters.h"

#include <cmath>

namespace KnobText
{
    juce::String hertzFromValue (double value)
    {
        // Position 0 gives 0.10 Hz, 0.5 gives 0.1 * sqrt (300) = 1.73 Hz and 1 gives 30.00 Hz.
        return juce::String (0.1 * std::pow (300.0, value), 2) + " Hz";
    }

    double valueFromHertz (const juce::String& text)
    {
        // The floor keeps the logarithm away from zero and negative rates. Text without a number
        // reads as 0, so it lands on 0.1 Hz and gives log (1) = 0; "2.5 Hz" gives log (25) / log
        // (300) = 0.56.
        const double hertz = std::max (text.getDoubleValue(), 0.1);
        return std::log (10.0 * hertz) / std::log (300.0);
    }

    namespace
    {
        bool isDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

        /** Moves past a run of digits; the number of digits passed. */
        int skipDigits (juce::String::CharPointerType& p) noexcept
        {
            int count = 0;
            for (; isDigit (*p); ++p)
                ++count;
            return count;
        }

        /** Moves past one decimal number at p; false, p unchanged, when there is none. */
        bool skipNumber (juce::String::CharPointerType& p) noexcept
        {
            auto q = p;
            if (*q == '+' || *q == '-')
                ++q;

            int digits = skipDigits (q);
            if (*q == '.')
            {
                ++q;
                digits += skipDigits (q);
            }

            // Digits before and after the point count together: "5." and ".5" pass, "-" and "."
            // fail.
            if (digits == 0)
                return false;

            if (*q == 'e' || *q == 'E')
            {
                // An exponent needs at least one digit. In "2e" the number ends after the 2, and
                // the "e" stays behind as the rest of the text.
                auto exponent = q + 1;
                if (*exponent == '+' || *exponent == '-')
                    ++exponent;
                if (skipDigits (exponent) > 0)
                    q = exponent;
            }

            p = q;
            return true;
        }
    }

    std::optional<juce::String> typedNumber (const juce::String& text, const juce::String& unit)
    {
        // Both pointers refer to the characters of this string, so it has to outlive them.
        const auto trimmed = text.trim();
        auto p = trimmed.getCharPointer();
        const auto start = p;

        if (! skipNumber (p))
            return std::nullopt;

        const juce::String number (start, p);
        const auto rest = juce::String (p).trim();

        if (rest.isEmpty() || (unit.isNotEmpty() && rest.equalsIgnoreCase (unit)))
            return number;

        return std::nullopt;
    }

    juce::String typedUnitFor (const juce::String& parameterID)
    {
        // The LFO rate shows hertz in its value box, the fast oscillator in its caption.
        return parameterID == "modFreq" || parameterID == "fast" ? "Hz" : "";
    }

    juce::String listEntry (const juce::StringArray& entries, double value)
    {
        if (entries.isEmpty())
            return {};

        // nearbyint rounds ties to even in the default rounding mode; NaN fails both tests
        // below and lands on the first entry.
        const double index = std::nearbyint (value);

        if (! (index > 0.0))
            return entries[0];

        // Tested before the cast, because a double beyond the range of int has no defined
        // conversion.
        if (index >= (double) (entries.size() - 1))
            return entries[entries.size() - 1];

        return entries[(int) index];
    }

    juce::String entryListFor (const juce::String& parameterID, float min, float max, float step)
    {
        // The choices in short; the stepped controls' own value labels, which hosts show too.
        static const std::pair<const char*, const char*> shortChoices[] {
            { "range",      "1024|4096" },
            { "effectMode", "Delay|Flanger|Ensemble" },
            { "cvSource",   "Dual|Internal|Drift|S & H" },
        };

        for (const auto& [id, list] : shortChoices)
            if (parameterID == id)
                return list;

        if (const auto* spec = findParameterSpec (parameterID.toRawUTF8()); spec != nullptr && *spec->labels != 0)
            return spec->labels;

        if (min == 0.0f && max == 1.0f && step == 1.0f)
            return "Off|On";

        return {};
    }
}
