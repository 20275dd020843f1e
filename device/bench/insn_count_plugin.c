/* A qemu TCG plugin that counts the guest instructions a program executes
 * and prints "insns: N" at its end (qemu-arm -plugin FILE -d plugin).
 * With SELVARO_INSN_MARKS naming a file, it also appends the count at each
 * msync, i.e. at each finished screen (fb_flush), so that a program that
 * never ends on its own (selvaro, askbox waiting for a tap) can be measured
 * up to its first screens. Each mark also carries the bytes the program has
 * read so far and its read calls (read, readv, pread64, preadv): what a
 * start-up asks of the memory card.
 * Debian's qemu-user loads plugins but ships neither plugins nor the API
 * header, so the few calls of the stable plugin API (version 1) used here
 * are declared below. Built for the host by device/measure.sh. */
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

typedef uint64_t qemu_plugin_id_t;
struct qemu_plugin_tb;
struct qemu_info_t;
typedef void (*qemu_plugin_vcpu_tb_trans_cb_t)(qemu_plugin_id_t id, struct qemu_plugin_tb* tb);
typedef void (*qemu_plugin_vcpu_udata_cb_t)(unsigned int vcpu_index, void* userdata);
typedef void (*qemu_plugin_udata_cb_t)(qemu_plugin_id_t id, void* userdata);
typedef void (*qemu_plugin_vcpu_syscall_cb_t)(qemu_plugin_id_t id, unsigned int vcpu_index,
                                              int64_t num, uint64_t a1, uint64_t a2, uint64_t a3,
                                              uint64_t a4, uint64_t a5, uint64_t a6, uint64_t a7,
                                              uint64_t a8);
typedef void (*qemu_plugin_vcpu_syscall_ret_cb_t)(qemu_plugin_id_t id, unsigned int vcpu_index,
                                                  int64_t num, int64_t ret);
enum { QEMU_PLUGIN_CB_NO_REGS = 0 };

void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_tb_trans_cb_t cb);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb* tb);
void qemu_plugin_register_vcpu_tb_exec_cb(struct qemu_plugin_tb* tb, qemu_plugin_vcpu_udata_cb_t cb,
                                          int flags, void* userdata);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, qemu_plugin_udata_cb_t cb, void* userdata);
void qemu_plugin_outs(const char* string);
void qemu_plugin_register_vcpu_syscall_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_syscall_cb_t cb);
void qemu_plugin_register_vcpu_syscall_ret_cb(qemu_plugin_id_t id,
                                              qemu_plugin_vcpu_syscall_ret_cb_t cb);

__attribute__((visibility("default"))) int qemu_plugin_version = 1;

static uint64_t executed;

/* Runs before each translated block; its size rides along as the user data.
 * The programs measured are single-threaded, so a plain counter will do. */
static void block_executed(unsigned int vcpu_index, void* insns) {
  (void)vcpu_index;
  executed += (uintptr_t)insns;
}

static void block_translated(qemu_plugin_id_t id, struct qemu_plugin_tb* tb) {
  (void)id;
  qemu_plugin_register_vcpu_tb_exec_cb(tb, block_executed, QEMU_PLUGIN_CB_NO_REGS,
                                       (void*)(uintptr_t)qemu_plugin_tb_n_insns(tb));
}

/* ARM EABI system call numbers. */
enum { kSysRead = 3, kSysMsync = 144, kSysReadv = 145, kSysPread64 = 180, kSysPreadv = 361 };
static FILE* marks;
static uint64_t bytes_read, read_calls;

static void syscall_returned(qemu_plugin_id_t id, unsigned int vcpu_index, int64_t num, int64_t ret) {
  (void)id, (void)vcpu_index;
  if (num != kSysRead && num != kSysReadv && num != kSysPread64 && num != kSysPreadv) return;
  ++read_calls;
  if (ret > 0) bytes_read += (uint64_t)ret;
}

static void syscall_entered(qemu_plugin_id_t id, unsigned int vcpu_index, int64_t num, uint64_t a1,
                            uint64_t a2, uint64_t a3, uint64_t a4, uint64_t a5, uint64_t a6,
                            uint64_t a7, uint64_t a8) {
  (void)id, (void)vcpu_index, (void)a1, (void)a2, (void)a3, (void)a4, (void)a5, (void)a6,
      (void)a7, (void)a8;
  if (num != kSysMsync || marks == NULL) return;
  /* Flushed at once: the measured program is killed, not ended. */
  fprintf(marks, "flush %llu %llu %llu\n", (unsigned long long)executed,
          (unsigned long long)bytes_read, (unsigned long long)read_calls);
  fflush(marks);
}

static void program_ended(qemu_plugin_id_t id, void* userdata) {
  (void)id;
  (void)userdata;
  char line[64];
  snprintf(line, sizeof line, "insns: %llu\n", (unsigned long long)executed);
  qemu_plugin_outs(line);
}

__attribute__((visibility("default"))) int qemu_plugin_install(qemu_plugin_id_t id,
                                                               const struct qemu_info_t* info,
                                                               int argc, char** argv) {
  (void)info;
  (void)argc;
  (void)argv;
  qemu_plugin_register_vcpu_tb_trans_cb(id, block_translated);
  qemu_plugin_register_atexit_cb(id, program_ended, NULL);
  const char* marks_path = getenv("SELVARO_INSN_MARKS");
  if (marks_path != NULL && marks_path[0] != '\0') {
    marks = fopen(marks_path, "a");
    qemu_plugin_register_vcpu_syscall_cb(id, syscall_entered);
    qemu_plugin_register_vcpu_syscall_ret_cb(id, syscall_returned);
  }
  return 0;
}
