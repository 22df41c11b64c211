/*
 * Collects waveform peaks, average spectra and a spectrogram while a render runs, then draws them
 * as five panels in one image. SignalPlot::addBlock passes each block on to the traces and the
 * analysers, which keep summaries in place of the samples. SignalPlot::finish belongs after the
 * last block and before draw, because it completes the spectrum of a very short signal and makes
 * the length, which draw divides by, at least 1. Both analysers turn a windowed frame into power
 * through addAveragePower and count a full-scale sine as 0 dB. writePng then stores the finished
 * image.
 */
#include "SignalPlot.h"

#include "AudioFiles.h"

#include <cmath>

//==============================================================================
Fft::Fft (int order)
    : size (1 << order), bitReversed ((size_t) size), twiddles ((size_t) size / 2)
{
    // The table gives each index with its `order` bits in reverse. With order 3, index 1 (001)
    // maps to 4 (100) and 3 (011) maps to 6 (110).
    for (int i = 0; i < size; ++i)
    {
        int reversed = 0;
        for (int bit = 0; bit < order; ++bit)
            if ((i & (1 << bit)) != 0)
                reversed |= 1 << (order - 1 - bit);

        bitReversed[(size_t) i] = reversed;
    }

    // Half a turn of the circle is enough, since perform gets the other half by subtracting. The
    // angle is worked out in double and narrowed only at the end.
    for (int k = 0; k < size / 2; ++k)
        twiddles[(size_t) k] = std::polar (1.0f, (float) (-2.0 * juce::MathConstants<double>::pi * k / size));
}

// An in-place forward transform of `size` values. The result is not scaled, which is why the level
// calculations divide by a full scale that grows with the size.
void Fft::perform (std::complex<float>* data) const noexcept
{
    // Reversing is its own inverse, so every pair is met twice. The comparison swaps it once;
    // swapping both times would put the data back as it was.
    for (int i = 0; i < size; ++i)
        if (i < bitReversed[(size_t) i])
            std::swap (data[i], data[bitReversed[(size_t) i]]);

    // Each pass joins neighbouring transforms of half the length into one of full length, so the
    // passes have to run from short to long.
    for (int length = 2; length <= size; length <<= 1)
    {
        const int half = length / 2;
        // The table is made for the full size, so shorter passes step through it. With size 8 and
        // length 4 the stride is 2, and j = 0 and 1 use entries 0 and 2, angles of 0 and -90
        // degrees.
        const int stride = size / length;

        for (int start = 0; start < size; start += length)
        {
            for (int j = 0; j < half; ++j)
            {
                // Both inputs are read before either result is written, because the results go
                // into the same two places.
                const auto u = data[start + j];
                const auto v = data[start + j + half] * twiddles[(size_t) (j * stride)];
                data[start + j] = u + v;
                data[start + j + half] = u - v;
            }
        }
    }
}

namespace
{
    // Dividing by n, not n - 1, makes the window periodic: two copies half a window apart add up
    // to exactly 1, which suits the half-overlapping frames of SpectrumAverage.
    std::vector<float> hannWindow (int n)
    {
        std::vector<float> window ((size_t) n);
        for (int i = 0; i < n; ++i)
            window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / n));
        return window;
    }

    /** Adds to `power` (its first power.size() bins) the power spectrum of each channel's frame
        under the window, divided by the number of channels: their average. */
    void addAveragePower (const Fft& fft, const std::vector<std::vector<float>>& channels,
                          const std::vector<float>& window, std::vector<double>& power)
    {
        const int n = fft.getSize();
        const auto numChannels = (double) channels.size();
        std::vector<std::complex<float>> data ((size_t) n);

        // The power of each channel is averaged, not the samples, so left and right in opposite
        // phase do not cancel out. Every channel must hold at least n samples.
        for (const auto& h : channels)
        {
            for (int i = 0; i < n; ++i)
                data[(size_t) i] = h[(size_t) i] * window[(size_t) i];

            fft.perform (data.data());

            // std::norm is the squared magnitude. The callers pass n / 2 + 1 bins, which is all a
            // real signal needs, as the upper bins mirror the lower ones.
            for (size_t k = 0; k < power.size(); ++k)
                power[k] += (double) std::norm (data[k]) / numChannels;
        }
    }
}

//==============================================================================
SpectrumAverage::SpectrumAverage (int channels, double rate)
    : numChannels (juce::jmax (1, channels)), sampleRate (rate),
      history ((size_t) numChannels, std::vector<float> ((size_t) fft.getSize())),
      window (hannWindow (fft.getSize())),
      powerSum ((size_t) fft.getSize() / 2 + 1)
{
}

// Blocks may have any length: `filled` carries a part-filled frame over to the next call. Each
// frame is analysed as soon as it is full.
void SpectrumAverage::add (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    const int n = fft.getSize();
    // When the buffer has fewer channels than expected, the missing ones keep the zeros they were
    // made with and still count in the average.
    const int channels = juce::jmin (numChannels, buffer.getNumChannels());

    for (int i = 0; i < numSamples; ++i)
    {
        for (int ch = 0; ch < channels; ++ch)
            history[(size_t) ch][(size_t) filled] = buffer.getSample (ch, i);

        if (++filled == n)
        {
            analyseFrame();

            // The newer half becomes the start of the next frame, so frames overlap by half and
            // sound that the window fades at the edge of one frame is near the middle of another.
            for (auto& h : history)
                std::copy (h.begin() + n / 2, h.end(), h.begin());

            filled = n / 2;
        }
    }
}

// Makes sure that a signal shorter than one frame still gets a spectrum. After a full frame has
// been analysed, a remainder too short for another is left out.
void SpectrumAverage::finish()
{
    // This also makes a second call harmless, since the first one leaves at least one frame. With
    // nothing added at all, levelDb answers with its floor.
    if (frames > 0 || filled == 0)
        return;

    for (auto& h : history)
        std::fill (h.begin() + filled, h.end(), 0.0f);

    analyseFrame();
}

// powerSum is a running total that levelDb divides by `frames`, so the two must change together.
void SpectrumAverage::analyseFrame()
{
    addAveragePower (fft, history, window, powerSum);
    ++frames;
}

// The average level between two frequencies, from all frames so far, with -200 dB as the floor.
float SpectrumAverage::levelDb (double lowHz, double highHz) const
{
    if (frames == 0)
        return -200.0f;

    // Suppose the bins are 10 Hz apart. The band from 95 to 123 Hz takes bins 10 to 12, while 101
    // to 104 Hz gives first 11 and last 10, so no bin lies inside. Bin 0, the constant offset, is
    // kept out by the lower limit of 1.
    const double binHz = sampleRate / fft.getSize();
    const int lastBin = (int) powerSum.size() - 1;
    const int first = juce::jlimit (1, lastBin, (int) std::ceil (lowHz / binHz));
    const int last = juce::jlimit (1, lastBin, (int) std::floor (highHz / binHz));

    double power = 0.0;

    if (first <= last)
    {
        for (int k = first; k <= last; ++k)
            power += powerSum[(size_t) k];
        // The mean per bin, not the sum: otherwise noise of even strength would seem to rise
        // towards the high end, where a band covers more bins.
        power /= (last - first + 1);
    }
    else
    {
        // Narrower than a bin: interpolate between the two bins around the band's centre.
        const double position = juce::jlimit (1.0, (double) lastBin, std::sqrt (lowHz * highHz) / binHz);
        // Stops one short of the last bin so that below + 1 still exists. With 10 Hz bins, the
        // band from 101 to 104 Hz has its centre near position 10.25 and takes about three
        // quarters of bin 10 and one quarter of bin 11.
        const int below = juce::jmin (lastBin - 1, (int) position);
        const double fraction = position - below;
        power = powerSum[(size_t) below] * (1.0 - fraction) + powerSum[(size_t) below + 1] * fraction;
    }

    // A full-scale sine gives a peak of |X| = N / 4 under a Hann window: call that 0 dB.
    const double fullScale = (double) fft.getSize() / 4.0;
    // Half the amplitude gives a quarter of the power, so a sine at half scale reads about -6 dB
    // at its peak.
    const double level = power / frames / (fullScale * fullScale);
    // The tiny addend keeps the logarithm finite for digital silence.
    return (float) juce::jmax (-200.0, 10.0 * std::log10 (level + 1.0e-30));
}

//==============================================================================
Spectrogram::Spectrogram (int channels, double rate, juce::int64 longestSignal)
    : numChannels (juce::jmax (1, channels)), sampleRate (rate),
      hop ((int) juce::jlimit<juce::int64> (64, 1 << 20, longestSignal / 9000 + 1)),
      history ((size_t) numChannels, std::vector<float> ((size_t) fft.getSize())),
      window (hannWindow (fft.getSize()))
{
    // The hop grows with the longest signal expected, to keep the number of frames near 9000 at
    // most. For 2,880,000 samples it is 2,880,000 / 9000 + 1 = 321; short signals use the lower
    // limit of 64.
    const int n = fft.getSize();

    // Each band takes the bins whose centres fall inside it, or the nearest bin if none does.
    const double binHz = sampleRate / n;
    for (int band = 0; band < numBands; ++band)
    {
        // A band includes its lower edge but not its upper one, so a bin lying on an edge goes to
        // the band above and is not counted in both. With bins 10 Hz apart, a band from 95 to 115
        // Hz takes bins 10 and 11.
        const int first = juce::jlimit (1, n / 2, (int) std::ceil (bandEdgeHz (band) / binHz));
        const int last = juce::jlimit (1, n / 2, (int) std::ceil (bandEdgeHz (band + 1) / binHz) - 1);
        // The geometric mean is the middle of the band on a logarithmic scale. With 10 Hz bins, a
        // band from 21 to 24 Hz holds no bin centre and uses bin 2; neighbouring narrow bands may
        // share a bin.
        const int nearest = juce::jlimit (1, n / 2, (int) std::lround (std::sqrt (bandEdgeHz (band) * bandEdgeHz (band + 1)) / binHz));
        firstBin.push_back (first <= last ? first : nearest);
        lastBin.push_back (first <= last ? last : nearest);
    }
}

// Edges are spaced by equal ratios from 20 Hz to half the sample rate. At 48 kHz the point halfway
// up is about 693 Hz. `band` may equal numBands, which gives the upper edge of the last band.
double Spectrogram::bandEdgeHz (int band) const
{
    const double lowest = 20.0, highest = sampleRate * 0.5;
    return lowest * std::pow (highest / lowest, (double) band / numBands);
}

// Frame f starts at sample f * hop whether the hop is shorter or longer than the window, and
// drawSpectrogram depends on that to find the frame for a given time. Samples after the last full
// window make no frame.
void Spectrogram::add (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    const int n = fft.getSize();
    const int channels = juce::jmin (numChannels, buffer.getNumChannels());

    for (int i = 0; i < numSamples; ++i)
    {
        // With a hop longer than the window, the samples between two frames are not analysed.
        if (skip > 0)
        {
            --skip;
            continue;
        }

        for (int ch = 0; ch < channels; ++ch)
            history[(size_t) ch][(size_t) filled] = buffer.getSample (ch, i);

        if (++filled == n)
        {
            analyseFrame();

            // With a window of 2048 and a hop of 321, the newest 1727 samples are kept and none
            // skipped. With a hop of 3000 nothing is kept and the next 952 samples are passed
            // over.
            const int keep = juce::jmax (0, n - hop);
            // The hop is at least 64, so fewer than n samples are kept: the copy moves towards the
            // front and there is room for new samples.
            for (auto& h : history)
                std::copy (h.end() - keep, h.end(), h.begin());

            filled = keep;
            skip = juce::jmax (0, hop - n);
        }
    }
}

// Appends one byte for each band, lowest band first, so frame after frame lies in one flat array
// that levelDb indexes.
void Spectrogram::analyseFrame()
{
    const int n = fft.getSize();
    // Starts from zero for every frame, unlike the running total in SpectrumAverage.
    std::vector<double> power ((size_t) n / 2 + 1);
    addAveragePower (fft, history, window, power);

    // A full-scale sine gives a peak of |X| = N / 4 under a Hann window: that is 0 dBFS.
    const double fullScale = (double) n / 4.0;
    for (int band = 0; band < numBands; ++band)
    {
        // The mean, not the peak: a band's peak would hide the narrow notches of a comb.
        double sum = 0.0;
        for (int k = firstBin[(size_t) band]; k <= lastBin[(size_t) band]; ++k)
            sum += power[(size_t) k];
        // The constructor stores at least one bin for each band, so the divisor is never zero.
        const double mean = sum / (lastBin[(size_t) band] - firstBin[(size_t) band] + 1);

        const double db = 10.0 * std::log10 (mean / (fullScale * fullScale) + 1.0e-30);
        // The level is stored in steps of half a decibel above minimumLevel: 30 dB above it
        // becomes 60. To fit in a byte, minimumLevel must not go below -127.5.
        const double scaled = (juce::jlimit ((double) minimumLevel, 0.0, db) - minimumLevel) * 2.0;
        frames.push_back ((juce::uint8) std::lround (scaled));
    }
}

// Undoes the packing done in analyseFrame. Neither index is checked: `frame` must be below
// getNumFrames() and `band` below numBands.
float Spectrogram::levelDb (int frame, int band) const
{
    return minimumLevel + (float) frames[(size_t) frame * numBands + (size_t) band] * 0.5f;
}

//==============================================================================
namespace
{
    const juce::Colour background   { 0xff15130f };
    const juce::Colour panelFill    { 0xff1f1c17 };
    const juce::Colour panelBorder  { 0xff4a4337 };
    const juce::Colour gridColour   { 0xff332e26 };
    const juce::Colour titleColour  { 0xffeadfc4 };
    const juce::Colour textColour   { 0xffb8ab8f };
    // The colours are partly transparent so that one channel shows through the other; legends and
    // curves set them to opaque. drawWaveform picks a colour by channel number, so a trace may
    // have at most two channels.
    const juce::Colour channelColours[2] { juce::Colour (0xc0e8a33c), juce::Colour (0xb05aa6d8) };

    // The left margin has to hold the level labels, which start 76 pixels left of a panel. The
    // right one holds the colour scale and its numbers, which reach 61 pixels beyond the panel.
    constexpr float leftMargin = 80.0f, rightMargin = 70.0f;
    // The bottom of the spectrum panels; lower levels are drawn on the bottom edge.
    constexpr float minimumDb = -120.0f;

    // Picks the smallest step that divides the length into at most 12 parts. For 45 s, a step of 2
    // s would give 22.5 parts, so the answer is 5 s with 9.
    double niceTimeStep (double seconds)
    {
        for (const double step : { 0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 20.0, 30.0, 60.0, 120.0, 300.0, 600.0, 1800.0 })
            if (seconds / step <= 12.0)
                return step;

        return 3600.0;
    }

    juce::String frequencyLabel (double hz)
    {
        return hz >= 1000.0 ? juce::String (hz / 1000.0) + " kHz" : juce::String ((int) hz) + " Hz";
    }

    /** Dark to amber to cream as the level rises from the floor to full scale. */
    juce::Colour heatColour (float level)
    {
        // Three blends that meet at 0.5 and 0.8 with the same colour on both sides, so the scale
        // has no jumps. A level of 0.65 lies halfway between `middle` and `high`.
        const float x = juce::jlimit (0.0f, 1.0f, level);
        const juce::Colour floor (0xff15130f), middle (0xffb0541a), high (0xffe8a33c), top (0xfffff3d6);
        if (x < 0.5f)   return floor.interpolatedWith (middle, x / 0.5f);
        if (x < 0.8f)   return middle.interpolatedWith (high, (x - 0.5f) / 0.3f);
        return high.interpolatedWith (top, (x - 0.8f) / 0.2f);
    }

    // drawSpectrogram uses this for the picture and for the scale beside it, where the numbers 0,
    // -50 and -100 are written out and fit only this floor.
    constexpr float spectrogramFloorDb = -100.0f; // the colour scale's bottom
}

SignalPlot::SignalPlot (juce::int64 longestRender, juce::int64 inputSamples, double rate, int inputChannels, int outputChannels)
    : longest (juce::jmax<juce::int64> (1, longestRender)), inputLength (inputSamples), sampleRate (rate),
      columns ((int) ((float) width - leftMargin - rightMargin)),
      chunk (juce::jmax<juce::int64> (1, longest / ((juce::int64) columns * 64))),
      numChunks ((longest + chunk - 1) / chunk),
      inputSpectrum (inputChannels, rate), outputSpectrum (outputChannels, rate),
      outputSpectrogram (outputChannels, rate, longest)
{
    // A trace keeps the lowest and highest sample of each stretch of `chunk` samples, about 64
    // stretches to a column if the render runs to its longest, so that one that ends early still
    // has detail. With 1000 columns and 2,880,000 samples, a stretch is 45 samples and there are
    // 64,000 of them.
    for (auto* trace : { &inputTrace, &outputTrace })
    {
        trace->numChannels = trace == &inputTrace ? inputChannels : outputChannels;
        // A minimum far above the maximum marks a stretch that has received no samples;
        // drawWaveform relies on this to leave it blank. The stretches of one channel lie
        // together, followed by those of the next.
        trace->minimum.assign ((size_t) (numChunks * trace->numChannels), 1.0e9f);
        trace->maximum.assign ((size_t) (numChunks * trace->numChannels), -1.0e9f);
    }
}

void SignalPlot::addToTrace (Trace& trace, const juce::AudioBuffer<float>& buffer, int numSamples, juce::int64 position)
{
    const int channels = juce::jmin (trace.numChannels, buffer.getNumChannels());

    for (int i = 0; i < numSamples; ++i)
    {
        // Samples past the longest render expected are added to the last stretch, so the index
        // stays inside the arrays.
        const auto stretch = juce::jmin (numChunks - 1, (position + i) / chunk);

        for (int ch = 0; ch < channels; ++ch)
        {
            const float v = buffer.getSample (ch, i);
            const auto index = (size_t) (ch * numChunks + stretch);
            trace.minimum[index] = juce::jmin (trace.minimum[index], v);
            trace.maximum[index] = juce::jmax (trace.maximum[index], v);
        }
    }
}

// Blocks must come in order and without gaps: the traces use `position`, but the spectra and the
// spectrogram simply join each block to the one before.
void SignalPlot::addBlock (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                           int numSamples, juce::int64 position)
{
    // The input panel shows the file itself, not the silence fed during the tail.
    const int inputPart = (int) juce::jlimit<juce::int64> (0, numSamples, inputLength - position);
    // With an input of 1000 samples, the block of 512 at position 512 gives 488 samples to the
    // input panel, and the block at 1024 gives none.
    if (inputPart > 0)
    {
        addToTrace (inputTrace, input, inputPart, position);
        inputSpectrum.add (input, inputPart);
    }

    addToTrace (outputTrace, output, numSamples, position);
    outputSpectrum.add (output, numSamples);
    outputSpectrogram.add (output, numSamples);
    totalSamples = juce::jmax (totalSamples, position + numSamples);
}

// The spectrogram needs no such step, since it draws only the frames it has completed.
void SignalPlot::finish()
{
    inputSpectrum.finish();
    outputSpectrum.finish();
    // Drawing divides by this length, so a render without any samples counts as one sample long.
    totalSamples = juce::jmax<juce::int64> (1, totalSamples);
}

namespace
{
    /** Draws an axis label just right of `x` at the bottom of `area`, on a dark backing so that it
        reads over a bright spectrogram too; one that would not fit inside the panel is left out,
        rather than run into what lies beside the panel (the spectrogram's colour scale). */
    void drawAxisLabel (juce::Graphics& g, const juce::String& text, float x, juce::Rectangle<float> area)
    {
        const juce::Font font (12.0f);
        const juce::Rectangle<float> box (x + 2.0f, area.getBottom() - 16.0f, font.getStringWidthFloat (text) + 6.0f, 14.0f);
        // The panel's grid line is drawn by the caller and stays even when its label is left out.
        if (box.getRight() > area.getRight() - 2.0f)
            return;

        g.setColour (panelFill.withAlpha (0.8f));
        g.fillRoundedRectangle (box, 3.0f);
        g.setFont (font);
        g.setColour (textColour);
        g.drawText (text, box.withTrimmedLeft (3.0f), juce::Justification::centredLeft);
    }
}

void SignalPlot::drawTimeAxis (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const double seconds = (double) totalSamples / sampleRate;
    const double step = niceTimeStep (seconds);

    // Ticks at zero and at the very end would fall on the panel's border, so 45 s in steps of 5 s
    // shows 5 to 40. Multiplying for each tick keeps rounding errors from adding up.
    for (int tick = 1; tick * step < seconds; ++tick)
    {
        const double t = tick * step;
        const float x = area.getX() + (float) (t / seconds) * area.getWidth();
        g.setColour (gridColour);
        g.drawVerticalLine ((int) x, area.getY(), area.getBottom());
        drawAxisLabel (g, juce::String (t) + " s", x, area);
    }
}

void SignalPlot::drawWaveform (juce::Graphics& g, juce::Rectangle<float> area, const Trace& trace,
                               const juce::String& label) const
{
    const float centre = area.getCentreY();
    // Leaves a little room above and below, so that the lines for +1 and -1 lie inside the panel.
    const float halfHeight = area.getHeight() * 0.5f * 0.92f;

    g.setColour (gridColour);
    for (const float level : { -1.0f, -0.5f, 0.0f, 0.5f, 1.0f })
        g.drawHorizontalLine ((int) (centre - level * halfHeight), area.getX(), area.getRight());

    g.setFont (juce::Font (12.0f));
    g.setColour (textColour);
    for (const float level : { -1.0f, 0.0f, 1.0f })
        g.drawText (level == 0.0f ? "0" : (level > 0.0f ? "+1" : "-1"),
                    juce::Rectangle<float> (area.getX() - 40.0f, centre - level * halfHeight - 7.0f, 34.0f, 14.0f),
                    juce::Justification::centredRight);

    drawTimeAxis (g, area);

    // Gather the stretches into columns over the length actually rendered.
    const auto usedChunks = juce::jlimit<juce::int64> (1, numChunks, (totalSamples + chunk - 1) / chunk);
    for (int ch = 0; ch < trace.numChannels; ++ch)
    {
        g.setColour (channelColours[ch]);
        // The same far-apart starting values as in the traces, so a column that gets nothing can
        // be recognised below.
        std::vector<float> low ((size_t) columns, 1.0e9f), high ((size_t) columns, -1.0e9f);

        for (juce::int64 k = 0; k < usedChunks; ++k)
        {
            // Spreads the stretches over the length really rendered. With 1000 columns and
            // stretches of 45 samples in 1,440,000, stretch 16,000 lands in column 500. The
            // multiplication comes before the division so that the whole-number result keeps its
            // precision.
            const auto c = (size_t) juce::jmin<juce::int64> (columns - 1, k * chunk * columns / totalSamples);
            const auto index = (size_t) (ch * numChunks + k);
            low[c] = juce::jmin (low[c], trace.minimum[index]);
            high[c] = juce::jmax (high[c], trace.maximum[index]);
        }

        for (int c = 0; c < columns; ++c)
        {
            // No stretch fell into this column, as happens when a render has fewer samples than
            // the panel has columns.
            if (low[(size_t) c] > high[(size_t) c])
                continue;

            // Samples beyond full scale are drawn at the +1 or -1 line.
            const float top = centre - juce::jlimit (-1.0f, 1.0f, high[(size_t) c]) * halfHeight;
            const float bottom = centre - juce::jlimit (-1.0f, 1.0f, low[(size_t) c]) * halfHeight;
            // At least one pixel high, so silence still shows as a line.
            g.fillRect (area.getX() + (float) c, top, 1.0f, juce::jmax (1.0f, bottom - top));
        }
    }

    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.setColour (titleColour);
    g.drawText (label, area.reduced (8.0f, 4.0f).removeFromTop (18.0f), juce::Justification::centredLeft);

    if (trace.numChannels > 1)
    {
        auto legend = area.reduced (8.0f, 4.0f).removeFromTop (18.0f).removeFromRight (90.0f);
        g.setFont (juce::Font (13.0f));
        for (int ch = 0; ch < 2; ++ch)
        {
            g.setColour (channelColours[ch].withAlpha (1.0f));
            g.drawText (ch == 0 ? "left" : "right", legend.removeFromLeft (45.0f), juce::Justification::centredRight);
        }
    }
}

void SignalPlot::drawSpectrogram (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& label) const
{
    const int numFrames = outputSpectrogram.getNumFrames();
    const int rows = Spectrogram::numBands;
    const int hop = outputSpectrogram.getHop();
    // Has to follow the transform size of Spectrogram: if that changes, this must too, or the
    // picture shifts in time.
    const double frameCentreOffset = (double) (1 << 10); // half the analysis window

    // One pixel per column and band, then scaled into the panel; each column shows the frame
    // whose window is centred nearest to the column's time.
    juce::Image picture (juce::Image::RGB, columns, rows, true);
    // Without any frames the loop does not run, which keeps levelDb from being asked for a frame
    // that does not exist, and the picture stays black.
    for (int c = 0; c < columns && numFrames > 0; ++c)
    {
        const double sample = ((double) c + 0.5) / columns * (double) totalSamples;
        // Frame f is centred on sample f * hop + 1024. With a hop of 321, sample 33,124 gives
        // (33,124 - 1024) / 321 = frame 100. Times before the first centre use frame 0, and times
        // after the last centre use the last frame.
        const int frame = juce::jlimit (0, numFrames - 1, (int) std::lround ((sample - frameCentreOffset) / hop));

        for (int band = 0; band < rows; ++band)
        {
            const float db = outputSpectrogram.levelDb (frame, band);
            // Band 0 is the lowest but image rows count from the top, hence the flip. The level
            // becomes a share of the colour scale: -50 dB gives 0.5.
            picture.setPixelAt (c, rows - 1 - band, heatColour ((db - spectrogramFloorDb) / -spectrogramFloorDb));
        }
    }

    g.drawImage (picture, area, juce::RectanglePlacement::stretchToFit);

    // Frequency axis in Hz, time axis in s, the colour scale in dBFS.
    const double lowest = outputSpectrogram.bandEdgeHz (0), highest = outputSpectrogram.bandEdgeHz (rows);
    // The same logarithmic spacing as bandEdgeHz, so the lines meet the rows of the picture they
    // name.
    const auto yFor = [&] (double hz) { return area.getBottom() - (float) (std::log (hz / lowest) / std::log (highest / lowest)) * area.getHeight(); };

    g.setFont (juce::Font (12.0f));
    for (const double hz : { 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0, 50000.0 })
    {
        // The list rises, so nothing after this value could fit either.
        if (hz >= highest)
            break;

        g.setColour (gridColour.withAlpha (0.5f));
        g.drawHorizontalLine ((int) yFor (hz), area.getX(), area.getRight());
        g.setColour (textColour);
        g.drawText (frequencyLabel (hz), juce::Rectangle<float> (area.getX() - 62.0f, yFor (hz) - 7.0f, 56.0f, 14.0f),
                    juce::Justification::centredRight);
    }

    drawTimeAxis (g, area);

    const juce::Rectangle<float> scale (area.getRight() + 8.0f, area.getY() + 4.0f, 10.0f, area.getHeight() - 8.0f);
    for (int y = 0; y < (int) scale.getHeight(); ++y)
    {
        // Runs from full scale at the top to the floor at the bottom, in the direction the numbers
        // beside it are placed.
        g.setColour (heatColour (1.0f - (float) y / scale.getHeight()));
        g.fillRect (scale.getX(), scale.getY() + (float) y, scale.getWidth(), 1.0f);
    }

    g.setColour (textColour);
    for (const float db : { 0.0f, -50.0f, -100.0f })
    {
        const float y = scale.getY() + (db / spectrogramFloorDb) * scale.getHeight();
        g.drawText (juce::String ((int) db), juce::Rectangle<float> (scale.getRight() + 3.0f, y - 7.0f, 40.0f, 14.0f),
                    juce::Justification::centredLeft);
    }
    // A quarter of the way down lies between the numbers 0 and -50, so the unit covers neither.
    g.drawText ("dBFS", juce::Rectangle<float> (scale.getRight() + 3.0f, scale.getY() + 0.25f * scale.getHeight() - 7.0f, 40.0f, 14.0f),
                juce::Justification::centredLeft);

    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.setColour (titleColour);
    g.drawText (label, area.reduced (8.0f, 4.0f).removeFromTop (18.0f), juce::Justification::centredLeft);
}

// Draws `main` as the strong curve. A null `reference` leaves out both the second curve and the
// legend.
void SignalPlot::drawSpectrum (juce::Graphics& g, juce::Rectangle<float> area, const SpectrumAverage& main,
                               const SpectrumAverage* reference, const juce::String& label) const
{
    const double lowest = 20.0;
    const double highest = sampleRate * 0.5;
    const double logSpan = std::log (highest / lowest);
    const auto xFor = [&] (double hz) { return area.getX() + (float) (std::log (hz / lowest) / logSpan) * area.getWidth(); };
    // The inverse of xFor; `curve` uses it to find the frequencies that one pixel covers.
    const auto hzFor = [&] (float x) { return lowest * std::exp ((double) ((x - area.getX()) / area.getWidth()) * logSpan); };
    // 0 dB is the top edge and minimumDb the bottom one: -30 dB lies a quarter of the way down.
    // Levels outside are held at the edges.
    const auto yFor = [&] (float db) { return area.getY() + juce::jlimit (0.0f, 1.0f, db / minimumDb) * area.getHeight(); };

    g.setFont (juce::Font (12.0f));

    for (float db = 0.0f; db >= minimumDb; db -= 20.0f)
    {
        g.setColour (gridColour);
        g.drawHorizontalLine ((int) yFor (db), area.getX(), area.getRight());
        g.setColour (textColour);
        g.drawText (juce::String ((int) db) + " dBFS", juce::Rectangle<float> (area.getX() - 76.0f, yFor (db) - 7.0f, 70.0f, 14.0f),
                    juce::Justification::centredRight);
    }

    for (const double hz : { 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0, 50000.0 })
    {
        if (hz >= highest)
            break;

        const float x = xFor (hz);
        g.setColour (gridColour);
        g.drawVerticalLine ((int) x, area.getY(), area.getBottom());
        drawAxisLabel (g, frequencyLabel (hz), x, area);
    }

    const auto curve = [&] (const SpectrumAverage& spectrum)
    {
        juce::Path path;
        for (float x = area.getX(); x < area.getRight(); x += 1.0f)
        {
            // Each pixel shows the level over its own slice of frequencies. Near 20 Hz a slice can
            // be narrower than a bin, and levelDb interpolates; higher up it averages several
            // bins.
            const float y = yFor (spectrum.levelDb (hzFor (x), hzFor (x + 1.0f)));
            // Comparing floats for equality works here because x starts as this very value.
            if (x == area.getX())
                path.startNewSubPath (x, y);
            else
                path.lineTo (x, y);
        }
        return path;
    };

    // Drawn first, so that the main curve lies on top.
    if (reference != nullptr)
    {
        g.setColour (textColour.withAlpha (0.55f));
        g.strokePath (curve (*reference), juce::PathStrokeType (1.0f));
    }

    g.setColour (channelColours[0].withAlpha (1.0f));
    g.strokePath (curve (main), juce::PathStrokeType (1.6f));

    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.setColour (titleColour);
    g.drawText (label, area.reduced (8.0f, 4.0f).removeFromTop (18.0f), juce::Justification::centredLeft);

    if (reference != nullptr)
    {
        auto legend = area.reduced (8.0f, 4.0f).removeFromTop (18.0f).removeFromRight (160.0f);
        g.setFont (juce::Font (13.0f));
        g.setColour (channelColours[0].withAlpha (1.0f));
        g.drawText ("output", legend.removeFromLeft (80.0f), juce::Justification::centredRight);
        g.setColour (textColour);
        g.drawText ("input", legend, juce::Justification::centredRight);
    }
}

// Expects finish to have been called. It changes nothing in the plot, so it can be called again
// with another title.
juce::Image SignalPlot::draw (const juce::String& title, const juce::StringArray& settingsLines) const
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);

    g.setColour (titleColour);
    g.setFont (juce::Font (20.0f, juce::Font::bold));
    g.drawText (title, juce::Rectangle<float> (20.0f, 12.0f, (float) width - 40.0f, 26.0f), juce::Justification::centredLeft);

    g.setFont (juce::Font (14.0f));
    g.setColour (textColour);
    // Moves down with every settings line, so more lines leave less height for the panels.
    float y = 42.0f;
    for (const auto& line : settingsLines)
    {
        g.drawText (line, juce::Rectangle<float> (20.0f, y, (float) width - 40.0f, 17.0f), juce::Justification::centredLeft);
        y += 18.0f;
    }

    const float gap = 16.0f;
    const float top = y + 10.0f;
    // What is left below the text, less the bottom margin and four gaps, is shared by five panels.
    // A sixth would need both numbers changed.
    const float panelHeight = ((float) height - top - 16.0f - 4.0f * gap) / 5.0f;
    const float panelWidth = (float) columns;

    // Paints the empty panel and returns its area, so it must run before the content is drawn or
    // it would cover it.
    const auto panel = [&] (int index)
    {
        juce::Rectangle<float> area (leftMargin, top + (float) index * (panelHeight + gap), panelWidth, panelHeight);
        g.setColour (panelFill);
        g.fillRect (area);
        g.setColour (panelBorder);
        g.drawRect (area.expanded (1.0f), 1.0f);
        return area;
    };

    drawWaveform (g, panel (0), inputTrace, "Input waveform");

    const auto outputArea = panel (1);
    drawWaveform (g, outputArea, outputTrace, "Output waveform");

    // Marks where the input ends when the render went on past it: 10 s of input in a render of
    // 12.5 s puts the line at 80 % of the width.
    if (inputLength < totalSamples)
    {
        const float x = outputArea.getX() + (float) ((double) inputLength / (double) totalSamples) * outputArea.getWidth();
        g.setColour (titleColour.withAlpha (0.6f));
        const float dashes[] { 4.0f, 4.0f };
        g.drawDashedLine (juce::Line<float> (x, outputArea.getY() + 22.0f, x, outputArea.getBottom()), dashes, 2, 1.0f);
        g.setFont (juce::Font (12.0f));
        g.drawText ("tail", juce::Rectangle<float> (x + 4.0f, outputArea.getY() + 22.0f, 40.0f, 14.0f), juce::Justification::centredLeft);
    }

    drawSpectrum (g, panel (2), inputSpectrum, nullptr, "Input spectrum");
    drawSpectrum (g, panel (3), outputSpectrum, &inputSpectrum, "Output spectrum");
    drawSpectrogram (g, panel (4), "Output spectrogram");

    return image;
}

// Returns false with a reason in `error` when the file cannot be created, the image cannot be
// encoded or closing fails.
bool writePng (const juce::Image& image, const juce::File& file, std::string& error)
{
    auto stream = CheckedFileStream::create (file, error);
    if (stream == nullptr)
        return false;

    juce::PNGImageFormat png;
    const bool written = png.writeImageToStream (image, *stream);
    // Closed even after a failed encoding, and its result is checked because a write error may
    // show up only here.
    const bool closed = stream->close();

    // The stream's own reason comes first, since a failed write can also be what made the encoding
    // fail.
    if (! closed)
        error = stream->getError();
    else if (! written)
        error = "the image could not be encoded";

    return written && closed;
}
