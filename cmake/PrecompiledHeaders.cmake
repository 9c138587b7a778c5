# Precompiled headers: the outside headers nearly every source includes (the standard library, Qt, QCoro,
# nlohmann/json, GoogleTest and GMock) and the provider container and tasks, parsed once per target
# instead of once per source; the JSON type's members are made once, in the library (json_instance.h).
# The test programs share one per kind (pellmoor_use_test_pch).
# PELLMOOR_PCH=OFF builds without them, which also shows a source that forgot one of these includes.
option(PELLMOOR_PCH "Precompiled headers for the app libraries, the development server and the tests" ON)

set(PELLMOOR_PCH_STD
  <algorithm> <chrono> <coroutine> <deque> <functional> <map> <memory> <optional> <set> <string>
  <unordered_map> <utility> <vector>)
set(PELLMOOR_PCH_QT_CORE
  <QByteArray> <QCoreApplication> <QDateTime> <QDebug> <QDir> <QHash> <QList> <QMap> <QObject>
  <QPointer> <QSet> <QString> <QStringList> <QTimer> <QUrl> <QVariant>
  <QCoroTask> <QCoroNetworkReply> <nlohmann/json.hpp>)
set(PELLMOOR_PCH_OURS [["core/async/task.h"]] [["core/di/di.h"]] [["core/utils/json_instance.h"]])
set(PELLMOOR_PCH_QT_GUI
  <QApplication> <QHBoxLayout> <QLabel> <QMouseEvent> <QPainter> <QPushButton> <QVBoxLayout> <QWidget>)
set(PELLMOOR_PCH_TEST <QTemporaryDir> <gtest/gtest.h> <gmock/gmock.h>)

# pellmoor_precompile(target CORE|GUI|TEST|TEST_GUI)
function(pellmoor_precompile target kind)
  if(NOT PELLMOOR_PCH)
    return()
  endif()
  set(headers ${PELLMOOR_PCH_STD} ${PELLMOOR_PCH_QT_CORE} ${PELLMOOR_PCH_OURS})
  if(kind MATCHES "GUI")
    list(APPEND headers ${PELLMOOR_PCH_QT_GUI})
  endif()
  if(kind MATCHES "TEST")
    list(APPEND headers ${PELLMOOR_PCH_TEST})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
  pellmoor_skip_pch_for_moc(${target})
endfunction()

# The moc file automoc makes for every target is mostly empty; loading a precompiled header costs more
# than it saves there.
function(pellmoor_skip_pch_for_moc target)
  get_target_property(dir ${target} BINARY_DIR)
  set_source_files_properties(${dir}/${target}_autogen/mocs_compilation.cpp
    TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# A test program takes the precompiled header of its kind, made once by pm_test_pch or pm_test_pch_gui
# (tests/CMakeLists.txt), which have the compile settings of such a program.
function(pellmoor_use_test_pch target gui)
  if(NOT PELLMOOR_PCH)
    return()
  endif()
  if(gui)
    target_precompile_headers(${target} REUSE_FROM pm_test_pch_gui)
  else()
    target_precompile_headers(${target} REUSE_FROM pm_test_pch)
  endif()
  pellmoor_skip_pch_for_moc(${target})
endfunction()
