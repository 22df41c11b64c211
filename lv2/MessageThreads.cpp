// The framework's message loop classes need its X11 declarations, which only this file sees.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wredundant-decls")
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include "MessageThreads.h"

struct PluginMessageThread::Shared
{
    // SharedResourcePointer keeps one object for the whole process: the first holder creates it,
    // later holders share it, and the last to go deletes it.
    juce::SharedResourcePointer<juce::MessageThread> thread;
};

PluginMessageThread::PluginMessageThread() : shared (std::make_unique<Shared>()) {}
PluginMessageThread::~PluginMessageThread() = default;

struct HostDrivenMessages::Shared
{
    // Objects that overlap share one loop, so a short-lived one made inside a call ends without
    // stopping the loop an open UI holds.
    juce::SharedResourcePointer<juce::HostDrivenEventLoop> loop;
};

HostDrivenMessages::HostDrivenMessages() : shared (std::make_unique<Shared>()) {}
HostDrivenMessages::~HostDrivenMessages() = default;

void HostDrivenMessages::processPendingMessages()
{
    shared->loop->processPendingEvents();
}
