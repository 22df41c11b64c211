#pragma once

#include <lilv/lilv.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

/** A small LV2 host over lilv that treats the plug-in as Debian's LV2 hosts do: it loads the
    bundle the build produced from its folder, offers urid:map, options (sample rate and the
    minimum, maximum and nominal block length) and bounded block length, and connects every port
    before it runs a block. It knows nothing of the plug-in's code. */
namespace lv2host
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockLength = 256;
    constexpr int maxBlockLength = 512;

    /** The bundle under test: the one this build produced, or the folder in VESK_HOST_LV2. */
    std::string bundlePath();
    const char* pluginUri();

    /** URIDs shared by the host, lilv and every instance, as a host's one map is. */
    LV2_URID_Map* uridMap();
    std::string unmap (LV2_URID);
    LV2_URID map (const char* uri);

    /** The world with the LV2 specifications and the bundle under test loaded, and the plug-in in
        it (null when the bundle did not load; tests then fail on it). */
    LilvWorld* world();
    const LilvPlugin* plugin();

    /** The features every instantiation and state call gets. */
    const LV2_Feature* const* features();

    /** A parameter value as the plug-in's own saved state holds it, by parameter ID. */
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

        /** Audio for the next block. The CV input is silent unless set. */
        std::vector<float> inLeft, inRight, cv;
        std::vector<float> outLeft, outRight;

        /** Queues a patch:Set of a parameter (by ID, plain value) for the next block. */
        void setParameter (const std::string& id, float plainValue);

        /** Runs one block of `blockLength` samples. Returns the patch:Set messages the plug-in
            sent on its output port in this block, by parameter ID (the last one per ID). */
        Values run();

        /** What the plug-in saves through the state interface, decoded: the parameter values
            of its saved document, and its `factoryProgram` (0 if absent). */
        Values savedValues (int* factoryProgram = nullptr) const;

        /** Restores a lilv state (a preset, or one taken from another instance). */
        void restore (const LilvState*);

        /** The state as a host saves it into a session. */
        LilvState* takeState() const;

    private:
        LilvInstance* instance = nullptr;
        std::vector<std::uint64_t> control, notify; // atom sequences, 8-byte aligned
        std::vector<std::pair<std::string, float>> pendingSets;
        float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
        std::uint32_t controlPort = 0, notifyPort = 0;
    };

    /** The saved document's parameter values, from the text a JUCE state string holds. */
    Values parseSavedDocument (const std::string& xml, int* factoryProgram);

    /** Decodes JUCE's MemoryBlock text form ("<size>.<six-bit digits>"). */
    std::string decodeJuceBase64 (const std::string& text);
}
