# Tests that link the plug-in's shared code (target VESK) and run the real JUCE classes.
file(GLOB VESK_PLUGIN_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/plugin/*.cpp)
add_executable(vesk_plugin_tests ${VESK_PLUGIN_TEST_SOURCES})
target_link_libraries(vesk_plugin_tests PRIVATE VESK GTest::gtest GTest::gtest_main)
target_include_directories(vesk_plugin_tests PRIVATE
    $<TARGET_PROPERTY:juce::juce_audio_utils,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_options(vesk_plugin_tests PRIVATE ${VESK_WARNING_FLAGS})
gtest_discover_tests(vesk_plugin_tests DISCOVERY_TIMEOUT 60)
