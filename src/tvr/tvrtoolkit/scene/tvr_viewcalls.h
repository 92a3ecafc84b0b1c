// The public view calls and the documents of the library context (creation,
// lookup by name, listing).
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/core/tvr_util.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"

// ---- Views ----
// 1006 for a null output (cleared first); 1009 unless the name has 1 to 79
// characters (kept in lower case).
TvrStatus TvrViewCreate(const wchar16* name, TvrView** out);
TvrStatus TvrViewDelete(TvrView* view);
TvrStatus TvrViewGetName(TvrView* view, wchar16* buffer);  // 80 units
// 1011 (out null) when the view shows no scene.
TvrStatus TvrViewGetScene(TvrView* view, TvrScene** out);
// A non-scene object gives 1005 and leaves the view as it was.
TvrStatus TvrViewSetScene(TvrView* view, TvrScene* scene);

// ---- Documents of the context ----
// 1002 above status 3000 or before start-up; 1009 for a name not of 1-79
// characters; 1006 without an output; 1010 (out null) when the name is
// registered.
TvrStatus TvrDocumentCreate(const wchar16* name, TvrDocument** out);
TvrStatus TvrDocumentFind(const wchar16* name, TvrDocument** out);  // 1011 when none
// The first registered document whose name equals name; 1011 when none.
TvrStatus itvrContextFindDocument(TvrLibraryContext* context, const wchar16* name,
                                  TvrDocument** out);
TvrStatus TvrGetDocuments(int32_t* count, TvrArray* array);
TvrStatus itvrContextRemoveObject(void* object);
