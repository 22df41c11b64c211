/*
 * Loads an LV2 bundle through lilv and runs its plug-in block by block for the tests. The lazily
 * built world yields the plug-in description, and an Instance then connects its own member buffers
 * to the ports. run() forges queued parameter changes into the input buffer, processes a block and
 * turns messages on the output buffer back into values by ID. URIDs come from one process-wide
 * table, so their numbers agree across instances and state calls. Saved state takes a second path:
 * its text is decoded to bytes and scanned for parameter entries. An Instance must be valid()
 * before its run or state methods are called.
 */
#include "Lv2Host.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace lv2host
{
    namespace
    {
        // Entries are appended and never removed or reordered, so a URID keeps its meaning for the
        // life of the process.
        struct UridTable
        {
            // Held for the whole search or append, so two threads mapping the same new URI cannot
            // both add it.
            std::mutex lock;
            std::vector<std::string> uris; // URID n is uris[n - 1]
        };

        // The function-local static is built on first use, so mapping works even from another
        // static's initialiser.
        UridTable& uridTable()
        {
            static UridTable table;
            return table;
        }

        LV2_URID mapUri (LV2_URID_Map_Handle, const char* uri)
        {
            // Returns the existing number for a known URI and otherwise appends it. The first URI
            // mapped gets 1, the next new one 2; 0 is never handed out because LV2 reserves it for
            // "no URID".
            auto& table = uridTable();
            const std::lock_guard<std::mutex> guard (table.lock);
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
            // Both 0 and numbers beyond the table give null, and the lower bound also keeps urid -
            // 1 from wrapping around.
            return urid >= 1 && urid <= table.uris.size() ? table.uris[urid - 1].c_str() : nullptr;
        }

        // The handle is null because unmapUri ignores it and goes straight to the shared table.
        LV2_URID_Unmap unmapFeatureData { nullptr, unmapUri };

        // A parameter's property URI is this prefix followed by its ID. run() builds URIs with it
        // when sending and strips it when receiving, so both directions must use the same form.
        std::string parameterUriPrefix() { return std::string (pluginUri()) + ":"; }

        // A multiple of 8, so it divides exactly into the 64-bit elements that give the atom
        // buffers their alignment: 65536 / 8 = 8192 elements.
        constexpr size_t atomBufferBytes = 64 * 1024;

        // Carries the addresses of an Instance's two host-set control values through the void* of
        // lilv's state callbacks, which are plain C functions and cannot capture the instance.
        struct PortValues
        {
            float* freeWheeling;
            float* enabled;
        };
    }

    std::string bundlePath()
    {
        // An empty variable counts as unset. world() asks for the path once, so a change to the
        // environment after the first load has no effect.
        if (const char* overridden = std::getenv ("VESK_HOST_LV2"); overridden != nullptr && *overridden != 0)
            return overridden;
        return VESK_LV2_BUNDLE;
    }

    const char* pluginUri() { return VESK_LV2_URI; }

    LV2_URID_Map* uridMap()
    {
        static LV2_URID_Map mapFeatureData { nullptr, mapUri };
        return &mapFeatureData;
    }

    LV2_URID map (const char* uri) { return mapUri (nullptr, uri); }

    std::string unmap (LV2_URID urid)
    {
        // An unknown URID becomes an empty string, so callers can search or compare the result
        // without a null check.
        const char* uri = unmapUri (nullptr, urid);
        return uri != nullptr ? uri : "";
    }

    LilvWorld* world()
    {
        // Built once and kept until the process ends, because the plug-in description and the
        // preset nodes point into it.
        static LilvWorld* const loaded = []
        {
            auto* w = lilv_world_new();
            const auto loadBundle = [w] (std::string path)
            {
                // The bundle URI must end in a slash; otherwise the relative file names in its
                // manifest would resolve against the parent folder.
                if (path.empty() || path.back() != '/')
                    path += '/';
                LilvNode* bundle = lilv_new_file_uri (w, nullptr, path.c_str());
                lilv_world_load_bundle (w, bundle);
                lilv_node_free (bundle);
            };

            // The core specification first, as a host that loads everything has it: its plug-in
            // classes are what a host files plug-ins under.
            loadBundle (VESK_LV2_CORE_BUNDLE);
            // Specifications and classes are read from bundles already loaded, so these two calls
            // have to follow the core bundle.
            lilv_world_load_specifications (w);
            lilv_world_load_plugin_classes (w);
            loadBundle (bundlePath());
            return w;
        }();

        return loaded;
    }

    const LilvPlugin* plugin()
    {
        // The result is cached even when it is null, so a bundle that failed to load is not tried
        // again. The world owns the description and callers must not free it.
        static const LilvPlugin* const found = []
        {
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

    const LV2_Feature* const* features()
    {
        // The options below store addresses, not values, so everything they point to is static and
        // outlives each instance that receives the list. The rate is narrowed to float to match
        // the atom:Float type declared for it.
        static const float rate = (float) sampleRate;
        // The block length passed to run, 256, lies within the announced range of 16 to 512, as
        // the bounded block length feature promises.
        static const std::int32_t minLength = 16, maxLength = maxBlockLength, nominalLength = blockLength;
        static const LV2_URID floatType = map (LV2_ATOM__Float), intType = map (LV2_ATOM__Int);

        // The entry with key 0 and a null value ends the array, since no count is passed along.
        static const LV2_Options_Option options[] {
            { LV2_OPTIONS_INSTANCE, 0, map (LV2_PARAMETERS__sampleRate), sizeof (float), floatType, &rate },
            { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__minBlockLength), sizeof (std::int32_t), intType, &minLength },
            { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (std::int32_t), intType, &maxLength },
            { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__nominalBlockLength), sizeof (std::int32_t), intType, &nominalLength },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };

        static const LV2_Feature mapFeature { LV2_URID__map, uridMap() };
        static const LV2_Feature unmapFeature { LV2_URID__unmap, &unmapFeatureData };
        static const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
        static const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        // Null-terminated as LV2 requires; the plug-in and lilv walk the list until they meet the
        // null.
        static const LV2_Feature* const list[] { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };
        return list;
    }

    //==============================================================================
    Instance::Instance()
        : inLeft ((size_t) blockLength, 0.0f), inRight ((size_t) blockLength, 0.0f), cv ((size_t) blockLength, 0.0f),
          outLeft ((size_t) blockLength, 0.0f), outRight ((size_t) blockLength, 0.0f),
          control (atomBufferBytes / 8, 0), notify (atomBufferBytes / 8, 0)
    {
        // Each early return leaves instance null, which is what valid() reports; the constructor
        // does not throw for a bundle that fails to load.
        if (plugin() == nullptr)
            return;

        // The rate given here is the same constant that the sampleRate option announces.
        instance = lilv_plugin_instantiate (plugin(), sampleRate, features());
        if (instance == nullptr)
            return;

        // Every port the bundle declares gets a buffer; a port the host does not know fails.
        const std::map<std::string, void*> buffers {
            { "audio_in_1", inLeft.data() },   { "audio_in_2", inRight.data() }, { "audio_in_3", cv.data() },
            { "audio_out_1", outLeft.data() }, { "audio_out_2", outRight.data() },
            { "in", control.data() },          { "out", notify.data() },
            { "latency", &latency },           { "freeWheeling", &freeWheeling }, { "enabled", &enabled },
        };

        const auto numPorts = lilv_plugin_get_num_ports (plugin());
        std::uint32_t connected = 0;

        for (std::uint32_t index = 0; index < numPorts; ++index)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin(), index);
            const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin(), port));
            const auto found = buffers.find (symbol);
            if (found == buffers.end())
                continue;

            // The plug-in keeps this address for later blocks. Tests must therefore write into the
            // audio vectors in place, since resizing one could move its storage away from the
            // port.
            lilv_instance_connect_port (instance, index, found->second);
            ++connected;
            if (symbol == "in")  controlPort = index;
            if (symbol == "out") notifyPort = index;
        }

        // The first comparison catches a declared port without a buffer, the second a buffer
        // without a port. With 11 ports of which 10 are known, 10 differs from 11; with just 9
        // known ports, 9 equals 9 but differs from the 10 buffers.
        if (connected != numPorts || connected != buffers.size())
        {
            // Not activated yet, so it is freed without a deactivate. Clearing the pointer keeps
            // the destructor from freeing it again.
            lilv_instance_free (instance);
            instance = nullptr;
            return;
        }

        lilv_instance_activate (instance);
    }

    Instance::~Instance()
    {
        // A non-null instance has been activated by the constructor, so it must be deactivated
        // before it is freed.
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    void Instance::setParameter (const std::string& id, float plainValue)
    {
        // Nothing reaches the plug-in until run(). Repeated IDs stay as separate entries and are
        // sent in call order, and the ID is not checked here.
        pendingSets.emplace_back (id, plainValue);
    }

    Values Instance::run()
    {
        // Mapped once, as the table never renumbers a URI; the loops below can then compare
        // integers instead of strings.
        static const LV2_URID patchSet = map (LV2_PATCH__Set), patchProperty = map (LV2_PATCH__property),
                              patchValue = map (LV2_PATCH__value), atomChunk = map (LV2_ATOM__Chunk),
                              atomSequence = map (LV2_ATOM__Sequence), atomObject = map (LV2_ATOM__Object),
                              atomUrid = map (LV2_ATOM__URID), atomFloat = map (LV2_ATOM__Float);

        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, uridMap());
        // Writing restarts at the front of the buffer for each block. With nothing queued this
        // still leaves a valid empty sequence, so the previous block's messages are not delivered
        // twice.
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (control.data()), atomBufferBytes);
        LV2_Atom_Forge_Frame sequenceFrame;
        lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);

        for (const auto& [id, value] : pendingSets)
        {
            // Frame 0 places each change at the first sample of the block, with the queue order
            // kept among them.
            lv2_atom_forge_frame_time (&forge, 0);
            LV2_Atom_Forge_Frame objectFrame;
            lv2_atom_forge_object (&forge, &objectFrame, 0, patchSet);
            lv2_atom_forge_key (&forge, patchProperty);
            lv2_atom_forge_urid (&forge, map ((parameterUriPrefix() + id).c_str()));
            lv2_atom_forge_key (&forge, patchValue);
            lv2_atom_forge_float (&forge, value);
            // Closes the object, so the next event is counted in the sequence but not inside this
            // message.
            lv2_atom_forge_pop (&forge, &objectFrame);
        }

        lv2_atom_forge_pop (&forge, &sequenceFrame);
        // Each queued change is sent in one block.
        pendingSets.clear();

        // The output port offers its whole buffer, as a chunk, before every block.
        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (notify.data());
        out->atom.type = atomChunk;
        // An atom's size excludes its own 8-byte header, so 65536 bytes are offered as 65528.
        out->atom.size = (std::uint32_t) (atomBufferBytes - sizeof (LV2_Atom));

        lilv_instance_run (instance, (std::uint32_t) blockLength);

        Values sent;
        // The type is still the chunk set above if the plug-in wrote no sequence, and then there
        // are no events to walk.
        if (out->atom.type != atomSequence)
            return sent;

        const auto prefix = parameterUriPrefix();
        LV2_ATOM_SEQUENCE_FOREACH (out, event)
        {
            if (event->body.type != atomObject)
                continue;

            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (object->body.otype != patchSet)
                continue;

            // Starts as null because lv2_atom_object_get leaves the pointer untouched when the key
            // is missing.
            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get (object, patchProperty, &property, patchValue, &value, 0);

            // The types are checked before the casts below read the bodies; a patch:Set with a
            // non-float value is skipped.
            if (property == nullptr || value == nullptr || property->type != atomUrid || value->type != atomFloat)
                continue;

            const auto uri = unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
            // Properties outside the parameter prefix are ignored. The prefix followed by feedback
            // is stored under feedback, and a later message for the same ID overwrites the earlier
            // one.
            if (uri.compare (0, prefix.size(), prefix) == 0)
                sent[uri.substr (prefix.size())] = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
        }

        return sent;
    }

    Values Instance::savedValues (int* factoryProgram) const
    {
        const auto* state = static_cast<const LV2_State_Interface*> (
            lilv_instance_get_extension_data (instance, LV2_STATE__interface));
        // On this return and the one for an unrecognised block, factoryProgram is not written, so
        // the caller's initial value stays.
        if (state == nullptr)
            return {};

        struct Stored { std::string text; } stored;
        // Called by the plug-in once per stored property. Without captures it converts to the C
        // function pointer that save expects, so the result travels through the handle.
        const auto store = [] (LV2_State_Handle handle, std::uint32_t key, const void* value, size_t size,
                               std::uint32_t type, std::uint32_t) -> LV2_State_Status
        {
            // strnlen drops the terminating zero that an LV2 string counts in its size, and never
            // reads past size if there is none.
            if (unmap (key).find ("StateString") != std::string::npos && type == map (LV2_ATOM__String))
                static_cast<Stored*> (handle)->text.assign (static_cast<const char*> (value), strnlen (static_cast<const char*> (value), size));
            // Properties that are not wanted also report success, so the plug-in does not take its
            // save as failed.
            return LV2_STATE_SUCCESS;
        };

        state->save (lilv_instance_get_handle (instance), store, &stored, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features());

        // The shortest accepted block is 9 bytes: 4 for the mark, 4 for the length and at least
        // one more. The document starts at offset 8, and a trailing zero byte does not disturb the
        // text search.
        const auto block = decodeJuceBase64 (stored.text);
        // "VC2!", a 32-bit length, the document, a zero byte.
        if (block.size() < 9 || block.compare (0, 4, "VC2!") != 0)
            return {};
        return parseSavedDocument (block.substr (8), factoryProgram);
    }

    void Instance::restore (const LilvState* state)
    {
        // Size and type are tested before the value is read as a float. Symbols other than the two
        // below are ignored.
        const auto setPortValue = [] (const char* symbol, void* userData, const void* value, std::uint32_t size, std::uint32_t type)
        {
            auto* ports = static_cast<PortValues*> (userData);
            if (size != sizeof (float) || type != map (LV2_ATOM__Float))
                return;
            if (std::strcmp (symbol, "freeWheeling") == 0) *ports->freeWheeling = *static_cast<const float*> (value);
            if (std::strcmp (symbol, "enabled") == 0)      *ports->enabled = *static_cast<const float*> (value);
        };

        PortValues ports { &freeWheeling, &enabled };
        // The plug-in's own properties are restored through its state interface, while port values
        // arrive in the callback, which writes them into the connected members for the next block
        // to read.
        lilv_state_restore (state, instance, setPortValue, &ports, 0, features());
    }

    LilvState* Instance::takeState() const
    {
        // Size and type are set for the two known ports and reset to 0 for any other symbol, for
        // which null means no value.
        const auto getPortValue = [] (const char* symbol, void* userData, std::uint32_t* size, std::uint32_t* type) -> const void*
        {
            auto* ports = static_cast<PortValues*> (userData);
            *size = sizeof (float);
            *type = map (LV2_ATOM__Float);
            if (std::strcmp (symbol, "freeWheeling") == 0) return ports->freeWheeling;
            if (std::strcmp (symbol, "enabled") == 0)      return ports->enabled;
            *size = 0;
            *type = 0;
            return nullptr;
        };

        // The casts are needed because PortValues holds mutable pointers; the callback above does
        // not write through them.
        PortValues ports { const_cast<float*> (&freeWheeling), const_cast<float*> (&enabled) };
        // The four null arguments are directories for state files, which are not used here. The
        // caller owns the returned state and frees it with lilv_state_free.
        return lilv_state_new_from_instance (plugin(), instance, uridMap(), nullptr, nullptr, nullptr, nullptr,
                                             getPortValue, &ports, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features());
    }

    //==============================================================================
    Values parseSavedDocument (const std::string& xml, int* factoryProgram)
    {
        // The framework writes each entry as <PARAM id="..." value="..."/>, attributes in that order.
        const auto attribute = [&xml] (const std::string& name, size_t from, size_t before) -> std::string
        {
            // The leading space and the trailing =" make the whole name match, not the end of a
            // longer one. A hit beyond the tag's end belongs to another element and counts as
            // absent.
            const auto at = xml.find (" " + name + "=\"", from);
            if (at == std::string::npos || at > before)
                return {};
            // Skips the space, the equals sign and the quote. In <PARAM id="bias" the match for id
            // is at 6, so the text starts at 6 + 2 + 3 = 11 and ends before the quote at 15.
            const auto start = at + name.size() + 3;
            return xml.substr (start, xml.find ('"', start) - start);
        };

        Values values;
        // The space after PARAM keeps the root element PARAMETERS from matching. A repeated ID
        // keeps its last value.
        for (auto at = xml.find ("<PARAM "); at != std::string::npos; at = xml.find ("<PARAM ", at + 1))
        {
            const auto end = xml.find ("/>", at);
            const auto id = attribute ("id", at, end);
            const auto value = attribute ("value", at, end);
            if (! id.empty() && ! value.empty())
                values[id] = std::strtof (value.c_str(), nullptr);
        }

        if (factoryProgram != nullptr)
        {
            const auto root = xml.find ("<PARAMETERS");
            // The search stops at the end of the root's opening tag, so an attribute of a nested
            // element is not picked up.
            const auto program = root == std::string::npos ? std::string() : attribute ("factoryProgram", root, xml.find ('>', root));
            *factoryProgram = program.empty() ? 0 : std::atoi (program.c_str());
        }

        return values;
    }

    std::string decodeJuceBase64 (const std::string& text)
    {
        // A character's position is its six-bit value, so a dot is 0 and A is 1.
        static const std::string digits = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

        // The first dot ends the decimal size; later dots are digits with the value 0.
        const auto dot = text.find ('.');
        if (dot == std::string::npos)
            return {};

        // The size caps the output, because the last digit may carry padding bits that would
        // otherwise start an extra byte.
        const auto size = (size_t) std::strtoul (text.substr (0, dot).c_str(), nullptr, 10);
        std::string bytes;
        std::uint32_t bits = 0;
        int numBits = 0;

        // Six bits per digit, least significant bits first.
        for (size_t i = dot + 1; i < text.size() && bytes.size() < size; ++i)
        {
            // Characters outside the alphabet, such as line breaks, are skipped and add no bits.
            const auto digit = digits.find (text[i]);
            if (digit == std::string::npos)
                continue;
            // New bits go above those still waiting. For "1.AB", 1 | (2 << 6) is 129 with 12 bits
            // held, so byte 0x81 comes out and the 4 left over are dropped because the size of 1
            // is reached.
            bits |= (std::uint32_t) digit << numBits;
            numBits += 6;
            while (numBits >= 8 && bytes.size() < size)
            {
                bytes.push_back ((char) (bits & 0xffu));
                bits >>= 8;
                numBits -= 8;
            }
        }

        return bytes;
    }
}
