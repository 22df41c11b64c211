#include "HostedPlugin.h"
#include "../common/SwitchWrites.h"

#include <gtest/gtest.h>

#if defined (__GNUC__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wshadow"
 #pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
 #pragma GCC diagnostic ignored "-Wunused-parameter"
#endif
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>
#if defined (__GNUC__)
 #pragma GCC diagnostic pop
#endif

namespace
{
    /** The module's component, as the host holds it. */
    struct ComponentFinder : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    };

    juce::String toString (const Steinberg::Vst::String128 text)
    {
        return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
    }
}

TEST (HostedPrograms, TheHostProgramListNamesItsProgram)
{
    auto instance = hosted::createInstance();
    ASSERT_NE (instance, nullptr);

    ComponentFinder finder;
    instance->getExtensions (finder);
    ASSERT_NE (finder.component, nullptr);

    Steinberg::Vst::IUnitInfo* units = nullptr;
    ASSERT_EQ (finder.component->queryInterface (Steinberg::Vst::IUnitInfo_iid, reinterpret_cast<void**> (&units)),
               Steinberg::kResultOk);
    ASSERT_NE (units, nullptr);

    // One program list with one program, which a validator and a host's list show by name.
    ASSERT_EQ (units->getProgramListCount(), 1);
    Steinberg::Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), Steinberg::kResultOk);
    EXPECT_EQ (list.programCount, 1);

    Steinberg::Vst::String128 name {};
    ASSERT_EQ (units->getProgramName (list.id, 0, name), Steinberg::kResultOk);
    EXPECT_EQ (toString (name).toStdString(), "Default");

    units->release();
}

TEST (HostedPrograms, SwitchReadsBackItsSavedPositionAfterARestore)
{
    // A host writes a switch with any normalised value, saves, writes another, restores, and
    // reads back: it must get the position the state holds, not its own stray value.
    for (const auto& c : switchWrites)
    {
        auto instance = hosted::createInstance();
        ASSERT_NE (instance, nullptr);
        auto* toggle = instance->getHostedParameter (12); // phaseInvert
        ASSERT_NE (toggle, nullptr);

        toggle->setValueNotifyingHost (c.written);

        juce::MemoryBlock saved;
        instance->getStateInformation (saved);
        toggle->setValueNotifyingHost (c.stray);
        instance->setStateInformation (saved.getData(), (int) saved.getSize());

        EXPECT_EQ (toggle->getValue(), c.position) << "wrote " << c.written << ", then " << c.stray;
        EXPECT_EQ (toggle->getCurrentValueAsText(), c.position != 0.0f ? "On" : "Off");
    }
}
