/*
 * Turns tempo events from an LV2 atom port into a JUCE play head position. The constructor maps
 * the URIs once, so reading events only compares numbers. After connect has set the port,
 * readEvents walks its sequence and hands time positions to readPosition, which keeps the tempo in
 * beatsPerMinute for getPosition.
 */
#include "HostTime.h"

#include <lv2/atom/util.h>
#include <lv2/time/time.h>

#include <cmath>

namespace
{
    LV2_URID mapUri (const LV2_URID_Map& map, const char* uri) { return map.map (map.handle, uri); }
}

HostTime::HostTime (const LV2_URID_Map& map)
    : atomSequence (mapUri (map, LV2_ATOM__Sequence)),
      atomObject (mapUri (map, LV2_ATOM__Object)),
      atomBlank (mapUri (map, LV2_ATOM__Blank)),
      atomFloat (mapUri (map, LV2_ATOM__Float)),
      atomDouble (mapUri (map, LV2_ATOM__Double)),
      atomInt (mapUri (map, LV2_ATOM__Int)),
      atomLong (mapUri (map, LV2_ATOM__Long)),
      timePosition (mapUri (map, LV2_TIME__Position)),
      timeBeatsPerMinute (mapUri (map, LV2_TIME__beatsPerMinute))
{
}

void HostTime::readEvents() noexcept
{
    // An unconnected port is null, and a buffer of another type must not be walked as a sequence.
    if (port == nullptr || port->atom.type != atomSequence)
        return;

    LV2_ATOM_SEQUENCE_FOREACH (port, event)
    {
        const auto& body = event->body;
        // Blank is the older, deprecated type for the same object layout, so both are accepted.
        if (body.type != atomObject && body.type != atomBlank)
            continue;

        const auto& object = reinterpret_cast<const LV2_Atom_Object&> (body);
        if (object.body.otype == timePosition)
            readPosition (object);
    }
}

void HostTime::readPosition (const LV2_Atom_Object& object) noexcept
{
    const LV2_Atom* tempo = nullptr;
    // The 0 ends the list of keys. A position without a tempo leaves the pointer null, and the
    // last tempo stays.
    lv2_atom_object_get (&object, timeBeatsPerMinute, &tempo, 0);

    if (tempo == nullptr)
        return;

    // A type not handled below leaves -1, which the final test turns away.
    double bpm = -1.0;
    if (tempo->type == atomFloat && tempo->size >= sizeof (float))
        bpm = reinterpret_cast<const LV2_Atom_Float*> (tempo)->body;
    else if (tempo->type == atomDouble && tempo->size >= sizeof (double))
        bpm = reinterpret_cast<const LV2_Atom_Double*> (tempo)->body;
    else if (tempo->type == atomInt && tempo->size >= sizeof (std::int32_t))
        bpm = reinterpret_cast<const LV2_Atom_Int*> (tempo)->body;
    else if (tempo->type == atomLong && tempo->size >= sizeof (std::int64_t))
        bpm = (double) reinterpret_cast<const LV2_Atom_Long*> (tempo)->body;

    // A tempo that is no positive number says nothing; the processor limits the rest.
    if (std::isfinite (bpm) && bpm > 0.0)
        beatsPerMinute = bpm;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> HostTime::getPosition() const
{
    if (beatsPerMinute <= 0.0)
        return {};

    PositionInfo position;
    position.setBpm (beatsPerMinute);
    return position;
}
