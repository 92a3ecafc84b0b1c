// The signal layer: handler records with masks and a comment, installation
// that saves what it replaced, 32-bit masks, raising and sending with trace
// lines, and handler sets that a reader installs around risky work.
//
// Handlers are installed with sigaction (no reset to the default after the
// first signal). Mask operations of the platform are not supported here and
// count as success. Installation is process-wide; nothing is locked.
#pragma once

#include <cstdint>

typedef void (*SigHandler)(int);

// The alarm signal: a timer thread of the OS services calls its handler
// (ossvc/hio.h os_timer_start); both reach the handler kept here.
enum { CT_SIGALRM = 14 };
SigHandler ct_alarm_handler_exchange(SigHandler handler);  // previous
SigHandler ct_alarm_handler();
typedef uint32_t SigMask;

// Platform statuses; sig_is_supported counts 0 and 4 as success.
enum { SIG_ST_OK = 0, SIG_ST_BAD_ARGS = 1, SIG_ST_SYSTEM = 2, SIG_ST_APPLICATION = 3,
       SIG_ST_UNSUPPORTED = 4 };
enum { SIG_COMMENT_SIZE = 40, MAX_SIGSTACK_SIZE = 20 };

struct SigAction {
  int signal;          // -1: not supported by the platform
  SigHandler handler;
  SigMask block_mask;  // blocked while the handler runs
  SigMask proc_mask;   // applied when installed (0: none)
  int flags;
  char comment[SIG_COMMENT_SIZE];
  // Platform flags of a replaced handler (a three-argument handler keeps
  // its kind when restored).
  int os_flags;
};

int sig_is_supported(int status);
int sig_action_init(SigAction* record, int signal, SigHandler handler, const SigMask* block,
                    const SigMask* process, int flags, const char* comment);
int sig_action_clear(SigAction* record);

int sig_emptyset(SigMask* mask);
int sig_fillset(SigMask* mask);
int sig_addset(SigMask* mask, int signal);
int sig_delset(SigMask* mask, int signal);
int sig_ismember(const SigMask* mask, int signal);
int sig_mask_is_empty(const SigMask* mask);
int sig_mask_copy(SigMask* dst, const SigMask* src);
int sig_mask_clear_out(SigMask* mask);
void sig_mask_print(const SigMask* mask);

// 1 / 0. saved (may be null) receives what was replaced.
int sig_install(const SigAction* record, SigAction* saved);
int sig_restore(const SigAction* saved);
int signal_install_simple(int signal, SigHandler handler);  // 0
int sig_procmask(const SigMask* set, SigMask* old);
int sig_mask_read(SigMask* out);
int sig_mask_apply(const SigMask* mask);

// child: a child process id (0 for none). 1 / 0.
int sig_send(int64_t child, int signal);
int raise_signal_logged(int signal);
int sig_raise_status(int signal);  // 0, or 3 when raising failed

// Handler set of a reader; zero-initialise it before the first use.
struct SigHandlerSet {
  int count;
  SigAction* records;  // expandable array of count
  SigAction* saved;    // expandable array of count
  SigAction** installed;  // count pointers into saved, null where none
  int in_use;
};
int ctsu_init_signal_handlers(SigHandlerSet* set, const int* signals, int count,
                              SigHandler handler, const char* comment);
int ctsu_set_signal_handlers(SigHandlerSet* set);
int ctsu_restore_signal_handlers(SigHandlerSet* set);
void ctsu_free_signal_handlers(SigHandlerSet* set);

// Debug handler stack per signal number.
int sig_stack_push(const SigAction* record);  // 0, 3 full, 1 no record
int sig_stack_pop(int signal, SigAction* out);  // 0, 3 empty, 1 no output

int sig_layer_init();  // 1
int sig_install_all_once();
int sig_action_mode();  // 1
int sig_zero_mode();    // 0
void sig_zero_handler_set(SigHandler handler);
