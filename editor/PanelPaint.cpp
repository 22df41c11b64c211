#include "editor/VeskPanel.h"
#include "look/PanelDrawing.h"
#include "plugin/PluginProcessor.h"

void VeskPanel::paint (juce::Graphics& g)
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
    r.tubePath = plainValueOf (tubePathParameter);
    r.filterPath = plainValueOf (filterPathParameter);

    paintPanelFace (g, r, processor.outputScope, processor.modScope);
}

juce::String VeskPanel::pathLabel (int pathIndex) const
{
    return pathLabelFor (plainValueOf (tubePathParameter), plainValueOf (filterPathParameter), pathIndex);
}
