# Stages a later release of the demo: the staged first release (STAGE) with the files of OVERLAY laid
# over it and the release's resource version set to CODE, into OUT.
#   cmake -DSTAGE=... -DOVERLAY=... -DOUT=... -DCODE=1.0.2 -P DemoRelease.cmake
foreach(var STAGE OVERLAY OUT CODE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "DemoRelease.cmake: ${var} is not given")
  endif()
endforeach()
file(REMOVE_RECURSE ${OUT})
file(COPY ${STAGE}/ DESTINATION ${OUT})
file(COPY ${OVERLAY}/ DESTINATION ${OUT})
file(READ ${OUT}/content.json text)
string(REGEX REPLACE "\"code\": *\"[^\"]*\"" "\"code\": \"${CODE}\"" changed "${text}")
if(changed STREQUAL text)
  message(FATAL_ERROR "DemoRelease.cmake: no \"code\" in ${OUT}/content.json")
endif()
file(WRITE ${OUT}/content.json "${changed}")
