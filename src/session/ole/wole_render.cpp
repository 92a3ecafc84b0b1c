// The site's drawing as a vector picture: the object draws into a
// recording context, and the records become the picture.
#include <string>

#include "platform/win32/win32_emf.h"
#include "session/ole/wole_site.h"

bool WSite::renderToPicture(WolePicture* picture, HDC hdc) {
  if (!picture || !m_view) return false;
  HDC recording = w32_create_enh_metafile(hdc, &m_pos);
  if (!recording) return false;
  const RECTL bounds{m_pos.left, m_pos.top, m_pos.right, m_pos.bottom};
  m_view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, 0, recording, &bounds, nullptr);
  const HENHMETAFILE metafile = w32_close_enh_metafile(recording);
  std::string bytes;
  const bool got = w32_get_enh_metafile_bits(metafile, &bytes);
  w32_delete_enh_metafile(metafile);
  if (!got) return false;
  picture->clear();
  wole_picture_from_metafile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), m_pos, hdc, picture);
  picture->filled = 1;
  return true;
}
