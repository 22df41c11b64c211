#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

/** A play head that reports a playing transport at a fixed tempo, or no tempo at all, as the
    hosts the tests stand in for do. */
struct FixedTempo : juce::AudioPlayHead
{
    explicit FixedTempo (std::optional<double> tempo = std::nullopt) : bpm (tempo) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (bpm)
            info.setBpm (*bpm);
        info.setIsPlaying (true);
        return info;
    }

    std::optional<double> bpm;
};
