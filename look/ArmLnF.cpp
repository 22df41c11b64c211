#include "look/ArmLnF.h"

// Placeholder: the real look-and-feel replaces this file.
ArmLnF::ArmLnF() {}
void ArmLnF::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour& c, bool h, bool d) { LookAndFeel_V4::drawButtonBackground (g, b, c, h, d); }
juce::Font ArmLnF::getTextButtonFont (juce::TextButton& b, int h) { return LookAndFeel_V4::getTextButtonFont (b, h); }
void ArmLnF::drawComboBox (juce::Graphics& g, int w, int h, bool d, int bx, int by, int bw, int bh, juce::ComboBox& box) { LookAndFeel_V4::drawComboBox (g, w, h, d, bx, by, bw, bh, box); }
juce::Font ArmLnF::getComboBoxFont (juce::ComboBox& b) { return LookAndFeel_V4::getComboBoxFont (b); }
void ArmLnF::positionComboBoxText (juce::ComboBox& b, juce::Label& l) { LookAndFeel_V4::positionComboBoxText (b, l); }
juce::Font ArmLnF::getPopupMenuFont() { return LookAndFeel_V4::getPopupMenuFont(); }
void ArmLnF::drawRotarySlider (juce::Graphics& g, int x, int y, int w, int h, float p, float s, float e, juce::Slider& sl) { LookAndFeel_V4::drawRotarySlider (g, x, y, w, h, p, s, e, sl); }
juce::Label* ArmLnF::createSliderTextBox (juce::Slider& s) { return LookAndFeel_V4::createSliderTextBox (s); }
juce::Slider::SliderLayout ArmLnF::getSliderLayout (juce::Slider& s) { return LookAndFeel_V4::getSliderLayout (s); }
void drawPlate (juce::Graphics&, juce::Rectangle<float>, juce::Colour, float) {}
void drawKnob (juce::Graphics&, float, float, float, float, float, float, juce::Colour) {}
