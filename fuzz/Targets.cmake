# The fuzz targets: fuzz/targets/<name>Fuzz.cpp with its corpus in fuzz/corpus/<name>.
set(OVN_FUZZ_TARGETS ReceiveGeometry Properties MaskGrammar VerificationFile)
set(OVN_FUZZ_DIR ${CMAKE_SOURCE_DIR}/fuzz)

function(ovn_fuzz_executable executable name)
  target_sources(${executable} PRIVATE ${OVN_FUZZ_DIR}/targets/${name}Fuzz.cpp)
  target_include_directories(${executable} PRIVATE ${OVN_FUZZ_DIR})
  target_link_libraries(${executable} PRIVATE vimora_lpr vimora_numbers_scripted ovn_hostkit Boost::filesystem)
endfunction()
