#pragma once

#include <cstdint>

/** Decides, block by block, whether "CV In" carries a control signal.

    Where the host can leave the bus without channels (VST3, the standalone program), a bus with a
    channel is a bus the user connected. An LV2 host connects every port of the plug-in: with
    nothing patched in, it hands over a buffer of exact zeros that a plain channel count cannot
    tell from a CV held at 0, and that silence would stop the internal modulation. For such hosts
    the input counts as connected from the first block holding a sample other than 0, and as
    unplugged again once it has stayed at exactly 0 for `holdSeconds`. A CV that rests at exactly
    0 for longer than that therefore hands the modulation back to the internal sources.
*/
class CvInputSense
{
public:
    static constexpr double holdSeconds = 1.0;

    /** True for a host that gives the CV input a buffer whether or not anything feeds it. */
    void setHostAlwaysConnects (bool alwaysConnects) noexcept { hostAlwaysConnects = alwaysConnects; }

    /** Sets the hold time in samples and forgets what earlier blocks carried: until a sample
        other than 0 arrives, the input counts as unplugged. */
    void prepare (double sampleRate) noexcept;

    /** Whether the block's CV samples count as a connected input. No allocation, no lock. */
    bool isConnected (const float* samples, int numSamples) noexcept;

private:
    bool hostAlwaysConnects = false;
    std::int64_t holdSamples = 48000;
    std::int64_t silentSamples = 48000; // zeros since the last sample other than 0
};
