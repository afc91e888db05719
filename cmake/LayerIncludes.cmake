# Fails when a source of a layer includes a file by a path that climbs out
# of its folder ("../"): that would reach a layer above it, or one the build
# does not link, past the include folders that keep the layers apart.
#     cmake -DROOT=<src folder> -P LayerIncludes.cmake
file(GLOB_RECURSE sources "${ROOT}/*.h" "${ROOT}/*.cpp")
set(climbing)
foreach(source ${sources})
  file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\./")
  foreach(line ${lines})
    file(RELATIVE_PATH name ${ROOT} ${source})
    list(APPEND climbing "  ${name}: ${line}")
  endforeach()
endforeach()
if(climbing)
  list(JOIN climbing "\n" text)
  message(FATAL_ERROR "An include climbs out of its layer's folder; name it from the layer instead "
                      "(\"convert/convert.h\"):\n${text}")
endif()
