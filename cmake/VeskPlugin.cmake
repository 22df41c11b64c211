# The plug-in: one shared-code library (target VESK) that the VST3, the LV2, the standalone
# program, vesk-render and the tests all link, so every front end runs the very same objects.

# The framework's wrappers make the VST3 and the standalone program; the LV2 plug-in (Linux
# hosts only) has an entry point of its own, in lv2/.
set(VESK_FORMATS VST3 Standalone)

# The LV2 plug-in's URI, which its entry point, its Turtle files and the LV2 tests share.
set(VESK_LV2_URI "https://quorvex.example/plugins/vesk-demo")

juce_add_plugin(VESK
    PRODUCT_NAME "VESK-DEMO"
    PLUGIN_NAME "VESK-DEMO"
    COMPANY_NAME "quorvex"
    DESCRIPTION "VESK-DEMO"
    # One version for everything: the plug-ins, the standalone, vesk-render and the packages.
    VERSION ${PROJECT_VERSION}
    PLUGIN_MANUFACTURER_CODE Vesk
    PLUGIN_CODE VskD
    FORMATS ${VESK_FORMATS}
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    VST3_CATEGORIES Fx Delay Distortion Modulation
    # Installing is its own step (the README's main job); a build never writes into $HOME.
    COPY_PLUGIN_AFTER_BUILD FALSE)

file(GLOB VESK_PLUGIN_SOURCES CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/plugin/*.cpp
    ${PROJECT_SOURCE_DIR}/editor/*.cpp
    ${PROJECT_SOURCE_DIR}/look/*.cpp)

target_sources(VESK PRIVATE ${VESK_PLUGIN_SOURCES})

# The standalone program's application object is VESK's own (its main window shows the version
# and offers no MIDI); it exists in the standalone program only.
target_compile_definitions(VESK PUBLIC JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
target_sources(VESK_Standalone PRIVATE ${PROJECT_SOURCE_DIR}/editor/standalone/StandaloneApp.cpp)
set_source_files_properties(${PROJECT_SOURCE_DIR}/editor/standalone/StandaloneApp.cpp
    TARGET_DIRECTORY VESK_Standalone PROPERTIES COMPILE_OPTIONS "${VESK_WARNING_FLAGS}")
set_source_files_properties(${VESK_PLUGIN_SOURCES} PROPERTIES COMPILE_OPTIONS "${VESK_WARNING_FLAGS}")
target_include_directories(VESK PUBLIC ${PROJECT_SOURCE_DIR})

if(WIN32)
    set(VESK_USE_FLAC 0)
    include(${CMAKE_CURRENT_LIST_DIR}/MingwImageLibraries.cmake)
    vesk_link_mingw_image_libraries(VESK PUBLIC)
    # No ASIO SDK and no WinRT MIDI in MinGW; DirectSound and WASAPI come with the system.
    target_compile_definitions(VESK PUBLIC
        JUCE_ASIO=0 JUCE_DIRECTSOUND=1 JUCE_WASAPI=1 JUCE_USE_WINRT_MIDI=0)
    # JUCE 7.0.5 gives only the standalone program a version resource. The VST3 module gets the
    # same one from the same juceaide step, so Explorer and hosts show its company and version.
    get_target_property(VESK_GENERATED_DIR VESK JUCE_GENERATED_SOURCES_DIRECTORY)
    set(VESK_VST3_RC "${VESK_GENERATED_DIR}/resources_vst3.rc")
    add_custom_command(OUTPUT "${VESK_VST3_RC}"
        COMMAND juce::juceaide rcfile "$<TARGET_PROPERTY:VESK,JUCE_INFO_FILE>" "${VESK_VST3_RC}"
        VERBATIM)
    target_sources(VESK_VST3 PRIVATE "${VESK_VST3_RC}")
else()
    # Linux musicians route audio through JACK as often as through ALSA: the standalone offers
    # both (the headers come from libjack-jackd2-dev; the library is loaded when JACK is chosen).
    target_compile_definitions(VESK PUBLIC JUCE_JACK=1)
    # Debian's JUCE has no FLAC of its own: it builds against the system libFLAC.
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(VESK_FLAC REQUIRED IMPORTED_TARGET flac)
    target_link_libraries(VESK PUBLIC PkgConfig::VESK_FLAC)
    set(VESK_USE_FLAC 1)
endif()

target_compile_definitions(VESK
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_USE_FLAC=${VESK_USE_FLAC}
        JUCE_USE_OGGVORBIS=0
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_USE_WINDOWS_MEDIA_FORMAT=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_MODAL_LOOPS_PERMITTED=0)

target_link_libraries(VESK
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_formats
    PUBLIC
        vesk_engine
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# Full link-time optimisation in Release for what ships or is measured: the plug-ins, the
# standalone program, vesk-render and the processor benchmark (vesk_link_optimised). The objects
# carry machine code beside their LTO data, and the test programs link that machine code
# (-fno-lto): an LTO link of JUCE takes about a minute of processor time, once per test program.
# Parallel LTRANS halves each optimised link. (JUCE leaves LTO off for MinGW; so does this.)
set(VESK_LTO OFF)
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT VESK_SANITIZE AND NOT MINGW)
    set(VESK_LTO ON)
    target_compile_options(VESK PUBLIC -flto -ffat-lto-objects)
    target_link_options(VESK INTERFACE
        $<IF:$<BOOL:$<TARGET_PROPERTY:VESK_OPTIMISED_LINK>>,-flto=auto,-fno-lto>)
endif()

function(vesk_link_optimised target)
    set_target_properties(${target} PROPERTIES VESK_OPTIMISED_LINK ON)
endfunction()

foreach(format ${VESK_FORMATS})
    vesk_link_optimised(VESK_${format})
endforeach()

# The VST3 wrapper without its per-block allocation on the audio thread (Vst3WrapperPatch.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/Vst3WrapperPatch.cmake)
vesk_use_patched_vst3_wrapper(VESK_VST3)

# The VST3 module exports its three entry points and nothing else (see lv2/exports.map).
if(NOT WIN32)
    target_link_options(VESK_VST3 PRIVATE
        "-Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/vst3-exports.map")
    set_property(TARGET VESK_VST3 APPEND PROPERTY LINK_DEPENDS "${PROJECT_SOURCE_DIR}/cmake/vst3-exports.map")
    add_subdirectory(${PROJECT_SOURCE_DIR}/lv2 ${CMAKE_BINARY_DIR}/lv2)
endif()
