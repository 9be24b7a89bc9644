# The socket's own source, built into the target so that it carries the
# fuzzer's coverage instrumentation; its reads come from the target's recv.
target_sources(fuzz_socket_framing PRIVATE
  ${PROJECT_SOURCE_DIR}/provider_client/client_socket.cpp)
