// Freshness checks of cached directory listings.
//
// Whether a listing may be cached and whether a cached one is still good is
// decided per path. On this platform the rule is the modification time
// (mode 2): a listing read while the directory's time stamp lies within
// the settle window of now (2 s; 30 s on network file systems) is not
// cached, since a change in the same second would not move the stamp; a
// cached listing is stale as soon as the stamp differs. A stamp in the
// future is too recent as well. Mode 1 (change notifications) falls back to
// time stamps; mode 0 caches nothing. Debug lines begin with "nt_cache> ".
#pragma once

#include <cstdint>

int nt_cache_set_mode(int mode);  // the previous mode
int nt_cache_get_mode();
// Is the path on a network file system (NFS, SMB/CIFS ...)?
int nt_cache_is_network_path(const char* path);
int nt_cache_is_network_drive(char letter);  // drive letters: none here, 0
int nt_cache_is_samba(char letter);          // 0
int nt_cache_drive_allows(const char* path); // 1 when the mode may cache there
// 1 when the listing of path may be cached; *file_time its stamp (ns).
int nt_cache_start(const char* path, int* permission, int64_t* file_time);
// 1 when the cached listing is still good.
int nt_cache_check(const char* path, int64_t saved_time);
int nt_cache_file_time(const char* path, int64_t* file_time);  // nonzero when read
int nt_cache_too_recent(const char* path, int64_t file_time);
