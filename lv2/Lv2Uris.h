#pragma once

// The plug-in's own URIs, all derived from the one the build declares (VESK_LV2_URI). Earlier
// builds wrote the same state keys and preset and UI URIs, so their sessions and presets load.
#ifndef VESK_LV2_URI
 #error "VESK_LV2_URI must name the plug-in's URI"
#endif

namespace lv2uris
{
    constexpr const char* plugin = VESK_LV2_URI;
    constexpr const char* ui = VESK_LV2_URI ":UI";

    /** The saved document, as the host state of the other formats: JUCE's base64 text of it. */
    constexpr const char* stateString = VESK_LV2_URI ":StateString";

    /** A factory program, by index (number minus 1): what the bundle's presets carry. */
    constexpr const char* program = VESK_LV2_URI ":Program";

    /** The URI of factory program `number`'s preset: VESK_LV2_URI ":preset<number>". */
    constexpr const char* presetPrefix = VESK_LV2_URI ":preset";
}
