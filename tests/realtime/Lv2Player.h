#pragma once

#include "CountingProbe.h"

#include <lilv/lilv.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

/** A host's audio side for the built LV2 bundle, over lilv. It knows the plug-in only through
    its Turtle files and the LV2 interfaces: it finds the ports by type and symbol, gives every
    port a buffer before the first block, offers urid:map, the options (sample rate, minimum,
    maximum and nominal block length) and bounded block length, and runs blocks on the calling
    (audio) thread with the module's run as the only code inside the counting span. */
class Lv2Player
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int maximumBlock = 4096;
    static constexpr int nominalBlock = 512;

    Lv2Player();
    ~Lv2Player();

    Lv2Player (const Lv2Player&) = delete;
    Lv2Player& operator= (const Lv2Player&) = delete;

    /** Empty when the bundle loaded and every port got a buffer; else what went wrong. */
    const std::string& problem() const noexcept { return whatWentWrong; }

    /** The parameter IDs that have no control input port of that symbol. */
    std::vector<std::string> parametersWithoutPorts() const;

    /** Whether the CV input carries a slow sine or silence (hosts always connect it). */
    void setCvSignal (bool on) noexcept { cvSignal = on; }

    /** Gives every parameter port a new value in its range, as host automation does. */
    void automateEveryParameter (std::mt19937&);

    /** Runs one block of `numSamples` on the calling thread, counted into `tally` when
        `counted`. Returns false once an output sample is not finite. */
    bool play (int numSamples, realtime::Tally& tally, bool counted);

    /** The bundle's presets, and restoring one or a state taken from another instance, as a
        host does between blocks. */
    std::vector<std::string> presets() const;
    bool restorePreset (const std::string& uri);
    bool restoreStateOf (Lv2Player& other);

private:
    struct Port;

    Port* portWithSymbol (const std::string&);
    static void setPortValue (const char* symbol, void* player, const void* value, uint32_t size, uint32_t type);
    static const void* portValue (const char* symbol, void* player, uint32_t* size, uint32_t* type);

    LilvInstance* instance = nullptr;
    std::vector<std::unique_ptr<Port>> ports;
    std::string whatWentWrong;
    bool cvSignal = true;
    double phase = 0.0;
};
