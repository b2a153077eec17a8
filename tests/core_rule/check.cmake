# SPDX-License-Identifier: GPL-3.0-or-later
# Compiles the probes as a file of lumivarde_core is compiled (its include
# folders, definitions and options, which CMake wrote to FLAGS): a file with
# the core's own headers builds, one that includes a widget or GUI header
# fails on that header.
#   cmake -DCXX=... -DFLAGS=core_flags.txt -DHERE=tests/core_rule [-DPCH=core_pch.txt] -P check.cmake
file(STRINGS ${FLAGS} flags)
list(FILTER flags EXCLUDE REGEX "^$")
set(args -std=c++20 -fPIC -fsyntax-only)
foreach(flag IN LISTS flags)
    list(APPEND args "${flag}")
endforeach()

function(probe source expect header)
    execute_process(COMMAND ${CXX} ${args} ${HERE}/${source}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(expect STREQUAL "builds")
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "${source} should build as a core file, but:\n${err}")
        endif()
        message(STATUS "${source}: builds")
    else()
        if(rc EQUAL 0)
            message(FATAL_ERROR "${source} built as a core file: the core can reach ${header}")
        endif()
        if(NOT err MATCHES "${header}")
            message(FATAL_ERROR "${source} failed, but not on ${header}:\n${err}")
        endif()
        message(STATUS "${source}: refused (${header} not found)")
    endif()
endfunction()

probe(uses_core.cpp builds "")
probe(uses_widget.cpp fails "QWidget")
probe(uses_gui.cpp fails "QColor")

# A precompiled header is included before every line of a file: the headers
# the core's PCH lists (PCH: one a line) must reach no GUI header either, as the
# compiler finds them with the core's flags. A list naming a GUI header is
# refused, which shows the check can see one.
function(pch_probe name headers expect)
    set(text "")
    foreach(header IN LISTS headers)
        if(header MATCHES "^<")
            string(APPEND text "#include ${header}\n")
        else()
            string(APPEND text "#include \"${header}\"\n")
        endif()
    endforeach()
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${name}.h "${text}")
    execute_process(COMMAND ${CXX} ${args} -x c++-header -M ${CMAKE_CURRENT_BINARY_DIR}/${name}.h
                    RESULT_VARIABLE rc OUTPUT_VARIABLE deps ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${name}: its headers do not build as a core file's:\n${err}")
    endif()
    string(REGEX MATCHALL "[^ \\\n]*/Qt(Gui|Widgets)/[^ \\\n]*" reached "${deps}")
    if(expect STREQUAL "clean" AND reached)
        list(GET reached 0 first)
        message(FATAL_ERROR "${name}: the core's precompiled header reaches ${first}")
    elseif(expect STREQUAL "gui" AND NOT reached)
        message(FATAL_ERROR "${name}: a GUI header in the list was not seen")
    endif()
    message(STATUS "${name}: ${expect}")
endfunction()
if(PCH)
    file(STRINGS ${PCH} core_pch)
    list(FILTER core_pch EXCLUDE REGEX "^$")
endif()
if(core_pch)
    pch_probe(core_pch "${core_pch}" clean)
    pch_probe(gui_pch "${core_pch};<QtGui/QColor>" gui)
else()
    message(STATUS "the core has no precompiled header")
endif()

# The umbrella folder above QtCore holds QtWidgets/ and QtGui/ too, so a
# file could still name <QtWidgets/QWidget>: the core's archive then needs a
# symbol that only the GUI libraries define, which this finds.
if(CORE_LIB)
    execute_process(COMMAND sh -c "nm -u --format=just-symbols \"$1\" | sort -u > core.undefined \
        && shift && nm -D --defined-only --format=just-symbols \"$@\" | sed 's/@.*//' | sort -u > gui.defined \
        && comm -12 core.undefined gui.defined | head -5 | c++filt" sh ${CORE_LIB} ${GUI_LIBS}
        RESULT_VARIABLE rc OUTPUT_VARIABLE needed ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "cannot read the symbols: ${err}")
    endif()
    if(needed)
        message(FATAL_ERROR "lumivarde_core needs what only Qt's GUI libraries define:\n${needed}")
    endif()
    message(STATUS "the core's archive needs nothing of the GUI libraries")
endif()
