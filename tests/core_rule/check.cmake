# SPDX-License-Identifier: GPL-3.0-or-later
# Compiles the probes as a file of lumivarde_core is compiled (its include
# folders, definitions and options, which CMake wrote to FLAGS): a file with
# the core's own headers builds, one that includes a widget or GUI header
# fails on that header.
#   cmake -DCXX=... -DFLAGS=core_flags.txt -DHERE=tests/core_rule -P check.cmake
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
