#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** Binds a knob to its parameter as the framework's slider attachment does: the parameter's own
    range and snapping, its value and text conversions, a double-click back to its default, and
    a change gesture around each drag, typed value or double-click.

    It never listens to the parameter. A parameter's listeners run on whichever thread changes
    it, and hosts automate on their audio thread, where the attachment's listener would lock and
    post a message for every change. The panel's refresh calls refresh() on the message thread
    instead, and the knob catches up with whatever changed since the tick before. */
class KnobBinding : private juce::Slider::Listener
{
public:
    KnobBinding (juce::RangedAudioParameter& parameter, juce::Slider& slider);
    ~KnobBinding() override;

    /** Moves the knob to the parameter's value if that changed since the knob last showed or
        wrote it; true when it moved. Message thread only. */
    bool refresh();

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    /** Puts a value on the knob without writing it back to the parameter. */
    void show (float normalisedValue);

    juce::RangedAudioParameter& parameter;
    juce::Slider& slider;
    float shownValue;            // normalised, as the parameter reports it
    bool showingValue = false;

    JUCE_DECLARE_NON_COPYABLE (KnobBinding)
};
