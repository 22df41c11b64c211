/*
 * Keeps one URID table, one lilv world and one plug-in pointer for the whole process, each made by
 * the first call that needs it. plugin() looks the plug-in up in world(), which loads the bundle
 * that bundlePath() names, and the port queries go through both. The port-value callbacks
 * recognise types by comparing URIDs from the same table that the hosts hand out. Since the world
 * is loaded once, VESK_HOST_LV2 has to be set before the first call that reaches it.
 */
#include "Lv2World.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>

#include <cstdlib>
#include <mutex>
#include <vector>

namespace lv2host
{
    namespace
    {
        // Made on first use, so a host may map from the start of its own static set-up.
        struct UridTable
        {
            // Held for both lookup directions, since adding a URI can move the vector's storage
            // while another thread reads it.
            std::mutex lock;
            std::vector<std::string> uris; // URID n is uris[n - 1]
        };

        UridTable& uridTable()
        {
            static UridTable table;
            return table;
        }

        LV2_URID mapUri (LV2_URID_Map_Handle, const char* uri)
        {
            auto& table = uridTable();
            const std::lock_guard<std::mutex> guard (table.lock);
            // A URI seen before gets its old number: the first one mapped is 1, the next new one
            // 2, and the first again is still 1. Entries are never removed, so a number keeps its
            // meaning. Counting from 1 leaves 0 free, which LV2 reserves for no URID.
            for (size_t i = 0; i < table.uris.size(); ++i)
                if (table.uris[i] == uri)
                    return (LV2_URID) (i + 1);
            table.uris.emplace_back (uri);
            return (LV2_URID) table.uris.size();
        }

        const char* unmapUri (LV2_URID_Unmap_Handle, LV2_URID urid)
        {
            auto& table = uridTable();
            const std::lock_guard<std::mutex> guard (table.lock);
            // The test for 0 comes first because urid - 1 would wrap round to a huge index.
            return urid >= 1 && urid <= table.uris.size() ? table.uris[urid - 1].c_str() : nullptr;
        }
    }

    std::string bundlePath()
    {
        // A variable that is set but empty counts as unset.
        if (const char* overridden = std::getenv ("VESK_HOST_LV2"); overridden != nullptr && *overridden != 0)
            return overridden;
        return VESK_LV2_BUNDLE;
    }

    const char* pluginUri() { return VESK_LV2_URI; }

    LV2_URID_Map* uridMap()
    {
        // The handle is null because mapUri ignores it and goes to the shared table.
        static LV2_URID_Map mapFeatureData { nullptr, mapUri };
        return &mapFeatureData;
    }

    LV2_URID_Unmap* uridUnmap()
    {
        static LV2_URID_Unmap unmapFeatureData { nullptr, unmapUri };
        return &unmapFeatureData;
    }

    LV2_URID map (const char* uri) { return mapUri (nullptr, uri); }

    std::string unmap (LV2_URID urid)
    {
        // An unknown URID becomes an empty string, as a std::string must not be built from null.
        const char* uri = unmapUri (nullptr, urid);
        return uri != nullptr ? uri : "";
    }

    LilvWorld* world()
    {
        static LilvWorld* const loaded = []
        {
            auto* w = lilv_world_new();
            const auto loadBundle = [w] (std::string path)
            {
                // A bundle's URI names a folder and must end in a slash, so /x/a.lv2 becomes
                // /x/a.lv2/.
                if (path.empty() || path.back() != '/')
                    path += '/';
                LilvNode* bundle = lilv_new_file_uri (w, nullptr, path.c_str());
                lilv_world_load_bundle (w, bundle);
                lilv_node_free (bundle);
            };

            // The core specification first, as a host that loads everything has it: its plug-in
            // classes are what a host files plug-ins under.
            loadBundle (VESK_LV2_CORE_BUNDLE);
            lilv_world_load_specifications (w);
            lilv_world_load_plugin_classes (w);
            loadBundle (bundlePath());
            return w;
        }();

        return loaded;
    }

    const LilvPlugin* plugin()
    {
        static const LilvPlugin* const found = []
        {
            // The node serves only for the lookup and is freed here, while the plug-in belongs to
            // the world and must not be freed.
            LilvNode* uri = lilv_new_uri (world(), pluginUri());
            const LilvPlugin* p = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world()), uri);
            lilv_node_free (uri);

            // lilv reads the plug-in's data files on first use; a host reads them before it
            // looks up a parameter's scale points in the world.
            if (p != nullptr)
                lilv_plugin_get_num_ports (p);
            return p;
        }();

        return found;
    }

    bool isA (const LilvPort* port, const char* classUri)
    {
        LilvNode* node = lilv_new_uri (world(), classUri);
        const bool result = lilv_port_is_a (plugin(), port, node);
        lilv_node_free (node);
        return result;
    }

    bool hasProperty (const LilvPort* port, const char* propertyUri)
    {
        LilvNode* node = lilv_new_uri (world(), propertyUri);
        const bool result = lilv_port_has_property (plugin(), port, node);
        lilv_node_free (node);
        return result;
    }

    bool restorePortValue (float& port, const void* value, std::uint32_t size, std::uint32_t type, RestoredValues taken)
    {
        // A float is taken in either mode, and floats mode stops right after it. A double 0.5 thus
        // sets the port to 0.5 under numbers, but returns false under floats. Bool shares the int
        // branch because an LV2 atom stores it as 32 bits.
        if (type == map (LV2_ATOM__Float) && size == sizeof (float))
            port = *static_cast<const float*> (value);
        else if (taken == RestoredValues::floats)
            return false;
        else if (type == map (LV2_ATOM__Double) && size == sizeof (double))
            port = (float) *static_cast<const double*> (value);
        else if ((type == map (LV2_ATOM__Int) || type == map (LV2_ATOM__Bool)) && size == sizeof (std::int32_t))
            port = (float) *static_cast<const std::int32_t*> (value);
        else
            return false;
        return true;
    }

    const void* savedPortValue (const float* port, std::uint32_t* size, std::uint32_t* type)
    {
        *size = port != nullptr ? sizeof (float) : 0;
        *type = port != nullptr ? map (LV2_ATOM__Float) : 0;
        // Points at the host's own float, not at a copy.
        return port;
    }
}
