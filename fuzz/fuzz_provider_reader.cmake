# The simulator's reader, checker and reporters, from its core library
# (built with the fuzzer's coverage instrumentation like the rest of this
# build).
target_link_libraries(fuzz_provider_reader PRIVATE agent_sim_core)
