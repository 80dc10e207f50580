// The process memory's protection, each case in a child process of its own (the test
// process itself stays dumpable), where a seccomp filter can make the system refuse a step.

#include "platform/process_memory.h"

#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

namespace qm::platform {
namespace {

#if defined(__x86_64__)

struct Refused {
  bool core_limit = false;
  bool dumpable_flag = false;
};

// Makes the system answer EPERM to the calls that `refused` names, for this process.
bool refuse(const Refused& refused) {
  std::vector<sock_filter> program = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  std::vector<std::size_t> to_refusal;  // jumps whose "true" branch goes to the refusal
  const auto refuse_call = [&](unsigned number) {
    to_refusal.push_back(program.size());
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, number, 0, 0));
  };
  if (refused.core_limit) {
    refuse_call(SYS_setrlimit);
    refuse_call(SYS_prlimit64);
  }
  if (refused.dumpable_flag) {
    // prctl(PR_SET_DUMPABLE, ...) only: the child still reads its flag with PR_GET_DUMPABLE.
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_prctl, 0, 2));
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])));
    refuse_call(PR_SET_DUMPABLE);
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  const std::size_t refusal = program.size();
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)));
  for (const std::size_t jump : to_refusal) {
    program[jump].jt = static_cast<unsigned char>(refusal - jump - 1);
  }
  const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// What a child process that protects itself reports: "{error or ok} | dumpable {flag} |
// core {soft} {hard}".
std::string protect_in_child(const Refused& refused, bool keep_core_dumps) {
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    if (keep_core_dumps) ::setenv(std::string(kKeepCoreDumpsEnv).c_str(), "1", 1);
    if (!refuse(refused)) ::_exit(2);
    const auto status = protect_process_memory();
    // The getrlimit system call itself, which the filter lets through (glibc asks prlimit64).
    rlimit core{};
    ::syscall(SYS_getrlimit, RLIMIT_CORE, &core);
    const std::string report = (status ? std::string("ok") : status.error().message) +
                               " | dumpable " + std::to_string(::prctl(PR_GET_DUMPABLE)) +
                               " | core " + (core.rlim_cur == 0 ? "0" : "some") + " " +
                               (core.rlim_max == 0 ? "0" : "some");
    const bool written =
        ::write(fds[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
    ::_exit(written ? 0 : 3);
  }
  ::close(fds[1]);
  std::string report;
  char buffer[512];
  ssize_t got = 0;
  while ((got = ::read(fds[0], buffer, sizeof buffer)) > 0) {
    report.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed: " + report;
  return report;
}

TEST(ProtectProcessMemory, ClearsTheDumpableFlagWhateverTheCoreLimitDidAndReportsEachFailure) {
  rlimit given{};
  ASSERT_EQ(::getrlimit(RLIMIT_CORE, &given), 0);
  const std::string given_core = std::string("core ") + (given.rlim_cur == 0 ? "0" : "some") + " " +
                                 (given.rlim_max == 0 ? "0" : "some");
  const std::string no_limit = "cannot set the core file size limit to 0: Operation not permitted";
  const std::string no_flag = "cannot clear the dumpable flag: Operation not permitted";
  struct Case {
    Refused refused;
    bool keep_core_dumps;
    std::string report;
  };
  const Case cases[] = {
      {{}, false, "ok | dumpable 0 | core 0 0"},
      {{.core_limit = true}, false, no_limit + " | dumpable 0 | " + given_core},
      {{.dumpable_flag = true}, false, no_flag + " | dumpable 1 | core 0 0"},
      {{.core_limit = true, .dumpable_flag = true},
       false,
       no_limit + "; " + no_flag + " | dumpable 1 | " + given_core},
      {{}, true, "ok | dumpable 1 | " + given_core},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(protect_in_child(c.refused, c.keep_core_dumps), c.report);
  }
}

#endif

}  // namespace
}  // namespace qm::platform
