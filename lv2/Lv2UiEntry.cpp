// The LV2 UI's entry point. The UI needs the plug-in instance (instance-access: the panel draws
// the processor's published values and sets its parameters), the host's parent window, and the
// host's idle calls, which drive the framework's messages while the UI is open.

#include "Lv2Uris.h"
#include "MessageThreads.h"
#include "VeskLv2Plugin.h"
#include "VeskLv2Ui.h"

#include <lv2/core/lv2.h>
#include <lv2/core/lv2_util.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <cstring>

namespace
{
    VeskLv2Ui& uiOf (LV2UI_Handle handle) { return *static_cast<VeskLv2Ui*> (handle); }

    LV2UI_Handle instantiate (const LV2UI_Descriptor*, const char* pluginUri, const char*,
                              LV2UI_Write_Function write, LV2UI_Controller controller,
                              LV2UI_Widget* widget, const LV2_Feature* const* features)
    {
        auto* plugin = static_cast<VeskLv2Plugin*> (lv2_features_data (features, LV2_INSTANCE_ACCESS_URI));
        auto* parent = lv2_features_data (features, LV2_UI__parent);

        if (plugin == nullptr || parent == nullptr || widget == nullptr
            || pluginUri == nullptr || std::strcmp (pluginUri, lv2uris::plugin) != 0)
            return nullptr;

        // One panel per instance: a second UI would share, and then delete, the first one's editor.
        if (plugin->getProcessor().getActiveEditor() != nullptr)
            return nullptr;

        // Makes this thread the framework's message thread while any UI is open.
        const HostDrivenMessages messages;

        VeskLv2Ui::HostFeatures host;
        host.write = write;
        host.controller = controller;
        host.parentWindow = parent;
        host.resize = static_cast<const LV2UI_Resize*> (lv2_features_data (features, LV2_UI__resize));
        host.touch = static_cast<const LV2UI_Touch*> (lv2_features_data (features, LV2_UI__touch));

        auto* ui = new VeskLv2Ui (*plugin, host);
        *widget = ui->getWidget();
        return ui;
    }

    void cleanup (LV2UI_Handle handle)
    {
        const HostDrivenMessages messages;
        delete static_cast<VeskLv2Ui*> (handle);
    }

    void portEvent (LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
    {
        uiOf (handle).portEvent (port, size, format, buffer);
    }

    int idle (LV2UI_Handle handle) { return uiOf (handle).idle(); }
    int resize (LV2UI_Feature_Handle handle, int width, int height) { return uiOf (handle).resizeFromHost (width, height); }

    const void* extensionData (const char* uri)
    {
        static const LV2UI_Idle_Interface idleInterface { idle };
        static const LV2UI_Resize resizeInterface { nullptr, resize };

        if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
            return &idleInterface;

        if (std::strcmp (uri, LV2_UI__resize) == 0)
            return &resizeInterface;

        return nullptr;
    }
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    static const LV2UI_Descriptor descriptor { lv2uris::ui, instantiate, cleanup, portEvent, extensionData };
    return index == 0 ? &descriptor : nullptr;
}
