#pragma once

#include "Lv2World.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

/** A small LV2 host over lilv that treats the plug-in as Debian's LV2 hosts do: it loads the
    bundle the build produced from its folder, offers urid:map and urid:unmap and nothing else
    (no options, no bounded block length), starts every control port at its default, connects
    every port before it runs, and runs whatever number of frames a test asks for. It knows
    nothing of the plug-in's code. */
namespace lv2host
{
    constexpr double sampleRate = 48000.0;

    /** The longest run a test makes, in frames. */
    constexpr int maxFrames = 16384;

    /** The features every instantiation and state call gets: urid:map and urid:unmap. */
    const LV2_Feature* const* features();

    /** The index of the port with this symbol, or -1. */
    int portIndex (const std::string& symbol);

    /** Plain values by parameter ID (= port symbol). */
    using Values = std::map<std::string, float>;

    /** One instance with all its ports connected to host buffers. */
    class Instance
    {
    public:
        Instance();
        ~Instance();
        Instance (const Instance&) = delete;
        Instance& operator= (const Instance&) = delete;

        bool valid() const { return instance != nullptr; }
        LilvInstance* get() const { return instance; }

        /** Audio of the next run, maxFrames long. The CV input is silent unless set. */
        std::vector<float> inLeft, inRight, cv, outLeft, outRight;

        /** The host's value of a parameter's control port, by parameter ID. */
        void setControl (const std::string& id, float value);
        float control (const std::string& id) const;

        /** The host's buffer of a parameter's control port, by parameter ID; null for none. */
        float* controlBuffer (const std::string& id);

        /** Every control input's value, by symbol. */
        Values controls() const;

        /** The next runs' time port carries a time:Position with this tempo (0: no event). */
        void setTempo (double beatsPerMinute) { tempo = beatsPerMinute; }

        /** Runs numFrames frames (0 to maxFrames) of the audio buffers. */
        void run (int numFrames = 256);

        /** What the plug-in saves through the state interface, decoded: the parameter values of
            its saved document, and its `factoryProgram` (0 if absent). */
        Values savedValues (int* factoryProgram = nullptr) const;

        /** Restores a lilv state (a preset, or one a host saved), its port values included. */
        void restore (const LilvState*);

        /** The state as a host saves it into a session: the control ports and the plug-in's state. */
        LilvState* takeState() const;

        /** What the latency port reports. */
        float latency() const { return latencyValue; }

    private:
        void writeTimeEvents();

        LilvInstance* instance = nullptr;
        std::vector<float> controlValues;      // by port index
        std::vector<std::uint32_t> controlPorts; // the control inputs' indices
        std::vector<std::uint64_t> timeEvents; // an atom sequence, 8-byte aligned
        float latencyValue = -1.0f;
        double tempo = 0.0;
    };

    /** The saved document's parameter values, from the text a JUCE state string holds. */
    Values parseSavedDocument (const std::string& xml, int* factoryProgram);

    /** Decodes JUCE's MemoryBlock text form ("<size>.<six-bit digits>"). */
    std::string decodeJuceBase64 (const std::string& text);
}
