// passphrase_env_probe: takes the audit passphrase setting as the program does first thing
// at start, then prints "taken: " with the text it took ("absent" when there was none,
// "error: " and why when it cannot serve), and every entry of its own environment block as
// other processes see it (/proc/self/environ: the memory the process started with), one a
// line.

#include <fstream>
#include <string>

#include "base/console.h"
#include "storage/audit_passphrase.h"

int main() {
  const qm::storage::AuditPassphraseSetting setting = qm::storage::take_audit_passphrase_setting();
  if (!setting) {
    qm::console::out("absent");
  } else if (!*setting) {
    qm::console::out("error: {}", setting->error().message);
  } else {
    qm::console::out("taken: {}", (*setting)->text());
  }
  std::ifstream block("/proc/self/environ", std::ios::binary);
  std::string entry;
  while (std::getline(block, entry, '\0')) {
    if (!entry.empty()) qm::console::out("{}", entry);
  }
  return block.eof() ? 0 : 1;
}
