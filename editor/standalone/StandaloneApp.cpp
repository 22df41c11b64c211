// The standalone program: the framework's standalone application, with VESK's own main window
// (the version in its title, audio settings without MIDI). Settings, start-up and shut-down are
// the framework's own: the properties file "VESK-DEMO.settings", the saved plug-in state, and
// the order in which the window, the holder and the settings go away.

#include "editor/StandaloneWindow.h"

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

class VeskStandaloneApp : public juce::JUCEApplication
{
public:
    VeskStandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName     = getApplicationName();
        options.filenameSuffix      = ".settings";
        options.osxLibrarySubFolder = "Application Support";
       #if JUCE_LINUX || JUCE_BSD
        options.folderName          = "~/.config";
       #else
        options.folderName          = "";
       #endif
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override           { return juce::CharPointer_UTF8 (JucePlugin_Name); }
    const juce::String getApplicationVersion() override        { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override                 { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        mainWindow = std::make_unique<VeskStandaloneWindow> (appProperties.getUserSettings());
        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<VeskStandaloneWindow> mainWindow;
};

JUCE_CREATE_APPLICATION_DEFINE (VeskStandaloneApp)
