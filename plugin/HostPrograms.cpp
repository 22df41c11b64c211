// The host's program interface. Hosts see one program, "Default": the factory programs live in
// the panel's list, and in the LV2 bundle as its presets.

#include "PluginProcessor.h"
#include "FactoryPrograms.h"

namespace
{
    const juce::Identifier factoryProgramProperty { "factoryProgram" };
    const char* const singleProgramName = "Default";
}

int VeskAudioProcessor::getNumPrograms() { return 1; }
int VeskAudioProcessor::getCurrentProgram() { return 0; }
void VeskAudioProcessor::setCurrentProgram (int) {}

const juce::String VeskAudioProcessor::getProgramName (int index)
{
    return index == 0 ? singleProgramName : "";
}

void VeskAudioProcessor::changeProgramName (int, const juce::String&) {}

void VeskAudioProcessor::loadFactoryProgram (int programNumber)
{
    // Numbers count from 1 but the record is built by index, so 16 becomes 15. Letting 17 through
    // would reset every parameter to its default.
    if (programNumber < 1 || programNumber > numFactoryPrograms)
        return;

    const auto program = buildFactoryProgram (programNumber - 1);

    for (size_t i = 0; i < EngineControls::numFields; ++i)
    {
        if (auto* parameter = parameters.getParameter (engineControlIds[i]))
        {
            const auto& range = parameter->getNormalisableRange();
            parameter->beginChangeGesture();
            // The host is sent values from 0 to 1, so the plain value is first fitted to the range
            // and its step, then scaled: 3 on syncTime's range of 0 to 6 goes out as 0.5.
            parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (program[i])));
            parameter->endChangeGesture();
        }
    }

    // Taken after the loop, so the host notifications above run without stateLock held.
    const juce::ScopedLock lock (stateLock);
    parameters.state.setProperty (factoryProgramProperty, programNumber, nullptr);
}
