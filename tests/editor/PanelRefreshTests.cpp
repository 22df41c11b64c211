#include "EditorTestSupport.h"
#include "plugin/FactoryPrograms.h"

#include <atomic>
#include <thread>

using namespace EditorTest;

// The panel hears of outside changes only at its refresh tick, on the message thread: a host
// that automates on its audio thread, changes the program or restores a state reaches the knobs,
// buttons and the program list at the next tick, and never runs anything of the panel itself.

namespace
{
    using PanelRefresh = EditorFixture;

    /** Sets every parameter from a thread of its own, as a host automating on its audio thread:
        from one end of its range to the other, starting with the end far from its default. */
    void automateEveryParameterOnAnotherThread (VeskAudioProcessor& p, int rounds)
    {
        std::thread host ([&p, rounds]
        {
            for (int round = 0; round < rounds; ++round)
            {
                for (auto* id : engineControlIds)
                {
                    auto* parameter = p.parameters.getParameter (id);
                    const bool farEnd = (round % 2 == 0) == (parameter->getDefaultValue() < 0.5f);
                    parameter->setValueNotifyingHost (farEnd ? 1.0f : 0.0f);
                }
            }
        });
        host.join();
    }

    std::vector<double> knobValues (VeskPanel& panel)
    {
        std::vector<double> values;
        for (auto& knob : panel.knobs)
            values.push_back (knob->slider.getValue());
        return values;
    }

    /** A panel that knows when it is inside its own tick. */
    struct TickMarkingPanel : VeskPanel
    {
        using VeskPanel::VeskPanel;

        void timerCallback() override
        {
            const juce::ScopedValueSetter<bool> ticking (inTick, true);
            VeskPanel::timerCallback();
        }

        bool inTick = false;
    };

    /** Every change of any knob, and whether the panel's tick on the message thread made it. */
    struct KnobWatch : juce::Slider::Listener
    {
        explicit KnobWatch (TickMarkingPanel& p) : panel (p)
        {
            for (auto& knob : panel.knobs)
                knob->slider.addListener (this);
        }

        ~KnobWatch() override
        {
            for (auto& knob : panel.knobs)
                knob->slider.removeListener (this);
        }

        void sliderValueChanged (juce::Slider*) override
        {
            ++changes;
            if (! panel.inTick || ! juce::MessageManager::getInstance()->isThisTheMessageThread())
                ++outsideTicks;
        }

        TickMarkingPanel& panel;
        int changes = 0, outsideTicks = 0;
    };

    juce::MemoryBlock stateWithProgram (int program)
    {
        VeskAudioProcessor source;
        if (program != 0)
            source.loadFactoryProgram (program);
        juce::MemoryBlock state;
        source.getStateInformation (state);
        return state;
    }
}

TEST_F (PanelRefresh, KnobsFollowAParameterChangedOnAnotherThreadAtTheNextTick)
{
    const auto before = knobValues (panel());
    automateEveryParameterOnAnotherThread (processor, 1);

    // Nothing has reached the knobs yet: no listener of theirs ran on the host's thread.
    EXPECT_EQ (knobValues (panel()), before);

    panel().timerCallback();

    for (size_t i = 0; i < engineControlIds.size(); ++i)
    {
        SCOPED_TRACE (engineControlIds[i]);
        auto& parameter = *processor.parameters.getParameter (engineControlIds[i]);
        EXPECT_EQ (panel().knobs[i]->slider.getValue(), (double) parameter.convertFrom0to1 (parameter.getValue()));
        EXPECT_NE (panel().knobs[i]->slider.getValue(), before[i]);
    }

    // The tick only shows what changed: it writes nothing back.
    HostRecorder host (processor);
    panel().timerCallback();
    EXPECT_TRUE (host.events.isEmpty());
}

TEST (PanelRefreshThreads, NothingOfThePanelRunsWhenAParameterChanges)
{
    VeskAudioProcessor processor;
    TickMarkingPanel panel (processor);
    panel.setVisible (true);
    KnobWatch watch (panel);

    automateEveryParameterOnAnotherThread (processor, 50);

    // Anything a listener would have posted arrives now, and real ticks come too.
    runMessageLoopFor (200);

    EXPECT_GT (watch.changes, 0);
    EXPECT_EQ (watch.outsideTicks, 0);
}

TEST_F (PanelRefresh, DragTypedValueAndDoubleClickEachWriteOneGesture)
{
    auto& slider = knob ("feedback").slider;
    const auto source = juce::Desktop::getInstance().getMainMouseSource();

    const auto mouse = [&] (juce::Point<float> at, juce::Point<float> downAt, int clicks, bool dragged)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (source, at, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &slider, &slider, now, downAt, now, clicks, dragged);
    };

    struct Case { const char* what; std::function<void()> act; float stored; bool moved; };
    const Case cases[] {
        { "drag up", [&]
          {
              const juce::Point<float> down { 50.0f, 50.0f };
              slider.mouseDown (mouse (down, down, 1, false));
              for (float dy = 5.0f; dy <= 40.0f; dy += 5.0f)
                  slider.mouseDrag (mouse (down.translated (0.0f, -dy), down, 1, true));
              slider.mouseUp (mouse (down.translated (0.0f, -40.0f), down, 1, true));
          }, 0.0f, true },
        { "typed value", [&] { valueBoxOf (slider)->setText ("0.25", juce::sendNotificationSync); }, 0.25f, false },
        { "double-click", [&] { slider.mouseDoubleClick (mouse ({ 50.0f, 50.0f }, { 50.0f, 50.0f }, 2, false)); },
          EngineControls {}.feedback, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        hostSets (processor, "feedback", 0.6f);
        panel().timerCallback();

        HostRecorder host (processor);
        c.act();

        ASSERT_GE (host.events.size(), 3);
        EXPECT_EQ (host.events[0], "begin feedback");
        EXPECT_EQ (host.events[host.events.size() - 1], "end feedback");
        EXPECT_EQ (host.begun, juce::StringArray ("feedback"));
        for (int i = 1; i < host.events.size() - 1; ++i)
            EXPECT_EQ (host.events[i], "change feedback");

        if (c.moved)
            EXPECT_GT (raw (processor, "feedback"), 0.6f);
        else
            EXPECT_NEAR (raw (processor, "feedback"), c.stored, 1e-6f);
        EXPECT_EQ (slider.getValue(), (double) raw (processor, "feedback"));
    }
}

TEST_F (PanelRefresh, ProgramListFollowsTheProgramHoweverItChanges)
{
    // A factory program a host's LV2 preset names reaches a running processor through the program
    // loader, on whatever thread the host restores presets; restored states carry it in their
    // "factoryProgram" property.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    VeskAudioProcessor lv2;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    VeskAudioProcessorEditor lv2Editor (lv2);
    auto& box = lv2Editor.panel.programBox;

    const auto onAnotherThread = [] (std::function<void()> f) { std::thread t (f); t.join(); };

    struct Case { const char* what; std::function<void()> change; int selected; const char* shown; };
    const Case cases[] {
        { "preset loaded by the host", [&] { lv2.loadFactoryProgram (5); }, 5, "5  Dub return" },
        { "preset from the host's worker thread", [&] { onAnotherThread ([&] { lv2.loadFactoryProgram (14); }); },
          14, "14  Industrial comb / Wide" },
        { "state restored", [&] { const auto s = stateWithProgram (9); lv2.setStateInformation (s.getData(), (int) s.getSize()); },
          9, "9  Vintage ensemble" },
        { "state restored on another thread",
          [&] { onAnotherThread ([&] { const auto s = stateWithProgram (2); lv2.setStateInformation (s.getData(), (int) s.getSize()); }); },
          2, "2  Tape drift / Wide" },
        { "state without a program restored", [&] { const auto s = stateWithProgram (0); lv2.setStateInformation (s.getData(), (int) s.getSize()); },
          0, "Factory presets" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.change();
        const auto values = allValues (lv2);

        lv2Editor.panel.timerCallback();

        EXPECT_EQ (box.getSelectedId(), c.selected);
        EXPECT_EQ (box.getSelectedId() != 0 ? box.getText() : box.getTextWhenNothingSelected(), juce::String (c.shown));
        // Selected without notification: the tick applies nothing.
        EXPECT_EQ (allValues (lv2), values);
    }
}

TEST_F (PresetFiles, LoadedPresetsNameStaysUntilTheProgramChanges)
{
    makeDistinctState();
    ASSERT_TRUE (panel().presetChosen (file ("Mine.txt"), true));
    ASSERT_TRUE (panel().presetChosen (file ("Mine.xml"), false));

    for (int tick = 0; tick < 3; ++tick)
        panel().timerCallback();

    EXPECT_EQ (panel().programBox.getSelectedId(), 0);
    EXPECT_EQ (panel().programBox.getTextWhenNothingSelected(), "Mine");

    processor.loadFactoryProgram (3);
    panel().timerCallback();
    EXPECT_EQ (panel().programBox.getSelectedId(), 3);
}
