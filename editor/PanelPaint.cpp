#include "editor/VeskPanel.h"
#include "look/PanelDrawing.h"
#include "plugin/PluginProcessor.h"

void VeskPanel::paint (juce::Graphics& g)
{
    const auto look = liveLookOf (readings(), processor.outputScope, processor.modScope);
    const auto tubeBox = livePartBoxes[(int) LivePart::tube].toRectangle();

    // A refresh clips to a handful of small boxes, and the renderer cuts each copy by every box
    // of the clip: copied box by box, each copy stays as cheap as its own box. Each box is taken
    // a pixel wider than the part, so that rounding leaves no slivers of it for the last copy.
    // The tube's picture holds its backdrop too.
    {
        const juce::Graphics::ScopedSaveState saved (g);

        for (int i = 0; i < numLiveParts; ++i)
        {
            const auto box = livePartBoxes[i].toRectangle().expanded (1);

            if (! g.clipRegionIntersects (box))
                continue;

            {
                const juce::Graphics::ScopedSaveState inBox (g);
                g.reduceClipRegion (box);

                if ((LivePart) i == LivePart::tube)
                {
                    {
                        const juce::Graphics::ScopedSaveState inTube (g);
                        g.reduceClipRegion (tubeBox);
                        paintTube (g, look);
                    }

                    g.excludeClipRegion (tubeBox);
                }

                paintBackdrop (g);
            }

            g.excludeClipRegion (box);
        }

        paintBackdrop (g);
    }

    {
        const juce::Graphics::ScopedSaveState saved (g);
        g.excludeClipRegion (tubeBox);
        drawPanelLive (g, look);
    }

    // A part painted with values that the last tick did not see is painted again at the next
    // tick, or it could go on showing them after they have changed back.
    for (int i = 0; i < numLiveParts; ++i)
        if (livePartDiffers ((LivePart) i, look, tickLook) && g.clipRegionIntersects (livePartBoxes[i].toRectangle()))
            partsToRepaint.set ((size_t) i);
}

void VeskPanel::paintTube (juce::Graphics& g, const LiveLook& look)
{
    const auto box = livePartBoxes[(int) LivePart::tube].toRectangle().toFloat();

    tubePictures.paint (g, box, { look.glow, look.filament }, [this, &look] (juce::Graphics& picture)
    {
        paintBackdrop (picture);
        drawLivePart (picture, LivePart::tube, look);
    });
}

void VeskPanel::paintBackdrop (juce::Graphics& g)
{
    backdrop.paint (g, getLocalBounds().toFloat(), [] (juce::Graphics& backdropGraphics) { drawPanelBackdrop (backdropGraphics); });
}

PanelReadings VeskPanel::readings() const
{
    // Each published value is loaded once, so the three texts that follow the CV input always
    // agree within one frame.
    PanelReadings r;
    r.tubeGlow = processor.tubeGlow.load();
    r.modValue = processor.modValue.load();
    r.cvConnected = processor.cvConnected.load();

    for (size_t i = 0; i < r.meterLevels.size(); ++i)
        r.meterLevels[i] = processor.meterLevels[i].load();

    r.outputPeak = processor.outputPeak.load();
    r.correlation = processor.correlation.load();
    r.stereoSpread = processor.stereoSpread.load();
    r.delayTimeMs = processor.delayTimeMs.load();
    r.longLine = rangeButton.getToggleState();
    r.tubePath = tubePathValue.load();
    r.filterPath = filterPathValue.load();
    return r;
}

juce::String VeskPanel::pathLabel (int pathIndex) const
{
    return pathLabelFor (tubePathValue.load(), filterPathValue.load(), pathIndex);
}
