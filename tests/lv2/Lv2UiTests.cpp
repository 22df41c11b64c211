// The panel as the bundle's LV2 UI, in a window of this host's own on the X display: it opens
// inside the host's window at the editor's size, a knob dragged with the mouse reaches the host
// as a port write inside a touch, the host's own values are not echoed back, and it resizes as
// the host asks.

#include "Lv2Host.h"

#include <gtest/gtest.h>

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <thread>
#include <vector>

namespace
{
    constexpr std::uint32_t feedbackPort = 2;
    constexpr float feedbackDefault = 0.32f;

    /** What the UI tells this host. */
    struct HostSide
    {
        struct Write { std::uint32_t port; float value; int touchesBefore; };
        std::vector<Write> writes;
        std::vector<std::pair<std::uint32_t, bool>> touches;
        int requestedWidth = 0, requestedHeight = 0;
    };

    void writePort (LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
    {
        auto& host = *static_cast<HostSide*> (controller);
        if (protocol == 0 && size == sizeof (float))
            host.writes.push_back ({ port, *static_cast<const float*> (buffer), (int) host.touches.size() });
    }

    void touch (LV2UI_Feature_Handle handle, uint32_t port, bool grabbed)
    {
        static_cast<HostSide*> (handle)->touches.emplace_back (port, grabbed);
    }

    int requestSize (LV2UI_Feature_Handle handle, int width, int height)
    {
        auto& host = *static_cast<HostSide*> (handle);
        host.requestedWidth = width;
        host.requestedHeight = height;
        return 0;
    }

    std::string pathOf (const char* fileUri)
    {
        char* path = lilv_file_uri_parse (fileUri, nullptr);
        std::string result = path != nullptr ? path : "";
        lilv_free (path);
        return result;
    }

    /** The bundle's UI, opened as a host opens it, in a top-level window of the host's. */
    class OpenUi
    {
    public:
        OpenUi()
        {
            display = XOpenDisplay (nullptr);
            if (display == nullptr || ! dsp.valid())
                return;

            parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1400, 900, 0, 0, 0);
            XMapWindow (display, parent);
            XSync (display, False);

            LilvUIs* uis = lilv_plugin_get_uis (lv2host::plugin());
            const LilvUI* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
            library = dlopen (pathOf (lilv_node_as_uri (lilv_ui_get_binary_uri (ui))).c_str(), RTLD_NOW | RTLD_LOCAL);
            const std::string uiUri = lilv_node_as_uri (lilv_ui_get_uri (ui));
            lilv_uis_free (uis);

            const auto entry = library != nullptr ? (LV2UI_DescriptorFunction) dlsym (library, "lv2ui_descriptor") : nullptr;
            descriptor = entry != nullptr ? entry (0) : nullptr;
            if (descriptor == nullptr || uiUri != descriptor->URI)
                return;

            resizeFeatureData = { &host, requestSize };
            touchFeatureData = { &host, touch };
            const LV2_Feature instanceFeature { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (dsp.get()) };
            const LV2_Feature parentFeature { LV2_UI__parent, (void*) (uintptr_t) parent };
            const LV2_Feature resizeFeature { LV2_UI__resize, &resizeFeatureData };
            const LV2_Feature touchFeature { LV2_UI__touch, &touchFeatureData };
            const LV2_Feature mapFeature { LV2_URID__map, lv2host::uridMap() };
            const LV2_Feature* features[] { &instanceFeature, &parentFeature, &resizeFeature, &touchFeature, &mapFeature, nullptr };

            handle = descriptor->instantiate (descriptor, lv2host::pluginUri(), lv2host::bundlePath().c_str(),
                                              writePort, &host, &widget, features);
            idleInterface = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
            resizeInterface = static_cast<const LV2UI_Resize*> (descriptor->extension_data (LV2_UI__resize));
            settle (20);
        }

        ~OpenUi()
        {
            if (handle != nullptr)
                descriptor->cleanup (handle);
            if (library != nullptr)
                dlclose (library);
            if (display != nullptr)
            {
                XDestroyWindow (display, parent);
                XCloseDisplay (display);
            }
        }

        bool valid() const { return handle != nullptr && widget != nullptr && idleInterface != nullptr; }

        /** Host idle calls for a while, with the DSP running, as a host's UI loop does. */
        void settle (int ticks)
        {
            for (int i = 0; i < ticks; ++i)
            {
                dsp.run (256);
                if (idleInterface != nullptr)
                    idleInterface->idle (handle);
                XSync (display, False);
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
        }

        /** The widget's window size as the X server has it. */
        std::pair<int, int> widgetSize()
        {
            XWindowAttributes attributes {};
            XGetWindowAttributes (display, (Window) (uintptr_t) widget, &attributes);
            return { attributes.width, attributes.height };
        }

        /** A mouse drag on the screen, from a point of the widget, moving up by `pixels`. */
        void dragUp (int x, int y, int pixels)
        {
            int rootX = 0, rootY = 0;
            Window child = 0;
            XTranslateCoordinates (display, (Window) (uintptr_t) widget, DefaultRootWindow (display), x, y, &rootX, &rootY, &child);

            XTestFakeMotionEvent (display, -1, rootX, rootY, 0);
            settle (3);
            XTestFakeButtonEvent (display, 1, True, 0);
            settle (3);
            for (int step = 1; step <= 10; ++step)
            {
                XTestFakeMotionEvent (display, -1, rootX, rootY - pixels * step / 10, 0);
                settle (2);
            }
            XTestFakeButtonEvent (display, 1, False, 0);
            settle (5);
        }

        lv2host::Instance dsp;
        HostSide host;
        Display* display = nullptr;
        Window parent = 0;
        void* library = nullptr;
        const LV2UI_Descriptor* descriptor = nullptr;
        LV2UI_Handle handle = nullptr;
        LV2UI_Widget widget = nullptr;
        const LV2UI_Idle_Interface* idleInterface = nullptr;
        const LV2UI_Resize* resizeInterface = nullptr;
        LV2UI_Resize resizeFeatureData {};
        LV2UI_Touch touchFeatureData {};
    };

    bool haveDisplay()
    {
        if (Display* d = XOpenDisplay (nullptr))
        {
            XCloseDisplay (d);
            return true;
        }
        return false;
    }
}

TEST (Lv2Ui, OpensInTheHostsWindowAndTellsTheHostOfAKnobDrag)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no X display (the test command starts one)";

    OpenUi ui;
    ASSERT_TRUE (ui.valid());

    // The editor's size for this screen (1920 x 1080 under the test command's X server).
    EXPECT_EQ (ui.host.requestedWidth, 1290);
    EXPECT_EQ (ui.host.requestedHeight, 780);
    EXPECT_EQ (ui.widgetSize(), std::make_pair (1290, 780));

    // Nothing was changed yet, so nothing was written.
    EXPECT_TRUE (ui.host.writes.empty());

    // The feedback knob: 488, 193, 122 x 100 on the panel, its face above the value box.
    ui.dragUp (549, 233, 80);

    ASSERT_FALSE (ui.host.writes.empty()) << "the drag reached no port";
    for (const auto& write : ui.host.writes)
        EXPECT_EQ (write.port, feedbackPort);
    EXPECT_GT (ui.host.writes.back().value, feedbackDefault + 0.05f);

    // Each write comes inside the knob's touch.
    ASSERT_GE (ui.host.touches.size(), 2u);
    EXPECT_EQ (ui.host.touches.front(), std::make_pair (feedbackPort, true));
    EXPECT_EQ (ui.host.touches.back(), std::make_pair (feedbackPort, false));
    EXPECT_GE (ui.host.writes.front().touchesBefore, 1);
    EXPECT_LT (ui.host.writes.back().touchesBefore, (int) ui.host.touches.size());
}

TEST (Lv2Ui, TheHostsOwnValuesAreNotEchoed)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no X display (the test command starts one)";

    OpenUi ui;
    ASSERT_TRUE (ui.valid());

    // Host automation: the port moves, the DSP plays it, the host tells the UI.
    for (const float value : { 0.1f, 0.5f, 0.77f })
    {
        ui.dsp.setControl ("feedback", value);
        ui.dsp.run (256);
        ui.descriptor->port_event (ui.handle, feedbackPort, sizeof (float), 0, &value);
        ui.settle (5);
    }

    EXPECT_TRUE (ui.host.writes.empty()) << ui.host.writes.size() << " writes, the first to port " << ui.host.writes[0].port;
}

TEST (Lv2Ui, ASecondUiOfTheSameInstanceIsRefused)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no X display (the test command starts one)";

    OpenUi ui;
    ASSERT_TRUE (ui.valid());

    // Both would show, and then delete, the instance's one editor.
    const LV2_Feature instanceFeature { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (ui.dsp.get()) };
    const LV2_Feature parentFeature { LV2_UI__parent, (void*) (uintptr_t) ui.parent };
    const LV2_Feature* features[] { &instanceFeature, &parentFeature, nullptr };
    LV2UI_Widget widget = nullptr;
    EXPECT_EQ (ui.descriptor->instantiate (ui.descriptor, lv2host::pluginUri(), lv2host::bundlePath().c_str(),
                                           writePort, &ui.host, &widget, features), nullptr);
    ui.settle (2);
}

TEST (Lv2Ui, ResizesAsTheHostAsks)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no X display (the test command starts one)";

    OpenUi ui;
    ASSERT_TRUE (ui.valid());
    ASSERT_NE (ui.resizeInterface, nullptr);

    ui.resizeInterface->ui_resize (ui.handle, 969, 586);
    ui.settle (10);
    EXPECT_EQ (ui.widgetSize(), std::make_pair (969, 586));
}
