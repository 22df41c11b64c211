#pragma once

#include <lilv/lilv.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <string>

/** What every lilv test host of the built bundle shares: the one URID map, the world with the
    bundle loaded, the plug-in in it, and the port-value callbacks of lilv's state functions.
    Each host keeps its own features and its own ports. */
namespace lv2host
{
    /** The bundle under test: the one this build produced, or the folder in VESK_HOST_LV2. */
    std::string bundlePath();
    const char* pluginUri();

    /** URIDs shared by the host, lilv and every instance, as a host's one map is. Mapping takes a
        lock and may allocate: the plug-in maps when it is made, never while it runs, and the
        hosts' counting tests hold it to that. */
    LV2_URID_Map* uridMap();
    LV2_URID_Unmap* uridUnmap();
    std::string unmap (LV2_URID);
    LV2_URID map (const char* uri);

    /** The world with the LV2 specifications and the bundle under test loaded, and the plug-in in
        it (null when the bundle did not load; tests then fail on it). */
    LilvWorld* world();
    const LilvPlugin* plugin();

    /** Whether a port of the plug-in is of this class, or has this port property. */
    bool isA (const LilvPort*, const char* classUri);
    bool hasProperty (const LilvPort*, const char* propertyUri);

    /** Which values of a state a host's control port takes as lilv restores it: floats only, or
        any number (double, int and bool as well, as jalv takes them). */
    enum class RestoredValues { floats, numbers };

    /** Sets a control port's float from a value lilv hands over as it restores a state. Returns
        false, leaving the port alone, for a value of a type or size it does not take. */
    bool restorePortValue (float& port, const void* value, std::uint32_t size, std::uint32_t type, RestoredValues);

    /** A control port's value as lilv saves it into a state: its float, or nothing (size and type
        0) when there is no such control input (null). */
    const void* savedPortValue (const float* port, std::uint32_t* size, std::uint32_t* type);
}
