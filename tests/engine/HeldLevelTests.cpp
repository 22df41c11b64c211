// What the engine says it still holds of its signal, which decides when an offline render may
// stop: the line's contents count, not only what reaches the output.

#include "EngineRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

TEST (HeldLevel, SeesAnEchoStillInTheLineWhileTheOutputIsSilent)
{
    EngineRig rig;
    rig.controls = plainLineControls();
    rig.controls.range = 1.0f;     // the long line ...
    rig.controls.delayTime = 1.0f; // ... at its longest delay, 200 ms
    EXPECT_EQ (rig.engine.heldLevel(), 0.0f) << "a prepared engine holds nothing";

    // 10 ms of a half-scale tone, then 50 ms of silence: the echo is still on its way.
    const int burst = 480, wait = 2400;
    const auto silenceAfterBurst = [burst] (int n)
    {
        const float x = n < burst ? 0.5f * std::sin ((float) n * 0.3f) : 0.0f;
        return std::array<float, 2> { x, x };
    };
    const auto beforeEcho = rig.run (burst + wait, silenceAfterBurst);

    float lastOutput = 0.0f;
    for (int n = burst + wait - 480; n < burst + wait; ++n)
        lastOutput = std::max ({ lastOutput, std::fabs (beforeEcho[(size_t) n][0]), std::fabs (beforeEcho[(size_t) n][1]) });
    EXPECT_LT (lastOutput, 1.0e-6f) << "the output is silent between the sound and its echo";
    EXPECT_GT (rig.engine.heldLevel(), 0.2f) << "the line holds the burst";

    // Once the echo has come out and two seconds of silence have run through everything,
    // nothing is left anywhere: far below -90 dBFS.
    rig.run (2 * 48000, [] (int) { return std::array<float, 2> { 0.0f, 0.0f }; });
    EXPECT_LT (rig.engine.heldLevel(), 1.0e-6f);
}

TEST (HeldLevel, CountsEveryStateThatCarriesTheSignal)
{
    // Each of these carries the signal on to later output; a prepared engine holds 0 in all.
    using Field = float& (*) (BbdChannel&);
    const std::pair<const char*, Field> fields[] {
        { "a line sample", [] (BbdChannel& c) -> float& { return c.line[c.line.size() / 2]; } },
        { "antiAlias1", [] (BbdChannel& c) -> float& { return c.antiAlias1; } },
        { "antiAlias2", [] (BbdChannel& c) -> float& { return c.antiAlias2; } },
        { "reconstruction", [] (BbdChannel& c) -> float& { return c.reconstruction; } },
        { "heldSample", [] (BbdChannel& c) -> float& { return c.heldSample; } },
        { "previousAntiAlias", [] (BbdChannel& c) -> float& { return c.previousAntiAlias; } },
        { "outputColour", [] (BbdChannel& c) -> float& { return c.outputColour; } },
        { "returnColour", [] (BbdChannel& c) -> float& { return c.returnColour; } },
        { "feedbackSample", [] (BbdChannel& c) -> float& { return c.feedbackSample; } },
        { "inputLowpass", [] (BbdChannel& c) -> float& { return c.inputLowpass; } },
        { "inputEnvelope", [] (BbdChannel& c) -> float& { return c.inputEnvelope; } },
        { "output tube envelope", [] (BbdChannel& c) -> float& { return c.outputTube.envelope; } },
        { "output tube input", [] (BbdChannel& c) -> float& { return c.outputTube.previousInput; } },
        { "output tube smoothing", [] (BbdChannel& c) -> float& { return c.outputTube.smooth1; } },
        { "output tube second smoothing", [] (BbdChannel& c) -> float& { return c.outputTube.smooth2; } },
        { "output tube DC level", [] (BbdChannel& c) -> float& { return c.outputTube.dcLevel; } },
        { "return tube envelope", [] (BbdChannel& c) -> float& { return c.returnTube.envelope; } },
        { "return tube DC level", [] (BbdChannel& c) -> float& { return c.returnTube.dcLevel; } },
    };

    for (const auto& [name, field] : fields)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            SCOPED_TRACE (std::string (name) + ", channel " + std::to_string (ch));
            EngineRig rig;
            field (rig.engine.channels[ch]) = -0.25f;
            EXPECT_EQ (rig.engine.heldLevel(), 0.25f);
        }
    }
}
