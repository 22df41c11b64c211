#include "engine/BbdEngine.h"

int BbdEngine::lineLengthFor (float rate) noexcept
{
    return 8 + (int) (0.3f * rate);
}

void BbdEngine::prepare (float newSampleRate)
{
    *this = BbdEngine {};
    sampleRate = newSampleRate;
    for (auto& ch : channels)
        ch.line.assign ((size_t) lineLengthFor (newSampleRate), 0.0f);
}

void BbdEngine::processSample (float* result, float inL, float inR, const EngineControls&, float, bool, float) noexcept
{
    result[0] = inL;
    result[1] = inR;
}

