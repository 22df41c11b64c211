/*
 * Drives an LV2 plug-in through lilv from buffers the host owns, and reads its saved state back as
 * plain numbers. The constructor hands the plug-in pointers into the instance's vectors. After
 * that, setting a control, running and reading outputs are plain memory accesses on shared
 * storage, so those vectors must keep their size. Saving goes from the plug-in's state callback
 * through the base64 decoder to the document parser, while restoring writes port values back into
 * the same control vector. Callers check valid() first, because run, restore and the state calls
 * use the instance without testing it.
 */
#include "Lv2Host.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>

#include <cstdlib>
#include <cstring>

namespace lv2host
{
    namespace
    {
        constexpr size_t timeEventBytes = 4096;

        // The reverse of portIndex(); an index with no port gives an empty string.
        std::string portSymbol (std::uint32_t index)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin(), index);
            return port != nullptr ? lilv_node_as_string (lilv_port_get_symbol (plugin(), port)) : "";
        }

        /** A host's lilv callbacks for the control ports of a state: the instance's values. Only
            float values set a port, so a state that holds another type shows in the ports. */
        void setPortValue (const char* symbol, void* userData, const void* value, std::uint32_t size, std::uint32_t type)
        {
            auto* controls = static_cast<std::vector<float>*> (userData);
            const int index = portIndex (symbol);
            // A symbol the plug-in lacks has index -1 and is passed over. The vector is never
            // grown here, since the plug-in holds pointers into it.
            if (index >= 0 && (size_t) index < controls->size())
                restorePortValue ((*controls)[(size_t) index], value, size, type, RestoredValues::floats);
        }

        // The counterpart of setPortValue for saving. Only a port that is both an input and a
        // control port offers its value; for any other, savedPortValue gets a null pointer.
        const void* getPortValue (const char* symbol, void* userData, std::uint32_t* size, std::uint32_t* type)
        {
            auto* controls = static_cast<std::vector<float>*> (userData);
            const int index = portIndex (symbol);
            const auto* port = index >= 0 ? lilv_plugin_get_port_by_index (plugin(), (std::uint32_t) index) : nullptr;
            const bool isControlInput = port != nullptr && isA (port, LV2_CORE__InputPort) && isA (port, LV2_CORE__ControlPort);
            return savedPortValue (isControlInput ? &(*controls)[(size_t) index] : nullptr, size, type);
        }
    }

    const LV2_Feature* const* features()
    {
        // Static, because the returned list points at these two structs and must outlive the call.
        // The list ends with a null pointer, as LV2 requires.
        static const LV2_Feature mapFeature { LV2_URID__map, uridMap() };
        static const LV2_Feature unmapFeature { LV2_URID__unmap, uridUnmap() };
        static const LV2_Feature* const list[] { &mapFeature, &unmapFeature, nullptr };
        return list;
    }

    int portIndex (const std::string& symbol)
    {
        if (plugin() == nullptr)
            return -1;

        // lilv looks symbols up by node, so a temporary one is made and freed here. The port it
        // finds belongs to the plug-in and is not freed.
        LilvNode* node = lilv_new_string (world(), symbol.c_str());
        const LilvPort* port = lilv_plugin_get_port_by_symbol (plugin(), node);
        lilv_node_free (node);
        return port != nullptr ? (int) lilv_port_get_index (plugin(), port) : -1;
    }

    //==============================================================================
    Instance::Instance()
        : inLeft ((size_t) maxFrames, 0.0f), inRight ((size_t) maxFrames, 0.0f), cv ((size_t) maxFrames, 0.0f),
          outLeft ((size_t) maxFrames, 0.0f), outRight ((size_t) maxFrames, 0.0f),
          timeEvents (timeEventBytes / 8, 0)
    {
        // Without a plug-in the instance stays null, so valid() reports false.
        if (plugin() == nullptr)
            return;

        const auto numPorts = lilv_plugin_get_num_ports (plugin());
        // One slot per port of any kind, so a port index is also the index into this vector. It
        // gets its full size before any address is taken from it, because a reallocation would
        // leave the plug-in with dangling pointers.
        controlValues.assign (numPorts, 0.0f);
        std::vector<float> defaults (numPorts, 0.0f);
        lilv_plugin_get_port_ranges_float (plugin(), nullptr, nullptr, defaults.data());

        instance = lilv_plugin_instantiate (plugin(), sampleRate, features());
        if (instance == nullptr)
            return;

        // Ports recognised by symbol, with the buffer each one uses. The latency port is listed
        // here because it is an output, which the control input branch below would not accept.
        const std::map<std::string, void*> audio {
            { "audio_in_1", inLeft.data() },   { "audio_in_2", inRight.data() }, { "audio_in_3", cv.data() },
            { "audio_out_1", outLeft.data() }, { "audio_out_2", outRight.data() },
            { "latency", &latencyValue },      { "time", timeEvents.data() },
        };

        const LilvNode* controlClass = lilv_new_uri (world(), LV2_CORE__ControlPort);
        const LilvNode* inputClass = lilv_new_uri (world(), LV2_CORE__InputPort);

        // Every port the bundle declares gets a buffer; a port the host does not know fails.
        bool allConnected = true;
        for (std::uint32_t index = 0; index < numPorts; ++index)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin(), index);
            const auto symbol = portSymbol (index);

            if (const auto found = audio.find (symbol); found != audio.end())
            {
                lilv_instance_connect_port (instance, index, found->second);
            }
            else if (lilv_port_is_a (plugin(), port, controlClass) && lilv_port_is_a (plugin(), port, inputClass))
            {
                // The default is in place before the plug-in first runs. Remembering the index
                // lets controls() skip the slots of audio, latency and time ports.
                controlValues[index] = defaults[index];
                controlPorts.push_back (index);
                lilv_instance_connect_port (instance, index, &controlValues[index]);
            }
            else
            {
                allConnected = false;
            }
        }

        lilv_node_free (const_cast<LilvNode*> (controlClass));
        lilv_node_free (const_cast<LilvNode*> (inputClass));

        if (! allConnected)
        {
            // Freed without a deactivate, as it has not been activated yet.
            lilv_instance_free (instance);
            instance = nullptr;
            return;
        }

        // Activation comes last, once every port has a buffer.
        lilv_instance_activate (instance);
    }

    Instance::~Instance()
    {
        if (instance != nullptr)
        {
            // LV2 wants an active instance deactivated before it is freed. The buffers are
            // members, so they outlive this body and stay valid during both calls.
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    // The pointer stays good for the instance's lifetime, so a caller can look it up once and then
    // write values without any lilv lookup between runs.
    float* Instance::controlBuffer (const std::string& id)
    {
        const int index = portIndex (id);
        return index >= 0 && (size_t) index < controlValues.size() ? &controlValues[(size_t) index] : nullptr;
    }

    void Instance::setControl (const std::string& id, float value)
    {
        // An unknown ID is ignored.
        if (auto* buffer = controlBuffer (id))
            *buffer = value;
    }

    float Instance::control (const std::string& id) const
    {
        const int index = portIndex (id);
        // -1000 marks an unknown ID, so a comparison with an expected value fails instead of
        // reading out of bounds.
        return index >= 0 && (size_t) index < controlValues.size() ? controlValues[(size_t) index] : -1000.0f;
    }

    Values Instance::controls() const
    {
        Values values;
        for (const auto index : controlPorts)
            values[portSymbol (index)] = controlValues[index];
        return values;
    }

    // Rebuilds the time port's atom sequence for the coming run. With no tempo it is still a valid
    // sequence, just one without events.
    void Instance::writeTimeEvents()
    {
        static const LV2_URID timePosition = map (LV2_TIME__Position), timeBpm = map (LV2_TIME__beatsPerMinute),
                              timeSpeed = map (LV2_TIME__speed);

        // The forge is set up once: setting it up maps its URIDs, which takes the map's lock.
        static LV2_Atom_Forge forge = []
        {
            LV2_Atom_Forge f;
            lv2_atom_forge_init (&f, uridMap());
            return f;
        }();
        // Pointing the forge at the buffer also rewinds it, so each run overwrites the previous
        // sequence. The one forge serves every instance, so calls must come one after another.
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (timeEvents.data()), timeEventBytes);
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);

        if (tempo > 0.0)
        {
            // The event is stamped at frame 0, so the tempo holds from the start of the run.
            lv2_atom_forge_frame_time (&forge, 0);
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_object (&forge, &object, 0, timePosition);
            lv2_atom_forge_key (&forge, timeSpeed);
            // Speed 1 means the transport is rolling at normal speed.
            lv2_atom_forge_float (&forge, 1.0f);
            lv2_atom_forge_key (&forge, timeBpm);
            lv2_atom_forge_float (&forge, (float) tempo);
            // Frames close in the reverse order of opening: the object first, then the sequence
            // around it.
            lv2_atom_forge_pop (&forge, &object);
        }

        lv2_atom_forge_pop (&forge, &sequence);
    }

    void Instance::run (int numFrames)
    {
        // The events must be written first, since the plug-in reads them during the run.
        writeTimeEvents();
        lilv_instance_run (instance, (std::uint32_t) numFrames);
    }

    // Calls the plug-in's own save function with a callback that keeps one string, then decodes
    // it. On an early return the result is empty and factoryProgram is left unwritten.
    Values Instance::savedValues (int* factoryProgram) const
    {
        const auto* state = static_cast<const LV2_State_Interface*> (
            lilv_instance_get_extension_data (instance, LV2_STATE__interface));
        if (state == nullptr)
            return {};

        struct Stored { std::string text; } stored;
        // The lambda captures nothing so that it converts to the C function pointer; the string
        // travels through the handle instead.
        const auto store = [] (LV2_State_Handle handle, std::uint32_t key, const void* value, size_t size,
                               std::uint32_t type, std::uint32_t) -> LV2_State_Status
        {
            // Copies up to the terminating zero or the given size, whichever comes first. Other
            // entries are accepted but dropped.
            if (unmap (key).find ("StateString") != std::string::npos && type == map (LV2_ATOM__String))
                static_cast<Stored*> (handle)->text.assign (static_cast<const char*> (value), strnlen (static_cast<const char*> (value), size));
            return LV2_STATE_SUCCESS;
        };

        state->save (lilv_instance_get_handle (instance), store, &stored, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features());

        const auto block = decodeJuceBase64 (stored.text);
        // "VC2!", a 32-bit length, the document, a zero byte.
        if (block.size() < 9 || block.compare (0, 4, "VC2!") != 0)
            return {};
        // Skips 4 bytes of tag and 4 of length. The closing zero byte stays in the text, where the
        // tag search passes over it.
        return parseSavedDocument (block.substr (8), factoryProgram);
    }

    void Instance::restore (const LilvState* state)
    {
        // Port values arrive through setPortValue in the vector the ports are connected to, so the
        // next run sees them.
        lilv_state_restore (state, instance, setPortValue, &controlValues, 0, features());
    }

    // The caller owns the result and frees it with lilv_state_free. The const_cast only satisfies
    // the callback's untyped pointer, as getPortValue does not write to the vector.
    LilvState* Instance::takeState() const
    {
        return lilv_state_new_from_instance (plugin(), instance, uridMap(), nullptr, nullptr, nullptr, nullptr,
                                             getPortValue, const_cast<std::vector<float>*> (&controlValues),
                                             LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features());
    }

    //==============================================================================
    Values parseSavedDocument (const std::string& xml, int* factoryProgram)
    {
        // The framework writes each entry as <PARAM id="..." value="..."/>, attributes in that order.
        const auto attribute = [&xml] (const std::string& name, size_t from, size_t before) -> std::string
        {
            // The leading space stops a match inside a longer attribute name.
            const auto at = xml.find (" " + name + "=\"", from);
            // A match beyond the tag's end belongs to a later tag and counts as absent.
            if (at == std::string::npos || at > before)
                return {};
            // The 3 covers the space, the equals sign and the opening quote: for "id" the value
            // starts 5 characters after the match.
            const auto start = at + name.size() + 3;
            return xml.substr (start, xml.find ('"', start) - start);
        };

        Values values;
        // The space after PARAM keeps the root tag, PARAMETERS, from matching.
        for (auto at = xml.find ("<PARAM "); at != std::string::npos; at = xml.find ("<PARAM ", at + 1))
        {
            const auto end = xml.find ("/>", at);
            const auto id = attribute ("id", at, end);
            const auto value = attribute ("value", at, end);
            // An entry missing either attribute is skipped, and a repeated ID keeps its last
            // value.
            if (! id.empty() && ! value.empty())
                values[id] = std::strtof (value.c_str(), nullptr);
        }

        if (factoryProgram != nullptr)
        {
            const auto root = xml.find ("<PARAMETERS");
            // Only the root's opening tag is searched, up to its first closing bracket.
            const auto program = root == std::string::npos ? std::string() : attribute ("factoryProgram", root, xml.find ('>', root));
            *factoryProgram = program.empty() ? 0 : std::atoi (program.c_str());
        }

        return values;
    }

    // For example, "1.VA" asks for one byte: V is digit 22 and A is digit 1, so 22 + (1 << 6) =
    // 86, the byte for "V".
    std::string decodeJuceBase64 (const std::string& text)
    {
        static const std::string digits = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

        // Only the first dot separates the size from the data; later dots are digits of value 0.
        const auto dot = text.find ('.');
        if (dot == std::string::npos)
            return {};

        // A size that is not a number reads as 0 and gives an empty result.
        const auto size = (size_t) std::strtoul (text.substr (0, dot).c_str(), nullptr, 10);
        std::string bytes;
        std::uint32_t bits = 0;
        int numBits = 0;

        // Six bits per digit, least significant bits first.
        for (size_t i = dot + 1; i < text.size() && bytes.size() < size; ++i)
        {
            const auto digit = digits.find (text[i]);
            if (digit == std::string::npos)
                continue;
            // New bits go above those still waiting. At most 6 wait here, so the total never
            // passes 12 and fits easily.
            bits |= (std::uint32_t) digit << numBits;
            numBits += 6;
            while (numBits >= 8 && bytes.size() < size)
            {
                bytes.push_back ((char) (bits & 0xffu));
                bits >>= 8;
                numBits -= 8;
            }
        }

        // Shorter than the stated size if the digits run out first.
        return bytes;
    }
}
