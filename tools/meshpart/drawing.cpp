// Drawings for the tests: picture objects written by the display module's
// own picture writer.
#include <algorithm>
#include <cstring>

#include "basictk/baselib/ziz_text.h"
#include "display/load.h"
#include "display/picture.h"
#include "meshpart.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/scene/tvr_persist.h"
#include "tvr/tvrtoolkit/scene/tvr_prim.h"
#include "tvr/tvrtoolkit/scene/tvr_primdata.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/core/tvr_status.h"
#include "ugc/ugc_open.h"
#include "ugc/ugc_startup.h"

namespace meshpart {

// Draws each sheet into a GPU of its own, adds the GPUs to one picture and saves it. The first
// failing step stops the later ones through rc, but the clean-up below still runs. Returns the
// path, or an empty string with the reason in error.
std::string write_drawing(const std::string& dir, const std::string& name, const Mesh& mesh,
                          const std::vector<Sheet>& sheets, std::string* error) {
  ugc_startup();
  tvri_picture_register_type();
  std::string lowered = name;
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::string path = dir + "/" + lowered + ".drw";
  std::u16string w = wchar16_from_narrow(path.c_str());
  auto fail = [&](const std::string& why) {
    if (error) *error = why + " " + path;
    return std::string();
  };
  ugc_file* f = nullptr;
  if (tvri_picture_open_file(w.c_str(), 4, 1, &f) != 0) return fail("cannot open");
  TvrPersistMgr* mgr = nullptr;
  TvrPicObject* pic = nullptr;
  std::vector<TvrGPU*> gpus;
  int rc = TvrPersistmgrCreate(f, &mgr);
  if (rc == 0) rc = tvri_picture_create(4, &pic);
  for (size_t i = 0; rc == 0 && i < sheets.size(); ++i) {
    TvrGPU* gpu = nullptr;
    TvrSegment* seg = nullptr;
    rc = TvrGPUCreate(0, 0, static_cast<int32_t>(i), &gpu);
    if (rc == 0) rc = TvrGPUCreateSegment(gpu, 0, &seg);
    // Kept even when the segment could not be made, so that the GPU is deleted at the end.
    if (gpu) gpus.push_back(gpu);
    const auto lines = sheet_lines(mesh, sheets[i]);
    // Sheet coordinates are centred on the origin: a 420 by 297 sheet runs from (-210, -148.5) to
    // (210, 148.5).
    const double hx = sheets[i].size_x / 2, hy = sheets[i].size_y / 2;
    TvrPrimdataGroup* g = nullptr;
    if (rc == 0) rc = TvrSegmentGetPrimdata(seg, 16.0, &g);
    // Both are polylines under key 16.
    for (const auto& line : lines)
      if (rc == 0) rc = TvrRDCreatePolyline(g, 5, line.data());
    if (g) {
      // Runs for a group that exists even if a polyline failed; its own result counts just when no
      // earlier error is set.
      int up = TvrPrimdataGroupUpdate(g, 0);
      if (rc == 0) rc = up;
    }
    PicItemData item{static_cast<int32_t>(i + 1), sheets[i].units, 1.0, sheets[i].size_x,
                     sheets[i].size_y, {{-hx, -hy, 0}, {hx, hy, 0}}};
    if (rc == 0) rc = tvri_picture_add_sheet(pic, &item, static_cast<int>(i), 0, gpu);
  }
  if (rc == 0) rc = tvri_picture_save(pic, mgr);
  // Closed on failure too, and a failed close makes the whole write fail. The GPUs go last, after
  // the picture that was given them.
  int closed = ugc_close_write(f);
  if (mgr) TvrPersistmgrDelete(mgr);
  if (pic) tvri_picture_delete(pic);
  for (TvrGPU* g : gpus) TvrGPUDelete(g);
  if (rc != 0 || closed != 0) return fail("cannot write");
  return path;
}

// Writes the mesh as a part first, loads that part back as a model and saves the model's GPUs as a
// picture beside it. The part file stays in the folder.
std::string write_picture(const std::string& dir, const std::string& name, const Mesh& mesh,
                          std::string* error) {
  std::string part = write_part(dir, name, mesh, {}, error);
  if (part.empty()) return part;
  tvri_picture_register_type();
  std::u16string wpart = wchar16_from_narrow(part.c_str());
  TvrModel* model = nullptr;
  if (TvrLoadDrovikModel(wpart.c_str(), &model, 0) != 0 || !model) {
    if (error) *error = "cannot load " + part;
    return "";
  }
  // write_part returns the path without a version number, so cutting four characters removes
  // ".prt": "out/sample.prt" becomes "out/sample.pic".
  std::string path = part.substr(0, part.size() - 4) + ".pic";
  std::u16string w = wchar16_from_narrow(path.c_str());
  ugc_file* f = nullptr;
  if (tvri_picture_open_file(w.c_str(), 56, 1, &f) != 0) {
    if (error) *error = "cannot open " + path;
    return "";
  }
  TvrPersistMgr* mgr = nullptr;
  TvrPicObject* pic = nullptr;
  int rc = TvrPersistmgrCreate(f, &mgr);
  if (rc == 0) rc = tvri_picture_create(129, &pic);
  if (rc == 0) rc = tvri_picture_add_model_gpus(pic, model);
  // The GPUs' primitive data waits for the primitive persistence.
  if (rc == 0) rc = tvri_picture_save(pic, mgr);
  // A not-supported result counts as success here, which leaves the close to decide whether the
  // path is returned.
  if (rc == TVR_NOT_SUPPORTED) rc = 0;
  int closed = ugc_close_write(f);
  if (mgr) TvrPersistmgrDelete(mgr);
  if (pic) tvri_picture_delete(pic);
  if (rc != 0 || closed != 0) {
    if (error) *error = "cannot write " + path;
    return "";
  }
  return path;
}

}  // namespace meshpart
