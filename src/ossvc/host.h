// Host, user, network and platform queries.
//
// Answered from Linux: uname and /proc/cpuinfo for the platform record,
// gethostname for the computer name, getpwuid for the logon user,
// getaddrinfo for host lookups. Results live in process-wide buffers filled
// on first use; nothing here is locked (the host-name cache and its
// last-lookup memory belong to one thread at a time).
#pragma once

#include "fileaccess/ptime.h"

#include <cstdint>
#include <ctime>

#include "basictk/baselib/wchar16.h"

// Operating-system information record: five texts of 260 bytes.
enum { OS_INFO_FIELD = 260 };
struct OsInfo {
  char platform[OS_INFO_FIELD];   // "Linux" (uname), fallback table by platform id
  char version[OS_INFO_FIELD];    // "%1d.%1d" major, minor
  char build[OS_INFO_FIELD];      // "%1d" of the low 16 bits of the build number
  char spare[OS_INFO_FIELD];      // never filled
  char processor[OS_INFO_FIELD];  // "<model> <vendor> <n> MHz \n", or the fallback name
};

int os_is_win9x();                  // 0 here; decided once
const OsInfo* os_cpu_description();  // filled on first call
// Fallback tables: 2 "Windows NT", 1 "Windows 95", else "Unknown";
// 386, 486, 586 "Pentium", 4000 "Mips R4000", 21064 "Alpha 21064", else "Unknown".
const char* os_platform_name(int platform_id);
const char* os_processor_type_name(int processor_type);

// Computer and user names.
int os_computer_name_low(char* buffer, int size);  // non-zero on success
int os_computer_name_w(wchar16* buffer, int size);  // 1, or 0 and the empty text
const wchar16* os_computer_name_cached();          // at most 64 characters
const char* os_display_host();                     // host part of DISPLAY or the computer name
int os_user_name_low(char* buffer, int size);      // 1, or 0 and the empty text
// The cached user name: the logon name, else USER, user, USERNAME, else "nobody".
const wchar16* os_user_name();
const wchar16* os_user_name_upper();
// Keeps the cached name in a second buffer, replaces it by text when given,
// and returns the second buffer.
const wchar16* os_user_name_swap(const wchar16* text);

// Host entries as the lookup cache keeps them (all parts in core memory).
struct VykHostEnt {
  char* h_name;         // official name
  char** h_aliases;     // null-terminated
  int h_addrtype;       // AF_INET
  int h_length;         // 4
  char** h_addr_list;   // null-terminated, network order
};
enum { HOSTCACHE_SIZE = 30, HOSTCACHE_NAME = 64 };

// Debug code 3985241 traces each lookup. Null when the name does not resolve
// (nothing is cached then). The entry belongs to the cache and stays valid
// until the cache reuses it.
const VykHostEnt* vyk_gethostbyname(const char* name);
void hostcache_enable_short_names();
int hostcache_short_names_enabled();
int hostcache_count();  // entries in use

// Socket start-up: nothing to do on this platform; 1.
int os_socket_startup();

// Network problem bits added by os_network_check.
enum {
  NETCHK_NO_LOOKUP = 1,
  NETCHK_NO_GATEWAY = 2,
  NETCHK_NO_NAMES = 4,
  NETCHK_NAME_MISMATCH = 8,
  NETCHK_BAD_NAME_CHAR = 16,
  NETCHK_NO_SERVICE = 32,
  NETCHK_NO_NETBIOS = 64,
  NETCHK_NO_LMHOSTS = 128,
  NETCHK_NO_SOCKETS = 256,
};
int os_network_check();            // 1 when every check passed
int os_network_flags_set(int bits);  // 0 clears; 1
int os_network_flags_test(int bits);  // 1 when all the bits are set
int os_network_flags();

// Own address: first address of the computer name's host entry (4 bytes,
// network order) in a process-wide record; null when the lookup fails.
const unsigned char* os_local_address();

int os_sleep_seconds(int seconds);  // returns seconds

// Delay reading (os_delay_step): in fileaccess/ptime.h, where the waits use it.

// "name=value": the C library's putenv result (0 on success). The text is
// copied, so the caller may release it.
int os_putenv(const char* text);
