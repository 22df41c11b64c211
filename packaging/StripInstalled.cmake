# Install step (after every other rule): strips the installed modules and programs the way
# dh_strip does, when the installation asks for stripping. Needs VESK_STRIP and
# VESK_VST3_ARCHITECTURE, set just before.
if(NOT CMAKE_INSTALL_DO_STRIP)
    return()
endif()

set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
# Shared objects keep only their dynamic symbols; programs lose their symbol tables.
set(modules
    lib/vst3/VESK-DEMO.vst3/Contents/${VESK_VST3_ARCHITECTURE}-linux/VESK-DEMO.so
    lib/lv2/VESK-DEMO.lv2/libVESK-DEMO.so)
set(programs bin/VESK-DEMO bin/vesk-render)

function(strip_installed file)
    execute_process(COMMAND "${VESK_STRIP}" --remove-section=.comment --remove-section=.note ${ARGN}
                            "${root}/${file}"
                    RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "could not strip ${root}/${file}")
    endif()
endfunction()

foreach(file ${modules})
    strip_installed(${file} --strip-unneeded)
endforeach()
foreach(file ${programs})
    strip_installed(${file})
endforeach()
