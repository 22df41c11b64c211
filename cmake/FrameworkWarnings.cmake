# The framework's own warnings stay out of the build's output, while every warning in the
# project's files still shows (and is an error there).
#
# Two parts: the framework's headers and the SDKs it carries are system headers (-isystem), so
# what they warn about inside the project's files is not shown; and the framework's own source
# files, which the plug-in targets compile as their main files (where -isystem does not reach),
# build with warnings off. With GCC 12 at -O3 they give some 70 -Wdangling-pointer false
# positives from juce_ListenerList.h.

function(vesk_mark_framework_headers_as_system)
    file(GLOB module_dirs LIST_DIRECTORIES true "${JUCE_MODULES_DIR}/juce_*")
    set(targets juce_vst3_headers juce_lilv_headers juce_ara_headers)
    foreach(dir ${module_dirs})
        get_filename_component(module "${dir}" NAME)
        list(APPEND targets ${module})
    endforeach()

    foreach(target ${targets})
        if(NOT TARGET ${target})
            continue()
        endif()
        get_target_property(directories ${target} INTERFACE_INCLUDE_DIRECTORIES)
        if(directories)
            set_property(TARGET ${target} APPEND PROPERTY INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${directories})
        endif()
    endforeach()
endfunction()

# Source file properties belong to a directory: set them in every directory of the build, once
# all of them are known (call this at the end of the top CMakeLists.txt).
function(vesk_quiet_framework_sources)
    # A module's sources sit at its top (juce_core/juce_core.cpp) or one level down (the LV2
    # Turtle dump program, the standalone application).
    file(GLOB framework_sources
        "${JUCE_MODULES_DIR}/*/*.cpp" "${JUCE_MODULES_DIR}/*/*.c" "${JUCE_MODULES_DIR}/*/*/*.cpp")

    set(directories ${PROJECT_SOURCE_DIR})
    set(pending ${PROJECT_SOURCE_DIR})
    while(pending)
        list(POP_FRONT pending dir)
        get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
        list(APPEND directories ${children})
        list(APPEND pending ${children})
    endwhile()

    set_source_files_properties(${framework_sources} DIRECTORY ${directories}
        PROPERTIES COMPILE_OPTIONS -w)

    # The link-time optimiser warns once more, about the VST3 SDK's string conversion
    # (fstring.cpp, -Wstringop-overflow), whatever the objects were compiled with.
    if(TARGET VESK_VST3 AND VESK_LTO)
        target_link_options(VESK_VST3 PRIVATE -Wno-stringop-overflow)
    endif()
endfunction()

vesk_mark_framework_headers_as_system()
