// The render context of a memory window: the space stack and
// what leaving a frame restores, the render state's change bits, the space
// records, transforms between spaces (against Eigen), view and viewport
// matrices, the redraw region and clear rectangles.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstring>
#include <string>

#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/activity/tests/window_scene_util.h"
#include "tvr/tvrtoolkit/appearance/tvr_appearance.h"
#include "tvr/tvrtoolkit/scene/tvr_camera.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorref.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/scene/tvr_linestyle.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/scene/tvr_node.h"
#include "tvr/tvrtoolkit/activity/tvr_redraw.h"
#include "tvr/tvrtoolkit/activity/tvr_rstate.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/core/tvr_screen.h"
#include "tvr/tvrtoolkit/activity/tvr_space.h"
#include "tvr/tvrtoolkit/scene/tvr_studio.h"
#include "tvr/tvrtoolkit/appearance/tvr_surfprop.h"
#include "tvr/tvrtoolkit/appearance/tvr_texplace.h"
#include "tvr/tvrtoolkit/appearance/tvr_texture.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"
#include "tvr/tvrtoolkit/scene/tvr_viewcalls.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

using Eigen::Matrix4d;
using scene_util::placement;

// The text is copied into a string of its own, so a result already taken stays as it was. Read it
// straight after the call under test, since a later call may replace the library's message.
std::string status_message() {
  char buffer[TVR_STATUS_MESSAGE_SIZE];
  tvrGetStatusMessage(buffer, sizeof buffer);
  return buffer;
}

// The library multiplies row vectors from the left, with the translation in row 3. The three
// stored columns go over an identity, so the fourth column stays 0, 0, 0, 1 and the result can be
// chained with full 4x4 matrices: A * B applies A first.
Matrix4d eigen_of(const TvrM4x3& m) {
  Matrix4d e = Matrix4d::Identity();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) e(r, c) = m.matrix[r][c];
  return e;
}
Matrix4d eigen_of(const TvrM4x4& m) {
  Matrix4d e;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) e(r, c) = m.matrix[r][c];
  return e;
}
// The pointer must reach sixteen doubles stored row by row: m16[14] is row 3, column 2, the z
// translation of an affine matrix.
Matrix4d eigen_of(const double* m16) {
  Matrix4d e;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) e(r, c) = m16[r * 4 + c];
  return e;
}
// Uses the same placement helper that feeds the library's setters, so both sides of a comparison
// start from the same twelve numbers and what gets tested is the order and the way they are
// combined. Elements 9 to 11 are the translation.
Matrix4d eigen_placement(double a, double tx, double ty, double tz) {
  double m[12];
  placement(a, tx, ty, tz, m);
  Matrix4d e = Matrix4d::Identity();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) e(r, c) = m[r * 3 + c];
  return e;
}
// The scale acts first and the offset is added unscaled: with scale 2 and dx 0.1, x = 1 becomes
// 2.1. The scale applies to z as well, which matters when whole 4x4 matrices are compared.
Matrix4d eigen_view_map(double scale, double dx, double dy) {
  Matrix4d e = Matrix4d::Identity();
  e(0, 0) = e(1, 1) = e(2, 2) = scale;
  e(3, 0) = dx;
  e(3, 1) = dy;
  return e;
}

class RenderContext : public scene_util::MemWindowTest {
 protected:
  // Index of the current frame in the window's frame array. The base frame is 0, so the value is
  // also the number of spaces entered above it.
  int32_t depth() const { return static_cast<int32_t>(w_->current_frame - w_->frames); }
};

// The steps build on each other: each one expects the depth and the current space the last one
// left, so moving or removing a step changes what the later ones check.
TEST_F(RenderContext, StackEntersDownwardsOnly) {
  ASSERT_EQ(depth(), 0);
  EXPECT_EQ(top()->space, TVR_SPACE_WINDOW);
  // The base frame already carries the window space, yet the window space may be entered once
  // above it. Only the second attempt counts as entering the same space.
  EXPECT_EQ(itvrRenderContextEnterSpace(pad_, TVR_SPACE_WINDOW, nullptr), TVR_OK)
      << "the window space over the base frame";
  EXPECT_EQ(itvrRenderContextEnterSpace(pad_, TVR_SPACE_WINDOW, nullptr), TVR_SPACE_ERROR);
  EXPECT_EQ(status_message(), "itvrRenderContextEnterSpace: Entering same space");
  EXPECT_LT(tvrGetStatus(), 2000) << "a misused stack does not stop the library";
  EXPECT_EQ(itvrRenderContextEnterSpace(pad_, TVR_SPACE_DOCUMENT + 5, nullptr), TVR_SPACE_ERROR);
  EXPECT_EQ(itvrRenderContextEnterSpace(pad_, 55, nullptr), TVR_SPACE_ERROR);
  EXPECT_EQ(status_message(), "itvrRenderContextEnterSpace: Illegal space");
  EXPECT_EQ(depth(), 1) << "an illegal space pushes nothing";
  // Going from window to camera passes over the spaces between them. It succeeds and pushes a
  // single frame, leaving just a message behind, hence the depth of 2 further down.
  EXPECT_EQ(itvrRenderContextEnterSpace(pad_, TVR_SPACE_CAMERA, nullptr), TVR_OK);
  EXPECT_EQ(status_message(), "itvrRenderContextEnterSpace: Skipped a space");
  // The picture space lies outside the camera space, so it can't be entered from there.
  EXPECT_EQ(itvrRenderContextEnterSpace(pad_, TVR_SPACE_PICTURE, nullptr), TVR_SPACE_ERROR);
  EXPECT_EQ(status_message(), "itvrRenderContextEnterSpace: Attempt to enter wrong space");

  // The caller has to name the space it leaves. A wrong name is refused and the stack keeps its
  // depth.
  EXPECT_EQ(itvrRenderContextExitSpace(pad_, TVR_SPACE_WINDOW), TVR_SPACE_ERROR);
  EXPECT_EQ(status_message(), "itvrRenderContextExitSpace: Current space mismatch");
  EXPECT_EQ(depth(), 2);
  // Nodes fill the stack: 95 spaces above the base frame, not a 96th.
  while (depth() < TVR_SPACE_FRAMES - 1)
    ASSERT_EQ(itvrRenderContextEnterSpace(pad_, TVR_SPACE_NODE, nullptr), TVR_OK);
  // Unlike the window space, a node space may be entered from within itself, which is how the loop
  // reached the last frame.
  EXPECT_EQ(itvrRenderContextEnterSpace(pad_, TVR_SPACE_NODE, nullptr), TVR_SPACE_ERROR);
  EXPECT_EQ(status_message(),
            "itvrRenderContextEnterSpace: Stack not initialized or under or overflow");
  // Pops the node frames and stops with the camera frame still current: base, window and camera
  // give depth 2.
  EXPECT_EQ(itvrRenderContextExitUptoSpace(pad_, TVR_SPACE_CAMERA), TVR_OK);
  EXPECT_EQ(depth(), 2);
  // This failure leaves the stack untouched, while the document request that follows pops frames
  // down to the base before it fails. A caller can't assume that the depth is unchanged after an
  // error.
  EXPECT_EQ(itvrRenderContextExitUptoSpace(pad_, TVR_SPACE_NODE), TVR_SPACE_ERROR);
  EXPECT_EQ(status_message(), "itvrRenderContextExitUptoSpace: No such space.");
  EXPECT_EQ(depth(), 2);
  EXPECT_EQ(itvrRenderContextExitUptoSpace(pad_, TVR_SPACE_DOCUMENT), TVR_SPACE_ERROR)
      << "the window frame below is not a document frame";
  EXPECT_EQ(depth(), 0) << "stopped at the bottom frame";
  // The base frame can't be left, even when its own space is named.
  EXPECT_EQ(itvrRenderContextExitSpace(pad_, TVR_SPACE_WINDOW), TVR_SPACE_ERROR);

  // Node spaces have a negative number but still a name, and an unknown number yields the null
  // space's name instead of a null pointer.
  EXPECT_STREQ(itvrSpaceName(-2), "TVR_SPACE_NODE");
  EXPECT_STREQ(itvrSpaceName(55), "TVR_SPACE_NULL");
  EXPECT_STREQ(itvrSpaceName(TVR_SPACE_RASTER), "TVR_SPACE_RASTER");
}

// Counts what reaches the device's set-up calls.
int g_viewports = 0;
// Takes the place of a pad operation held as a plain function pointer, which can't carry state, so
// the count lives in a global. It reports success so that the caller carries on as usual.
TvrStatus count_viewport(TvrPad*, double, double, double, double) {
  ++g_viewports;
  return TVR_OK;
}

// Each case sets one attribute inside a node frame and then leaves that frame. The outer frame
// must come back as it was, and the device must be marked for an update, because it still holds
// the inner value.
TEST_F(RenderContext, LeavingAFrameRestoresTheOuterAttributes) {
  TvrLinestyle* dashed = nullptr;
  ASSERT_EQ(TvrLinestyleCreate(u"dashed", &dashed), TVR_OK);
  const double dashes[2] = {0.1, 0.1};
  ASSERT_EQ(TvrLinestyleSetDashes(dashed, 2, dashes), TVR_OK);
  TvrSurfprop* sp = nullptr;
  ASSERT_EQ(TvrSurfpropCreate(&sp), TVR_OK);
  TvrM4x3 moved;
  tvrM4x3Identity(&moved);
  moved.matrix[3][0] = 2.0;
  // The matrix was edited by hand after being made an identity, so the data derived from it has to
  // be computed again before the matrix is used.
  tvrM4x3ComputeData(&moved, 1, 0.0);

  // The lambdas capture nothing, so they convert to function pointers, and what a setter needs
  // travels through arg. A device_bit of 0 marks an attribute with no device bit to look for; the
  // masked comparisons then hold trivially.
  struct Case {
    const char* name;
    void (*set)(TvrPad*, void*);
    void* arg;
    int32_t frame_bit;
    uint32_t device_bit;
  } const kCases[] = {
      {"colour", [](TvrPad* p, void*) { itvrRenderStateSetColor(p, 0x7F102030); }, nullptr,
       TVR_FC_COLOR, TVR_DC_COLOR},
      {"line width", [](TvrPad* p, void*) { itvrRenderStateSetLineWidth(p, 0.05, 70); }, nullptr,
       TVR_FC_LINE_WIDTH, TVR_DC_LINE_WIDTH},
      {"point size", [](TvrPad* p, void*) { itvrRenderStateSetPointSize(p, 0.05, 70); }, nullptr,
       TVR_FC_POINT_SIZE, TVR_DC_POINT_SIZE},
      {"line style",
       [](TvrPad* p, void* s) { itvrRenderStateSetLinestyle(p, static_cast<TvrLinestyle*>(s), 70); },
       dashed, TVR_FC_LINESTYLE, TVR_DC_LINESTYLE},
      {"text colour", [](TvrPad* p, void*) { itvrRenderStateSetTextColor(p, 0x7F000001); },
       nullptr, TVR_FC_TEXT_COLOR, 0},
      {"text height", [](TvrPad* p, void*) { itvrRenderStateSetTextHeight(p, 2.0); }, nullptr,
       TVR_FC_TEXT_HEIGHT, 0},
      {"front surface",
       [](TvrPad* p, void* s) { itvrRenderStateSetFrontSurfprop(p, static_cast<TvrSurfprop*>(s)); },
       sp, TVR_FC_FRONT_SURFPROP, 0},
      {"transform",
       [](TvrPad* p, void* m) {
         itvrRenderStateSetTransform(p, static_cast<const TvrM4x3*>(m), nullptr, 0);
       },
       &moved, TVR_FC_TRANSFORM, TVR_DC_TRANSFORM},
  };
  pad_->ops.set_viewport = count_viewport;
  // A limit below the requested width would take the too-wide path, which leaves the device width
  // at 0, so the limits are raised well above 0.05.
  pad_->caps.max_line_width = pad_->caps.max_point_size = 10.0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Starting from a reset stack keeps one case's attributes from showing up in the next.
    itvrRenderContextReset(pad_);
    ASSERT_EQ(itvrRenderContextEnterSpace(pad_, TVR_SPACE_WINDOW, nullptr), TVR_OK);
    ASSERT_EQ(itvrRenderContextEnterSpace(pad_, TVR_SPACE_NODE, nullptr), TVR_OK);
    // A copy by value of the window frame at index 1, just below the node frame, taken before the
    // setter runs so that it can serve as the reference after the exit.
    const TvrSpaceFrame outer = w_->frames[1];
    // Entering the spaces may have raised device bits of its own. They are cleared so that what is
    // seen next comes from the setter.
    pad_->current_block->device_change_bits = 0;
    c.set(pad_, c.arg);
    // An equality, not a mask test: it also shows that a newly entered frame starts without change
    // bits.
    EXPECT_EQ(top()->change_bits, c.frame_bit) << "only the attribute's own bit";
    EXPECT_EQ(pad_->current_block->device_change_bits & c.device_bit, c.device_bit);
    // Cleared a second time, so that the bits checked after the exit come from restoring the outer
    // frame and not from the setter.
    pad_->current_block->device_change_bits = 0;
    g_viewports = 0;
    ASSERT_EQ(itvrRenderContextExitSpace(pad_, TVR_SPACE_NODE), TVR_OK);
    EXPECT_EQ(depth(), 1);
    EXPECT_EQ(memcmp(&top()->attributes, &outer.attributes, sizeof outer.attributes), 0);
    EXPECT_TRUE(tvrM4x3EqualsM4x3(&top()->modelling, &outer.modelling));
    // The device is told the outer value again.
    const TvrRenderState& b = *pad_->current_block;
    EXPECT_EQ(b.device_change_bits & c.device_bit, c.device_bit);
    uint32_t rgb = 0;
    itvrColorrefIndexToRGB(pad_->context, static_cast<uint32_t>(outer.attributes.color), &rgb);
    // The frame stores the colour as an encoded index and the device block holds RGB, so the index
    // is converted first. The mask leaves the top byte out of the comparison.
    EXPECT_EQ(b.device_color & 0xFFFFFF, rgb & 0xFFFFFF);
    // Width and size 0 stand for the thinnest line and the smallest point, which are the outer
    // frame's values.
    EXPECT_EQ(b.device_line_width, 0);
    EXPECT_EQ(b.device_point_size, 0);
    if (c.frame_bit == TVR_FC_LINESTYLE) {
      EXPECT_EQ(b.dash_pattern, 0) << "solid again";
    }
    // Just the transform case depends on the matrix comparison; the second half lets the other
    // cases pass.
    EXPECT_TRUE(tvrM4x3EqualsM4x3(&b.device_transform, &outer.modelling) || c.device_bit != TVR_DC_TRANSFORM);
    // All bits set: after leaving a frame, nothing derived from the old one counts as up to date.
    EXPECT_EQ(b.stale_bits, 0xFFFFFFFFu);
    EXPECT_EQ(g_viewports, 1) << "the window space applied again";
  }
  TvrSurfpropDelete(sp);
}

TEST_F(RenderContext, SettersRaiseTheirBitsOnce) {
  TvrSpaceFrame* f = top();
  TvrRenderState* b = pad_->current_block;
  ASSERT_NE(b, nullptr);
  // One pixel is 0.01 units.
  struct Width {
    double width;
    double max_line_width;
    // Hundredths of a pixel: 0.025 units at 0.01 units a pixel is 2.5 pixels, so 250. A line of
    // one pixel or less is stored as 0.
    int32_t hundredths;
    int16_t too_wide;
    // Tenths of a pixel, so the same 2.5 pixels become 25 here, and the cap of 100 pixels gives
    // 1000 against 10000 in the frame.
    int32_t device;
  } const kWidths[] = {
      {0.01, 10.0, 0, 0, 0},      // one pixel: the thinnest line
      {0.025, 10.0, 250, 0, 25},  // two and a half pixels
      {1.5, 10.0, 10000, 0, 1000},  // 150 pixels capped at 100
      {1.5, 0.5, 0, 1, 0},        // wider than the device draws
  };
  for (const Width& c : kWidths) {
    SCOPED_TRACE(c.width);
    itvrRenderContextReset(pad_);
    // Frame and block are fetched again because the reset decides which ones are current; pointers
    // from before it may be out of date.
    f = top();
    b = pad_->current_block;
    pad_->caps.max_line_width = c.max_line_width;
    itvrRenderStateSetLineWidth(pad_, c.width, TVR_SPACE_WINDOW);
    EXPECT_EQ(f->attributes.line_width_hundredths, c.hundredths);
    EXPECT_EQ(f->attributes.line_too_wide, c.too_wide);
    EXPECT_EQ(b->device_line_width, c.device);
    f->change_bits = 0;
    itvrRenderStateSetLineWidth(pad_, c.width, TVR_SPACE_WINDOW);
    EXPECT_EQ(f->change_bits & TVR_FC_LINE_WIDTH, c.too_wide ? TVR_FC_LINE_WIDTH : 0)
        << "the same width again changes nothing (a too-wide line re-applies its style)";
  }
  itvrRenderContextReset(pad_);
  f = top();
  f->change_bits = 0;
  // A height this near the current one counts as equal and raises no bit, while the next one does.
  // With a current height of 1, the threshold lies between 0.000005 and 0.00002.
  itvrRenderStateSetTextHeight(pad_, 1.000005);
  EXPECT_EQ(f->change_bits, 0);
  itvrRenderStateSetTextHeight(pad_, 1.00002);
  EXPECT_EQ(f->change_bits, TVR_FC_TEXT_HEIGHT);

  // A container's slots made current: its colour reference, and the
  // transform counts as changed even when it is the same.
  TvrSpaceFrame source = *f;
  // The source is a copy of the current frame, so its colour slot is the one thing that differs,
  // and the new colour must have come from that slot.
  source.slots.kind[TVR_PROP_COLORREF].object = itvrColorrefBlackDefault();
  uint32_t black = 0;
  itvrColorrefEncodeIndex(itvrColorrefBlackDefault(), &black);
  f->change_bits = 0;
  itvrSpaceFrameApplyAttributes(pad_, &source);
  EXPECT_EQ(f->attributes.color, static_cast<int32_t>(black));
  EXPECT_EQ(f->change_bits & (TVR_FC_COLOR | TVR_FC_TRANSFORM), TVR_FC_COLOR | TVR_FC_TRANSFORM);
  EXPECT_TRUE(tvrM4x3EqualsM4x3(&f->modelling, &source.modelling));
}

// What a visit client is told.
struct VisitLog {
  int viewports = 0;
  // Starts at a width no caller would set, so a callback that never ran can be told from one that
  // was given 0.
  double last_width = -1.0;
  int32_t last_space = 0;
  int transforms = 0;
};
// The client pointer arrives as the last argument and is the one stored in the block's first word,
// so the three callbacks write to the same log.
void visit_viewport(double, double, double, double, void* c) {
  static_cast<VisitLog*>(c)->viewports++;
}
void visit_width(double width, int32_t space, double, TvrWindow*, void* c) {
  static_cast<VisitLog*>(c)->last_width = width;
  static_cast<VisitLog*>(c)->last_space = space;
}
void visit_transform(const double*, TvrWindow*, void* c) { static_cast<VisitLog*>(c)->transforms++; }

TEST_F(RenderContext, VisitClientsAreToldEveryChange) {
  VisitLog log;
  // Value-initialised, so the callbacks that aren't assigned below stay null.
  TvrVisitCallbacks block{};
  block.words[0].data = &log;
  // Callbacks of different signatures share one stored function type, so the compiler can't check
  // them. Each function must have exactly the parameters the library passes for its slot.
  block.words[TVR_VISIT_VIEWPORT].fn = reinterpret_cast<TvrVisitFn>(visit_viewport);
  block.words[TVR_VISIT_LINE_WIDTH].fn = reinterpret_cast<TvrVisitFn>(visit_width);
  block.words[TVR_VISIT_TRANSFORM].fn = reinterpret_cast<TvrVisitFn>(visit_transform);
  ASSERT_EQ(TvrWindowStartVisit(w_, &block), TVR_OK);
  // Starting the visit gives the window another current pad, so it has to be fetched after the
  // start. The fixture's pad_ is not the one being visited.
  TvrPad* visit = w_->current;
  ASSERT_EQ(visit->activity, TVR_ACTIVITY_VISIT);
  // Drops whatever the start of the visit reported, so the counts below belong to the draw state.
  log = VisitLog{};
  // The setters need the pad's current block, which is there between begin and end; it is null
  // once the draw state has ended.
  ASSERT_EQ(itvrWindowBeginDrawState(w_), TVR_OK);
  EXPECT_EQ(log.viewports, 1) << "the space applied again";
  visit->caps.max_line_width = 10.0;
  // The client gets the width as it was given, together with the space it is measured in, and not
  // converted to pixels.
  itvrRenderStateSetLineWidth(visit, 0.05, TVR_SPACE_DOCUMENT);
  EXPECT_EQ(log.last_width, 0.05);
  EXPECT_EQ(log.last_space, TVR_SPACE_DOCUMENT);
  TvrM4x3 moved;
  tvrM4x3Identity(&moved);
  moved.matrix[3][1] = 1.0;
  tvrM4x3ComputeData(&moved, 1, 0.0);
  itvrRenderStateSetTransform(visit, &moved, nullptr, 0);
  itvrRenderStateSetTransform(visit, &moved, nullptr, 0);
  EXPECT_EQ(log.transforms, 1) << "the same matrix again is no change";
  ASSERT_EQ(itvrWindowEndDrawState(w_), TVR_OK);
  EXPECT_EQ(visit->current_block, nullptr);
  ASSERT_EQ(TvrWindowEndVisit(w_), TVR_OK);
  int before = log.viewports;
  itvrRenderStateSetLineWidth(w_->current, 0.07, TVR_SPACE_WINDOW);
  EXPECT_EQ(log.viewports, before);
  EXPECT_EQ(log.last_width, 0.05) << "no client after the visit";
}

TEST_F(RenderContext, SurfacePropertiesAndClasses) {
  TvrAppearance* ap = nullptr;
  ASSERT_EQ(TvrAppearanceCreate(u"shiny", &ap), TVR_OK);
  // Outside the range 0 to 1 on purpose. Making the property current writes the clamped value back
  // into the shared appearance, not just into the render state.
  ap->reflection = 1.7;
  ap->diffuse[0] = 1.0, ap->diffuse[1] = 0.5, ap->diffuse[2] = 0.0;
  ap->diffuse_intensity = 1.0;
  TvrSurfprop* sp = nullptr;
  ASSERT_EQ(TvrSurfpropCreate(&sp), TVR_OK);
  // Assigned directly instead of through the setter, and therefore taken out again by hand before
  // the property is deleted.
  sp->p_appearance = ap;
  TvrRenderState* b = pad_->current_block;
  b->device_change_bits = 0;
  itvrRenderStateSetFrontSurfprop(pad_, sp);
  EXPECT_EQ(ap->reflection, 1.0) << "clamped in the appearance itself";
  EXPECT_EQ(b->front_reflection, 1.0);
  // Diffuse 1, 0.5, 0 at intensity 1 packs to FF, 80, 00: 0.5 * 255 = 127.5 rounds up to 128,
  // which is 0x80.
  EXPECT_EQ(b->front_colors[1], 0xFF8000u);
  EXPECT_NE(b->device_change_bits & TVR_DC_FRONT_MATERIAL, 0u);
  top()->change_bits = 0;
  itvrRenderStateSetFrontSurfprop(pad_, sp);
  EXPECT_EQ(top()->change_bits, 0) << "already current";
  sp->p_appearance = nullptr;
  TvrSurfpropDelete(sp);

  // The visible-class mask 1 and one field of width 1: mask 2 hides.
  const int32_t widths[1] = {1};
  ASSERT_EQ(itvrCQMaskSetScheme(widths, 1), TVR_OK);
  w_->class_mask = 1;
  // 2 and the window's mask 1 share no bit, so the result is 0. Mask 3 shares bit 0 with it and is
  // visible. The frame keeps the same answer in classes_visible.
  EXPECT_EQ(itvrRenderStateSetClassMask(pad_, 2), 0);
  EXPECT_EQ(top()->classes_visible, 0);
  EXPECT_EQ(itvrRenderStateSetClassMask(pad_, 3), 1);
}

TEST_F(RenderContext, SixTextureLayersInKindOrder) {
  TvrImage* picture = nullptr;
  ASSERT_EQ(TvrImageCreate(&picture), TVR_OK);
  const uint32_t pixel = 0xFF0000u;
  ASSERT_EQ(TvrImageSetData(picture, TVR_PIXEL_0RGB, 1, 1, &pixel), TVR_OK);
  TvrTexture* texture = nullptr;
  ASSERT_EQ(TvrTextureCreate(&texture), TVR_OK);
  ASSERT_EQ(TvrTextureSetImage(texture, picture), TVR_OK);
  TvrAppearance* ap = nullptr;
  ASSERT_EQ(TvrAppearanceCreate(u"layered", &ap), TVR_OK);
  // Seven layers for six places. The kinds are shuffled, so neither the order of creation nor
  // plain numeric order would give the expected result.
  const int32_t kinds[7] = {2, 0, 4, 1, 2, 1, 0};
  TvrTexref* refs[7];
  TvrTexplace* places[7];
  for (int i = 0; i < 7; ++i) {
    ASSERT_EQ(TvrTexrefCreate(&refs[i]), TVR_OK);
    // The texture reference and the placement with the same index belong together. If the two
    // numberings differed, a layer would be paired with another layer's placement.
    TvrTexrefSetIndex(refs[i], i);
    TvrTexrefSetKind(refs[i], kinds[i]);
    TvrTexrefSetTexture(refs[i], texture);
    ASSERT_EQ(TvrTexplaceCreate(&places[i]), TVR_OK);
    TvrTexplaceSetIndex(places[i], i);
  }
  ASSERT_EQ(TvrAppearanceSetTexrefs(ap, 7, refs), TVR_OK);
  TvrSurfprop* sp = nullptr;
  ASSERT_EQ(TvrSurfpropCreate(&sp), TVR_OK);
  ASSERT_EQ(TvrSurfpropSetAppearance(sp, ap), TVR_OK);
  ASSERT_EQ(TvrSurfpropSetTexrefs(sp, 7, places), TVR_OK);
  itvrRenderStateSetFrontSurfprop(pad_, sp);
  const TvrRenderState* b = pad_->current_block;
  ASSERT_EQ(b->front_texture_count, 6);
  // Within one kind the lower index comes first: 3 before 5, and 1 before 6. Kind 2 comes last, so
  // its second layer, index 4, is the seventh and falls away.
  const int32_t order[6] = {3, 5, 2, 1, 6, 0};  // kinds 1, 1, 4, 0, 0, 2
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    // The layers share one texture, so the placement pointer is what tells them apart.
    EXPECT_EQ(b->front_textures[i].placement, places[order[i]]);
    EXPECT_EQ(b->front_textures[i].kind, kinds[order[i]]);
  }
  EXPECT_EQ(b->same_textures, 0) << "the back has none";
  w_->texture_mask = 0;
  itvrRenderStateSetBackSurfprop(pad_, sp);
  EXPECT_EQ(b->back_texture_count, 0) << "no class bit shared with the window's mask";
}

TEST_F(RenderContext, ScaleAndWindowRecord) {
  struct Case {
    uint32_t depth_mask;
    // In both rows the first two words are a millionth of the mask, rounded down, and the third is
    // the mask less four times that: 16777215 gives 16, and 16777215 - 64 = 16777151.
    uint32_t words[3];
  } const kCases[] = {{16777215u, {16, 16, 16777151}}, {0xFFFFFFFFu, {4294, 4294, 4294950119u}}};
  for (const Case& c : kCases) {
    pad_->caps.depth_mask = c.depth_mask;
    itvrRenderContextSetupScale(pad_);
    EXPECT_EQ(pad_->caps.depth_words[0], c.words[0]);
    EXPECT_EQ(pad_->caps.depth_words[1], c.words[1]);
    EXPECT_EQ(pad_->caps.depth_words[2], c.words[2]);
  }
  EXPECT_DOUBLE_EQ(pad_->caps.pixel_size, 0.01);
  EXPECT_DOUBLE_EQ(pad_->caps.tolerance, 0.005) << "half of 0.01, at least 0.005";
  // Has to come before the new window is created, which takes its pixel size from the screen: half
  // of 0.02 is 0.01, above the lower limit of 0.005.
  itvrSetScreenSize(650, 500);  // 0.02 units a pixel
  TvrWindow* coarse = nullptr;
  ASSERT_EQ(TvrMemWindowCreate(&coarse, 1.0, 0.8, 0), TVR_OK);
  EXPECT_DOUBLE_EQ(coarse->current->caps.tolerance, 0.01);
  TvrWindowDelete(coarse);

  // A reference, not a copy, so the checks after the second set-up see the rewritten record. The
  // pixel bounds are inclusive: 100 pixels across run from 0 to 99, and 80 down differ by 79.
  const TvrSpaceRecord& r = pad_->blocks[TVR_PAD_DRAW_BLOCK].window_space;
  EXPECT_EQ(r.visible, 1);
  EXPECT_EQ(r.pixel_bounds[0], 0);
  EXPECT_EQ(r.pixel_bounds[1], 99);
  EXPECT_EQ(r.pixel_bounds[3] - r.pixel_bounds[2], 79);
  EXPECT_NEAR(r.box[1] - r.box[0], 1.0, 1e-12);
  // A clip rectangle outside the viewport leaves the record invisible, its
  // rectangle as it was.
  w_->clip_rect_on = 1;
  const double outside[4] = {5.0, 5.0, 6.0, 6.0};
  memcpy(w_->clip_rect, outside, sizeof outside);
  // Having nothing visible is not an error: the call succeeds and the result is read from the
  // record.
  ASSERT_EQ(itvrSpaceFrameSetupWindow(pad_), TVR_OK);
  EXPECT_EQ(r.visible, 0);
  EXPECT_EQ(r.pixel_bounds[1], 0);
  EXPECT_EQ(itvrSpaceFrameDocument(pad_), TVR_FAILED) << "no document in the window";
}

TEST_F(RenderContext, EveryViewSpaceMatchesEigen) {
  show_scene();
  // Page chain: picture centre, view on the page, page in the window.
  view_->picture->centre_x = 0.25;
  view_->picture->centre_y = -0.5;
  ref_->viewport.scale = 2.0;
  ref_->viewport.x_offset = 0.1;
  w_->view_map.scale = 0.5;
  w_->view_map.y_offset = -0.2;
  double m[12];
  placement(0.3, 1.0, 2.0, 3.0, m);
  ASSERT_EQ(TvrCameraSetTransform(view_->cameras[0], m), TVR_OK);
  placement(-0.7, 0.5, 0.0, -1.0, m);
  ASSERT_EQ(TvrStudioSetTransform(view_->studio, m), TVR_OK);
  placement(0.4, 0.0, 1.0, 0.0, m);
  // Not a factor of the expected product below. It is checked for the render room alone, so if it
  // leaked into the scene's chain the comparison would fail.
  ASSERT_EQ(TvrStudioSetDerivedTransform(view_->studio, m), TVR_OK);
  TvrNode* root = nullptr;
  TvrMdlscheme* scheme = nullptr;
  ASSERT_NO_FATAL_FAILURE(scene_util::new_part(scene_, &root, &scheme));
  TvrNode* child = nullptr;
  placement(1.1, -2.0, 0.5, 0.25, m);
  ASSERT_EQ(TvrNodeCreateChild(root, nullptr, m, scheme, &child), TVR_OK);
  EXPECT_EQ(itvrObjectGetSpace(child), -1);

  // With row vectors the innermost space stands on the left: node, studio, camera, picture, page,
  // window. The picture centre enters negated, so (0.25, -0.5) becomes the offset (-0.25, 0.5).
  const Matrix4d expected = eigen_placement(1.1, -2.0, 0.5, 0.25) *
                            eigen_placement(-0.7, 0.5, 0.0, -1.0) *
                            eigen_placement(0.3, 1.0, 2.0, 3.0) *
                            eigen_view_map(1.0, -0.25, 0.5) * eigen_view_map(2.0, 0.1, 0.0) *
                            eigen_view_map(0.5, 0.0, -0.2);
  double out[16];
  ASSERT_EQ(TvrObjectGetSpaceTransform(child, w_, ref_, out), TVR_OK);
  EXPECT_TRUE(eigen_of(out).isApprox(expected, 1e-12)) << eigen_of(out);
  // Swapping source and target must give the inverse matrix.
  ASSERT_EQ(TvrObjectGetSpaceTransform(w_, child, ref_, out), TVR_OK);
  EXPECT_TRUE(eigen_of(out).isApprox(expected.inverse(), 1e-12));

  // The stack reaches the same matrix through the space records.
  ASSERT_EQ(itvrSpaceFrameScene(pad_), TVR_OK);
  ASSERT_EQ(itvrSpaceFrameRenderRoom(pad_), TVR_OK);
  const int32_t chain[] = {TVR_SPACE_WINDOW, TVR_SPACE_DOCUMENT, TVR_SPACE_PICTURE,
                           TVR_SPACE_3DIMAGE, TVR_SPACE_CAMERA, TVR_SPACE_STUDIO,
                           TVR_SPACE_SCENE};
  pad_->current_block = &pad_->blocks[TVR_PAD_FRAME_BLOCK];
  itvrRenderContextResetStack(pad_);
  // Set once more after the reset, so that the spaces entered below use the frame block whatever
  // the reset selected.
  pad_->current_block = &pad_->blocks[TVR_PAD_FRAME_BLOCK];
  for (int32_t space : chain) {
    SCOPED_TRACE(space);
    if (space == TVR_SPACE_SCENE) {
      // The render room hangs below the studio beside the scene.
      ASSERT_EQ(itvrRenderContextEnterSpace(pad_, TVR_SPACE_RENDER_ROOM, ref_), TVR_OK);
      EXPECT_EQ(top()->kind, TVR_KIND_RENDER_ROOM);
      // The frame one below the top is the studio, so the room's matrix is its derived transform
      // followed by the studio's modelling matrix.
      EXPECT_TRUE(eigen_of(top()->modelling)
                      .isApprox(eigen_of(view_->studio->derived) * eigen_of(w_->frames[depth() - 1].modelling),
                                1e-12));
      // The room must be left again before the scene is entered, since both are entered from the
      // studio.
      ASSERT_EQ(itvrRenderContextExitSpace(pad_, TVR_SPACE_RENDER_ROOM), TVR_OK);
    }
    ASSERT_EQ(itvrRenderContextEnterSpace(pad_, space, ref_), TVR_OK);
    EXPECT_EQ(top()->space, space);
  }
  // A skipped space would leave a status of 1000 or more although every call returned success.
  EXPECT_LT(tvrGetStatus(), 1000) << "no space skipped";
  ASSERT_EQ(itvrRenderContextEnterSpace(pad_, TVR_SPACE_NODE, root), TVR_OK);
  itvrSpaceFrameApplyTransforms(top(), child);
  EXPECT_TRUE(eigen_of(top()->modelling).isApprox(expected, 1e-12)) << eigen_of(top()->modelling);
  // Model to pixels: the point that lands on the window's centre reaches
  // the centre pixel.
  itvrRenderStateUpdateAltComposite(pad_);
  const Matrix4d raster = eigen_of(pad_->current_block->model_to_raster);
  EXPECT_TRUE(raster.isApprox(expected * eigen_of(top()->record->to_raster), 1e-12));
  // Takes the window's origin back into model space and then sends it forward to pixels. In a
  // window of 100 by 80 pixels it must arrive at (50, 40) after the division by the fourth
  // coordinate.
  Eigen::RowVector4d centre = Eigen::RowVector4d(0, 0, 0, 1) * expected.inverse();
  Eigen::RowVector4d pixel = centre * raster;
  EXPECT_NEAR(pixel[0] / pixel[3], 50.0, 1e-9);
  EXPECT_NEAR(pixel[1] / pixel[3], 40.0, 1e-9);
  // Runs once more than the chain is long, because the node space was entered on top of it: eight
  // exits for seven chain spaces and one node.
  for (int i = static_cast<int>(std::size(chain)); i >= 0; --i) {
    int32_t space = top()->space;
    ASSERT_EQ(itvrRenderContextExitSpace(pad_, space), TVR_OK);
  }
  EXPECT_EQ(depth(), 0);

  // A reference to another view joins nothing.
  TvrView* other = nullptr;
  ASSERT_EQ(TvrViewCreate(u"side", &other), TVR_OK);
  TvrViewref* other_ref = nullptr;
  ASSERT_EQ(TvrDocumentAddView(doc_, other, &other_ref), TVR_OK);
  EXPECT_EQ(TvrObjectGetSpaceTransform(child, w_, other_ref, out), TVR_INVALID);
  // A view is refused where a reference to a view is expected, even though it is the view that
  // shows the node.
  EXPECT_EQ(TvrObjectGetSpaceTransform(child, w_, view_, out), TVR_INVALID) << "not a reference";
  EXPECT_EQ(TvrObjectGetSpaceTransform(view_->cameras[1], w_, ref_, out), TVR_INVALID);
  EXPECT_EQ(TvrObjectGetSpaceTransform(child, nullptr, ref_, out), TVR_INVALID);
}

TEST_F(RenderContext, PerspectiveBlockMapsNearToFocal) {
  show_scene();
  TvrCamera* cam = view_->cameras[0];
  ASSERT_EQ(TvrCameraSetProjectionParams(cam, 1, -4.0, -2.0, -10.0), TVR_OK);
  double out[16];
  ASSERT_EQ(TvrObjectGetSpaceTransform(cam, view_->images[0], nullptr, out), TVR_OK);
  const double N = -2.0, F = -10.0, f = -4.0, s = f / N;
  Matrix4d block;
  // With these numbers s = 2, the z row is 12 and -0.5, and the last row holds 20. A point at z =
  // -2 gets z' = -24 + 20 = -4 and w = 1, so the near plane lands on the focal distance -4.
  block << s, 0, 0, 0, 0, s, 0, 0, 0, 0, (N + F) * s / N, 1 / N, 0, 0, -s * F, 0;
  EXPECT_TRUE(eigen_of(out).isApprox(block, 1e-12));
  Eigen::RowVector4d p = Eigen::RowVector4d(0.3, -0.2, N, 1.0) * eigen_of(out);
  EXPECT_NEAR(p[2] / p[3], f, 1e-12);
  ASSERT_EQ(TvrObjectGetSpaceTransform(view_->images[0], cam, nullptr, out), TVR_OK);
  EXPECT_TRUE(eigen_of(out).isApprox(block.inverse(), 1e-12));
}

TEST_F(RenderContext, PictureAndPageMatrices) {
  show_scene();
  view_->picture->centre_x = 5.0;
  view_->picture->centre_y = 5.0;
  view_->images[1]->offset[0] = 2.0;
  TvrM4x3 m;
  itvrViewComputePictureMatrix(view_, 1, &m);
  // Image offset less picture centre: 2 - 5 = -3 in x and 0 - 5 = -5 in y.
  EXPECT_EQ(m.matrix[3][0], -3.0);
  EXPECT_EQ(m.matrix[3][1], -5.0);
  EXPECT_EQ(m.matrix[3][2], 0.0);
  view_->picture->centre_x = view_->picture->centre_y = 0.0;
  itvrViewComputePictureMatrix(view_, 0, &m);
  // With no offset and no centre the matrix is an identity, and its derived fields say so.
  EXPECT_EQ(m.summary, 0u);
  EXPECT_EQ(m.scale, 1.0);

  // A quarter-turned page of 100 x 50 units: the exact image of the page.
  TvrViewMap quarter{1.0, 1, 0.0, 0.0};
  tvrViewMapToM4x3(&quarter, &m);
  double rect[4] = {-1000, -1000, 1000, 1000};
  EXPECT_EQ(itvrWindowIntersectDocument(w_, &m, rect), 1);
  doc_->width = 100.0;
  doc_->height = 50.0;
  double r2[4] = {-1000, -1000, 1000, 1000};
  EXPECT_EQ(itvrWindowIntersectDocument(w_, &m, r2), 1);
  // The turn swaps the page's sides: 100 wide by 50 high becomes 50 wide by 100 high. The huge
  // input rectangle is cut down to exactly that.
  EXPECT_DOUBLE_EQ(r2[2] - r2[0], 50.0);
  EXPECT_DOUBLE_EQ(r2[3] - r2[1], 100.0);
  // Starts at x = 0.5, the window's right edge, so the overlap has no width but still counts as a
  // hit.
  double edge[4] = {0.5, 0.0, 2.0, 0.1};
  EXPECT_EQ(itvrWindowIntersectExtent(w_, edge), 1) << "touching counts";
  EXPECT_EQ(edge[0], edge[2]);
}

TEST_F(RenderContext, ClearRectanglesInPixels) {
  struct Case {
    const char* name;
    bool with_rect;
    double rect[4];  // range form
    TvrStatus status;
    // Left, top, right, bottom, with the right and bottom ends exclusive: x = 0.0 is (0.0 + 0.5) /
    // 0.01 = 50, so the left half covers columns 0 to 49.
    int32_t pixels[4];
  } const kCases[] = {
      {"whole window", false, {}, TVR_OK, {0, 0, 100, 80}},
      {"left half", true, {-0.5, 0.0, -0.4, 0.4}, TVR_OK, {0, 0, 50, 80}},
      {"outside", true, {2.0, 3.0, 2.0, 3.0}, TVR_PAGE_RANGE, {9, 9, 9, 9}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The nines show that a rectangle outside the page leaves the output untouched.
    int32_t out[4] = {9, 9, 9, 9};
    EXPECT_EQ(itvrActivityRectToPixels(pad_, c.with_rect ? c.rect : nullptr, out, nullptr),
              c.status);
    EXPECT_EQ(std::vector<int32_t>(out, out + 4), std::vector<int32_t>(c.pixels, c.pixels + 4));
  }
  // The region's corners land on pixel positions.
  pad_->caps.foreground = 1;
  // Corner form here, x and y in turn. None of the values falls on a pixel position: -0.123 is
  // (-0.123 + 0.5) / 0.01 = 37.7 pixels from the left, so storing it must move it, by less than a
  // pixel.
  const double corners[4] = {-0.123, -0.0456, 0.2071, 0.3333};
  ASSERT_EQ(TvrWindowSetRedrawRegion(w_, 1, corners), TVR_OK);
  int16_t set = 0;
  double got[4] = {};
  ASSERT_EQ(TvrWindowGetRedrawRegion(w_, &set, got), TVR_OK);
  EXPECT_EQ(set, 1);
  for (int i = 0; i < 4; ++i) {
    double px = 0, py = 0;
    itvrWindowUnitsToPixels(w_, got[i], got[i], &px, &py);
    // Each value was converted as both x and y; even entries are x coordinates and odd ones y, so
    // the matching result is picked.
    double v = (i % 2 == 0) ? px : py;
    EXPECT_NEAR(v, std::round(v), 1e-9) << i;
    EXPECT_NEAR(got[i], corners[i], 0.01);
  }
  pad_->caps.foreground = 1;  // the null device's set-up clears it again
  ASSERT_EQ(TvrWindowSetRedrawRegion(w_, 0, nullptr), TVR_OK);
  // The sevens show that asking for a region when none is set writes no corners.
  double untouched[4] = {7, 7, 7, 7};
  ASSERT_EQ(TvrWindowGetRedrawRegion(w_, &set, untouched), TVR_OK);
  EXPECT_EQ(set, 0);
  EXPECT_EQ(untouched[0], 7.0);
  pad_->caps.foreground = 0;
  // Without the foreground capability a region can't be set, and of the two clears that follow the
  // one with second argument 0 succeeds.
  EXPECT_EQ(TvrWindowSetRedrawRegion(w_, 1, corners), TVR_NOT_SUPPORTED);
  EXPECT_EQ(itvrWindowClear(w_, 1, nullptr), TVR_FAILED);
  EXPECT_EQ(itvrWindowClear(w_, 0, nullptr), TVR_OK);

  // The rest of the outline stays 0, and its corners are inclusive, so this is an image of 10 by
  // 10 pixels.
  TvrImage image{};
  image.outline[2] = 9;
  image.outline[3] = 9;
  int32_t dst[4], src[4];
  // Placed at x = -3, the first three columns fall outside the window, so drawing starts at window
  // column 0 with image column 3.
  EXPECT_EQ(itvrWindowTrimBitmapOutline(pad_, &image, -3, 0, nullptr, dst, src), 1);
  EXPECT_EQ(dst[0], 0);
  EXPECT_EQ(src[0], 3);
  // Column 100 is the first one past the window, whose columns run from 0 to 99, so nothing is
  // left to draw.
  EXPECT_EQ(itvrWindowTrimBitmapOutline(pad_, &image, 100, 0, nullptr, dst, src), 0);
  EXPECT_EQ(itvrWindowTrimBitmapOutline(pad_, &image, -20, 0, nullptr, dst, src), 0)
      << "wholly left of the window";
  const int32_t beyond[4] = {0, 0, 9, 9};
  // The optional rectangle is in image pixels. At x = 95 the image would reach column 104; it is
  // cut at 99, five columns short, so the last source column is 9 - 5 = 4.
  EXPECT_EQ(itvrWindowTrimBitmapOutline(pad_, &image, 95, 75, beyond, dst, src), 1);
  EXPECT_EQ(dst[2], 99);
  EXPECT_EQ(src[2], 4);
}

}  // namespace
