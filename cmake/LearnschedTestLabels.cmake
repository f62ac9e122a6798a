# Read by CTest once the tests of one test executable are known (see
# learnsched_test in tests/CMakeLists.txt): gives CTest labels to the tests
# that their source marks, so that a label follows a test whatever it is
# named. A test is marked by a comment on the line right above its TEST or
# TEST_F line:
#
#   // ctest-labels: threads
#   TEST_F(Form, CommandOnAWorkerThreadStopsWhenAnotherThreadAsks)
#
# A mark that is not followed by such a line stops CTest with an error, and
# labelled tests of an executable that was not built are a test that fails
# ("..._NOT_BUILT"), so that `ctest -L LABEL` never passes by leaving them
# out.
#
# Set before the include:
#   labels_executable  the executable's file (it exists once built)
#   labels_target      its target name
#   labels_sources     its test sources
#   labels_all         labels of every one of its tests (may be empty)

set(labels_marked)        # "Suite.Name" of each marked test
set(labels_of_marked)     # its labels, "," between them
foreach(source IN LISTS labels_sources)
  file(READ "${source}" text)
  string(REGEX MATCHALL "// ctest-labels:[^\n]*" marks "${text}")
  string(REGEX MATCHALL "// ctest-labels:[^\n]*\n[ \t]*TEST(_F)?\\([ \t]*[A-Za-z0-9_]+[ \t]*,[ \t]*[A-Za-z0-9_]+[ \t]*\\)"
         tests "${text}")
  list(LENGTH marks mark_count)
  list(LENGTH tests test_count)
  if(NOT mark_count EQUAL test_count)
    message(FATAL_ERROR "${source}: a \"// ctest-labels:\" line must stand right above a TEST or TEST_F line "
                      "(a TEST_P gets labels with the whole executable, LABELS of learnsched_test)")
  endif()
  foreach(test IN LISTS tests)
    string(REGEX REPLACE "^// ctest-labels:[ \t]*([^\n]*)\n.*$" "\\1" labels "${test}")
    string(REGEX REPLACE "^.*\\([ \t]*([A-Za-z0-9_]+)[ \t]*,[ \t]*([A-Za-z0-9_]+)[ \t]*\\)$" "\\1.\\2" name "${test}")
    string(STRIP "${labels}" labels)
    string(REGEX REPLACE "[ \t]+" "," labels "${labels}")
    list(APPEND labels_marked "${name}")
    list(APPEND labels_of_marked "${labels}")
  endforeach()
endforeach()

if(EXISTS "${labels_executable}")
  foreach(name labels IN ZIP_LISTS labels_marked labels_of_marked)
    string(REPLACE "," ";" labels "${labels}")
    list(APPEND labels ${labels_all})
    list(REMOVE_DUPLICATES labels)
    set_tests_properties("${name}" PROPERTIES LABELS "${labels}")
  endforeach()
else()
  set(labels ${labels_all})
  foreach(marked IN LISTS labels_of_marked)
    string(REPLACE "," ";" marked "${marked}")
    list(APPEND labels ${marked})
  endforeach()
  if(labels)
    list(REMOVE_DUPLICATES labels)
    add_test(${labels_target}_labelled_NOT_BUILT ${labels_target}_labelled_NOT_BUILT)
    set_tests_properties(${labels_target}_labelled_NOT_BUILT PROPERTIES LABELS "${labels}")
  endif()
endif()
