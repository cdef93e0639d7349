# One edit of src/show/program/show_texts.cpp, as an author would make it, compiled
# alone: a text that breaks a rule must fail to compile with a message that
# names the rule and quotes the text; a text that keeps them must compile.
#   cmake -DCXX=... -DSOURCE_DIR=... -DVIEWS=... -DWORK=... -DFROM=... -DTO=... [-DEXPECT="a;b"] -P text_rules_compile.cmake
file(READ "${SOURCE_DIR}/src/show/program/show_texts.cpp" text)
string(FIND "${text}" "${FROM}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "show_texts.cpp has no ${FROM}")
endif()
string(REPLACE "${FROM}" "${TO}" text "${text}")
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/show_texts.cpp" "${text}")
execute_process(
  COMMAND "${CXX}" -std=c++20 -fsyntax-only -I "${VIEWS}" "${WORK}/show_texts.cpp"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE out)
file(REMOVE_RECURSE "${WORK}")
if(NOT EXPECT)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the edit ${FROM} -> ${TO} keeps every rule but does not compile:\n${out}")
  endif()
  return()
endif()
if(status EQUAL 0)
  message(FATAL_ERROR "the edit ${FROM} -> ${TO} breaks a rule but compiles")
endif()
foreach(want IN LISTS EXPECT)
  string(FIND "${out}" "${want}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "the compiler's message lacks '${want}':\n${out}")
  endif()
endforeach()
