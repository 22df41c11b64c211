// The host's program interface. VST3 and the standalone program see one host program, "Default":
// the factory programs live in the panel's list there. LV2 has no program interface of its own;
// its wrapper turns host programs into the bundle's presets, so there the sixteen factory programs
// are the host programs, and loading a preset applies the program.

#include "PluginProcessor.h"
#include "FactoryPrograms.h"

namespace
{
    const juce::Identifier factoryProgramProperty { "factoryProgram" };
    const char* const singleProgramName = "Default";
}

int VeskAudioProcessor::getNumPrograms()
{
    return wrapperType == wrapperType_LV2 ? numFactoryPrograms : 1;
}

int VeskAudioProcessor::getCurrentProgram()
{
    if (wrapperType != wrapperType_LV2)
        return 0;

    const juce::ScopedLock lock (stateLock);
    const int programNumber = (int) parameters.state.getProperty (factoryProgramProperty, 0);
    return programNumber >= 1 && programNumber <= numFactoryPrograms ? programNumber - 1 : 0;
}

void VeskAudioProcessor::setCurrentProgram (int index)
{
    if (wrapperType == wrapperType_LV2)
        loadFactoryProgram (index + 1);
}

const juce::String VeskAudioProcessor::getProgramName (int index)
{
    if (wrapperType != wrapperType_LV2)
        return index == 0 ? singleProgramName : "";

    return juce::isPositiveAndBelow (index, numFactoryPrograms) ? factoryProgramNames[(size_t) index] : "";
}

void VeskAudioProcessor::changeProgramName (int, const juce::String&) {}

void VeskAudioProcessor::loadFactoryProgram (int programNumber)
{
    if (programNumber < 1 || programNumber > numFactoryPrograms)
        return;

    const auto program = buildFactoryProgram (programNumber - 1);

    for (size_t i = 0; i < EngineControls::numFields; ++i)
    {
        if (auto* parameter = parameters.getParameter (engineControlIds[i]))
        {
            const auto& range = parameter->getNormalisableRange();
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (program[i])));
            parameter->endChangeGesture();
        }
    }

    const juce::ScopedLock lock (stateLock);
    parameters.state.setProperty (factoryProgramProperty, programNumber, nullptr);
}

void VeskAudioProcessor::reportParametersToHost()
{
    if (wrapperType != wrapperType_LV2)
        return;

    // Announcing a value the parameter already holds: the wrapper marks it to be sent with the
    // next block. The tree takes the parameter's value as it is, so a value between steps (a
    // fresh instance's tap offsets) settles on the step that the host is told.
    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}
