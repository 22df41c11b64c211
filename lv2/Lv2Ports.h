#pragma once

#include "plugin/Parameters.h"

#include <cstdint>

/** The LV2 plug-in's ports, by index. The first 38 are the parameters' control inputs, at their
    host parameter index, so a host's generic controls list them in the parameters' order; the
    audio ports keep the symbols that earlier builds had, so sessions keep their connections. */
namespace lv2ports
{
    constexpr std::uint32_t numControls = (std::uint32_t) numParameters;

    enum : std::uint32_t
    {
        firstControl = 0,
        audioInLeft = numControls,
        audioInRight,
        cvIn,
        audioOutLeft,
        audioOutRight,
        latency,
        timeEvents,
        numPorts
    };

    /** The Turtle's name for each port that is not a parameter's control. */
    struct PortName
    {
        std::uint32_t index;
        const char* symbol;
        const char* name;
    };

    constexpr PortName fixedPorts[] {
        { audioInLeft,   "audio_in_1",  "Audio In 1" },
        { audioInRight,  "audio_in_2",  "Audio In 2" },
        { cvIn,          "audio_in_3",  "CV In" },
        { audioOutLeft,  "audio_out_1", "Audio Out 1" },
        { audioOutRight, "audio_out_2", "Audio Out 2" },
        { latency,       "latency",     "Latency" },
        { timeEvents,    "time",        "Host time" },
    };
}
