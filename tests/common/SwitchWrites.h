#pragma once

/** What a host may do to a two-position switch: write any normalised value, save, write a stray
    value, restore. What it then reads back must be the position the first write chose. */
struct SwitchWrite
{
    float written, stray, position;
};

inline constexpr SwitchWrite switchWrites[] {
    { 0.35f, 0.1f, 0.0f },
    { 0.89f, 0.6f, 1.0f },
    { 0.35f, 0.9f, 0.0f },
    { 0.89f, 0.2f, 1.0f },
};
