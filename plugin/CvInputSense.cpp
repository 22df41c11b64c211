/*
 * Counts the exact zeros since the last nonzero sample, across block borders, and compares that
 * count with the hold length.
 */
#include "CvInputSense.h"

void CvInputSense::prepare (double sampleRate) noexcept
{
    holdSamples = (std::int64_t) (sampleRate * holdSeconds);
    silentSamples = holdSamples;
}

bool CvInputSense::isConnected (const float* samples, int numSamples) noexcept
{
    if (! hostAlwaysConnects)
        return true;

    int lastSignal = -1;
    for (int i = numSamples; --i >= 0;)
    {
        if (samples[i] != 0.0f)
        {
            lastSignal = i;
            break;
        }
    }

    // In a 64-sample block whose last signal is at index 60, three zeros follow it.
    if (lastSignal >= 0)
        silentSamples = numSamples - 1 - lastSignal;
    else if (silentSamples < holdSamples)
        silentSamples += numSamples;

    return silentSamples < holdSamples;
}
