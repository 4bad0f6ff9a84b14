# Reproducible.cmake - the cross build makes the same bytes wherever and whenever it runs, so anyone
# can rebuild a release from its commit and compare it with the published files.
#
#  * No build paths: __FILE__ and any debug information name files relative to the source or build
#    folder (-ffile-prefix-map).
#  * No time stamps: the PE header's time-date field stays 0 (--no-insert-timestamp). __DATE__ and
#    __TIME__ follow SOURCE_DATE_EPOCH, which dev.sh and the release scripts set from the commit.
# Included before any target exists, so every target of the cross build gets these flags.
add_compile_options(
  "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=>"
  "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_BINARY_DIR}/=>")
add_link_options(-Wl,--no-insert-timestamp)
