# The framework's VST3 wrapper as the plug-in's VST3 compiles it, with one fix of the project's own
# (patches/juce-vst3-channel-mapping-by-reference.patch): Debian's JUCE 7.0.5 copies each input
# bus's channel mapping, and the std::vector in it, for every block on the host's audio thread.
#
# Debian's JUCE stays as it is installed. At configure time its juce_VST3Common.h is copied into
# the build folder and patched there, and that folder comes first on the VST3 target's include
# path: the wrapper includes the file as <juce_audio_processors/format_types/juce_VST3Common.h>,
# so it compiles the patched text on every platform (the Windows cross-build uses this same file),
# while the test hosts' own VST3 hosting keeps the framework's. Configuring stops when the
# framework's file is not the text the patch was made for, or the patch does not give the
# expected result.

# Debian's juce-modules-source-data 7.0.5+ds-1, and the same text patched with LF line ends.
set(VESK_VST3_COMMON_SHA256 bd22209c331dda6a1bc7eab610a440a581bf24058db16fab9312563893bb80ac)
set(VESK_VST3_COMMON_PATCHED_SHA256 3707743bde8e464e65a79b6438c3edee1a81c710d36f00fb23821c49a83baec1)
set(VESK_VST3_COMMON_PATCH ${CMAKE_CURRENT_LIST_DIR}/patches/juce-vst3-channel-mapping-by-reference.patch)

function(vesk_use_patched_vst3_wrapper target)
    set(header juce_audio_processors/format_types/juce_VST3Common.h)
    get_target_property(modules juce::juce_audio_processors INTERFACE_JUCE_MODULE_PATH)
    set(original "${modules}/${header}")
    set(work "${CMAKE_BINARY_DIR}/juce-patching")
    set(patched "${CMAKE_BINARY_DIR}/juce-patched")
    # A changed framework file or patch configures again.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}" "${VESK_VST3_COMMON_PATCH}")

    file(SHA256 "${original}" found)
    if(NOT found STREQUAL VESK_VST3_COMMON_SHA256)
        message(FATAL_ERROR "${original} is not the text that ${VESK_VST3_COMMON_PATCH} was made for "
            "(its SHA-256 is ${found}): check the patch against it, then update the hashes in ${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
    endif()

    # The framework's sources end their lines with CR LF; the patch and the copy use LF.
    file(READ "${original}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    file(REMOVE_RECURSE "${work}")
    file(WRITE "${work}/${header}" "${text}")

    find_program(VESK_PATCH_PROGRAM patch REQUIRED)
    execute_process(
        COMMAND "${VESK_PATCH_PROGRAM}" --batch --forward --fuzz=0 --no-backup-if-mismatch -p1 -i "${VESK_VST3_COMMON_PATCH}"
        WORKING_DIRECTORY "${work}"
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    file(SHA256 "${work}/${header}" applied)
    if(NOT result EQUAL 0 OR NOT applied STREQUAL VESK_VST3_COMMON_PATCHED_SHA256)
        message(FATAL_ERROR "${VESK_VST3_COMMON_PATCH} did not apply exactly to ${original}:\n${output}")
    endif()

    # Rewritten only when its text changes, so that configuring again compiles nothing again.
    configure_file("${work}/${header}" "${patched}/${header}" COPYONLY)
    file(REMOVE_RECURSE "${work}")
    target_include_directories(${target} BEFORE PRIVATE "${patched}")
endfunction()
