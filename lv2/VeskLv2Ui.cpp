/*
 * Shows the processor's editor in a window embedded in the host's and keeps the host informed of
 * parameter values. Changes made on the UI thread are written to the host at once through the
 * processor listener; the rest go out on the next idle call, after pending messages and port
 * values. Both paths check `hostKnows`, so a value the host already has is not sent again. Size
 * changes travel both ways, with `resizingForHost` stopping echoes.
 */
#include "VeskLv2Ui.h"

#include "VeskLv2Plugin.h"

#include <cmath>
#include <limits>

VeskLv2Ui::VeskLv2Ui (VeskLv2Plugin& p, const HostFeatures& features)
    : plugin (p), host (features)
{
    // NaN equals nothing, so until the host is told of a port or reports it, this entry cannot
    // hold back a write.
    hostKnows.fill (std::numeric_limits<float>::quiet_NaN());

    auto& processor = plugin.getProcessor();
    // Needed before the first `setSize`, since `resized` uses the editor.
    editor.reset (processor.createEditorIfNeeded());
    jassert (editor != nullptr);

    setOpaque (true);
    setSize (editor->getWidth(), editor->getHeight());
    addAndMakeVisible (*editor);

    setVisible (false);
    addToDesktop (0, host.parentWindow);
    editor->addComponentListener (this);
    setVisible (true);

    processor.addListener (this);
    requestResize();
}

VeskLv2Ui::~VeskLv2Ui()
{
    auto& processor = plugin.getProcessor();
    processor.removeListener (this);
    editor->removeComponentListener (this);
    // Must come before `editor` is destroyed: the processor still names it as its active editor,
    // and the entry point refuses a new UI while one is set.
    processor.editorBeingDeleted (editor.get());
}

LV2UI_Widget VeskLv2Ui::getWidget()
{
    return getWindowHandle();
}

//==============================================================================
void VeskLv2Ui::portEvent (std::uint32_t port, std::uint32_t bufferSize, std::uint32_t format, const void* buffer)
{
    if (port >= lv2ports::numControls || format != 0 || bufferSize != sizeof (float) || buffer == nullptr)
        return;

    const float value = *static_cast<const float*> (buffer);
    // Kept in snapped form, so that it can equal the parameter's value in `tellHostOfChange`.
    if (std::isfinite (value))
        hostKnows[port] = plugin.getParameterPorts().heldFromPort (port, value);
}

int VeskLv2Ui::idle()
{
    messages.processPendingMessages();

    // The panel and the parameter tree hear of the host's values here, on this thread.
    plugin.getParameterPorts().announceHostValues();
    // Comes last, so that changes made by the messages above go out in the same idle call.
    tellHostOfChanges();
    // A nonzero result would tell the host that the UI has closed.
    return 0;
}

void VeskLv2Ui::tellHostOfChanges()
{
    for (std::uint32_t i = 0; i < lv2ports::numControls; ++i)
        tellHostOfChange (i);
}

void VeskLv2Ui::tellHostOfChange (std::uint32_t index)
{
    const auto& ports = plugin.getParameterPorts();
    const float now = ports.plainValue (index);

    // A value the host knows, or one its port gave the parameter, is not the plug-in's news.
    if (now == hostKnows[index] || now == ports.hostValue (index) || host.write == nullptr)
        return;

    hostKnows[index] = now;
    host.write (host.controller, index, sizeof (float), 0, &now);
}

//==============================================================================
bool VeskLv2Ui::onUiThread() const
{
    return juce::MessageManager::getInstance()->isThisTheMessageThread();
}

void VeskLv2Ui::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float)
{
    // The panel writes on this thread: its value goes to the host at once, inside its gesture.
    // Changes made on other threads (a state restored by the host) reach it on the next idle.
    if (juce::isPositiveAndBelow (parameterIndex, (int) lv2ports::numControls) && onUiThread())
        tellHostOfChange ((std::uint32_t) parameterIndex);
}

void VeskLv2Ui::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex)
{
    if (host.touch != nullptr && juce::isPositiveAndBelow (parameterIndex, (int) lv2ports::numControls) && onUiThread())
        host.touch->touch (host.touch->handle, (std::uint32_t) parameterIndex, true);
}

void VeskLv2Ui::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex)
{
    if (! juce::isPositiveAndBelow (parameterIndex, (int) lv2ports::numControls) || ! onUiThread())
        return;

    // The final value goes out before the touch is released, so the host receives it within the
    // gesture.
    tellHostOfChange ((std::uint32_t) parameterIndex);

    if (host.touch != nullptr)
        host.touch->touch (host.touch->handle, (std::uint32_t) parameterIndex, false);
}

//==============================================================================
int VeskLv2Ui::resizeFromHost (int width, int height)
{
    const juce::ScopedValueSetter<bool> scope (resizingForHost, true);
    setSize (width, height);
    return 0;
}

void VeskLv2Ui::resized()
{
    const juce::ScopedValueSetter<bool> scope (resizingForHost, true);

    // The editor keeps its limits and aspect ratio; the window around it follows.
    const auto area = editor->getLocalArea (this, getLocalBounds());
    // The size is in the editor's own coordinates: if the editor were scaled by 2, a window of 800
    // by 600 would give 400 by 300.
    editor->setBoundsConstrained ({ area.getWidth(), area.getHeight() });
}

void VeskLv2Ui::paint (juce::Graphics& g)
{
    // Fills what the editor leaves uncovered when its limits or aspect ratio do not match the
    // window.
    g.fillAll (juce::Colours::black);
}

void VeskLv2Ui::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    // Ignores moves, and size changes that began in `resized`, which would otherwise go back to
    // the host as new requests.
    if (wasResized && ! resizingForHost)
        requestResize();
}

void VeskLv2Ui::requestResize()
{
    const auto bounds = getLocalArea (editor.get(), editor->getLocalBounds());

    if (host.resize != nullptr && host.resize->ui_resize != nullptr)
        host.resize->ui_resize (host.resize->handle, bounds.getWidth(), bounds.getHeight());

    setSize (bounds.getWidth(), bounds.getHeight());
}
