// The scripted HTTP peer of the base library's tests, compiled here too.
#define HTTP_PEER_SCRIPT_DIR ZOM_TEST_SOURCE_DIR "/../../../basictk/baselib/tests"
#include "../../../basictk/baselib/tests/http_peer.cpp"
