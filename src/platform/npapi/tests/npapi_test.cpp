/*
 * Drives the harness with a small plug-in that reports calls back through geturl, so the recorded
 * URLs show what reached it and in what order. Both tests load the library, fetch the entry points
 * and initialize it before making an instance, and leave shutdown to the harness's destructor. One
 * checks the call order, the other the memory accounting.
 */
#include "platform/npapi/npapi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> urls(const NpHarness& np) {
  std::vector<std::string> out;
  for (const auto& c : np.get_url_calls()) out.push_back(c.url);
  return out;
}

TEST(NpHarness, LoadsAPluginAndDeliversInTheChosenOrder) {
  NpHarness bad;
  EXPECT_FALSE(bad.load("/nonexistent/np_missing.so"));
  EXPECT_FALSE(bad.error().empty());

  NpHarness np;
  ASSERT_TRUE(np.load(ZOM_NPAPI_TESTPLUGIN)) << np.error();
  EXPECT_EQ(np.registration(), nullptr) << "the test plug-in states no registration";
  ASSERT_EQ(np.get_entry_points(), NPERR_NO_ERROR);
  ASSERT_EQ(np.initialize(), NPERR_NO_ERROR);
  // Preset to a failure, so the check below passes only if new_instance stored a result.
  NPError rc = -1;
  NPP inst = np.new_instance(NP_EMBED, &rc);
  ASSERT_EQ(rc, NPERR_NO_ERROR);
  EXPECT_EQ(inst->ndata, &np);
  np.deliver_stream(inst, "http://h/m.prt", std::string(10, 'x'));
  np.set_window(inst, 7);
  np.set_no_window(inst);
  EXPECT_EQ(np.print(inst, NP_EMBED).mode, NP_EMBED);
  EXPECT_EQ(np.destroy(inst), NPERR_NO_ERROR);
  const std::vector<std::string> want = {"new:application/x-qor-part", "stream:http://h/m.prt",
                                         "bytes:10", "window:7", "window:none", "print",
                                         "destroy"};
  EXPECT_EQ(urls(np), want);
  for (const auto& c : np.get_url_calls()) {
    EXPECT_EQ(c.instance, inst);
    EXPECT_EQ(c.target, "_self");
  }
  // The 16 bytes the plug-in took for pdata were given back in its destroy.
  EXPECT_EQ(np.outstanding_allocations(), 0u);
  EXPECT_EQ(np.bad_frees(), 0u);
}

TEST(NpHarness, CountsLeakedBlocksAndForeignFrees) {
  NpHarness np;
  ASSERT_TRUE(np.load(ZOM_NPAPI_TESTPLUGIN)) << np.error();
  ASSERT_EQ(np.get_entry_points(), NPERR_NO_ERROR);
  ASSERT_EQ(np.initialize(), NPERR_NO_ERROR);
  NPError rc = -1;
  NPP inst = np.new_instance(NP_FULL, &rc);
  // The 16 bytes of pdata and the 8 that NP_FULL leaks.
  EXPECT_EQ(np.outstanding_allocations(), 2u);
  np.print(inst, NP_FULL);
  // In NP_FULL the plug-in's print passes its own static array to memfree.
  EXPECT_EQ(np.bad_frees(), 1u);
  np.destroy(inst);
  EXPECT_EQ(np.outstanding_allocations(), 1u) << "the leaked block";
}

}  // namespace
