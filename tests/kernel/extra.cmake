# Sanitizer variants of the engine tests: the kernel sources compiled again with
# AddressSanitizer (whole test program) and ThreadSanitizer (threading tests only).
# A whole-tree sanitizer build (RW_SANITIZE) already runs the engine tests under its
# own sanitizers, and ThreadSanitizer cannot be combined with them.
if(RW_SANITIZE)
  return()
endif()
file(GLOB _rdve_core_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/kernel/src/*.cpp)
file(GLOB _rdve_qt_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/kernel/qt/*.cpp ${CMAKE_SOURCE_DIR}/kernel/qt/*.h)
file(GLOB _rdve_test_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/kernel/*.cpp)

function(rdve_sanitized_tests name flag filter shards)
  add_executable(${name} ${_rdve_core_srcs} ${_rdve_qt_srcs} ${_rdve_test_srcs}
                 ${CMAKE_CURRENT_SOURCE_DIR}/common/test_main.cpp ${CMAKE_CURRENT_SOURCE_DIR}/common/Watchdog.cpp
                 ${CMAKE_CURRENT_SOURCE_DIR}/common/TestMedia.cpp)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/kernel/include ${CMAKE_SOURCE_DIR}/kernel/src ${LIBYUV_INCLUDE_DIR}
                             ${CMAKE_SOURCE_DIR}/kernel/qt ${CMAKE_CURRENT_SOURCE_DIR}/common)
  target_compile_options(${name} PRIVATE -fsanitize=${flag} -fno-omit-frame-pointer -O1)
  target_link_options(${name} PRIVATE -fsanitize=${flag})
  target_link_libraries(${name} PRIVATE GTest::gtest Qt6::Widgets Qt6::Test PkgConfig::FFMPEG PkgConfig::SDL2 PkgConfig::GLES dlib::dlib
                        nlohmann_json::nlohmann_json Threads::Threads ${LIBYUV_LIBRARY} PkgConfig::PHOTO)
  target_compile_definitions(${name} PRIVATE RW_FACE_PHOTO="${RW_FACE_PHOTO}")
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  rw_add_gtest(${name} SHARDS ${shards} LABELS sanitizer ARGS --gtest_filter=${filter}
    ENV "QT_QPA_PLATFORM=offscreen;SDL_AUDIODRIVER=dummy;ASAN_OPTIONS=detect_leaks=1;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/kernel/lsan.supp;TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1 suppressions=${CMAKE_CURRENT_SOURCE_DIR}/kernel/tsan.supp")
endfunction()

# The endless shader's test leaves the given-up GL thread running in the driver until
# the program ends; under AddressSanitizer the driver's teardown at exit then now and
# then faults on that thread, or the leak check's tracer does, after every test has
# passed. It runs in the plain engine tests only.
rdve_sanitized_tests(test_kernel_asan address "*:-Fx.EndlessShaderGivesUpGlInsteadOfHanging" 16)
rdve_sanitized_tests(test_kernel_tsan thread "KernelThreads.*:KernelRegistry.*:KernelPicture.*" 4)
