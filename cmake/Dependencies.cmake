find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(fmt REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(CURL REQUIRED)

pkg_check_modules(HYPERSCAN REQUIRED IMPORTED_TARGET libhs)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
pkg_check_modules(PULSE_SIMPLE REQUIRED IMPORTED_TARGET libpulse-simple)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
pkg_check_modules(XCB_XFIXES REQUIRED IMPORTED_TARGET xcb-xfixes)

# Standalone Asio is header-only.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(asio INTERFACE)
target_include_directories(asio SYSTEM INTERFACE "${ASIO_INCLUDE_DIR}")
# Asio picks aligned_alloc or operator new for its recycled memory by whether the C++
# library's config was seen before its own: a source that includes Asio first would
# free with the other function (a mismatch ASan reports). Decide once for all.
target_compile_definitions(asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED
                                          ASIO_DISABLE_STD_ALIGNED_ALLOC)
target_link_libraries(asio INTERFACE Threads::Threads)

# SQLCipher 4 from its amalgamation, compiled as C. Always optimised and never
# instrumented: it is third-party code and the slowest file of the build.
set(QM_SQLCIPHER_DIR "${QM_DEPS_DIR}/sqlcipher/package/deps/sqlcipher-amalgamation")
if(NOT EXISTS "${QM_SQLCIPHER_DIR}/sqlite3.c")
  message(FATAL_ERROR "SQLCipher amalgamation missing in ${QM_SQLCIPHER_DIR}: run scripts/bootstrap")
endif()
add_library(sqlcipher STATIC "${QM_SQLCIPHER_DIR}/sqlite3.c")
target_include_directories(sqlcipher SYSTEM PUBLIC "${QM_SQLCIPHER_DIR}")
target_compile_definitions(sqlcipher
  PUBLIC SQLITE_HAS_CODEC
  PRIVATE SQLITE_TEMP_STORE=2 SQLITE_EXTRA_INIT=sqlcipher_extra_init
          SQLITE_EXTRA_SHUTDOWN=sqlcipher_extra_shutdown SQLCIPHER_CRYPTO_OPENSSL
          SQLITE_THREADSAFE=1 HAVE_STDINT_H=1 NDEBUG SQLITE_OMIT_LOAD_EXTENSION
          # No log target by default: a wrong passphrase would otherwise put the library's
          # own HMAC lines on standard error beside the program's one failure line.
          SQLCIPHER_OMIT_DEFAULT_LOGGING)
target_compile_options(sqlcipher PRIVATE -O2 -w -fno-sanitize=all)
target_link_libraries(sqlcipher PUBLIC OpenSSL::Crypto Threads::Threads ${CMAKE_DL_LIBS} m)

# ONNX Runtime, prebuilt shared library. Its SONAME is libonnxruntime.so.1, so the build
# tree gets that name beside it; programs find it through an $ORIGIN-relative rpath.
set(QM_ORT_ROOT "${QM_DEPS_DIR}/onnxruntime/package/Plugins")
set(QM_ORT_LIB "${QM_ORT_ROOT}/Linux/x64/libonnxruntime.so")
set(QM_ORT_HEADERS "${QM_ORT_ROOT}/iOS~/onnxruntime.xcframework/ios-arm64/onnxruntime.framework/Headers")
if(NOT EXISTS "${QM_ORT_LIB}")
  message(FATAL_ERROR "ONNX Runtime missing in ${QM_ORT_ROOT}: run scripts/bootstrap")
endif()
set(QM_LIB_DIR "${CMAKE_BINARY_DIR}/lib")
file(MAKE_DIRECTORY "${QM_LIB_DIR}" "${CMAKE_BINARY_DIR}/ort-include/onnxruntime")
file(COPY_FILE "${QM_ORT_LIB}" "${QM_LIB_DIR}/libonnxruntime.so.1" ONLY_IF_DIFFERENT)
file(GLOB _qm_ort_headers "${QM_ORT_HEADERS}/*.h")
file(COPY ${_qm_ort_headers} DESTINATION "${CMAKE_BINARY_DIR}/ort-include/onnxruntime")
add_library(onnxruntime SHARED IMPORTED GLOBAL)
set_target_properties(onnxruntime PROPERTIES
  IMPORTED_LOCATION "${QM_LIB_DIR}/libonnxruntime.so.1"
  IMPORTED_SONAME "libonnxruntime.so.1"
  INTERFACE_INCLUDE_DIRECTORIES "${CMAKE_BINARY_DIR}/ort-include")
# Executables live in the build tree's bin/ and find the library in ../lib.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
set(CMAKE_BUILD_RPATH "\$ORIGIN/../lib")
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)

# Qt only for src/gui/qt and the program.
find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets Quick Qml)
