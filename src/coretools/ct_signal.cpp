// The signal layer over sigaction and raise.
#include "coretools/ct_signal.h"

#include <signal.h>

#include <atomic>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "basictk/report/dbg_err.h"

namespace {

// ---- Platform part ----

// The alarm is a timer thread of the OS services (ossvc/hio.h), not a
// process signal. Its handler is kept here, under both the signal layer and
// the timer, so that a restore can put the previous one back.
std::atomic<SigHandler> g_alarm_handler{nullptr};

// Function-pointer kinds meet through a plain function pointer type.
typedef void (*PlainFn)();
typedef void (*InfoHandler)(int, siginfo_t*, void*);

int plat_install(int sig, SigHandler handler, int os_flags, SigHandler* old_handler,
                 int* old_flags) {
  if (sig == CT_SIGALRM) {
    SigHandler old = g_alarm_handler.exchange(handler);
    if (old_handler) *old_handler = old;
    if (old_flags) *old_flags = 0;
    return SIG_ST_OK;
  }
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sigemptyset(&sa.sa_mask);
  // Handlers stay installed after they run and interrupted calls restart,
  // as the C library's signal() does on this platform.
  sa.sa_flags = os_flags ? os_flags : SA_RESTART;
  if (os_flags & SA_SIGINFO)
    sa.sa_sigaction = reinterpret_cast<InfoHandler>(reinterpret_cast<PlainFn>(handler));
  else
    sa.sa_handler = handler;
  struct sigaction old;
  memset(&old, 0, sizeof old);
  if (sigaction(sig, &sa, &old) != 0) return errno == EINVAL ? SIG_ST_BAD_ARGS : SIG_ST_SYSTEM;
  if (old_handler) {
    *old_handler = (old.sa_flags & SA_SIGINFO) ? reinterpret_cast<SigHandler>(reinterpret_cast<PlainFn>(old.sa_sigaction))
                                               : old.sa_handler;
  }
  if (old_flags) *old_flags = old.sa_flags;
  return SIG_ST_OK;
}

int plat_mask_op() { return SIG_ST_UNSUPPORTED; }

int plat_raise(int sig) { return raise(sig) == 0 ? SIG_ST_OK : SIG_ST_APPLICATION; }

int plat_send(int64_t child, int sig) {
  if (child <= 0) return SIG_ST_BAD_ARGS;
  if (sig != 15 && sig != -1) return SIG_ST_UNSUPPORTED;
  return kill(static_cast<pid_t>(child), SIGTERM) == 0 ? SIG_ST_OK : SIG_ST_SYSTEM;
}

int bit_of(int signal) { return ((signal % 32) + 32) % 32; }

// The status lines shared by sending and raising; the layer's result.
int report_status(int status) {
  switch (status) {
    case SIG_ST_BAD_ARGS: out_fprintf(stderr, "BAD ARGS\n"); return 0;
    case SIG_ST_SYSTEM: out_fprintf(stderr, "SYSTEM ERROR\n"); return 0;
    case SIG_ST_APPLICATION: out_fprintf(stderr, "APPLICATION ERROR\n"); return 0;
    case SIG_ST_UNSUPPORTED: out_fprintf(stderr, "OPERATION NOT SUPPORTED\n"); return 1;
    default: return 1;
  }
}

// Debug handler stacks, per signal number (-1 .. 64).
enum { kStackSignals = 66 };
SigAction* g_stack[kStackSignals][MAX_SIGSTACK_SIZE];
int g_stack_depth[kStackSignals];

int stack_slot(int signal) { return signal + 1 >= 0 && signal + 1 < kStackSignals ? signal + 1 : -1; }

int g_layer_ready = 0;
SigAction g_default_record;
int g_all_once_calls = 0;
SigAction g_all_record;
SigHandler g_zero_handler = nullptr;

}  // namespace

int sig_is_supported(int status) { return status == SIG_ST_OK || status == SIG_ST_UNSUPPORTED; }

int sig_action_clear(SigAction* record) {
  if (!record) return 0;
  memset(record, 0, sizeof *record);
  return 1;
}

int sig_action_init(SigAction* record, int signal, SigHandler handler, const SigMask* block,
                    const SigMask* process, int flags, const char* comment) {
  if (!record) return 0;
  sig_action_clear(record);
  record->signal = signal;
  record->handler = handler;
  if (block) record->block_mask = *block;
  if (process) record->proc_mask = *process;
  record->flags |= flags;
  if (comment) {
    strncpy(record->comment, comment, SIG_COMMENT_SIZE - 1);
    record->comment[SIG_COMMENT_SIZE - 1] = 0;
  }
  if (signal == -1) {
    static const char kUnsupported[] = "UNSUPPORTED";
    size_t at = strlen(record->comment);
    if (at > 26) at = 27;
    memcpy(record->comment + at, kUnsupported, sizeof kUnsupported);
  }
  return 1;
}

int sig_emptyset(SigMask* mask) {
  if (!mask) return 0;
  *mask = 0;
  return 1;
}
int sig_fillset(SigMask* mask) {
  if (!mask) return 0;
  *mask = 0xFFFFFFFFu;
  return 1;
}
int sig_addset(SigMask* mask, int signal) {
  if (!mask) return 0;
  *mask |= 1u << bit_of(signal);
  return 1;
}
int sig_delset(SigMask* mask, int signal) {
  if (!mask) return 0;
  *mask &= ~(1u << bit_of(signal));
  return 1;
}
int sig_ismember(const SigMask* mask, int signal) {
  if (!mask) return 0;
  return (*mask >> bit_of(signal)) & 1u;
}
int sig_mask_is_empty(const SigMask* mask) { return mask && *mask == 0 ? 1 : 0; }
int sig_mask_copy(SigMask* dst, const SigMask* src) {
  if (!dst || !src) return 0;
  *dst = *src;
  return 1;
}
int sig_mask_clear_out(SigMask* mask) { return sig_emptyset(mask); }
void sig_mask_print(const SigMask* mask) {
  out_fprintf(stderr, "0x%x", mask ? static_cast<unsigned>(*mask) : 0u);
}

int sig_procmask(const SigMask* set, SigMask* old) {
  if (!set && !old) return 0;
  if (old) sig_emptyset(old);
  return sig_is_supported(plat_mask_op());
}
int sig_mask_read(SigMask* out) {
  sig_emptyset(out);
  return sig_is_supported(plat_mask_op());
}
int sig_mask_apply(const SigMask* mask) {
  (void)mask;
  return sig_is_supported(plat_mask_op());
}

int sig_install(const SigAction* record, SigAction* saved) {
  if (!record) return 0;
  if (record->signal == -1) {
    if (saved) saved->signal = -1;
    return 1;
  }
  SigAction scratch;
  if (!saved) saved = &scratch;
  sig_action_clear(saved);
  saved->signal = record->signal;
  int status = plat_install(record->signal, record->handler, 0, &saved->handler, &saved->os_flags);
  if (!sig_is_supported(status)) {
    perror("INSTALL_SIGNAL_HANDLER : Failed in Install");
    return 0;
  }
  if (!sig_mask_is_empty(&record->proc_mask)) {
    if (!sig_procmask(&record->proc_mask, &saved->proc_mask)) {
      out_fprintf(stderr, "UNABLE TO SET MASK ON INSTALL\n");
      return 0;
    }
  }
  return 1;
}

int sig_restore(const SigAction* saved) {
  if (!saved) return 0;
  if (saved->signal == -1) return 1;
  int status = plat_install(saved->signal, saved->handler, saved->os_flags, nullptr, nullptr);
  if (!sig_is_supported(status)) {
    perror("INSTALL_SIGNAL_HANDLER : Failed in Restore");
    return 0;
  }
  if (!sig_mask_is_empty(&saved->proc_mask) && !sig_mask_apply(&saved->proc_mask)) {
    out_fprintf(stderr, "UNABLE TO SET MASK ON INSTALL\n");
    return 0;
  }
  return 1;
}

int signal_install_simple(int signal, SigHandler handler) {
  SigAction record;
  sig_action_init(&record, signal, handler, nullptr, nullptr, 0, nullptr);
  sig_install(&record, nullptr);
  return 0;
}

int sig_send(int64_t child, int signal) {
  out_fprintf(stderr, "SENDING SIGNAL : Signal number : %d\n", signal);
  if (signal == -1) return 1;
  int status = plat_send(child, signal);
  if (status == SIG_ST_OK) {
    out_fprintf(stderr, "SENT SIGNAL\n");
    return 1;
  }
  return report_status(status);
}

int sig_raise_status(int signal) { return plat_raise(signal); }

int raise_signal_logged(int signal) {
  if (signal == -1) return 0;
  out_fprintf(stderr, "RAISING SIGNAL : Signal number : %d\n", signal);
  int status = sig_raise_status(signal);
  if (status == SIG_ST_OK) {
    out_fprintf(stderr, "Raised Signal number : %d\n", signal);
    return 1;
  }
  return report_status(status);
}

int ctsu_init_signal_handlers(SigHandlerSet* set, const int* signals, int count,
                              SigHandler handler, const char* comment) {
  if (!set || !signals || count < 1) return 0;
  if (!comment || !*comment) comment = "ctsu_set_signal_handlers";
  ctsu_free_signal_handlers(set);
  set->count = count;
  set->records = static_cast<SigAction*>(xar_alloc(count, sizeof(SigAction), 1));
  set->saved = static_cast<SigAction*>(xar_alloc(count, sizeof(SigAction), 1));
  set->installed = static_cast<SigAction**>(xar_alloc(count, sizeof(SigAction*), 1));
  for (int i = 0; i < count; ++i)
    sig_action_init(&set->records[i], signals[i], handler, nullptr, nullptr, 0, comment);
  set->in_use = 0;
  return 1;
}

int ctsu_set_signal_handlers(SigHandlerSet* set) {
  if (!set || set->count == 0 || !set->records) return 0;
  if (set->in_use) {
    dbg_err_crash("ctsu_set_signal_handlers", "Handlers already in use.");
    return 0;
  }
  set->in_use = 1;
  for (int i = set->count - 1; i >= 0; --i) {
    if (set->installed[i])
      dbg_err_crash("ctsu_set_signal_handlers", "Set handlers twice without intervening restore");
    set->installed[i] = sig_install(&set->records[i], &set->saved[i]) ? &set->saved[i] : nullptr;
  }
  return 1;
}

int ctsu_restore_signal_handlers(SigHandlerSet* set) {
  if (!set || !set->installed || set->count == 0) return 0;
  if (!set->in_use) {
    dbg_err_crash("ctsu_restore_signal_handlers", "Can't restore handlers twice.");
    return 0;
  }
  set->in_use = 0;
  for (int i = set->count - 1; i >= 0; --i) {
    if (!set->installed[i]) continue;
    sig_restore(set->installed[i]);
    set->installed[i] = nullptr;
  }
  return 1;
}

void ctsu_free_signal_handlers(SigHandlerSet* set) {
  if (!set) return;
  if (set->records) XAR_FREE(&set->records);
  if (set->saved) XAR_FREE(&set->saved);
  if (set->installed) XAR_FREE(&set->installed);
  set->count = 0;
  set->in_use = 0;
}

int sig_stack_push(const SigAction* record) {
  if (!record) return 1;
  int slot = stack_slot(record->signal);
  if (slot < 0) return 1;
  if (g_stack_depth[slot] >= MAX_SIGSTACK_SIZE) {
    out_fprintf(stderr, "EXCEEDED DEBUG SIGNAL HANDLER STACK\n");
    out_fprintf(stderr, "INCREASE THE VALUE OF MAX_SIGSTACK_SIZE \n");
    return 3;
  }
  auto* copy = static_cast<SigAction*>(getmem(sizeof(SigAction)));
  *copy = *record;
  g_stack[slot][g_stack_depth[slot]++] = copy;
  return 0;
}

int sig_stack_pop(int signal, SigAction* out) {
  if (!out) return 1;
  int slot = stack_slot(signal);
  if (slot < 0 || g_stack_depth[slot] == 0) {
    out_fprintf(stderr, "EXHAUSTED DEBUG SIGNAL HANDLER STACK\n");
    return 3;
  }
  SigAction* top = g_stack[slot][--g_stack_depth[slot]];
  *out = *top;
  rlsmem(top);
  return 0;
}

int sig_layer_init() {
  if (g_layer_ready) return 1;
  g_layer_ready = 1;
  sig_action_init(&g_default_record, 0, nullptr, nullptr, nullptr, 0, "DEFAULT");
  return 1;
}

int sig_install_all_once() {
  if (g_all_once_calls++ == 0)
    sig_action_init(&g_all_record, -1, nullptr, nullptr, nullptr, 0, "ALL SIGNALS");
  return 1;
}

int sig_action_mode() { return 1; }
int sig_zero_mode() { return 0; }
void sig_zero_handler_set(SigHandler handler) { g_zero_handler = handler; }

SigHandler ct_alarm_handler_exchange(SigHandler handler) { return g_alarm_handler.exchange(handler); }
SigHandler ct_alarm_handler() { return g_alarm_handler.load(); }
