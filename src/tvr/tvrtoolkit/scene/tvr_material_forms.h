// Stored forms of the materials (textures, LW shaders, appearances, surface
// properties) and the save hooks that add what a material refers to.
#pragma once

// The four forms, registered with the persistence manager; idempotent.
void itvrMaterialRegisterForms();

// Save hooks of the type rows (start-up puts them in): each adds the objects
// its record refers to; TVR_FAILED for a null record.
int itvrAppearanceSaveHook(void* appearance, void* persist_mgr);
int itvrTextureSave(void* texture, void* persist_mgr);
int itvrTexrefSave(void* ref, void* persist_mgr);
int itvrSurfpropSave(void* record, void* persist_mgr);
