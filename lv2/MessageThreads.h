#pragma once

#include <memory>

/** The framework's message thread for the LV2 plug-in, shared by all its instances.

    Without a UI it is a thread of the framework's own, which runs the parameter tree's and the
    processor's messages. While a UI is open, the host's UI thread becomes the message thread,
    driven by the host's idle calls, as the framework's plug-in wrappers do it on Linux. */
class PluginMessageThread
{
public:
    PluginMessageThread();
    ~PluginMessageThread();

private:
    struct Shared;
    std::unique_ptr<Shared> shared;
};

/** Makes the calling thread (the host's UI thread) the framework's message thread while it
    lives; `processPendingMessages` runs what is waiting. */
class HostDrivenMessages
{
public:
    HostDrivenMessages();
    ~HostDrivenMessages();

    void processPendingMessages();

private:
    struct Shared;
    std::unique_ptr<Shared> shared;
};
