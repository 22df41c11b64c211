// The LV2 plug-in's entry point: the descriptor a host finds in the bundle's binary, and the
// state interface. The only feature it needs is urid:map, for the state's keys and the time
// port's events.

#include "Lv2Uris.h"
#include "VeskLv2Plugin.h"

#include <lv2/core/lv2.h>
#include <lv2/core/lv2_util.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstring>

namespace
{
    // Valid only for a handle that instantiate() returned and cleanup() has not yet deleted.
    VeskLv2Plugin& pluginOf (LV2_Handle handle) { return *static_cast<VeskLv2Plugin*> (handle); }

    LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features)
    {
        const auto* map = static_cast<const LV2_URID_Map*> (lv2_features_data (features, LV2_URID__map));

        // Written as a negated comparison so that a NaN rate is refused too. Null tells the host
        // that there is no instance.
        if (map == nullptr || ! (sampleRate > 0.0))
            return nullptr;

        // The host holds the instance from here on and gives it back through cleanup().
        return new VeskLv2Plugin (sampleRate, *map);
    }

    void connectPort (LV2_Handle handle, uint32_t port, void* data) { pluginOf (handle).connect (port, data); }
    void activate (LV2_Handle handle) { pluginOf (handle).activate(); }
    void run (LV2_Handle handle, uint32_t numFrames) { pluginOf (handle).run (numFrames); }
    // Nothing is released here, since the host may activate the same instance again.
    void deactivate (LV2_Handle) {}
    void cleanup (LV2_Handle handle) { delete static_cast<VeskLv2Plugin*> (handle); }

    LV2_State_Status saveState (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state,
                                uint32_t, const LV2_Feature* const*)
    {
        return pluginOf (handle).save (store, state);
    }

    LV2_State_Status restoreState (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                                   uint32_t, const LV2_Feature* const*)
    {
        return pluginOf (handle).restore (retrieve, state);
    }

    const void* extensionData (const char* uri)
    {
        // Static because the host goes on using the pointer after this call returns.
        static const LV2_State_Interface stateInterface { saveState, restoreState };

        if (std::strcmp (uri, LV2_STATE__interface) == 0)
            return &stateInterface;

        return nullptr;
    }
}

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    // The functions stand in the field order of LV2_Descriptor, and the object is static because
    // the host keeps its address.
    static const LV2_Descriptor descriptor {
        lv2uris::plugin, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData
    };

    // A host counts up from 0 until it gets null, so this offers exactly one plug-in.
    return index == 0 ? &descriptor : nullptr;
}
