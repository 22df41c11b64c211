#include "DemoSignal.h"

#include <cctype>
#include <cmath>
#include <vector>

namespace
{
    constexpr double twoPi = 6.283185307179586;
    constexpr double demoFadeSeconds = 0.3;

    /** Adds a mono voice into both channels with a constant-power pan (-1 left, +1 right). */
    void addPanned (juce::AudioBuffer<float>& out, const std::vector<float>& voice, int start, float pan)
    {
        const float angle = (pan + 1.0f) * 0.25f * juce::MathConstants<float>::pi;
        const float gains[2] = { std::cos (angle), std::sin (angle) };

        for (int ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < voice.size() && start + (int) i < out.getNumSamples(); ++i)
                out.addSample (ch, start + (int) i, voice[i] * gains[ch]);
    }

    /** A plucked string: a burst of filtered noise circulating in a loop one period long, each
        pass averaged with its neighbour so the highs die first, as on a real string. */
    std::vector<float> pluck (double sampleRate, double frequency, double seconds, juce::Random& random)
    {
        const int period = juce::jmax (2, (int) std::lround (sampleRate / frequency));
        std::vector<float> loop ((size_t) period);

        float soft = 0.0f, sum = 0.0f;
        for (auto& s : loop)
        {
            soft += 0.6f * (random.nextFloat() * 2.0f - 1.0f - soft);
            s = soft;
            sum += s;
        }

        // The averaging loop keeps any offset for seconds: start the string at rest.
        for (auto& s : loop)
            s -= sum / (float) period;

        std::vector<float> voice ((size_t) (seconds * sampleRate));
        const float decay = 0.996f;

        for (size_t i = 0; i < voice.size(); ++i)
        {
            const size_t k = i % (size_t) period;
            const size_t next = (k + 1) % (size_t) period;
            voice[i] = loop[k];
            loop[k] = decay * 0.5f * (loop[k] + loop[next]);
        }

        return voice;
    }

    /** A kick-like thump: a sine falling from 160 to 45 Hz under a fast decay, with a click. */
    std::vector<float> thump (double sampleRate, juce::Random& random)
    {
        std::vector<float> voice ((size_t) (0.5 * sampleRate));
        double phase = 0.0;

        for (size_t i = 0; i < voice.size(); ++i)
        {
            const double t = (double) i / sampleRate;
            const double frequency = 45.0 + 115.0 * std::exp (-t / 0.04);
            phase += twoPi * frequency / sampleRate;

            const double body = std::sin (phase) * std::exp (-t / 0.12);
            const double click = t < 0.003 ? (random.nextFloat() * 2.0f - 1.0f) * (1.0 - t / 0.003) : 0.0;
            voice[i] = (float) (body + 0.5 * click);
        }

        return voice;
    }

    /** A snare-like snap: bright noise and a short 190 Hz tone, both decaying within 0.2 s. */
    std::vector<float> snap (double sampleRate, juce::Random& random)
    {
        std::vector<float> voice ((size_t) (0.3 * sampleRate));
        float previous = 0.0f;

        for (size_t i = 0; i < voice.size(); ++i)
        {
            const double t = (double) i / sampleRate;
            const float noise = random.nextFloat() * 2.0f - 1.0f;
            const float bright = noise - previous; // a first difference tilts the noise upwards
            previous = noise;

            voice[i] = (float) (0.5 * bright * std::exp (-t / 0.06)
                                + 0.4 * std::sin (twoPi * 190.0 * t) * std::exp (-t / 0.04));
        }

        return voice;
    }
}

juce::AudioBuffer<float> makeDemoSignal (double sampleRate)
{
    juce::AudioBuffer<float> out (2, (int) (4.0 * sampleRate));
    out.clear();

    juce::Random random (0x5645534b); // fixed seed: every demo is the same signal

    struct Note { double time, frequency, seconds; float pan; };
    const Note notes[] {
        { 0.00, 196.00, 1.6, -0.5f }, // G3
        { 0.35, 246.94, 1.5,  0.3f }, // B3
        { 0.70, 293.66, 1.4, -0.2f }, // D4
        { 1.05, 392.00, 1.3,  0.5f }, // G4
        { 1.55, 329.63, 1.0,  0.0f }, // E4
        { 1.80, 440.00, 0.9, -0.4f }, // A4
        { 3.20,  98.00, 0.8, -0.3f }, // closing chord: G2, D3, G3, B3
        { 3.20, 146.83, 0.8,  0.3f },
        { 3.21, 196.00, 0.8, -0.1f },
        { 3.22, 246.94, 0.8,  0.1f },
    };

    for (const auto& note : notes)
        addPanned (out, pluck (sampleRate, note.frequency, note.seconds, random),
                   (int) (note.time * sampleRate), note.pan);

    addPanned (out, thump (sampleRate, random), (int) (2.40 * sampleRate), 0.0f);
    addPanned (out, snap (sampleRate, random), (int) (2.85 * sampleRate), 0.15f);

    // The closing chord still rings at the end: fade it out rather than stop it dead.
    const int fadeLength = (int) (demoFadeSeconds * sampleRate);
    const int fadeStart = out.getNumSamples() - fadeLength;
    for (int i = 0; i < fadeLength; ++i)
    {
        const float gain = 0.5f + 0.5f * std::cos (juce::MathConstants<float>::pi * (float) (i + 1) / (float) fadeLength);
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            out.setSample (ch, fadeStart + i, out.getSample (ch, fadeStart + i) * gain);
    }

    const float peak = out.getMagnitude (0, out.getNumSamples());
    if (peak > 0.0f)
        out.applyGain (0.5f / peak);

    return out;
}

std::string fileNameSlug (const std::string& name)
{
    std::string slug;

    for (const char character : name)
    {
        const auto c = (unsigned char) character;

        if (std::isalnum (c))
            slug += (char) std::tolower (c);
        else if (! slug.empty() && slug.back() != '-')
            slug += '-';
    }

    while (! slug.empty() && slug.back() == '-')
        slug.pop_back();

    return slug;
}
