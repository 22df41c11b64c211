#pragma once

#include "Lv2Ports.h"
#include "MessageThreads.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <lv2/ui/ui.h>

#include <array>
#include <memory>

class VeskLv2Plugin;

/** The panel as the LV2 plug-in's X11 UI, inside the window the host gives it.

    While it is open, the host's UI thread is the framework's message thread, driven by the host's
    idle calls. The panel sets parameters as in every format; this UI tells the host of each value
    the plug-in side set (the panel, a factory program, a restored state) as a write to its
    port, inside a touch while the panel holds a gesture, so host automation, undo and saving
    see it. Values that came from the host's ports are never echoed back. */
class VeskLv2Ui : private juce::Component,
                  private juce::ComponentListener,
                  private juce::AudioProcessorListener
{
public:
    struct HostFeatures
    {
        LV2UI_Write_Function write = nullptr;
        LV2UI_Controller controller = nullptr;
        void* parentWindow = nullptr;
        const LV2UI_Resize* resize = nullptr;
        const LV2UI_Touch* touch = nullptr;
    };

    VeskLv2Ui (VeskLv2Plugin&, const HostFeatures&);
    ~VeskLv2Ui() override;

    /** The X window to embed in the host's. */
    LV2UI_Widget getWidget();

    /** The host tells of a port's value (control ports only). */
    void portEvent (std::uint32_t port, std::uint32_t bufferSize, std::uint32_t format, const void* buffer);

    /** The host's idle call: runs the framework's pending messages and tells the host of new
        values. */
    int idle();

    /** The host resized the window. */
    int resizeFromHost (int width, int height);

private:
    void tellHostOfChanges();
    void tellHostOfChange (std::uint32_t index);
    void requestResize();

    void resized() override;
    void paint (juce::Graphics&) override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override;

    bool onUiThread() const;

    HostDrivenMessages messages;
    VeskLv2Plugin& plugin;
    const HostFeatures host;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool resizingForHost = false;

    /** What the host was last told of, or told us, per port; NaN before either. */
    std::array<float, lv2ports::numControls> hostKnows {};

    JUCE_DECLARE_NON_COPYABLE (VeskLv2Ui)
};
