// Platform placeholders and small utilities.
#pragma once

#include <cstddef>

// Placeholders of X Window System and Unix calls; with a debug code set
// each traces "DUMMY - <name>\n" (the two getpid ones only on their first call).
void get_key_buffer();
void x11_encode_true_color();
void x11_decode_true_color();
void x_create_cmap_graphics();
void x_create_gc_graphics();
void x_create_visual_graphics();
void x_has_input_device();
void x_pseudocolor_mapsize();
void max_pseudocolor_map_size();
void x_setup_color_map();
void x_setup_gc();
int is_bad_japanese_server();
int dummy_putxyres(void* a, void* b, void* c, void* d);
int vyk_set_input_devices_allowed();
int set_get_display_func();
int set_init_active_area_func();
int dummy_getpid();
int dummy_getpid_2();

// One-line utilities.
void* mem_zero(void* buffer, size_t length);
void* mem_copy(const void* source, void* destination, size_t length);
int os_process_id();
int os_stricmp(const char* a, const char* b);
double os_round(double x);                 // x + 0.5 truncated toward zero
int os_pack_rgb(const double colour[3]);   // 0xRRGGBB
int os_lowest_bit(unsigned value);         // 1-based, 0 for 0
void os_clear_pair(int* a, int* b);
const char* os_empty_text();
int os_stub_true();
int os_stub_minus_one();
int os_stub_one();
int os_stub_zero(...);
void os_stub_nothing();
void os_stub_nothing_2();
void os_stub_nothing_3();

enum { RCP_UNC_SIZE = 1024 };
// host:drive:path to \\host\drive$\path in a process-wide buffer; a path
// without a host part comes back itself; a result that would not fit is
// refused with a copy of the path (cut to the buffer) instead.
const char* rcp_to_unc(const char* path);

// Release number written after the marker "QOR/*RLSE" in a file (read
// through the file access layer): 17.0 when
// the marker is absent, 0.0 when the file cannot be opened.
double os_file_release_number(const char* path);

// Reversible scramble (DES, ECB, under the scrambler key setting) of text in
// blocks of 8 characters, the last one blank-filled; 16 lower-case hex
// digits per block into out (room: 2 * length rounded up to 16, plus 1).
// Not a protection of anything: kept for its existing callers only.
void os_scramble_password(const char* text, char* out);
// The scrambler key setting (8 characters); the default is set once here.
const char* os_scramble_key();
int os_scramble_key_set(const char* key);  // 1, or 0 unless exactly 8 characters
