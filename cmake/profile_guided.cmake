# The release build optimized with the profile of a training run (VNSIFT_PGO): the same
# sources are built first with instrumentation in a build of their own
# (profile-training/build), that vnsift filters a small corpus (bench/train_profile.py),
# and every object of this build is then compiled with what the run counted. The reading
# takes its turns at random on dense conditions, and the compiler lays it out by where
# the branches went: about a tenth less time there. Where a source changes, the
# instrumented build, the training and the objects follow it.
include(ExternalProject)

set(VNSIFT_TRAINING_ROOT ${CMAKE_BINARY_DIR}/profile-training)
set(VNSIFT_TRAINING_BUILD ${VNSIFT_TRAINING_ROOT}/build)
set(VNSIFT_PROFILE_DATA ${VNSIFT_TRAINING_ROOT}/profile)
set(VNSIFT_PROFILE_STAMP ${VNSIFT_TRAINING_ROOT}/trained)

# The build below runs as one step of this one, which cannot share its parallel jobs.
cmake_host_system_information(RESULT VNSIFT_TRAINING_JOBS QUERY NUMBER_OF_LOGICAL_CORES)

# The profile files are named by the objects' paths below each build's own directory,
# so that the two builds find the same names.
ExternalProject_Add(vnsift_training_build
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${VNSIFT_TRAINING_BUILD}
  # Whatever changes the code is the same in both builds: a function compiled otherwise
  # would not match its profile.
  CMAKE_ARGS
    -DCMAKE_BUILD_TYPE=Release -DVNSIFT_TESTS=OFF -DVNSIFT_PGO=OFF
    -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
    "-DCMAKE_CXX_FLAGS=${CMAKE_CXX_FLAGS} -fprofile-generate=${VNSIFT_PROFILE_DATA} -fprofile-prefix-path=${VNSIFT_TRAINING_BUILD} -fprofile-update=prefer-atomic"
    "-DCMAKE_CXX_FLAGS_RELEASE=${CMAKE_CXX_FLAGS_RELEASE}"
    -DVNSIFT_BYTEWISE_SCANS=${VNSIFT_BYTEWISE_SCANS} -DVNSIFT_SANITIZE=${VNSIFT_SANITIZE} -DVNSIFT_TSAN=${VNSIFT_TSAN}
    "-DCMAKE_EXE_LINKER_FLAGS=${CMAKE_EXE_LINKER_FLAGS} -fprofile-generate"
  BUILD_COMMAND ${CMAKE_COMMAND} -E env MAKEFLAGS= ${CMAKE_COMMAND} --build <BINARY_DIR> --target vnsift
                -j ${VNSIFT_TRAINING_JOBS}
  BUILD_BYPRODUCTS ${VNSIFT_TRAINING_BUILD}/vnsift
  INSTALL_COMMAND ""
  # Its own build is incremental: it rebuilds what changed, and nothing else.
  BUILD_ALWAYS ON)

add_custom_command(OUTPUT ${VNSIFT_PROFILE_STAMP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${VNSIFT_PROFILE_DATA}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/bench/train_profile.py ${VNSIFT_TRAINING_BUILD}/vnsift
          ${VNSIFT_TRAINING_ROOT}/corpus
  COMMAND ${CMAKE_COMMAND} -E touch ${VNSIFT_PROFILE_STAMP}
  DEPENDS ${VNSIFT_TRAINING_BUILD}/vnsift ${CMAKE_SOURCE_DIR}/bench/train_profile.py
          ${CMAKE_SOURCE_DIR}/bench/make_corpus.py ${CMAKE_SOURCE_DIR}/bench/run.py
  COMMENT "The training run of the profile-guided build"
  VERBATIM)
add_custom_target(vnsift_profile DEPENDS ${VNSIFT_PROFILE_STAMP})
add_dependencies(vnsift_profile vnsift_training_build)

# Objects without a profile (code the training does not reach, the plug-in's own) are
# optimized as without one; a function that should still not match its profile (an option
# the training build was not given) is built without it, with gcc's warning.
add_compile_options(-fprofile-use=${VNSIFT_PROFILE_DATA} -fprofile-prefix-path=${CMAKE_BINARY_DIR}
                    -fprofile-partial-training -Wno-missing-profile -Wno-error=coverage-mismatch)

# Called once every target is defined: each compiles after the training, and again when
# the profile changes.
function(vnsift_after_training)
  get_property(targets DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE|OBJECT_LIBRARY)$")
      add_dependencies(${target} vnsift_profile)
      get_target_property(sources ${target} SOURCES)
      foreach(source ${sources})
        if(source MATCHES "\\.(cpp|c)$")
          set_property(SOURCE ${source} DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY OBJECT_DEPENDS
                       ${VNSIFT_PROFILE_STAMP})
        endif()
      endforeach()
    endif()
  endforeach()
endfunction()
