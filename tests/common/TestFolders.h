#pragma once

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

/** Makes a folder and any missing parents. Tests run side by side, and JUCE's createDirectory
    fails when another process makes a shared parent between its check and its mkdir; here a
    parent that appears meanwhile is fine. Whether the folder exists afterwards shows in
    isDirectory(). */
inline void makeFolder (const juce::File& folder)
{
    std::error_code ignored;
    std::filesystem::create_directories (folder.getFullPathName().toStdString(), ignored);
}

/** An empty folder of the running test's own below VESK_TEST_OUTPUT_DIR (the temporary folder
    when unset): `area`/<suite>-<test>-<time>, made afresh. Whether it could be made shows in
    isDirectory(). */
inline juce::File freshFolderForThisTest (const juce::String& area)
{
    const auto base = juce::SystemStats::getEnvironmentVariable ("VESK_TEST_OUTPUT_DIR",
                          juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName());
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    auto folder = juce::File (base).getChildFile (area)
                      .getChildFile (juce::String (info->test_suite_name()) + "-" + info->name()
                                     + "-" + juce::String (juce::Time::currentTimeMillis()));
    folder.deleteRecursively();
    makeFolder (folder);
    return folder;
}

/** Every file in a folder, hidden ones included (a leftover temporary would be hidden), sorted. */
inline juce::StringArray filesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());
    names.sort (false);
    return names;
}
