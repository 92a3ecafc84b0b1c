// What the session tests share: a scratch temporary folder (TEMP points at
// it, so the local storage root lies inside), the types and file access
// set up once, the process-wide session state forgotten before each test,
// and authenticators that answer as told.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kqzctst/kqzctstsrc/kqzctst_db.h"
#include "kqzctst/kqzctstsrc/kqzctst_loader.h"
#include "kqzctst/kqzctstsrc/tests/kqzctst_test_support.h"
#include "servertypes/jzvc/jzvc.h"
#include "servertypes/jzvcconfig/jzvcconfig.h"
#include "servertypes/jzvcxml/jzvcxml.h"
#include "session/server/jzv_session.h"
#include "testsupport/scoped_env.h"
#include "unidriver/unisrc/tests/uni_server_fixture.h"

namespace srvtest {

using kqzctsttest::TempFolder;
using testsupport::ScopedEnv;

// Answers with the texts it holds, or refuses; counts the questions.
class TestAuthenticator : public ykvAuthenticator {
 public:
  TestAuthenticator(bool answer, const char* user = "", const char* password = "")
      : m_answer(answer), m_user(user), m_password(password) {}
  bool getCredentials(xstring& user, xstring& password) override {
    ++asked;
    if (!m_answer) return false;
    user = m_user.c_str();
    password = (freshEachTime ? m_password + std::to_string(asked) : m_password).c_str();
    return true;
  }
  int asked = 0;
  bool freshEachTime = false;  // another password at each question

 private:
  bool m_answer;
  std::string m_user, m_password;
};

inline std::string readAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Workspace documents stored through the imitation database's own
// operations in the database of a cache folder: each model with one item
// of its own name holding the bytes. Their object ids by model name.
inline std::map<std::string, std::string> storeDocuments(
    const std::string& folder, const std::vector<std::pair<std::string, std::string>>& documents) {
  std::map<std::string, std::string> ids;
  xptr<jzvcTestDB> db(new jzvcTestDB(true));
  db->open(xstring(folder.c_str()));
  jzvcTestLoader loader(db.get());
  jzvcldUploader* up = loader.newUploader(nullptr, nullptr);
  for (const auto& [model, bytes] : documents) {
    EXPECT_TRUE(up->beginItem(model.c_str(), nullptr));
    zizFileDevice* item = up->addItem(model.c_str(), 0, nullptr);
    if (item == nullptr) {
      ADD_FAILURE() << "no item for " << model;
      break;
    }
    item->write(bytes.data(), static_cast<int64_t>(bytes.size()));
    item->close();
    delete item;
    EXPECT_TRUE(up->endItem());
  }
  xptr<jzvc::Result> r = up->run();
  loader.releaseUploader(up);
  EXPECT_EQ(kqzctsttest::failures(r.get()), "");
  xptr<jzvc::SeqDXRDocInfo> docs = db->docList(true);
  for (xint i = 0; docs && i < docs->getarraysize(); ++i)
    ids[kqzctsttest::text(docs->get(i)->ModelName())] = kqzctsttest::text(docs->get(i)->ObjID());
  return ids;
}

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unitest::fileAccessOnce();
    for (const char* v : {"QOR_KQZ_CACHE", "YKV_NOND", "YKV_NOND_ONRETR", "YKV_RESET_DB", "YKVZEQAPI_DEBUG",
                          "YKV_RETRIES", "YKV_THREADS", "YKV_RQSIZE", "ZEQ_JZV_USERNAME", "ZEQ_JZV_PASSWORD"})
      unsetenv(v);
    jzv_session_reset_for_tests();
    kqzl_cachedir_create_root((temp.path + "/root").c_str());
  }
  void TearDown() override {
    jzv_session_close();
    jzv_session_reset_for_tests();
    kqzl_cachedir_create_root(nullptr);
  }

  // The settings a server API object stores, with these numbers.
  static void storeDefaults(int32_t maxCache = 104857600, int32_t third = 360) {
    jzv_session_store_settings("", "", "", "", "", 2, 0, maxCache, third, -1, -1, -1, false, nullptr, false);
  }

  TempFolder temp;
  ScopedEnv tempEnv{"TEMP", temp.path.c_str()};
};

// Sessions whose SOAP calls go out on sockets, with the settings stored.
class SocketSessionTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    kqzl_cachedir_open("", "", nullptr);
    storeDefaults();
  }
  void TearDown() override {
    SessionTest::TearDown();
    kqzl_cachedir_close();
  }
};

}  // namespace srvtest
