// Portable processes, pipes and sockets.
//
// A command line runs through /bin/sh -c (a fixed path, never one taken
// from the environment), started with posix_spawn; a child record holds
// the process id and a pidfd, so waiting for any of up to 1000 children is
// one poll. The parent's pipe ends are close-on-exec and never reach the
// child. A listener binds to 127.0.0.1 unless the caller names an address.
//
// A thread child's handle is an eventfd that the thread signals with its
// exit code when its routine returns or it calls hzw_thread_exit, so
// threads and processes are waited for alike. Threads cannot be killed
// safely here: hzw_kill_child answers 0 for them.
#pragma once

#include <cstdint>

#include "fileaccess/hzw_file.h"

enum HzwChildKind : int { HZW_CHILD_PROCESS = 1, HZW_CHILD_THREAD = 2 };

struct HzwChild {
  int kind;
  int id;      // process id, or the thread's kernel id
  int handle;  // pidfd (eventfd for a thread), owned; -1 when none
  int ended;   // 1 once reaped; exit_code then holds its code
  int exit_code;
};

struct HzwListener {
  int socket;
  unsigned char address[16];  // family, port (network order), IPv4 address, 8 zero bytes
};

constexpr int HZW_MAX_WAIT_CHILDREN = 1000;
constexpr int HZW_DEFAULT_NUMBER = 14500;

HzwChild* hzw_new_child(int kind, int id, int handle);
void hzw_free_child(HzwChild** child);
int hzw_child_pid(const HzwChild* child);  // the current process's for null
int hzw_getpid();

// Standard descriptors: -1 keeps the caller's own. OUT *child on success.
int hzw_create_process(const char* command_line, int in, int out, int err, HzwChild** child,
                       int flags);
int hzw_start_process(const char* command_line, HzwHandle* in, HzwHandle* out, HzwHandle* err,
                      HzwChild** child);
// to_child: the child's standard input; from_child: its output and error.
int hzw_spawn(const char* command_line, int spare, int to_size, int from_size,
              HzwHandle** to_child, HzwHandle** from_child, HzwChild** child);
int hzw_spawn_ex(const char* command_line, int spare, int to_size, int from_size,
                 HzwHandle** to_child, HzwHandle** from_child, HzwChild** child, int flags);
int hzw_start_command(const char* command_line, HzwChild** child);

// A running thread (its record is freed by hzw_free_child alone, the thread
// is joined by the start-up table's stop at the latest); null when the
// system refuses or threading is off. Kind 1 (a process) ends the program.
HzwChild* hzw_thread_create(int kind, int (*routine)(void*), void* parameter);
// Ends the calling thread; a thread of hzw_thread_create reports code.
[[noreturn]] void hzw_thread_exit(int code);

int hzw_kill_child(HzwChild* child);  // nonzero when the system ended it
int hzw_stop_child(HzwChild* child);
int hzw_child_running(HzwChild* child);  // 1 while it runs, 0 once ended
int hzw_child_active(HzwChild* child);
// Index of the child that ended (its code in *exit_code), or -1.
int vyk_wait_for_subproc(int count, HzwChild** children, int* exit_code);
HzwChild* hzw_open_process(int id);
int hzw_process_exists(int id);
[[noreturn]] void hzw_no_fork();
[[noreturn]] void hzw_no_exec();
void hzw_set_interrupt_handler(void (*handler)(int));

int hzw_create_pipe(int pair[2]);  // read end, write end
int hzw_pipe(int writer_text, int reader_text, int writer_size, int reader_size,
             HzwHandle** writer, HzwHandle** reader);

// In/out *port: 0 lets the system choose and receives the port chosen.
int hzw_listen(int backlog, int* port, HzwListener** listener);
int hzw_listen_on(const char* address, int backlog, int* port, HzwListener** listener);
int hzw_accept(HzwListener* listener, int access, int text_mode, int buffer_size,
               HzwHandle** out);
int hzw_connect(const char* host, int port, int access, int text_mode, int buffer_size,
                HzwHandle** out);
int hzw_close_listener(HzwListener** listener);
int hzw_default_number(int* number);
