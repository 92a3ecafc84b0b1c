// The OLE container site over the drawing object of the ole layer's tests:
// creation, saving to chunks and back, damaged chunks, the scripting
// dispatch, callbacks, event connections, deactivation by clicks and
// spreadsheet cells.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "platform/com/com_connect.h"
#include "platform/ole/tests/ole_test_object.h"
#include "platform/registry/registry.h"
#include "session/ole/wole_entity.h"
#include "session/ole/wole_site.h"

using namespace oletest;

namespace {

// Runs a container site end to end against a fake drawing server whose object records what is
// asked of it. A test makes a site, mostly through a WoleEntity, then drives it through the entity
// calls or through the COM interfaces handed to the object, and checks both sides. SetUp registers
// the class in a temporary registry before any creation by name, and TearDown closes the sites
// before it counts the objects still alive. Callbacks have no access to the test body, so they
// record into file-level globals that the tests clear before use.
class WoleSite : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = m_registry.dir();
    ASSERT_FALSE(m_dir.empty());
    // Both directions are registered: the name leads to the class id when an object is created,
    // and the class id leads back to the name.
    ASSERT_TRUE(set_class_default("Test.Drawing\\CLSID", com_guid_to_string(kDrawingClass)));
    ASSERT_TRUE(set_class_default("CLSID\\" + com_guid_to_string(kDrawingClass) + "\\ProgID", "Test.Drawing"));
    m_class = std::make_unique<OleTestClass>();
  }
  void TearDown() override {
    // The order matters: sites hold references to their objects, so they are closed first, then
    // the class goes, and then a count above zero means a reference was leaked.
    wole_close_all_sites();
    m_class.reset();
    EXPECT_EQ(DrawingObject::alive(), 0);
  }
  // The factory's newest object, so the answer moves on when another is made. After
  // wole_obj_post_read it is the reloaded object, not the one that was saved.
  DrawingObject* object() { return m_class->factory->last; }
  // The site as the hosted object holds it.
  ComPtr<IOleClientSite> clientSite() {
    // GetClientSite hands out a counted reference, which the smart pointer receives through out()
    // and gives back when it goes.
    ComPtr<IOleClientSite> site;
    object()->GetClientSite(site.out());
    return site;
  }
  // Copies the object's bitmap into a vector, so that two renderings can be compared with ==.
  // Without a bitmap the answer is empty.
  std::vector<uint8_t> pixels(WoleEntity& e) {
    uint8_t* block = wole_obj_bitmap(&e, 0, 1.0, 1.0, 1.0);
    if (!block) return {};
    // The block comes without a size, so it is worked out from the site's rectangle at four bytes
    // a pixel: 40 by 20 gives 3200 bytes. The rectangle must therefore be set before this is
    // called.
    const RECT p = e.site->positionRect();
    std::vector<uint8_t> v(block, block + static_cast<size_t>(p.right - p.left) * 4 * (p.bottom - p.top));
    // The block belongs to the caller and is released here, after the vector has its own copy.
    rlsmem(block);
    return v;
  }

  TempRegistry m_registry;
  std::string m_dir;
  std::unique_ptr<OleTestClass> m_class;
};

// Rows and columns count from 0 while names count rows from 1. The columns sit on the edges where
// a letter is added: 26 one-letter and 676 two-letter names make 702, so column 701 is ZZ and 702
// is AAA. With 17576 three-letter names the last of them is column 18277.
TEST(WoleNames, CellsAndEntityTypes) {
  const struct {
    int32_t row, column;
    const char* name;
  } cells[] = {{0, 0, "A1"}, {0, 25, "Z1"}, {0, 26, "AA1"}, {9, 27, "AB10"}, {0, 701, "ZZ1"}, {0, 702, "AAA1"},
               {4, 18277, "ZZZ5"}, {0, 18278, "AAAA1"}};
  for (const auto& c : cells) EXPECT_EQ(wole_cell_name(c.row, c.column), c.name) << c.column;
  EXPECT_EQ(wole_cell_name(-1, 0), "");

  EXPECT_TRUE(wole_is_ole_entity_type(10016));
  EXPECT_TRUE(wole_is_ole_entity_type(10017));
  EXPECT_FALSE(wole_is_ole_entity_type(10018));
  EXPECT_TRUE(wole_is_ole_kind(1));
  EXPECT_TRUE(wole_is_ole_kind(2));
  EXPECT_FALSE(wole_is_ole_kind(0));
  EXPECT_EQ(wole_entity_type_of_kind(1), 10016);
  EXPECT_EQ(wole_entity_type_of_kind(2), 10017);
  // The two directions treat an unknown number differently: a kind without an entity type gives
  // -1, while an entity type that is not OLE comes back unchanged, as 42 does below.
  EXPECT_EQ(wole_entity_type_of_kind(3), -1);
  EXPECT_EQ(wole_kind_of_entity_type(10016), 1);
  EXPECT_EQ(wole_kind_of_entity_type(10017), 2);
  EXPECT_EQ(wole_kind_of_entity_type(42), 42);
}

TEST_F(WoleSite, SavedToChunksComesBackAndDrawsTheSame) {
  WoleEntity e;
  ASSERT_EQ(wole_obj_create(&e, u"Test.Drawing"), 1);
  ASSERT_NE(e.site, nullptr);
  EXPECT_EQ(e.site->progId(), u"Test.Drawing");
  EXPECT_EQ(e.site->userType(USERCLASSTYPE_SHORT), u"Drawing");
  // Kept as a copy because the site that knows the path is gone when the file is looked for again.
  const std::string storage = e.site->storageFile();
  EXPECT_EQ(access(storage.c_str(), F_OK), 0);
  // A state and an extent set only on the live object: finding variant 7 again after the reload
  // shows that it travelled through the chunks.
  object()->shapes.variant = 7;
  object()->extent = SIZEL{5080, 2540};
  e.site->setPositionRect(RECT{0, 0, 40, 20});
  const std::vector<uint8_t> before = pixels(e);
  ASSERT_EQ(before.size(), 40u * 20 * 4);
  WolePicture drawn;
  ASSERT_TRUE(e.site->renderToPicture(&drawn, 0));

  // Saving fills the entity's chunks and lastSize, the number of bytes used in the last chunk,
  // which is from 1 to 256 and never 0.
  ASSERT_EQ(wole_obj_pre_write(&e), 1);
  ASSERT_FALSE(e.chunks.empty());
  EXPECT_GE(e.lastSize, 1);
  EXPECT_LE(e.lastSize, 256);
  EXPECT_EQ(e.extent.cx, 5080);
  EXPECT_FALSE(e.currentDir.empty());
  const auto saved = e.chunks;
  // Releasing drops the site but leaves the chunks in the entity, and these are all that the read
  // below has to work from.
  wole_obj_release(&e);
  EXPECT_EQ(e.site, nullptr);
  EXPECT_NE(access(storage.c_str(), F_OK), 0);  // the storage file went with the site
  EXPECT_EQ(DrawingObject::alive(), 0);

  // Changed between save and load, so that placementLoaded can be seen to take the entity's
  // placement as it is at the time of reading.
  e.placement[3] = 9;
  ASSERT_EQ(wole_obj_post_read(&e), 1);
  ASSERT_NE(e.site, nullptr);
  EXPECT_TRUE(e.loaded);
  // A successful read consumes the chunks; the next wole_obj_pre_write makes them anew from the
  // object.
  EXPECT_TRUE(e.chunks.empty());
  EXPECT_EQ(e.placementLoaded[3], 9);
  EXPECT_EQ(object()->loads, 1);
  EXPECT_EQ(object()->shapes.variant, 7);
  // The new site has to be given the rectangle again before its pixels can be compared with those
  // taken earlier.
  e.site->setPositionRect(RECT{0, 0, 40, 20});
  EXPECT_EQ(pixels(e), before);

  // The entity's picture is the target: drawing fills it, alike.
  e.site->draw(0, false);
  ASSERT_EQ(e.picture.filled, 1);
  EXPECT_EQ(e.picture.order, drawn.order);
  ASSERT_EQ(e.picture.lines.size(), drawn.lines.size());
  ASSERT_EQ(e.picture.polygons.size(), drawn.polygons.size());
  EXPECT_EQ(e.picture.polygons[0].fill, drawn.polygons[0].fill);
  // A change of the object's view asks for the picture again.
  object()->change(8);
  EXPECT_EQ(e.picture.filled, 0);

  // Another save gives the same bytes but for the changed state.
  ASSERT_EQ(wole_obj_pre_write(&e), 1);
  EXPECT_EQ(e.chunks.size(), saved.size());
}

// Feeds broken input to both entry points: createFromChunks directly for bad counts and sizes, and
// wole_obj_post_read for bad contents. Neither may leave a hosted object behind.
TEST_F(WoleSite, DamagedChunksGiveNoSite) {
  WoleEntity e;
  ASSERT_EQ(wole_obj_create(&e, u"Test.Drawing"), 1);
  ASSERT_EQ(wole_obj_pre_write(&e), 1);
  wole_obj_release(&e);
  const auto good = e.chunks;
  const int32_t last = e.lastSize;
  // These pointers borrow from good, which is therefore const and outlives them.
  std::vector<const uint8_t*> ptrs;
  for (const auto& c : good) ptrs.push_back(c.data());

  // Counts and sizes out of range are refused before anything is made.
  EXPECT_EQ(WSite::createFromChunks(ptrs.data(), static_cast<int64_t>(ptrs.size()), 0), nullptr);
  EXPECT_EQ(WSite::createFromChunks(ptrs.data(), static_cast<int64_t>(ptrs.size()), 257), nullptr);
  EXPECT_EQ(WSite::createFromChunks(ptrs.data(), 0, last), nullptr);
  // The list holds far fewer pointers than this count claims, so the count has to be refused
  // before the list is walked.
  EXPECT_EQ(WSite::createFromChunks(ptrs.data(), int64_t{1} << 40, last), nullptr);
  EXPECT_EQ(WSite::createFromChunks(nullptr, 3, last), nullptr);

  struct Case {
    const char* what;
    size_t chunk, offset;
    // Each case changes one byte of a fresh copy of the good chunks. All the offsets lie in the
    // header at the start of the storage file, hence chunk 0.
    uint8_t value;
  } cases[] = {{"signature", 0, 0, 'X'}, {"sector shift", 0, 30, 3}, {"directory start", 0, 48, 0x7F},
               {"allocation count", 0, 44, 0xFF}};
  for (const Case& c : cases) {
    WoleEntity bad;
    bad.chunks = good;
    bad.lastSize = last;
    bad.chunks[c.chunk][c.offset] = c.value;
    // The call answers 1 even when the contents are refused, so a caller has to look at the site
    // pointer to learn whether there is an object.
    EXPECT_EQ(wole_obj_post_read(&bad), 1) << c.what;
    EXPECT_EQ(bad.site, nullptr) << c.what;
  }
  // Cut short: the last chunk claims less than the file holds.
  WoleEntity cut;
  // Only the first half of the chunks is kept, and the last of them is declared full at 256 bytes,
  // so the sizes are in range and only the contents fall short.
  cut.chunks.assign(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  cut.lastSize = 256;
  EXPECT_EQ(wole_obj_post_read(&cut), 1);
  EXPECT_EQ(cut.site, nullptr);
  // A chunk of another size.
  WoleEntity odd;
  odd.chunks = good;
  // One chunk in the row is shorter than the rest, although the count and lastSize still look
  // right.
  odd.chunks[0].resize(100);
  odd.lastSize = last;
  EXPECT_EQ(wole_obj_post_read(&odd), 1);
  EXPECT_EQ(odd.site, nullptr);
  EXPECT_EQ(DrawingObject::alive(), 0);
}

int g_order[8];
int g_orderCount = 0;
// One callback plays several parts: word1 is the mark written to g_order, and word2 selects the
// behaviour, 1 to handle the event and 2 to be removed after this call. The index wraps at 8, so
// extra calls overwrite old marks instead of running past the array, while g_orderCount still
// tells the true number.
int record(WSite*, WoleSiteEvent* ev, uintptr_t word1, uintptr_t word2) {
  g_order[g_orderCount++ % 8] = static_cast<int>(word1);
  if (word2 == 1) ev->notHandled = 0;
  return word2 == 2 ? 1 : 0;  // 2: once only
}

// Reaches the site's dispatch the way a hosted document would: client site, then the document
// host's handler, then GetExternal. After that it checks the names, the ambient properties, the
// callbacks and the coordinate conversion.
TEST_F(WoleSite, ScriptingDispatchAndCallbacks) {
  WoleEntity e;
  ASSERT_EQ(wole_obj_create(&e, u"Test.Drawing"), 1);
  ComPtr<IOleClientSite> site = clientSite();
  ASSERT_TRUE(site);
  auto host = site.query<IDocHostUIHandler>(IID_IDocHostUIHandler);
  ASSERT_TRUE(host);
  ComPtr<IDispatch> external;
  ASSERT_EQ(host->GetExternal(external.out()), S_OK);

  const OLECHAR* qor[] = {u"qor"};
  const OLECHAR* other[] = {u"QOR"};
  DISPID id = 0;
  EXPECT_EQ(external->GetIDsOfNames(GUID_NULL, qor, 1, 0, &id), S_OK);
  EXPECT_EQ(id, kWoleQorDispId);
  // Names are matched with their case, so QOR is unknown, and a call that passes no names gets the
  // same answer.
  EXPECT_EQ(external->GetIDsOfNames(GUID_NULL, other, 1, 0, &id), E_NOTIMPL);
  EXPECT_EQ(external->GetIDsOfNames(GUID_NULL, qor, 0, 0, &id), E_NOTIMPL);

  VARIANT v;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // The user agent property exists only once one has been set: the same call fails here and
  // succeeds after setUserAgent.
  EXPECT_EQ(external->Invoke(-5513, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &v, nullptr), DISP_E_MEMBERNOTFOUND);
  e.site->setUserAgent(u"Agent/1");
  ASSERT_EQ(external->Invoke(-5513, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &v, nullptr), S_OK);
  EXPECT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(com_narrow_from_bstr(v.bstrVal), "Agent/1");
  // The answered string belongs to the caller and has to be freed before v is used for the next
  // answer.
  com_variant_clear(&v);
  ASSERT_EQ(external->Invoke(-709, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &v, nullptr), S_OK);
  EXPECT_EQ(v.vt, VT_BOOL);
  EXPECT_EQ(v.boolVal, 1);
  // Editing mode turns the answer for -709 from 1 to 0, while -710 is 0 in this mode.
  wole_obj_set_mode(&e, kWoleModeEditing, true);
  ASSERT_EQ(external->Invoke(-709, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &v, nullptr), S_OK);
  EXPECT_EQ(v.boolVal, 0);
  ASSERT_EQ(external->Invoke(-710, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &v, nullptr), S_OK);
  EXPECT_EQ(v.boolVal, 0);
  EXPECT_EQ(external->Invoke(-1, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &v, nullptr), DISP_E_MEMBERNOTFOUND);
  // Invoke's interface id is reserved in COM and must be GUID_NULL, so another id is refused
  // before any callback is asked.
  EXPECT_EQ(external->Invoke(kWoleQorDispId, IID_IDispatch, 0, DISPATCH_METHOD, &none, &v, nullptr), E_INVALIDARG);

  // Nobody handles the call; then callbacks run from the last registered.
  EXPECT_EQ(external->Invoke(kWoleQorDispId, GUID_NULL, 0, DISPATCH_METHOD, &none, &v, nullptr),
            DISP_E_MEMBERNOTFOUND);
  // Registered as 10, 20, 30 and called as 30, 20, 10. Handling the event in 30 does not stop the
  // walk, and 20 goes after its one call, so removing 30 later leaves only 10.
  wole_obj_add_callback(&e, record, 10, 0);
  wole_obj_add_callback(&e, record, 20, 2);  // answers non-zero: removed after its call
  wole_obj_add_callback(&e, record, 30, 1);  // handles it
  g_orderCount = 0;
  EXPECT_EQ(external->Invoke(kWoleQorDispId, GUID_NULL, 0, DISPATCH_METHOD, &none, &v, nullptr), S_OK);
  ASSERT_EQ(g_orderCount, 3);
  EXPECT_EQ(g_order[0], 30);
  EXPECT_EQ(g_order[1], 20);
  EXPECT_EQ(g_order[2], 10);
  g_orderCount = 0;
  wole_obj_remove_callback(&e, record, 30);
  EXPECT_EQ(external->Invoke(7, GUID_NULL, 0, DISPATCH_METHOD, &none, &v, nullptr), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(g_orderCount, 1);  // only 10 is left
  // A word of -1 matches any registration of this function, so that the next call reaches nobody.
  wole_obj_remove_callback(&e, record, static_cast<uintptr_t>(-1));
  g_orderCount = 0;
  external->Invoke(7, GUID_NULL, 0, DISPATCH_METHOD, &none, &v, nullptr);
  EXPECT_EQ(g_orderCount, 0);

  // The context menu is the host's when a callback takes it.
  POINT pt{5, 5};
  EXPECT_EQ(host->ShowContextMenu(1, &pt, nullptr, nullptr), S_FALSE);
  wole_obj_add_callback(&e, record, 40, 1);
  EXPECT_EQ(host->ShowContextMenu(1, &pt, nullptr, nullptr), S_OK);

  auto control = site.query<IOleControlSite>(IID_IOleControlSite);
  ASSERT_TRUE(control);
  POINTL him{2540, 1000};
  POINTF cont{0, 0};
  ASSERT_EQ(control->TransformCoords(&him, &cont, XFORMCOORDS_HIMETRICTOCONTAINER), S_OK);
  // The conversion divides by ten and turns the y axis over, so 2540 across becomes 254 and 1000
  // down becomes -100.
  EXPECT_FLOAT_EQ(cont.x, 254.0f);
  EXPECT_FLOAT_EQ(cont.y, -100.0f);
  EXPECT_EQ(control->TransformCoords(nullptr, &cont, XFORMCOORDS_HIMETRICTOCONTAINER), E_POINTER);
}

// The site's parts are one object: each id answers the part it names
// from whichever part is asked, IUnknown is always the client site, and
// the document host's handler gives the container's answers.
TEST_F(WoleSite, PartsAnswerAsOneObject) {
  WoleEntity e;
  ASSERT_EQ(wole_obj_create(&e, u"Test.Drawing"), 1);
  ComPtr<IOleClientSite> site = clientSite();
  ASSERT_TRUE(site);
  const struct {
    const char* name;
    const IID& iid;
    const IID& same_as;  // the id whose pointer it answers
  } answers[] = {
      {"client site", IID_IOleClientSite, IID_IUnknown},
      {"container site", IID_IOleContainerSite, IID_IUnknown},
      {"control site", IID_IOleControlSite, IID_IOleControlSite},
      {"advise sink", IID_IAdviseSink, IID_IAdviseSink2},
      {"dispatch", IID_IDispatch, IID_IDispatch},
      {"window", IID_IOleWindow, IID_IOleInPlaceSite},
      {"in-place frame", IID_IOleInPlaceFrame, IID_IOleInPlaceFrame},
      {"UI window", IID_IOleInPlaceUIWindow, IID_IOleInPlaceFrame},
      {"command target", IID_IOleCommandTarget, IID_IOleCommandTarget},
      {"document host", IID_IDocHostUIHandler, IID_IDocHostUIHandler},
  };
  // For each id the part must be the same pointer as the one for same_as, must lead back to the
  // client site as its IUnknown, and must itself answer queries for another part. COM compares
  // objects by their IUnknown pointer, so a part that answered its own would look like a separate
  // object.
  for (const auto& a : answers) {
    SCOPED_TRACE(a.name);
    auto part = site.query<IUnknown>(a.iid);
    ASSERT_TRUE(part);
    EXPECT_EQ(part.get(), site.query<IUnknown>(a.same_as).get());
    EXPECT_EQ(part.query<IUnknown>(IID_IUnknown).get(), static_cast<IUnknown*>(site.get()));
    EXPECT_TRUE(part.query<IUnknown>(IID_IOleCommandTarget));
  }
  // Without a service provider the site offers no services.
  EXPECT_FALSE(site.query<IUnknown>(IID_IServiceProvider));
  EXPECT_FALSE(site.query<IUnknown>(IID_IPropertyBag));

  auto host = site.query<IDocHostUIHandler>(IID_IDocHostUIHandler);
  ASSERT_TRUE(host);
  EXPECT_EQ(host->ShowUI(0, nullptr, nullptr, nullptr, nullptr), S_FALSE);
  EXPECT_EQ(host->TranslateAccelerator(nullptr, nullptr, 0), S_FALSE);
  // The pointer starts out non-null, so the check below shows that the call clears it although it
  // answers S_FALSE.
  OLECHAR* key = reinterpret_cast<OLECHAR*>(1);
  EXPECT_EQ(host->GetOptionKeyPath(&key, 0), S_FALSE);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(host->EnableModeless(TRUE), S_OK);
  EXPECT_EQ(host->HideUI(), E_NOTIMPL);
  EXPECT_EQ(host->GetHostInfo(nullptr), E_NOTIMPL);
  EXPECT_EQ(host->OnDocWindowActivate(TRUE), E_NOTIMPL);
}

std::vector<std::pair<DISPID, int32_t>> g_events;  // id, first argument
// Notes only invocations and lets other kinds of event pass. The id goes through intptr_t so that
// a negative DISPID keeps its sign, and -1 stands for a call without arguments. Returning 0 keeps
// the callback registered.
int record_event(WSite*, WoleSiteEvent* ev, uintptr_t, uintptr_t) {
  if (ev->kind != kWoleInvoke) return 0;
  const auto* params = reinterpret_cast<const DISPPARAMS*>(ev->value2);
  g_events.emplace_back(static_cast<DISPID>(static_cast<intptr_t>(ev->value1)),
                        params && params->cArgs ? params->rgvarg[0].lVal : -1);
  ev->notHandled = 0;
  return 0;
}

// A sink of somebody else's on the same point.
class CountingSink final : public ComObject<IDispatch> {
 public:
  HRESULT GetIDsOfNames(REFIID, const OLECHAR* const*, uint32_t, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, uint16_t, DISPPARAMS*, VARIANT*, uint32_t*) override {
    ++calls;
    return S_OK;
  }
  int calls = 0;
};

TEST_F(WoleSite, EventsArriveOnlyWhileConnected) {
  WoleEntity e;
  ASSERT_EQ(wole_obj_create(&e, u"Test.Drawing"), 1);
  WSite* site = e.site;
  DrawingObject* o = object();
  // The object has several COM bases, so a direct conversion to IUnknown would be ambiguous; going
  // through IOleEmbedding picks one.
  IUnknown* objectUnknown = static_cast<IOleEmbedding*>(o);
  g_events.clear();
  site->addEventCallback(record_event, 0, 0);
  VARIANT arg = com_variant_i4(5);
  // A registered callback alone is not enough: before connectEvents the object has no sink of the
  // site to call.
  o->events.fire(101, &arg, 1);
  EXPECT_TRUE(g_events.empty());

  // The hosted object by default; events it has no point for connect nothing.
  EXPECT_EQ(site->connectEvents(IID_IPropertyBag), 0);
  ASSERT_EQ(site->connectEvents(kDrawingEvents), 1);
  auto* other = new CountingSink;
  uint32_t otherCookie = 0;
  ASSERT_EQ(com_connect(objectUnknown, kDrawingEvents, other, &otherCookie), S_OK);
  o->events.fire(101, &arg, 1);
  ASSERT_EQ(g_events.size(), 1u);
  EXPECT_EQ(g_events[0], std::make_pair(DISPID{101}, int32_t{5}));
  EXPECT_EQ(other->calls, 1);

  // The same object named through another of its interfaces is the same
  // point: both of the site's connections go, somebody else's stays.
  ASSERT_EQ(site->connectEvents(kDrawingEvents, static_cast<IDispatch*>(o)), 1);
  EXPECT_EQ(o->events.sink_count(), 3u);
  site->disconnectEvents(kDrawingEvents, static_cast<IDispatch*>(o));
  EXPECT_EQ(o->events.sink_count(), 1u);
  g_events.clear();
  o->events.fire(102, &arg, 1);
  EXPECT_TRUE(g_events.empty());
  EXPECT_EQ(other->calls, 2);
  // With no connection of the site left this is harmless, and the foreign sink keeps its place.
  site->disconnectEvents(kDrawingEvents);
  EXPECT_EQ(o->events.sink_count(), 1u);
  EXPECT_EQ(com_disconnect(objectUnknown, kDrawingEvents, otherCookie), S_OK);
  other->Release();

  // Connected again, then the site goes while the object lives on: its
  // events find nobody, and the connection ends with the object.
  ASSERT_EQ(site->connectEvents(kDrawingEvents), 1);
  o->events.fire(103, &arg, 1);
  ASSERT_EQ(g_events.size(), 1u);
  // Holds the object past the release of the site; without it, o could not be read in the lines
  // that follow.
  ComPtr<IUnknown> keep = ComPtr<IUnknown>::attach(objectUnknown);
  wole_obj_release(&e);
  EXPECT_EQ(o->events.sink_count(), 1u);
  o->events.fire(104, &arg, 1);
  EXPECT_EQ(g_events.size(), 1u);
  keep.reset();
}

// Clicks are measured against the rectangle 100..200 by 100..150. A click 40 pixels past the right
// edge leaves the object active, and one 60 past it ends the activation. The state reads -1 in
// place, 0 when not running and 1 when running in its own window.
TEST_F(WoleSite, ClicksNearAnInPlaceObjectKeepItActive) {
  WoleEntity e;
  ASSERT_EQ(wole_obj_create(&e, u"Test.Drawing"), 1);
  e.site->setPositionRect(RECT{100, 100, 200, 150});
  double out[4] = {};
  EXPECT_EQ(wole_obj_state(&e), 0);
  POINT far{500, 500};
  EXPECT_EQ(wole_obj_deactivate_at(&e, &far, out), 0);  // not in place: closed
  ASSERT_EQ(e.site->doVerb(OLEIVERB_INPLACEACTIVATE), 0);
  EXPECT_EQ(wole_obj_state(&e), -1);
  POINT near{200 + 40, 120};
  EXPECT_EQ(wole_obj_deactivate_at(&e, &near, out), -1);
  EXPECT_EQ(wole_obj_state(&e), -1);
  POINT away{200 + 60, 120};
  EXPECT_EQ(wole_obj_deactivate_at(&e, &away, out), 1);
  // The closed object's rectangle comes back as left, bottom, right, top, so 150 stands before
  // 100.
  EXPECT_EQ(out[0], 100);
  EXPECT_EQ(out[1], 150);
  EXPECT_EQ(out[2], 200);
  EXPECT_EQ(out[3], 100);
  EXPECT_EQ(wole_obj_state(&e), 0);
  // In-place deactivation discards the undo state, then the object hides.
  ASSERT_GE(object()->verbs.size(), 2u);
  // The size check above has to be fatal, because this index would wrap round with fewer than two
  // verbs.
  EXPECT_EQ(object()->verbs[object()->verbs.size() - 2], OLEIVERB_DISCARDUNDOSTATE);
  EXPECT_EQ(object()->verbs.back(), OLEIVERB_HIDE);

  // Verbs keep the extent.
  object()->extent = SIZEL{1000, 500};
  EXPECT_EQ(wole_obj_do_verb(&e, OLEIVERB_SHOW), 0);
  EXPECT_EQ(wole_obj_state(&e), 1);
  std::vector<int32_t> ids;
  std::vector<std::u16string> names;
  EXPECT_EQ(wole_obj_verb_ids(&e, &ids), 2);
  EXPECT_EQ(wole_obj_verb_names(&e, &names), 2);
  EXPECT_EQ(names[1], u"&Open");
}

// Cell calls answer 0 for success and 1 for failure. The object's cells are keyed by name, so row
// 2 and column 26 must be asked for as AA3.
TEST_F(WoleSite, SpreadsheetCells) {
  WoleEntity e;
  ASSERT_EQ(wole_obj_create(&e, u"Test.Drawing"), 1);
  std::u16string text;
  EXPECT_EQ(wole_obj_cell_set(&e, 0, 0, u"12"), 0);
  EXPECT_EQ(wole_obj_cell_get(&e, 0, 0, &text), 0);
  EXPECT_EQ(text, u"12");
  // Empty text is refused rather than stored.
  EXPECT_EQ(wole_obj_cell_set(&e, 0, 0, u""), 1);
  object()->cells["AA3"] = com_variant_i4(-4);
  object()->cells["B1"] = com_variant_r8(2.5);
  object()->cells["C1"] = com_variant_bool(true);
  EXPECT_EQ(wole_obj_cell_get(&e, 2, 26, &text), 0);
  EXPECT_EQ(text, u"-4");
  EXPECT_EQ(wole_obj_cell_get(&e, 0, 1, &text), 0);
  // Doubles are written with six decimals, so 2.5 reads back as 2.500000.
  EXPECT_EQ(text, u"2.500000");
  EXPECT_EQ(wole_obj_cell_get(&e, 0, 2, &text), 1);  // a type without a text form
  EXPECT_EQ(object()->rangesAsked.back(), "C1");

  // An entity that never had a site answers a cell call with failure and its state with 0, so
  // callers need not test for a site first.
  WoleEntity none;
  EXPECT_EQ(wole_obj_cell_get(&none, 0, 0, &text), 1);
  EXPECT_EQ(wole_obj_state(&none), 0);
}

// A rectangle as wide as the device's dots per inch is one inch, which is 2540 hundredths of a
// millimetre for the object and 72 points for the caller. Taking the resolution from the device
// keeps the test independent of its value.
TEST_F(WoleSite, FitExtentFromPixels) {
  WoleEntity e;
  ASSERT_EQ(wole_obj_create(&e, u"Test.Drawing"), 1);
  HDC dc = w32_create_compatible_dc(0);
  const int dpi = w32_get_device_caps(dc, LOGPIXELSX);
  double points[2] = {};
  ASSERT_EQ(wole_obj_fit_extent(&e, RECT{0, 0, dpi, dpi / 2}, dc, points), 1);
  EXPECT_EQ(object()->extent.cx, 2540);
  EXPECT_NEAR(points[0], 72.0, 1e-9);
  w32_delete_dc(dc);
}

}  // namespace

namespace {

// Marks any event it sees as handled and stays registered, so it stops the requests for a save one
// after another.
int stop_save(WSite*, WoleSiteEvent* ev, uintptr_t, uintptr_t) {
  ev->notHandled = 0;
  return 0;
}

TEST_F(WoleSite, ObjectAsksToBeSaved) {
  WSite* site = wole_create_site(u"Test.Drawing");
  ASSERT_NE(site, nullptr);
  IOleClientSite* raw = nullptr;
  object()->GetClientSite(&raw);
  // GetClientSite has already counted the raw pointer's reference, so it is adopted rather than
  // counted once more.
  ComPtr<IOleClientSite> client = ComPtr<IOleClientSite>::adopt(raw);
  const int before = object()->saves;
  EXPECT_EQ(client->SaveObject(), S_OK);
  EXPECT_EQ(object()->saves, before + 1);
  EXPECT_EQ(object()->saveCompleteds, 1);
  auto container = client.query<IOleContainerSite>(IID_IOleContainerSite);
  ASSERT_TRUE(container);
  EXPECT_EQ(container->OnShowWindow(FALSE), S_OK);  // hidden: saved again
  EXPECT_EQ(object()->saves, before + 2);
  // A callback that takes the request stops the save.
  site->addEventCallback(stop_save, 0, 0);
  EXPECT_EQ(client->SaveObject(), S_OK);
  // Hiding the window goes through the same request as SaveObject, so the callback stops this save
  // too, and both calls still answer S_OK.
  EXPECT_EQ(container->OnShowWindow(FALSE), S_OK);
  EXPECT_EQ(object()->saves, before + 2);
  EXPECT_EQ(container->OnShowWindow(TRUE), S_OK);
  EXPECT_EQ(site->activationState(), 0);  // shown, but not running
  object()->Run();
  EXPECT_EQ(site->activationState(), 1);
  client.reset();
  container.reset();
  // The release answers the references left. Both smart pointers are reset first, since either one
  // would keep the count above 0.
  EXPECT_EQ(site->release(), 0u);
  EXPECT_TRUE(WSite::sites().empty());
}

// Stands in for the user in the insert dialog. It picks the drawing class only if the dialog was
// set up with the expected caption, buffer size and flags; false counts as a cancel, so a wrong
// setup makes the insertion fail.
bool choose_new(const OLEUIINSERTOBJECT& d, OleInsertChoice* out, void*) {
  if (std::string(d.lpszCaption) != "Insert Object" || d.cchFile != 256 || d.dwFlags != 1250) return false;
  out->clsid = kDrawingClass;
  return true;
}

TEST_F(WoleSite, InsertObjectAndLinks) {
  WoleEntity e;
  ole_set_insert_object_chooser(nullptr, nullptr);
  EXPECT_EQ(wole_obj_insert(&e, 0), 0);  // nobody chooses: cancelled
  EXPECT_EQ(e.site, nullptr);
  ole_set_insert_object_chooser(choose_new, nullptr);
  ASSERT_EQ(wole_obj_insert(&e, 0), 1);
  // The chooser is global, so it is taken back at once and cannot answer for a later test.
  ole_set_insert_object_chooser(nullptr, nullptr);
  ASSERT_NE(e.site, nullptr);
  EXPECT_FALSE(e.linked);
  EXPECT_EQ(e.entityType, 10016);
  // The wait cursor is counted, and 0 means that each showing during the insertion was undone.
  EXPECT_EQ(OleWaitCursor::shown(), 0);

  // A linked entity whose file is gone asks the missing-link callback.
  WoleEntity linked;
  linked.linked = true;
  linked.entityType = 10017;
  linked.linkPath = u"/nonexistent/plan.tdrw";
  // Without a callback a missing file answers 0; with one, the callback's own result is passed
  // through, here 5.
  EXPECT_EQ(wole_obj_post_read(&linked), 0);
  wole_set_missing_link_callback([](WoleEntity*) { return 5; });
  EXPECT_EQ(wole_obj_post_read(&linked), 5);
  wole_set_missing_link_callback(nullptr);
  EXPECT_EQ(linked.site, nullptr);

  // One that is there opens through its class.
  ASSERT_TRUE(set_class_default(".tdrw", "Test.Drawing"));
  const std::string file = m_dir + "/plan.tdrw";
  FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("plan", f);
  std::fclose(f);
  linked.linkPath.assign(file.begin(), file.end());
  EXPECT_EQ(wole_obj_post_read(&linked), 1);
  ASSERT_NE(linked.site, nullptr);
  EXPECT_EQ(object()->linkedFrom, linked.linkPath);
}

}  // namespace

#include <GL/gl.h>

#include "platform/wgl/wgl.h"

// Mesa keeps driver state for the life of the process; what it still holds
// at exit is its own, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\nleak:libLLVM\n"; }

namespace {

// Draws the site into a small GL window and reads single pixels back. GL counts rows from the
// bottom and the site's rectangle from the top, so for row r of the object in a window 48 high y
// is 48 - 28 + (20 - 1 - r).
TEST_F(WoleSite, DrawsIntoOpenGLAtItsRectangle) {
  wgl_test_reset();
  WNDCLASSA wc{};
  wc.lpfnWndProc = w32_def_window_proc;
  wc.lpszClassName = "WoleGL";
  ASSERT_NE(w32_register_class(&wc), 0);
  HWND hwnd = w32_create_window_ex(0, "WoleGL", "", WS_POPUP, 0, 0, 64, 48, 0, 0, 0, nullptr);
  ASSERT_NE(hwnd, 0u);
  HDC dc = w32_get_dc(hwnd);
  ASSERT_TRUE(wgl_set_pixel_format(dc, 1, nullptr));
  HGLRC rc = wgl_create_context(dc);
  ASSERT_NE(rc, 0u);
  // The GL calls below act on the current context, so it has to be bound before the first of them.
  ASSERT_TRUE(wgl_make_current(dc, rc));
  glViewport(0, 0, 64, 48);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 64, 0, 48, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // Set only after the clear, so the window stays black and green can come only from the site's
  // own drawing.
  glClearColor(0, 1, 0, 1);  // the background the object's bitmap takes

  WSite* site = wole_create_site(u"Test.Drawing");
  ASSERT_NE(site, nullptr);
  site->setParentWindow(hwnd);
  site->setPositionRect(RECT{8, 8, 40, 28});
  site->draw(dc, true);
  glFinish();
  // Packs a pixel as 0xRRGGBB and leaves out alpha.
  auto pixel = [](int x, int y) {
    GLubyte px[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return static_cast<uint32_t>(px[0]) << 16 | px[1] << 8 | px[2];
  };
  // The object's rectangle (16..28, 10..17 from its top-left) is blue; the
  // rest of its area has the clear colour; outside it nothing was drawn.
  EXPECT_EQ(pixel(8 + 20, 48 - 28 + (20 - 1 - 14)), 0x0000FFu);
  EXPECT_EQ(pixel(8 + 2, 48 - 28 + (20 - 1 - 2)), 0x00FF00u);
  EXPECT_EQ(pixel(2, 2), 0x000000u);
  EXPECT_EQ(pixel(50, 40), 0x000000u);
  // The site goes while its context is still current, and the context is unbound before it is
  // deleted.
  site->release();
  wgl_make_current(0, 0);
  wgl_delete_context(rc);
  w32_release_dc(hwnd, dc);
  w32_destroy_window(hwnd);
  wgl_test_reset();
}

}  // namespace
