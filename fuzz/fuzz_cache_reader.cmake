# The reader's own sources, built into the target so that they carry the
# fuzzer's coverage instrumentation; the row sink is the target's own.
target_sources(fuzz_cache_reader PRIVATE
  ${PROJECT_SOURCE_DIR}/provider/cache_file.cpp
  ${PROJECT_SOURCE_DIR}/provider/cache_reader.cpp
  ${PROJECT_SOURCE_DIR}/provider/group_table.cpp
  ${PROJECT_SOURCE_DIR}/provider/line_reader.cpp
  ${PROJECT_SOURCE_DIR}/provider/line_split.cpp
  ${PROJECT_SOURCE_DIR}/provider/slide_tail.cpp)
