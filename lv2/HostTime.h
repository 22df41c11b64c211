#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

/** The host's tempo, as its time:Position events on the time port tell it, offered to the
    processor as its play head. Until the host tells a tempo (or with the port unconnected) the
    play head has no position, and the effect runs at its own tempo, as without a host. */
class HostTime : public juce::AudioPlayHead
{
public:
    explicit HostTime (const LV2_URID_Map&);

    void connect (const LV2_Atom_Sequence* events) noexcept { port = events; }

    /** Audio thread: reads this run's events. No allocation, no lock. */
    void readEvents() noexcept;

    juce::Optional<PositionInfo> getPosition() const override;

private:
    void readPosition (const LV2_Atom_Object&) noexcept;

    const LV2_Atom_Sequence* port = nullptr;
    double beatsPerMinute = 0.0; // 0 until the host tells one

    const LV2_URID atomSequence, atomObject, atomBlank, atomFloat, atomDouble, atomInt, atomLong, timePosition, timeBeatsPerMinute;
};
