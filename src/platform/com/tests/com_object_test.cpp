#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/com/com.h"

namespace {

// Three small interfaces: Beta extends Alpha, Gamma stands alone.
class IAlpha : public IUnknown {
 public:
  virtual int Name() = 0;

 protected:
  ~IAlpha() = default;
};
class IBeta : public IAlpha {
 public:
  virtual int Twice(int v) = 0;

 protected:
  ~IBeta() = default;
};
class IGamma : public IUnknown {
 public:
  virtual int Name(int) = 0;

 protected:
  ~IGamma() = default;
};
constexpr IID kIidAlpha = com_guid("{5E0C6A11-3B7D-4F28-9A61-0D2E7C4B8F01}");
constexpr IID kIidBeta = com_guid("{5E0C6A11-3B7D-4F28-9A61-0D2E7C4B8F02}");
constexpr IID kIidGamma = com_guid("{5E0C6A11-3B7D-4F28-9A61-0D2E7C4B8F03}");

}  // namespace

template <>
struct ComInterface<IAlpha> : ComExtends<IUnknown, kIidAlpha> {};
template <>
struct ComInterface<IBeta> : ComExtends<IAlpha, kIidBeta> {};
template <>
struct ComInterface<IGamma> : ComExtends<IUnknown, kIidGamma> {};

namespace {

class Counted final : public ComObject<IBeta, IGamma> {
 public:
  explicit Counted(int* deletions) : deletions_(deletions) {}
  int Name() override { return 1; }
  int Twice(int v) override { return 2 * v; }
  int Name(int) override { return 3; }

 private:
  ~Counted() override { ++*deletions_; }
  int* deletions_;
};

uint32_t count_of(IUnknown* p) {
  p->AddRef();
  return p->Release();
}

TEST(ComObject, AnswersItsInterfacesAndTheirBasesOnly) {
  int deletions = 0;
  auto* object = new Counted(&deletions);
  void* const beta = static_cast<IBeta*>(object);
  void* const alpha = static_cast<IAlpha*>(static_cast<IBeta*>(object));
  void* const gamma = static_cast<IGamma*>(object);
  const struct {
    const char* name;
    const IID& iid;
    HRESULT hr;
    void* pointer;
  } cases[] = {
      {"IUnknown is the first interface's", IID_IUnknown, S_OK, alpha},
      {"a listed interface", kIidBeta, S_OK, beta},
      {"the base of a listed interface", kIidAlpha, S_OK, alpha},
      {"the second listed interface", kIidGamma, S_OK, gamma},
      {"an interface not listed", IID_IDispatch, E_NOINTERFACE, nullptr},
      {"the null id", GUID_NULL, E_NOINTERFACE, nullptr},
  };
  // Asked through each of its interfaces, the object answers alike.
  IUnknown* const through[] = {static_cast<IBeta*>(object), static_cast<IGamma*>(object)};
  for (IUnknown* from : through) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      void* out = reinterpret_cast<void*>(1);
      EXPECT_EQ(from->QueryInterface(c.iid, &out), c.hr);
      EXPECT_EQ(out, c.pointer);
      if (out) {
        EXPECT_EQ(from->Release(), 1u);  // the query added one
      }
    }
  }
  EXPECT_EQ(static_cast<IBeta*>(object)->QueryInterface(kIidBeta, nullptr), E_POINTER);
  // The pointer found works as the interface asked for.
  IGamma* g = nullptr;
  ASSERT_EQ(static_cast<IBeta*>(object)->QueryInterface(kIidGamma, reinterpret_cast<void**>(&g)), S_OK);
  EXPECT_EQ(g->Name(0), 3);
  g->Release();
  EXPECT_EQ(deletions, 0);
  EXPECT_EQ(static_cast<IBeta*>(object)->Release(), 0u);
  EXPECT_EQ(deletions, 1);
}

TEST(ComObject, CountStartsAtOneAndTheLastReleaseDeletesOnce) {
  int deletions = 0;
  auto* object = new Counted(&deletions);
  IGamma* g = object;
  EXPECT_EQ(count_of(g), 1u);
  IUnknown* identity = nullptr;
  ASSERT_EQ(g->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  EXPECT_EQ(count_of(g), 2u);
  EXPECT_EQ(g->Release(), 1u);
  EXPECT_EQ(deletions, 0);
  EXPECT_EQ(identity->Release(), 0u);
  EXPECT_EQ(deletions, 1);
}

TEST(ComObject, CountIsSharedSafelyBetweenThreads) {
  int deletions = 0;
  auto* object = new Counted(&deletions);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([object] {
      for (int i = 0; i < 20000; ++i) {
        static_cast<IBeta*>(object)->AddRef();
        static_cast<IGamma*>(object)->Release();
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(deletions, 0);
  EXPECT_EQ(count_of(static_cast<IBeta*>(object)), 1u);
  static_cast<IBeta*>(object)->Release();
  EXPECT_EQ(deletions, 1);
}

TEST(ComObject, UncountedObjectNeitherCountsNorGoes) {
  struct Factory final : ComUncountedObject<IBeta> {
    int Name() override { return 1; }
    int Twice(int v) override { return v + v; }
  };
  static Factory factory;
  void* out = nullptr;
  ASSERT_EQ(factory.QueryInterface(kIidAlpha, &out), S_OK);
  EXPECT_EQ(out, static_cast<IAlpha*>(&factory));
  EXPECT_EQ(factory.Release(), 1u);
  EXPECT_EQ(factory.Release(), 1u);
  EXPECT_EQ(factory.QueryInterface(kIidGamma, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
}

// Two parts whose methods share a name and answer differently; one
// identity and one count for both.
class Owner {
 public:
  struct AlphaPart final : ComPart<Owner, IAlpha> {
    using ComPart::ComPart;
    int Name() override { return 10 + owner().base; }
  };
  struct GammaPart final : ComPart<Owner, IGamma> {
    using ComPart::ComPart;
    int Name(int) override { return 20 + owner().base; }
  };
  HRESULT QueryInterface(REFIID iid, void** out) { return com_query_interfaces(iid, out, &alpha, &gamma); }
  uint32_t AddRef() { return ++refs; }
  uint32_t Release() { return --refs; }

  int base = 5;
  uint32_t refs = 0;
  AlphaPart alpha{this};
  GammaPart gamma{this};
};

TEST(ComPart, PartsShareTheOwnersIdentityAndCount) {
  Owner owner;
  IUnknown* a = nullptr;
  IUnknown* b = nullptr;
  ASSERT_EQ(owner.gamma.QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a)), S_OK);
  ASSERT_EQ(owner.alpha.QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b)), S_OK);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, static_cast<IUnknown*>(&owner.alpha));
  EXPECT_EQ(owner.refs, 2u);
  IGamma* g = nullptr;
  ASSERT_EQ(owner.alpha.QueryInterface(kIidGamma, reinterpret_cast<void**>(&g)), S_OK);
  EXPECT_EQ(g, &owner.gamma);
  EXPECT_EQ(owner.alpha.Name(), 15);
  EXPECT_EQ(g->Name(0), 25);
  EXPECT_EQ(owner.alpha.QueryInterface(kIidBeta, reinterpret_cast<void**>(&g)), E_NOINTERFACE);
  EXPECT_EQ(owner.refs, 3u);
  a->Release();
  b->Release();
  owner.gamma.Release();
  EXPECT_EQ(owner.refs, 0u);
}

}  // namespace
