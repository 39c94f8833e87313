# Build time. Most of a source's compile time goes to the headers it includes (the standard library,
# JSON, Qt, GoogleTest), so each target precompiles the ones its sources share, once.
#   VORNDB_PCH=OFF builds without them, which shows an include a source forgot.
# Off by default until every source builds with it: g++ 12 at -O3 then reports string copies inlined from the
# precompiled standard headers as overflows (-Wstringop-overflow, a false positive), and with <filesystem>
# among them std::quoted joins an unqualified quoted() by argument lookup.
option(VORNDB_PCH "Precompile the headers the sources of a target share" OFF)

set(VORN_PCH_STD <algorithm> <array> <chrono> <cmath> <cstdint> <functional> <map> <memory> <mutex> <optional>
                 <string> <string_view> <vector>)
set(VORN_PCH_JSON <nlohmann/json.hpp>)
set(VORN_PCH_QTCORE <QObject> <QPointer> <QString> <QStringList> <QTimer>)
set(VORN_PCH_WIDGETS <QAbstractButton> <QApplication> <QColor> <QFontMetricsF> <QHBoxLayout> <QLabel> <QPainter>
                     <QPainterPath> <QVBoxLayout> <QWidget>)
set(VORN_PCH_GTEST <gtest/gtest.h>)
set(VORN_PCH_GMOCK <gmock/gmock.h>)
set(VORN_PCH_QTEST <QTest>)

# vorn_precompile(target STD JSON QTCORE WIDGETS GTEST GMOCK): the named header sets, in that order.
function(vorn_precompile target)
  if(NOT VORNDB_PCH)
    return()
  endif()
  set(headers)
  foreach(set IN LISTS ARGN)
    list(APPEND headers ${VORN_PCH_${set}})
  endforeach()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# ccache caches a source compiled with a precompiled header only when told to trust it; the header's
# own compile is never cached, which costs seconds per target.
if(VORNDB_PCH)
  foreach(lang C CXX)
    if(CMAKE_${lang}_COMPILER_LAUNCHER MATCHES "ccache$")
      set(CMAKE_${lang}_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
          ${CMAKE_${lang}_COMPILER_LAUNCHER})
    endif()
  endforeach()
endif()
