# Shared precompiled headers.
#
# Nearly every translation unit includes the same Qt, QCoro, JSON and standard headers, and parsing
# them is most of a unity batch's compile time. Four small targets precompile those headers once
# each (plain, with Qt Quick, and each with GoogleTest), and every other target of the
# build reuses the one that matches what it links. A target that does not link Qt gets none.
# GCC only; off for the fuzz build and cross builds.

option(CORVANE_PCH "Reuse shared precompiled headers in every target" ON)

set(_corvane_pch_base
  <algorithm> <chrono> <cmath> <cstdint> <functional> <limits> <map> <memory> <optional>
  <stdexcept> <string> <utility> <vector>
  <QByteArray> <QDateTime> <QDir> <QFile> <QHash> <QList> <QObject> <QPointer> <QString>
  <QStringList> <QTimeZone> <QTimer> <QUrl> <QVariant> <QVariantList> <QVariantMap>
  <QCoroTask> <nlohmann/json.hpp>)
set(_corvane_pch_quick <QColor> <QImage> <QPainter> <QGuiApplication> <QQmlComponent> <QQmlEngine>
  <QQuickItem> <QQuickWindow>)
set(_corvane_pch_test <gtest/gtest.h> <QTemporaryDir>)

# Every target defined in a directory and below it.
function(_corvane_targets_below dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _corvane_targets_below("${sub}" more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The names a target links, directly and through the project's own targets.
function(_corvane_link_closure target out)
  set(seen "")
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo t)
    if(t IN_LIST seen OR NOT TARGET ${t})
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(imported ${t} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(type ${t} TYPE)
    set(libs "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${t} LINK_LIBRARIES)
      if(direct)
        list(APPEND libs ${direct})
      endif()
    endif()
    get_target_property(iface ${t} INTERFACE_LINK_LIBRARIES)
    if(iface)
      list(APPEND libs ${iface})
    endif()
    foreach(l IN LISTS libs)
      if(l MATCHES "^\\$<LINK_ONLY:(.+)>$")
        set(l "${CMAKE_MATCH_1}")
      endif()
      if(NOT l MATCHES "^\\$<")
        list(APPEND todo ${l})
        list(APPEND names ${l})
      endif()
    endforeach()
  endwhile()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

function(_corvane_pch_target kind headers libs)
  set(name corvane_pch_${kind})
  add_library(${name} STATIC "${PROJECT_SOURCE_DIR}/cmake/pch/empty.cpp")
  target_link_libraries(${name} PUBLIC ${libs})
  target_precompile_headers(${name} PRIVATE ${headers})
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF AUTOMOC OFF)
endfunction()

function(corvane_reuse_precompiled_headers)
  if(NOT CORVANE_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR CMAKE_CROSSCOMPILING OR CORVANE_FUZZ)
    return()
  endif()
  set(core Qt6::Core QCoro6::Core nlohmann_json::nlohmann_json)
  set(quick ${core} Qt6::Gui Qt6::Qml Qt6::Quick)
  set(test GTest::gtest)
  _corvane_pch_target(base "${_corvane_pch_base}" "${core}")
  _corvane_pch_target(quick "${_corvane_pch_base};${_corvane_pch_quick}" "${quick}")
  if(CORVANE_BUILD_TESTS)
    find_package(GTest REQUIRED)
    _corvane_pch_target(test "${_corvane_pch_base};${_corvane_pch_test}" "${core};${test}")
    _corvane_pch_target(quicktest "${_corvane_pch_base};${_corvane_pch_quick};${_corvane_pch_test}"
                        "${quick};${test}")
  endif()

  _corvane_targets_below("${PROJECT_SOURCE_DIR}" targets)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$"
       OR t MATCHES "^corvane_pch_")
      continue()
    endif()
    _corvane_link_closure(${t} links)
    if(NOT "Qt6::Core" IN_LIST links)
      continue()
    endif()
    set(kind base)
    if("Qt6::Quick" IN_LIST links)
      set(kind quick)
    endif()
    if(CORVANE_BUILD_TESTS AND "GTest::gtest" IN_LIST links)
      set(kind ${kind}test)
      if(kind STREQUAL "basetest")
        set(kind test)
      endif()
    endif()
    # The reused headers must be found the same way in the target, so it links what they need.
    target_link_libraries(${t} PRIVATE corvane_pch_${kind})
    target_precompile_headers(${t} REUSE_FROM corvane_pch_${kind})
  endforeach()
endfunction()
