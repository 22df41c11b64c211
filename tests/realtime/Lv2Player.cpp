/*
 * Plays a host for the built LV2 bundle through lilv. The constructor turns the plug-in's ports
 * into Port entries in index order, connects each one's buffer and activates the instance; play()
 * then fills the inputs, runs a block and checks the outputs. Automation and state restoring write
 * into the same connected control values, so the next block picks them up. problem() must be empty
 * before playing or restoring, because those paths use the instance without checking it.
 */
#include "Lv2Player.h"

#include "plugin/Parameters.h"
#include "tests/lv2/Lv2World.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace
{
    // 65536 bytes, held by each atom port as 8192 eight-byte words.
    constexpr size_t atomBufferBytes = 64 * 1024;

    using lv2host::bundlePath;
    using lv2host::hasProperty;
    using lv2host::isA;
    using lv2host::map;
    using lv2host::plugin;
    using lv2host::world;

    /** What every instantiation and state call gets, as jalv gives it. */
    const LV2_Feature* const* features()
    {
        // The options carry pointers to these values, not copies, so they are static and outlive
        // the call that receives the list.
        static const float rate = (float) Lv2Player::sampleRate;
        static const std::int32_t minimum = 1, maximum = Lv2Player::maximumBlock, nominal = Lv2Player::nominalBlock;
        static const LV2_URID floatType = map (LV2_ATOM__Float), intType = map (LV2_ATOM__Int);

        // The entry with key 0 and a null value ends the array, as the null pointer ends the
        // feature list below.
        static const LV2_Options_Option options[] {
            { LV2_OPTIONS_INSTANCE, 0, map (LV2_PARAMETERS__sampleRate), sizeof (float), floatType, &rate },
            { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__minBlockLength), sizeof (std::int32_t), intType, &minimum },
            { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (std::int32_t), intType, &maximum },
            { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__nominalBlockLength), sizeof (std::int32_t), intType, &nominal },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };

        static const LV2_Feature mapFeature { LV2_URID__map, lv2host::uridMap() };
        static const LV2_Feature unmapFeature { LV2_URID__unmap, lv2host::uridUnmap() };
        static const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
        static const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        static const LV2_Feature* const list[] { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };
        return list;
    }

    /** The "CV In" bus: the side-chain input, or one whose symbol says CV. */
    bool isControlSignalInput (const LilvPort* port, std::string symbol)
    {
        // The symbol is taken by value because it is lowered in place, so "CV_In" matches as
        // "cv_in". The unsigned char parameter keeps negative characters out of std::tolower,
        // where they would be undefined.
        std::transform (symbol.begin(), symbol.end(), symbol.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
        return hasProperty (port, LV2_CORE_PREFIX "isSideChain") || symbol.find ("cv") != std::string::npos;
    }

    bool isParameterId (const std::string& symbol)
    {
        return std::any_of (parameterSpecs.begin(), parameterSpecs.end(),
                            [&] (const ParameterSpec& spec) { return symbol == spec.id; });
    }
}

//==============================================================================
struct Lv2Player::Port
{
    // The kind decides which storage a port uses: value for control ports, atoms for atom ports,
    // audio for the rest.
    enum class Kind { mainInput, cvInput, audioOutput, controlInput, controlOutput, atomInput, atomOutput };

    Kind kind;
    std::string symbol;
    // These stand when the Turtle files give no default or range.
    float value = 0.0f, minimum = 0.0f, maximum = 1.0f;
    bool whole = false;
    std::vector<float> audio;
    std::vector<std::uint64_t> atoms; // 8-byte aligned, as atom buffers must be

    // The plug-in keeps this address from connect_port on, so audio and atoms must not be resized
    // afterwards. Ports are held by unique_ptr, so growth of the ports vector does not move value.
    void* buffer()
    {
        switch (kind)
        {
            case Kind::controlInput:
            case Kind::controlOutput: return &value;
            case Kind::atomInput:
            case Kind::atomOutput:    return atoms.data();
            default:                  return audio.data();
        }
    }
};

Lv2Player::Lv2Player()
{
    const auto* p = plugin();
    if (p == nullptr)
    {
        // Each early return leaves instance null, which the destructor checks before it
        // deactivates anything.
        whatWentWrong = "no plug-in " VESK_LV2_URI " in " + bundlePath();
        return;
    }

    const auto numPorts = lilv_plugin_get_num_ports (p);
    for (std::uint32_t index = 0; index < numPorts; ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (p, index);
        auto entry = std::make_unique<Port>();
        entry->symbol = lilv_node_as_string (lilv_port_get_symbol (p, port));
        const bool input = isA (port, LV2_CORE__InputPort);

        // CV ports share the audio path, so a CV output is also checked for non-finite samples in
        // play().
        if (isA (port, LV2_CORE__AudioPort) || isA (port, LV2_CORE__CVPort))
            entry->kind = ! input ? Port::Kind::audioOutput
                        : isControlSignalInput (port, entry->symbol) ? Port::Kind::cvInput
                                                                     : Port::Kind::mainInput;
        else if (isA (port, LV2_CORE__ControlPort))
            entry->kind = input ? Port::Kind::controlInput : Port::Kind::controlOutput;
        else if (isA (port, LV2_ATOM__AtomPort))
            entry->kind = input ? Port::Kind::atomInput : Port::Kind::atomOutput;
        else
        {
            whatWentWrong = "port " + entry->symbol + " is of no type this host knows";
            return;
        }

        // A node left null keeps the Port's own default, and lilv_node_free accepts null. The
        // nodes belong to the caller, hence the frees.
        LilvNode *defaultValue = nullptr, *minimum = nullptr, *maximum = nullptr;
        lilv_port_get_range (p, port, &defaultValue, &minimum, &maximum);
        if (defaultValue != nullptr) entry->value = lilv_node_as_float (defaultValue);
        if (minimum != nullptr)      entry->minimum = lilv_node_as_float (minimum);
        if (maximum != nullptr)      entry->maximum = lilv_node_as_float (maximum);
        lilv_node_free (defaultValue);
        lilv_node_free (minimum);
        lilv_node_free (maximum);
        entry->whole = hasProperty (port, LV2_CORE__integer) || hasProperty (port, LV2_CORE__enumeration)
                    || hasProperty (port, LV2_CORE__toggled);

        // Buffers get their full size here, before any address is handed out. Control ports need
        // neither vector, as their buffer is the single float.
        if (entry->kind == Port::Kind::atomInput || entry->kind == Port::Kind::atomOutput)
            entry->atoms.assign (atomBufferBytes / sizeof (std::uint64_t), 0);
        else if (entry->kind != Port::Kind::controlInput && entry->kind != Port::Kind::controlOutput)
            entry->audio.assign ((size_t) maximumBlock, 0.0f);

        ports.push_back (std::move (entry));
    }

    instance = lilv_plugin_instantiate (p, sampleRate, features());
    if (instance == nullptr)
    {
        whatWentWrong = "the plug-in could not be instantiated";
        return;
    }

    // ports has exactly one entry per plug-in port, in index order, so the same index serves both
    // sides. Connecting comes before activation and the first run, which may touch any port.
    for (std::uint32_t index = 0; index < numPorts; ++index)
        lilv_instance_connect_port (instance, index, ports[index]->buffer());

    lilv_instance_activate (instance);
}

Lv2Player::~Lv2Player()
{
    if (instance != nullptr)
    {
        // LV2 requires an activated instance to be deactivated before it is cleaned up.
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }
}

Lv2Player::Port* Lv2Player::portWithSymbol (const std::string& symbol)
{
    for (auto& port : ports)
        if (port->symbol == symbol)
            return port.get();
    return nullptr;
}

std::vector<std::string> Lv2Player::parametersWithoutPorts() const
{
    std::vector<std::string> missing;
    // Only control inputs satisfy a parameter; an output with the same symbol still leaves it
    // listed as missing.
    for (const auto& spec : parameterSpecs)
        if (std::none_of (ports.begin(), ports.end(), [&] (const auto& port)
                          { return port->kind == Port::Kind::controlInput && port->symbol == spec.id; }))
            missing.emplace_back (spec.id);
    return missing;
}

void Lv2Player::automateEveryParameter (std::mt19937& random)
{
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (auto& port : ports)
    {
        // Control inputs that are no parameter of the plug-in keep their value.
        if (port->kind != Port::Kind::controlInput || ! isParameterId (port->symbol))
            continue;
        // With a range of -12 to 12, a draw of 0.75 gives -12 + 0.75 * 24 = 6. A whole-number port
        // with range 0 to 3 and a draw of 0.6 gets 1.8, rounded to 2.
        const float v = port->minimum + unit (random) * (port->maximum - port->minimum);
        port->value = port->whole ? std::round (v) : v;
    }
}

// numSamples must not exceed maximumBlock, the size of the audio buffers. With counted set, the
// call has to come from a job on the AudioThread, because measure() counts there.
bool Lv2Player::play (int numSamples, realtime::Tally& tally, bool counted)
{
    // Mapped on the first call, ahead of the span, so the mapping is never counted as the
    // plug-in's work.
    static const LV2_URID sequenceType = map (LV2_ATOM__Sequence), chunkType = map (LV2_ATOM__Chunk);

    const double step = 2.0 * M_PI / sampleRate;
    int mainChannel = 0;
    for (auto& port : ports)
    {
        switch (port->kind)
        {
            case Port::Kind::mainInput:
                // phase turns once a second, so the factor 220 makes a 220 Hz sine. mainChannel
                // shifts each further input by one radian, so that the channels differ.
                for (int i = 0; i < numSamples; ++i)
                    port->audio[(size_t) i] = (float) (0.5 * std::sin (220.0 * (phase + step * i) + mainChannel));
                ++mainChannel;
                break;
            case Port::Kind::cvInput:
                for (int i = 0; i < numSamples; ++i)
                    port->audio[(size_t) i] = cvSignal ? (float) (0.8 * std::sin (3.0 * (phase + step * i))) : 0.0f;
                break;
            case Port::Kind::atomInput:
            {
                // An empty event sequence.
                auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (port->atoms.data());
                sequence->atom.type = sequenceType;
                // An atom's size leaves out its own header, so a sequence holding just its body
                // has no events.
                sequence->atom.size = sizeof (LV2_Atom_Sequence_Body);
                sequence->body.unit = 0;
                sequence->body.pad = 0;
                break;
            }
            case Port::Kind::atomOutput:
            {
                // The whole buffer offered to the plug-in, as a chunk.
                auto* atom = reinterpret_cast<LV2_Atom*> (port->atoms.data());
                atom->type = chunkType;
                // 65536 less the 8-byte header offers 65528 bytes. The plug-in overwrites this
                // header with what it wrote, so the capacity has to be set again before every
                // block.
                atom->size = (std::uint32_t) (atomBufferBytes - sizeof (LV2_Atom));
                break;
            }
            default:
                break;
        }
    }
    // A block of 512 samples advances the phase by about 0.067 radians. Wrapping at a full turn
    // causes no jump in either sine, because 220 and 3 are whole numbers; a fractional factor
    // would click once a second.
    phase = std::fmod (phase + step * numSamples, 2.0 * M_PI);

    // Fetched before the span opens, so that only the plug-in's run is inside it.
    const auto* descriptor = lilv_instance_get_descriptor (instance);
    auto* handle = lilv_instance_get_handle (instance);
    if (counted)
        realtime::AudioThread::measure (tally, [&] { descriptor->run (handle, (std::uint32_t) numSamples); });
    else
        descriptor->run (handle, (std::uint32_t) numSamples);

    // Checks just the samples of this block, since the rest of the buffer may hold older output. A
    // NaN or an infinity in any audio or CV output ends the check.
    for (auto& port : ports)
        if (port->kind == Port::Kind::audioOutput)
            for (int i = 0; i < numSamples; ++i)
                if (! std::isfinite (port->audio[(size_t) i]))
                    return false;
    return true;
}

//==============================================================================
std::vector<std::string> Lv2Player::presets() const
{
    std::vector<std::string> found;
    LilvNode* presetClass = lilv_new_uri (world(), LV2_PRESETS__Preset);
    LilvNodes* related = lilv_plugin_get_related (plugin(), presetClass);
    // lilv_nodes_get lends its node, so each URI is copied into a string before the collection is
    // freed.
    LILV_FOREACH (nodes, i, related)
        found.emplace_back (lilv_node_as_uri (lilv_nodes_get (related, i)));
    lilv_nodes_free (related);
    lilv_node_free (presetClass);
    return found;
}

// lilv calls this once per saved port value, with the Lv2Player passed to lilv_state_restore as
// player. Symbols that match no control input are skipped.
void Lv2Player::setPortValue (const char* symbol, void* player, const void* value, std::uint32_t size, std::uint32_t type)
{
    auto* port = static_cast<Lv2Player*> (player)->portWithSymbol (symbol);
    if (port != nullptr && port->kind == Port::Kind::controlInput)
        lv2host::restorePortValue (port->value, value, size, type, lv2host::RestoredValues::numbers);
}

// The reading counterpart of setPortValue, called while a state is taken from an instance. For a
// symbol that is no control input the helper is given null in place of a value.
const void* Lv2Player::portValue (const char* symbol, void* player, std::uint32_t* size, std::uint32_t* type)
{
    auto* port = static_cast<Lv2Player*> (player)->portWithSymbol (symbol);
    return lv2host::savedPortValue (port != nullptr && port->kind == Port::Kind::controlInput ? &port->value : nullptr, size, type);
}

bool Lv2Player::restorePreset (const std::string& uri)
{
    LilvNode* preset = lilv_new_uri (world(), uri.c_str());
    // A bundle's manifest usually only points to the preset's data, so that has to be loaded into
    // the world before a state can be built from it.
    lilv_world_load_resource (world(), preset);
    LilvState* state = lilv_state_new_from_world (world(), lv2host::uridMap(), preset);
    lilv_node_free (preset);
    if (state == nullptr)
        return false;
    // Port values arrive through setPortValue. The true returned below means that the preset was
    // found, not that each of its values matched a port.
    lilv_state_restore (state, instance, setPortValue, this, 0, features());
    lilv_state_free (state);
    return true;
}

bool Lv2Player::restoreStateOf (Lv2Player& other)
{
    // The port values come from other through portValue, so other must have loaded as well. The
    // four null arguments are directories for files, none of which are offered.
    LilvState* state = lilv_state_new_from_instance (plugin(), other.instance, lv2host::uridMap(), nullptr, nullptr, nullptr, nullptr,
                                                     portValue, &other, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features());
    if (state == nullptr)
        return false;
    // Same plug-in, different instance: the snapshot is applied here, and other's ports are not
    // written.
    lilv_state_restore (state, instance, setPortValue, this, 0, features());
    lilv_state_free (state);
    return true;
}
