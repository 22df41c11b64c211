#pragma once

#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "engine/EngineControls.h"
#include "tests/common/MessageLoop.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace EditorTest
{
    using MessageLoop::deliverPendingMessages;
    using MessageLoop::runMessageLoopFor;

    struct ShownBox
    {
        juce::String title, description;
        juce::MessageBoxIconType icon;
    };

    /** The message boxes on screen now; closes them all. */
    inline std::vector<ShownBox> takeMessageBoxes()
    {
        std::vector<ShownBox> boxes;
        auto& modal = *juce::ModalComponentManager::getInstance();

        for (int i = 0; i < modal.getNumModalComponents(); ++i)
            if (auto* box = dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (i)))
                boxes.push_back ({ box->getName(), box->getDescription(), box->getAlertType() });

        modal.cancelAllModalComponents();
        deliverPendingMessages();
        return boxes;
    }

    inline int indexOf (const juce::String& parameterID)
    {
        for (size_t i = 0; i < engineControlIds.size(); ++i)
            if (parameterID == engineControlIds[i])
                return (int) i;

        ADD_FAILURE() << "no parameter " << parameterID;
        return 0;
    }

    inline float raw (VeskAudioProcessor& p, const juce::String& parameterID)
    {
        return p.parameters.getRawParameterValue (parameterID)->load();
    }

    /** All 38 plain values, in engine-control order. */
    inline std::array<float, EngineControls::numFields> allValues (VeskAudioProcessor& p)
    {
        std::array<float, EngineControls::numFields> values {};
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = raw (p, engineControlIds[i]);
        return values;
    }

    /** Writes a plain value as a host would. */
    inline void hostSets (VeskAudioProcessor& p, const juce::String& parameterID, float plainValue)
    {
        auto* parameter = p.parameters.getParameter (parameterID);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    /** Moves every parameter away from its default (to 30 % of its range, which no factory
        program uses for all fields), so that a write or a lost write shows. */
    inline void moveEveryParameter (VeskAudioProcessor& p)
    {
        for (auto* id : engineControlIds)
            p.parameters.getParameter (id)->setValueNotifyingHost (0.3f);
    }

    /** The value box under a knob. */
    inline juce::Label* valueBoxOf (juce::Slider& slider)
    {
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;
        return nullptr;
    }

    /** What a host sees of the parameters: gestures and changes, by parameter ID. */
    struct HostRecorder : juce::AudioProcessorListener
    {
        explicit HostRecorder (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
        ~HostRecorder() override { processor.removeListener (this); }

        juce::String idOf (int index) const
        {
            return dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index])->paramID;
        }

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { events.add ("change " + idOf (index)); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.add ("begin " + idOf (index)); begun.add (idOf (index)); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.add ("end " + idOf (index)); }

        juce::AudioProcessor& processor;
        juce::StringArray events, begun;
    };

    /** A processor with an editor, as a host holds them. */
    struct EditorFixture : ::testing::Test
    {
        VeskAudioProcessor processor;
        std::unique_ptr<VeskAudioProcessorEditor> editor { new VeskAudioProcessorEditor (processor) };

        VeskPanel& panel() { return editor->panel; }
        VeskPanel::Knob& knob (const juce::String& id) { return *panel().knobs[(size_t) indexOf (id)]; }

        void reopenEditor()
        {
            editor.reset();
            editor.reset (new VeskAudioProcessorEditor (processor));
        }

        void TearDown() override { takeMessageBoxes(); }
    };

    /** An editor and a private folder for preset files. */
    struct PresetFiles : EditorFixture
    {
        // Unique per process: CTest runs the cases of this suite side by side.
        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("vesk-preset-tests-" + juce::Uuid().toString());

        void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }

        void TearDown() override
        {
            EditorFixture::TearDown();
            folder.deleteRecursively();
        }

        juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

        /** A state worth saving: a program, then some knobs moved away from it. */
        void makeDistinctState()
        {
            panel().programBox.setSelectedId (10, juce::sendNotificationSync);
            hostSets (processor, "bias", -0.321f);
            hostSets (processor, "shape", 4.0f);
            hostSets (processor, "fast", 11.25f);
            hostSets (processor, "phaseInvert", 0.0f);
        }

        void expectOneErrorBox()
        {
            const auto boxes = takeMessageBoxes();
            ASSERT_EQ (boxes.size(), 1u);
            EXPECT_EQ (boxes[0].title, "VESK");
            EXPECT_EQ (boxes[0].description, "VESK. Preset file error");
            EXPECT_EQ (boxes[0].icon, juce::MessageBoxIconType::WarningIcon);
        }
    };
}
