/*
 * Builds the list of cases, plays each through a real processor, and stores or loads the result as
 * a compressed fixture. A case flows from frozenRenderCases to renderFrozenCase, and its name
 * alone decides the path that frozenRenderFile gives to both writer and reader. Each render makes
 * its own processor and its own test signal, so no state passes between cases and their order
 * doesn't affect the samples. The writer and reader mirror each other field by field, so a change
 * to the layout has to be made in both, along with the version number.
 */
#include "FrozenRenders.h"

#include "plugin/FactoryPrograms.h"
#include "plugin/PluginProcessor.h"
#include "tests/common/ProcessorSetup.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
    constexpr double renderSeconds = 0.5;
    constexpr int blockSize = 512;

    /** The test signal: 40 ms of independent noise on each channel at half scale, silence, and at
        250 ms an impulse of 0.8 on both. The CV bus, when connected, carries a 3 Hz sine of 1.2
        peak, so that its clamp to -1 ... 1 is reached. */
    struct TestSignal
    {
        double rate;
        std::uint32_t seed = 0x2545f491u;

        float noise()
        {
            // The unsigned product wraps at 32 bits, which is the generator's modulus. The 24 bits
            // taken here fit a float exactly, so 0 gives -1, 8388608 gives 0 and the top value
            // stays just below 1, with no rounding that could vary between builds.
            seed = seed * 1103515245u + 12345u;
            return (float) ((seed >> 8) & 0xffffff) / 8388608.0f - 1.0f;
        }

        // Call once per frame in rising order: the noise advances the seed, left before right, so
        // a skipped, repeated or swapped call changes the later noise samples.
        void frame (int i, float& left, float& right, float& cv)
        {
            const double t = (double) i / rate;
            left = right = 0.0f;
            if (t < 0.04)
            {
                left = 0.5f * noise();
                right = 0.5f * noise();
            }
            // The cast gives one exact frame at each rate used: 11025 at 44.1 kHz, 12000 at 48 kHz
            // and 24000 at 96 kHz.
            if (i == (int) (0.25 * rate))
                left = right = 0.8f;
            // Computed from the frame time, not accumulated. Half a second holds one and a half
            // cycles, with peaks near 83 and 417 ms and a trough at 250 ms, so both ends of the
            // clamp are reached.
            cv = (float) (1.2 * std::sin (2.0 * 3.141592653589793 * 3.0 * t));
        }
    };

    // Lower-cases letters and digits and turns each run of other characters into one hyphen, with
    // none at either end: "Slow Echo (2)" becomes "slow-echo-2". The unsigned char casts matter
    // because the character functions are undefined for negative values.
    std::string slug (const std::string& name)
    {
        std::string s;
        for (char ch : name)
        {
            if (std::isalnum ((unsigned char) ch))
                s += (char) std::tolower ((unsigned char) ch);
            else if (! s.empty() && s.back() != '-')
                s += '-';
        }
        while (! s.empty() && s.back() == '-')
            s.pop_back();
        return s;
    }

    // Starts from the default controls, so an edit lists just what deviates from them, and
    // changing a default in EngineControls changes these renders too. The plain function pointer
    // means that the lambdas can't capture anything.
    FrozenRenderCase variant (const std::string& name, void (*edit) (EngineControls&))
    {
        FrozenRenderCase c;
        c.name = "variant-" + name;
        edit (c.controls);
        return c;
    }
}

std::vector<FrozenRenderCase> frozenRenderCases()
{
    std::vector<FrozenRenderCase> cases;

    for (int i = 0; i < numFactoryPrograms; ++i)
    {
        FrozenRenderCase c;
        // The number counts from 1 and is padded to two digits, so index 8 gives "program-09-" and
        // index 9 "program-10-". Renaming a program changes its file name, and the old fixture is
        // then no longer found.
        c.name = "program-" + std::string (i < 9 ? "0" : "") + std::to_string (i + 1) + "-" + slug (factoryProgramNames[(size_t) i]);
        c.controls = buildFactoryProgram (i);
        cases.push_back (c);
    }

    for (double rate : { 44100.0, 96000.0 })
    {
        FrozenRenderCase c;
        c.name = "program-09-at-" + std::to_string ((int) rate);
        // Index 8 is the program numbered 09 above, whose 48 kHz render is already in the list.
        c.controls = buildFactoryProgram (8);
        c.sampleRate = rate;
        cases.push_back (c);
    }

    const char* modeNames[] = { "delay", "flanger", "ensemble" };
    for (int mode = 0; mode < 3; ++mode)
    {
        FrozenRenderCase c;
        c.name = std::string ("mode-") + modeNames[mode] + "-defaults";
        c.controls.effectMode = (float) mode;
        cases.push_back (c);
    }

    // What the programs leave out: every waveform, source, target and path choice, the delay and
    // LFO sync, the tap offsets, the tube's own controls, the switches, the CV bus and a hot input.
    cases.push_back (variant ("triangle-internal-feedback-target-lfo-sync", [] (EngineControls& c) {
        c.shape = 1; c.cvSource = 1; c.target = 1; c.amount = 0.6f; c.sync = 6; c.phase = 0.3f; c.stereo = 0.5f;
        c.feedback = 0.6f; c.delayTime = 0.8f; }));
    cases.push_back (variant ("saw-drift-colour-target-tube-output-filter-return", [] (EngineControls& c) {
        c.shape = 2; c.cvSource = 2; c.target = 2; c.amount = -0.6f; c.tubePath = 1; c.filterPath = 2; c.fast = 9.0f;
        c.modFreq = 0.8f; c.range = 1; c.feedback = 0.55f; c.delayTime = 0.5f; c.colour = 0.4f; }));
    cases.push_back (variant ("square-sample-hold-drive-target-tube-return-filter-output-delay-sync", [] (EngineControls& c) {
        c.shape = 3; c.cvSource = 3; c.target = 3; c.amount = 0.7f; c.tubePath = 2; c.filterPath = 1; c.syncTime = 4;
        c.range = 1; c.modFreq = 1.0f; c.feedback = 0.6f; c.sync = 2; }));
    cases.push_back (variant ("random-time-target", [] (EngineControls& c) {
        c.shape = 4; c.cvSource = 1; c.target = 4; c.amount = 0.1f; c.modFreq = 0.9f; c.range = 1; c.delayTime = 0.5f;
        c.feedback = 0.4f; }));
    cases.push_back (variant ("sample-hold-shape-mix-target-ensemble", [] (EngineControls& c) {
        c.shape = 5; c.cvSource = 1; c.target = 5; c.amount = 0.5f; c.modFreq = 0.95f; c.effectMode = 2; c.sync = 7; }));
    cases.push_back (variant ("ensemble-offsets-tube-controls-no-inversion", [] (EngineControls& c) {
        c.effectMode = 2; c.phaseInvert = 0; c.offset1 = 0.05f; c.offset2 = 0.2f; c.offset3 = 0.37f; c.offset4 = 0.5f;
        c.offset5 = 0.66f; c.offset6 = 0.9f; c.fast = 11.0f; c.bias = -0.3f; c.warmth = 0.9f; c.trim = 1.3f; c.tubeMix = 1.0f;
        c.overdrive = 0.8f; c.width = 0.4f; c.cross = 1; c.cvLevel = 1.0f; }));
    cases.push_back (variant ("flanger-negative-full-resonance-4096-stages", [] (EngineControls& c) {
        c.effectMode = 1; c.range = 1; c.negative = 1; c.resonance = 1.0f; c.feedback = 0.9f; c.shape = 1;
        c.imperfection = 1.0f; c.syncTime = 2; c.sync = 3; c.width = 2.0f; }));
    cases.push_back (variant ("clean-line-no-tube-no-colour", [] (EngineControls& c) {
        c.tubeMix = 0.0f; c.imperfection = 0.0f; c.colour = 1.0f; c.dryWet = 1.0f; c.output = 1.0f; c.feedback = 0.8f;
        c.delayTime = 0.3f; c.cvLevel = 0.0f; }));
    cases.push_back (variant ("dry-heavy-loud-output", [] (EngineControls& c) {
        c.dryWet = 0.1f; c.output = 1.0f; c.inLevel = 0.2f; c.width = 0.0f; }));

    auto withCv = variant ("ensemble-cv-bus", [] (EngineControls& c) { c.effectMode = 2; c.cvLevel = 0.9f; });
    // Set on the finished case because the edit function sees the controls alone, not how the case
    // is driven.
    withCv.cvConnected = true;
    cases.push_back (withCv);

    auto hot = variant ("delay-cv-bus-feedback-target-hot-input", [] (EngineControls& c) {
        c.target = 1; c.amount = 0.4f; c.inLevel = 1.0f; c.feedback = 0.5f; });
    hot.cvConnected = true;
    // Lifts the noise to peaks of about 1.5 and the impulse to 2.4. The gain applies to the two
    // audio channels, not to the CV.
    hot.inputGain = 3.0f;
    cases.push_back (hot);

    // Every smoothed control (and a few that act at once) jumps while the sound plays.
    auto automated = variant ("automation-of-every-smoothed-control", [] (EngineControls& c) {
        c.feedback = 0.4f; c.tubePath = 0; c.filterPath = 0; c.target = 4; c.amount = 0.05f; c.range = 1; });
    automated.automated = true;
    // Copied after the edit, so whatever isn't reassigned below holds still through the jump:
    // target stays 4 and range stays 1.
    automated.later = automated.controls;
    {
        auto& l = automated.later;
        l.delayTime = 0.3f; l.feedback = 0.7f; l.overdrive = 0.8f; l.colour = 0.3f; l.modFreq = 0.9f; l.cvLevel = 0.2f;
        l.width = 1.7f; l.bias = -0.2f; l.warmth = 0.8f; l.tubeMix = 0.9f; l.trim = 1.2f; l.amount = -0.3f;
        l.inLevel = 0.95f; l.dryWet = 0.8f; l.output = 0.6f; l.shape = 1; l.stereo = 0.6f;
    }
    cases.push_back (automated);

    return cases;
}

FrozenRender renderFrozenCase (const FrozenRenderCase& c, bool referenceMaths)
{
    VeskAudioProcessor p;
    p.referenceMaths = referenceMaths;
    // The bus layout has to be settled before prepareToPlay, since JUCE doesn't expect it to
    // change on a prepared processor.
    p.setBusesLayout (layoutWithCv (c.cvConnected));
    applyRecord (p, c.controls);
    p.prepareToPlay (c.sampleRate, blockSize);

    FrozenRender r;
    r.sampleRate = c.sampleRate;
    r.channels = 2;
    // At 48 kHz this is 24000 frames: 46 full blocks and a last one of 448, so a short block is
    // covered as well.
    r.frames = (int) std::lround (renderSeconds * c.sampleRate);
    r.samples.assign ((size_t) (2 * r.frames), 0.0f);

    const int busChannels = c.cvConnected ? 3 : 2;
    juce::AudioBuffer<float> buffer (busChannels, blockSize);
    juce::MidiBuffer midi;
    TestSignal signal { c.sampleRate };

    const int automationFrame = (int) (0.2 * c.sampleRate);
    bool automationApplied = false;

    for (int start = 0; start < r.frames; start += blockSize)
    {
        const int n = std::min (blockSize, r.frames - start);
        // Controls change on block boundaries only. At 48 kHz the threshold is frame 9600, and the
        // first block starting at or after it begins at 9728.
        if (c.automated && ! automationApplied && start >= automationFrame)
        {
            applyRecord (p, c.later);
            automationApplied = true;
        }
        // A view of the first n samples of buffer, without copying, so the processor sees the true
        // length of a short last block. Processing is in place: the input is refilled for each
        // block and the output is read back from channels 0 and 1.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), busChannels, n);
        for (int i = 0; i < n; ++i)
        {
            float left, right, cv;
            signal.frame (start + i, left, right, cv);
            block.setSample (0, i, left * c.inputGain);
            block.setSample (1, i, right * c.inputGain);
            if (c.cvConnected)
                block.setSample (2, i, cv);
        }

        p.processBlock (block, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                r.samples[(size_t) ch * (size_t) r.frames + (size_t) (start + i)] = block.getSample (ch, i);
    }
    return r;
}

juce::File frozenRenderFile (const juce::File& folder, const FrozenRenderCase& c)
{
    // Case names must be unique, or two cases would share one fixture and the later write would
    // replace the earlier.
    return folder.getChildFile (c.name + ".vskr");
}

namespace
{
    // The four tag bytes plus four 32-bit integers.
    constexpr int headerBytes = 20;

    /** The float samples' bits split into four byte planes, lowest byte first. The high planes
        (sign, exponent, top of the mantissa) change slowly along a signal and compress well;
        interleaved with the noisy low bytes they hardly compress at all. */
    juce::MemoryBlock toBytePlanes (const std::vector<float>& samples)
    {
        juce::MemoryBlock planes (4 * samples.size());
        auto* out = static_cast<std::uint8_t*> (planes.getData());
        for (size_t i = 0; i < samples.size(); ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, &samples[i], 4);
            // Sample i puts its bytes at i, N + i, 2N + i and 3N + i for N samples; 1.0f, bits
            // 0x3f800000, gives 00, 00, 80 and 3f. Shifting, not copying bytes, keeps the file the
            // same on any byte order.
            for (size_t b = 0; b < 4; ++b)
                out[b * samples.size() + i] = (std::uint8_t) (bits >> (8 * b));
        }
        return planes;
    }

    // The inverse of toBytePlanes. The caller sizes samples first, because that size is the
    // distance between planes, and planes must hold four bytes for each sample.
    void fromBytePlanes (const std::uint8_t* planes, std::vector<float>& samples)
    {
        for (size_t i = 0; i < samples.size(); ++i)
        {
            std::uint32_t bits = 0;
            // Widened before the shift, since a byte promotes to a signed int and the top one
            // would reach its sign bit.
            for (size_t b = 0; b < 4; ++b)
                bits |= (std::uint32_t) planes[b * samples.size() + i] << (8 * b);
            std::memcpy (&samples[i], &bits, 4);
        }
    }
}

bool writeFrozenRender (const juce::File& file, const FrozenRender& render)
{
    juce::MemoryOutputStream raw;
    raw.write ("VSKR", 4);
    raw.writeInt (1);
    // Stored as whole hertz, so a case needs an integral rate for the loaded render to compare
    // equal to a new one.
    raw.writeInt ((int) render.sampleRate);
    raw.writeInt (render.channels);
    raw.writeInt (render.frames);
    // Appends the bytes with no length prefix; the reader derives the length from channels and
    // frames.
    raw << toBytePlanes (render.samples);

    juce::MemoryOutputStream packed;
    {
        // The inner scope ends the compressor before packed is read, so the stream's tail has been
        // written by then.
        juce::GZIPCompressorOutputStream zlib (packed, 9);
        zlib.write (raw.getData(), raw.getDataSize());
        zlib.flush();
    }
    // JUCE writes a temporary file and swaps it in, so a failed write leaves the previous fixture
    // in place.
    return file.replaceWithData (packed.getData(), packed.getDataSize());
}

// Use render only after true: a refusal at the shape check has already overwritten its rate,
// channels and frames.
bool readFrozenRender (const juce::File& file, FrozenRender& render)
{
    juce::MemoryBlock packed;
    if (! file.loadFileAsData (packed))
        return false;

    juce::MemoryInputStream source (packed, false);
    juce::GZIPDecompressorInputStream zlib (source);
    juce::MemoryBlock raw;
    zlib.readIntoMemoryBlock (raw);
    // The size test comes first so that the tag comparison and the header reads stay inside the
    // data.
    if (raw.getSize() < (size_t) headerBytes || std::memcmp (raw.getData(), "VSKR", 4) != 0)
        return false;

    juce::MemoryInputStream header (raw.getData(), (size_t) headerBytes, false);
    header.skipNextBytes (4);
    if (header.readInt() != 1)
        return false;

    render.sampleRate = (double) header.readInt();
    render.channels = header.readInt();
    render.frames = header.readInt();
    // The size must match exactly, so truncated and overlong data are both refused: 24000 stereo
    // frames need 20 + 192000 = 192020 bytes. Checking before the resize keeps a wrong frame count
    // from driving the allocation or the plane reads.
    if (render.channels != 2 || render.frames <= 0
        || raw.getSize() != (size_t) headerBytes + 4 * (size_t) render.channels * (size_t) render.frames)
        return false;

    render.samples.resize ((size_t) (render.channels * render.frames));
    fromBytePlanes (static_cast<const std::uint8_t*> (raw.getData()) + headerBytes, render.samples);
    return true;
}
