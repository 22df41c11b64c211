#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The panel's palette: ten fully opaque colours of brass and amber on dark ink. */
namespace Palette
{
    constexpr juce::uint32 ink        = 0xFF201F1B;
    constexpr juce::uint32 panelDark  = 0xFF373730;
    constexpr juce::uint32 cream      = 0xFFF8EED2;
    constexpr juce::uint32 brass      = 0xFFA99471;
    constexpr juce::uint32 amber      = 0xFFEFBA68;
    constexpr juce::uint32 selection  = 0xFFBFA67B;
    constexpr juce::uint32 olive      = 0xFF45463E;
    constexpr juce::uint32 parchment  = 0xFFE3D6BA;
    constexpr juce::uint32 paleAmber  = 0xFFD9C79D;
    constexpr juce::uint32 bronze     = 0xFF716952;
}

/** The plug-in's look-and-feel: LookAndFeel_V4 recoloured in the palette, with its own knobs,
    buttons and combo boxes. */
class ArmLnF : public juce::LookAndFeel_V4
{
public:
    ArmLnF();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    juce::Font getPopupMenuFont() override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;
};

/** The bevelled plate from which buttons, combo boxes, sections, rails and scope boxes are built. */
void drawPlate (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour base, float cornerSize);

/** Where drawRotarySlider puts a knob in a slider's knob area: its centre and its radius. */
struct KnobPlace
{
    float cx, cy, radius;
};

KnobPlace knobPlaceIn (int x, int y, int width, int height) noexcept;

/** The square that holds everything drawKnob draws for a knob at this place, anti-aliased
    edges included. */
juce::Rectangle<float> knobFaceBounds (const KnobPlace&) noexcept;

/** A knob with its 21-tick scale; angle 0 points up and angles grow clockwise. */
void drawKnob (juce::Graphics& g, float cx, float cy, float radius, float angle,
               float startAngle, float endAngle, juce::Colour scaleColour);
