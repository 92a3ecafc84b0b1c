# Third-party libraries, found once for every module. Modules name the
# targets below in DEPS / TEST_DEPS.
#   XercesC::XercesC  Freetype::Freetype  zom::gcrypt  zom::osmesa  JNI::JNI
#   Eigen3::Eigen  zom::glu  meshoptimizer::meshoptimizer  zom::lapacke  GSL::gsl
#   X11::X11  X11::Xext  X11::Xtst
find_package(PkgConfig REQUIRED)

find_package(XercesC QUIET)
find_package(Freetype QUIET)
find_package(Eigen3 QUIET NO_MODULE)
find_package(meshoptimizer QUIET)
find_package(GSL QUIET)
find_package(JNI QUIET)
find_package(X11 QUIET)

pkg_check_modules(ZOM_GCRYPT QUIET IMPORTED_TARGET libgcrypt)
if(ZOM_GCRYPT_FOUND)
  add_library(zom::gcrypt ALIAS PkgConfig::ZOM_GCRYPT)
else()
  find_library(ZOM_GCRYPT_LIB gcrypt)
  if(ZOM_GCRYPT_LIB)
    add_library(zom_gcrypt INTERFACE)
    target_link_libraries(zom_gcrypt INTERFACE ${ZOM_GCRYPT_LIB})
    add_library(zom::gcrypt ALIAS zom_gcrypt)
  endif()
endif()
pkg_check_modules(ZOM_OSMESA QUIET IMPORTED_TARGET osmesa)
if(ZOM_OSMESA_FOUND)
  add_library(zom::osmesa ALIAS PkgConfig::ZOM_OSMESA)
endif()
pkg_check_modules(ZOM_GLU QUIET IMPORTED_TARGET glu)
if(ZOM_GLU_FOUND)
  add_library(zom::glu ALIAS PkgConfig::ZOM_GLU)
endif()
pkg_check_modules(ZOM_LAPACKE QUIET IMPORTED_TARGET lapacke)
if(ZOM_LAPACKE_FOUND)
  add_library(zom::lapacke ALIAS PkgConfig::ZOM_LAPACKE)
endif()
