// The workspace and common-space drives over a client connector on the
// imitation database, through the file access layer.
#include <gtest/gtest.h>

#include <string>

#include "unidriver/unisrc/tests/uni_server_fixture.h"

namespace unitest {
namespace {

TEST_F(ServerLocations, Probe) {
  std::printf("ws: %s\n", listed((wsRoot() + "/").c_str()).c_str());
  std::printf("cs: %s\n", listed((csRoot() + "/").c_str()).c_str());
  std::printf("cs pub: %s\n", listed((csRoot() + "/Public1/").c_str()).c_str());
}

}  // namespace
}  // namespace unitest
