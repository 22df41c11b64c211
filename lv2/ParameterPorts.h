#pragma once

#include "Lv2Ports.h"
#include "plugin/PlainParameterValue.h"

#include <array>
#include <atomic>
#include <cstdint>

class VeskAudioProcessor;

/** The bridge between the host's control input ports and the processor's parameters.

    On the audio thread, a port whose value the host changed since the last run sets its
    parameter in the same run, without telling the parameter's listeners: they take locks, and
    the engine reads the parameters themselves. The listeners (the parameter tree, which the
    saved state is written from) hear of those values later, off the audio thread. Only ports
    that changed are written, so values the panel, a factory program or a restored state set
    stay until the host moves that port. */
class ParameterPorts
{
public:
    explicit ParameterPorts (VeskAudioProcessor&);

    /** Control port `index` (0 .. numControls - 1) reads from `value`; null disconnects it. */
    void connect (std::uint32_t index, const float* value) noexcept;

    /** Audio thread: every connected port whose value changed sets its parameter. No lock,
        no allocation, no call to a listener. */
    void applyHostValues() noexcept;

    /** Not on the audio thread: tells the parameters' listeners of every value set from a port
        since the last call. Run before the state is saved or restored, so both see what plays. */
    void announceHostValues();

    /** The values the ports hold now count as applied: called after a state restore, whose
        values stand until the host moves a port. Not concurrent with a run. */
    void acceptPortValues() noexcept;

    /** The plain value, as the parameter holds it, that the host's port gave it last; any
        thread. Until a port is first read, its default. */
    float hostValue (std::uint32_t index) const noexcept;

    /** The parameter's plain value now; any thread. */
    float plainValue (std::uint32_t index) const noexcept;

    /** The plain value a port's number stands for: snapped to the parameter's step and range,
        and for the switch on when above 0, as for any LV2 toggle. */
    float heldFromPort (std::uint32_t index, float portValue) const noexcept;

private:
    float normalisedFromPort (std::uint32_t index, float portValue) const noexcept;

    std::array<juce::RangedAudioParameter*, lv2ports::numControls> parameters {};
    std::array<PlainParameterValue, lv2ports::numControls> plainValues {};
    std::array<const float*, lv2ports::numControls> ports {};
    std::array<float, lv2ports::numControls> lastPortValues {};           // audio thread
    std::array<std::atomic<float>, lv2ports::numControls> hostValues {};  // audio thread writes
    std::atomic<std::uint64_t> unannounced { 0 };                         // one bit a port

    static_assert (lv2ports::numControls <= 64, "one bit of `unannounced` per control port");
    static_assert (std::atomic<std::uint64_t>::is_always_lock_free, "the audio thread marks ports lock-free");
};
